/*
 * Reads the fuzzers' pixel cap once from the run's options and then tests each input's IHDR width
 * times height against it, so oversized inputs can be skipped before any decoding.
 */
#include "fuzz/PixelCap.h"

#include <cstdlib>
#include <cstring>

namespace {

std::uint64_t MaxPixels = std::uint64_t{1} << 20;

std::uint32_t BigEndian32(const std::uint8_t* p)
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

bool WithinPixelCap(const std::uint8_t* data, std::size_t size)
{
    // Bytes 16 to 23 follow the 8-byte signature and the first chunk's length and type; the
    // product is taken in 64 bits, so two widths near 2^32 cannot wrap below the cap.
    return size < 24 || std::uint64_t{BigEndian32(data + 16)} * BigEndian32(data + 20) <= MaxPixels;
}
