// libFuzzer target: the work of one conversion row in memory. Arbitrary bytes
// are loaded as a PNG file, drawn onto a white 24-bit bitmap, resized or
// copied, and compressed as JPEG, with the pieces the row itself uses. The
// last three bytes choose the resize (a well-formed file ends in IEND's CRC,
// which the reader never reads); sizes stay small. Any exception of the
// platform's is a result; anything else is a finding.

#include "core/app/convert/ResizeRules.h"
#include "core/imaging/png/PngGraphic.h"
#include "core/imaging/resample/Resample.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "fuzz/PixelCap.h"

#include <cstdint>
#include <vector>

namespace {

// Mode from the last byte; a percentage of 1 to 128, or maximum sizes of 1 to
// 256 pixels, from the two before it.
TResizeValues ResizeChoice(const std::uint8_t* last3)
{
    TResizeValues values;
    values.Mode = static_cast<TResizeMode>(last3[2] % 3);
    values.Percent = 1 + last3[1] % 128;
    values.MaxWidth = 1 + last3[1];
    values.MaxHeight = 1 + last3[0];
    return values;
}

void ConvertInMemory(TStream& source, const TResizeValues& resize, int quality)
{
    TPNGGraphic picture;
    picture.LoadFromStream(source);
    TBitmap loaded;
    loaded.SetPixelFormat(pf24bit);
    loaded.SetWidth(picture.Width());
    loaded.SetHeight(picture.Height());
    loaded.Canvas().Draw(0, 0, picture);

    TBitmap output;
    output.SetPixelFormat(pf24bit);
    if (ResizeCopies(resize)) {
        output.Assign(loaded);
    } else {
        const TPixelSize size =
            NewSize(loaded.Width(), loaded.Height(), ResizeTargets(resize, loaded.Width(), loaded.Height()));
        CheckResizeSize(size.Width, size.Height);
        ResampleBitmap(loaded, output, static_cast<int>(size.Width), static_cast<int>(size.Height), MitchellFilter,
                       30.0f, nullptr);
    }

    TJPEGImage jpeg;
    jpeg.Assign(output);
    jpeg.CompressionQuality = quality;
    (void)jpeg.Compress();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3 || !WithinPixelCap(data, size))
        return -1; // not added to the corpus
    const std::uint8_t* last3 = data + size - 3;
    TMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    try {
        ConvertInMemory(stream, ResizeChoice(last3), 60 + last3[0] % 41);
    } catch (const Exception&) {
    }
    return 0;
}
