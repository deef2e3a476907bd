// libFuzzer target: arbitrary bytes through the PNG reader from a memory
// stream. A load may succeed or raise one of the platform's exceptions;
// anything else (a crash, a leak, a sanitizer report, a hang, a source that
// costs more memory than its data can hold) is a finding.

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TPNGGraphic graphic;
    try {
        graphic.LoadFromStream(stream);
    } catch (const Exception&) {
    }
    return 0;
}
