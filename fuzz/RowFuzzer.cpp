// libFuzzer target: the work of one conversion row on a source in memory,
// the core's own (ConvertSource: the header's size checked, the picture
// loaded, drawn onto a white 24-bit bitmap, resized or copied, compressed as
// JPEG), with the readers' own limits. The first byte picks the reader as a
// file's extension would: 0xFF, with which every JPEG file starts, the class
// the picture loader keeps for "jpg", anything else the one for "png". The
// last three bytes choose the resize (a well-formed PNG file ends in IEND's
// CRC, which the reader never reads; a JPEG file's decoder stops at its end
// marker). Any exception of the platform's is a result; anything else is a
// finding, also a source that costs more memory or time than its data can
// hold (run.sh sets the limits).

#include "core/app/convert/ConversionRow.h"
#include "core/imaging/png/FileFormats.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Picture.h"

#include <cstdint>
#include <vector>

namespace {

// Mode from the last byte; a percentage of 1 to 100 or maximum sizes of 1 to
// 256 pixels from the two before it, so that the output costs no more than
// the source: the resize values are the user's, not the file's.
TResizeValues ResizeChoice(const std::uint8_t* last3)
{
    TResizeValues values;
    values.Mode = static_cast<TResizeMode>(last3[2] % 3);
    values.Percent = 1 + last3[1] % 100;
    values.MaxWidth = 1 + last3[1];
    values.MaxHeight = 1 + last3[0];
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    RegisterImageFormats();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return -1; // not added to the corpus
    const std::uint8_t* last3 = data + size - 3;
    const TGraphicClass* reader = TPicture::ClassForExtension(data[0] == 0xFF ? "jpg" : "png");
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    try {
        (void)ConvertSource(stream, *reader, ResizeChoice(last3), 60 + last3[0] % 41);
    } catch (const Exception&) {
    }
    return 0;
}
