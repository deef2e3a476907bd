// libFuzzer target: arbitrary bytes through the PNG reader from a memory
// stream. A load may succeed or raise one of the platform's exceptions;
// anything else (a crash, a leak, a sanitizer report, a hang) is a finding.
//
// Run option --max_pixels=N (libFuzzer passes over flags that start with
// "--"): inputs whose IHDR asks for more pixels are skipped, so the run
// spends its time on parsing rather than on allocating bitmaps.

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::uint64_t MaxPixels = 1u << 20;

std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const char prefix[] = "--max_pixels=";
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], prefix, sizeof prefix - 1) == 0)
            MaxPixels = std::strtoull((*argv)[i] + sizeof prefix - 1, nullptr, 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first chunk's data, where the reader takes width and height from.
    if (size >= 24 && std::uint64_t{Be32(data + 16)} * Be32(data + 20) > MaxPixels)
        return -1; // not added to the corpus
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TPNGGraphic graphic;
    try {
        graphic.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    return 0;
}
