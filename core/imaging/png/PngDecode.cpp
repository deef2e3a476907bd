// The image data of a PNG file: the colour settings for each colour type and
// bit depth, the row loops for plain and Adam7 images, the inflate of each
// row from the run of IDAT chunks, and the reversal of the row filters.

#include "core/imaging/png/PngGraphic.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

std::uint8_t TPNGGraphic::PaethPredict(std::uint8_t left, std::uint8_t up, std::uint8_t upperLeft)
{
    const int p = left + up - upperLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upperLeft);
    // Written as selections, not branches: on photographs the choice is
    // close to random.
    const std::uint8_t upOrUpperLeft = pb <= pc ? up : upperLeft;
    return (pa <= pb) & (pa <= pc) ? left : upOrUpperLeft;
}

namespace {

// The seven Adam7 passes. Each pixel of an 8 x 8 tile is sent in the pass
// numbered here:
//     1 6 4 6 2 6 4 6
//     7 7 7 7 7 7 7 7
//     5 6 5 6 5 6 5 6
//     7 7 7 7 7 7 7 7
//     3 6 4 6 3 6 4 6
//     7 7 7 7 7 7 7 7
//     5 6 5 6 5 6 5 6
//     7 7 7 7 7 7 7 7
// The mask marks a pass's columns in every group of eight (bit 7 = column 0).
struct TAdam7Pass {
    int FirstRow, FirstColumn, RowStep, ColumnStep;
    std::uint8_t Mask;
};
constexpr TAdam7Pass kAdam7Passes[7] = {
    {0, 0, 8, 8, 0x80}, {0, 4, 8, 8, 0x08}, {4, 0, 8, 4, 0x88}, {0, 2, 4, 4, 0x22},
    {2, 0, 4, 2, 0xAA}, {0, 1, 2, 2, 0x55}, {1, 0, 2, 1, 0xFF},
};

// Bytes of a row of the given number of pixels at bitDepth bits per sample,
// the filter byte included.
std::int64_t RowSize(std::int64_t pixels, unsigned bitDepth, int sampleFactor)
{
    return (pixels * bitDepth + 7) / 8 * sampleFactor + 1;
}

// Sub (1), Average (3) and Paeth (4), whose predictions use the
// reconstructed byte BPP places to the left. That pixel is kept in locals
// rather than read back from the row, so each step waits only on the
// arithmetic of the one before. Bytes before the first full pixel have a
// left (and upper-left) neighbour of 0.
template <int Filter, int BPP>
void UnfilterWithLeft(const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
                      std::int32_t bytesPerRow)
{
    std::uint8_t left[BPP] = {}, upperLeft[BPP] = {};
    const auto step = [&](std::int32_t i, int k) {
        const std::uint8_t up = prevLine[i];
        int predicted;
        if constexpr (Filter == 1)
            predicted = left[k];
        else if constexpr (Filter == 3)
            predicted = (left[k] + up) >> 1;
        else
            predicted = TPNGGraphic::PaethPredict(left[k], up, upperLeft[k]);
        left[k] = static_cast<std::uint8_t>(line[i] + predicted);
        upperLeft[k] = up;
        target[i] = left[k];
    };
    std::int32_t i = 0;
    for (; i + BPP <= bytesPerRow; i += BPP)
        for (int k = 0; k < BPP; ++k)
            step(i + k, k);
    for (int k = 0; i < bytesPerRow; ++i, ++k)
        step(i, k);
}

} // namespace

std::int32_t TPNGGraphic::ConfigureColorDepth(unsigned colorType, unsigned bitDepth)
{
    struct TSettings {
        TPixelLayout SourceLayout, TargetLayout;
        std::uint8_t SourceSamples, TargetSamples, TargetBits;
        bool GrayPalette;
    };
    const auto d = static_cast<std::uint8_t>(bitDepth);
    TSettings s{};
    TPixelFormat format = pfDevice; // pfDevice: the colour manager's choice
    std::int32_t bpp = 0;
    switch (colorType) {
    case 0:
        if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16)
            RaiseInvalidGraphicFmt(SInvalidColorFormat, {"PNG"});
        s = {plGray, plGray, 1, 1, static_cast<std::uint8_t>(d == 2 ? 4 : d == 16 ? 8 : d), true};
        bpp = (d + 7) / 8;
        break;
    case 2:
        if (d != 8 && d != 16)
            RaiseInvalidGraphicFmt(SInvalidColorFormat, {"PNG"});
        s = {plRGB, plBGR, 3, 3, 8, false};
        format = pf24bit;
        bpp = d * 3 / 8;
        break;
    case 3:
        if (d != 1 && d != 2 && d != 4 && d != 8)
            RaiseInvalidGraphicFmt(SInvalidColorFormat, {"PNG"});
        s = {plIndexed, plIndexed, 1, 1, static_cast<std::uint8_t>(d == 2 ? 4 : d), false};
        bpp = 1;
        break;
    case 4:
        if (d != 8 && d != 16)
            RaiseInvalidGraphicFmt(SInvalidColorFormat, {"PNG"});
        s = {plGrayAlpha, plIndexed, 1, 1, 8, true};
        format = pf8bit;
        bpp = d * 2 / 8;
        break;
    case 6:
        if (d != 8 && d != 16)
            RaiseInvalidGraphicFmt(SInvalidColorFormat, {"PNG"});
        s = {plRGBA, plBGRA, 4, 4, 8, false};
        format = pf32bit;
        bpp = d * 4 / 8;
        break;
    default:
        RaiseInvalidGraphicFmt(SInvalidColorFormat, {"PNG"});
    }

    TColorManager& cm = *FConverter;
    cm.SetSourceLayout(s.SourceLayout);
    cm.SetTargetLayout(s.TargetLayout);
    cm.SetSourceSampleCount(s.SourceSamples);
    cm.SetTargetSampleCount(s.TargetSamples);
    cm.SetSourceSampleBits(d);
    cm.SetTargetSampleBits(s.TargetBits);
    SetPixelFormat(format == pfDevice ? cm.PixelFormatFor(1) : format);
    if (s.GrayPalette)
        FPaletteHandle = cm.BuildGrayPalette(false);
    return bpp;
}

void TPNGGraphic::DecodeImageData(const TIHDRData& header)
{
    Progress(*this, psStarting, 0, false, FProgressArea, "Transfering...");
    if (PixelFormat() == pfDevice)
        FFilterBPP = ConfigureColorDepth(header.ColorType, header.BitDepth);
    const int sampleFactor = header.BitDepth == 16 ? FFilterBPP / 2 : FFilterBPP;

    // Width and height are at most 2^31 - 1 (the header pass), so these
    // products fit in 64 bits; the rows must also fit the 32-bit sizes the
    // row loops and the bitmap work with.
    const std::int64_t fullRowSize = RowSize(header.Width, header.BitDepth, sampleFactor);
    if (fullRowSize > std::numeric_limits<std::int32_t>::max() ||
        BitmapRowBytes(header.Width, BitsPerPixel()) < 0)
        RaiseInvalidGraphicFmt(SInvalidImage, {"PNG"});

    if (FPaletteHandle)
        SetPalette(std::move(FPaletteHandle));
    SetWidth(static_cast<int>(header.Width));
    SetHeight(static_cast<int>(header.Height));
    Canvas().Lock();
    try {
        Canvas().Brush.Color = FFillColor;
        Canvas().FillRect({0, 0, Width(), Height()});
    } catch (...) {
        Canvas().Unlock();
        throw;
    }
    Canvas().Unlock();
    if (FKeyColor != clNone) {
        SetTransparentColor(FKeyColor);
        SetTransparent(true);
    }

    // Two zero-filled row buffers in one block (sizes checked above); the
    // current index names the one that receives the next row.
    std::unique_ptr<std::uint8_t[]> block;
    try {
        block = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(fullRowSize) * 2);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
    std::uint8_t* const buffers[2] = {block.get(), block.get() + fullRowSize};
    int current = 1;
    const std::uint32_t width = static_cast<std::uint32_t>(Width());
    const int height = Height();

    auto decodeRow = [&](std::int32_t rowSize, int y, std::uint8_t mask) {
        std::uint8_t* row = buffers[current];
        InflateRow(row, rowSize);
        UnfilterRow(row[0], row + 1, buffers[1 - current] + 1, row + 1, FFilterBPP, rowSize - 1);
        const void* source[] = {row + 1};
        FConverter->TranslateRow(source, ScanLine(y), width, mask);
        current = 1 - current;
    };
    auto rowDone = [&](std::int64_t rowsDone) {
        Progress(*this, psRunning, static_cast<std::uint8_t>(MulDiv(static_cast<std::int32_t>(rowsDone), 100, height)),
                 true, FProgressArea, "");
        OffsetRect(FProgressArea, 0, 1);
    };

    if (header.InterlaceMethod == 1) {
        for (int pass = 0; pass < 7; ++pass) {
            const TAdam7Pass& p = kAdam7Passes[pass];
            if (Width() <= p.FirstColumn)
                continue;
            const auto passRowSize = static_cast<std::int32_t>(
                RowSize((std::int64_t{Width()} + p.ColumnStep - p.FirstColumn - 1) / p.ColumnStep, header.BitDepth,
                        sampleFactor));
            std::memset(buffers[1 - current], 0, static_cast<std::size_t>(fullRowSize));
            for (std::int64_t r = p.FirstRow; r < height; r += p.RowStep) {
                decodeRow(passRowSize, static_cast<int>(r), p.Mask);
                if (pass == 6)
                    rowDone(r + p.RowStep);
            }
        }
    } else {
        for (int r = 0; r < height; ++r) {
            decodeRow(static_cast<std::int32_t>(fullRowSize), r, 0xFF);
            rowDone(r);
        }
    }

    // The rest of the IDAT run is read and its CRCs checked, not inflated.
    while (ChunkTypeIs("IDAT")) {
        ReadChunkData();
        FChunkCRC = ReadChunkHeader();
    }
}

void TPNGGraphic::InflateRow(std::uint8_t* dest, std::int32_t size)
{
    std::uint8_t* out = dest;
    std::uint8_t* const end = dest + size;
    for (;;) {
        if (FInflater->InputLeft() == 0) {
            FChunkLeft = 0;
            while (FChunkLeft == 0) {
                if (!ChunkTypeIs("IDAT")) {
                    // The IDAT run ended. A zlib stream that has not ended
                    // yet leaves this row, and the image, incomplete.
                    if (FInflater->LastResult() == Z_OK)
                        RaiseInvalidGraphicFmt(SCompressionError, {"PNG"});
                    return;
                }
                ReadChunkData();
                FChunkCursor = FChunkData.get();
                FChunkLeft = static_cast<std::int32_t>(FChunkLength);
                FChunkCRC = ReadChunkHeader();
            }
        }
        FInflater->Decode(FChunkCursor, out, FChunkLeft - static_cast<std::int32_t>(FChunkCursor - FChunkData.get()),
                          static_cast<std::int32_t>(end - out));
        const int result = FInflater->LastResult();
        if (result == Z_STREAM_END) {
            if (FInflater->OutputLeft() != 0 || FInflater->InputLeft() != 0)
                RaiseInvalidGraphicFmt(SExtraCompressedData, {"PNG"});
            return;
        }
        if (result != Z_OK)
            RaiseInvalidGraphicFmt(SCompressionError, {"PNG"});
        if (out == end)
            return;
    }
}


void TPNGGraphic::UnfilterRow(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine,
                              std::uint8_t* target, std::int32_t bpp, std::int32_t bytesPerRow)
{
    if (filter == 2) {
        for (std::int32_t i = 0; i < bytesPerRow; ++i)
            target[i] = static_cast<std::uint8_t>(line[i] + prevLine[i]);
        return;
    }
    if (filter != 1 && filter != 3 && filter != 4) { // None, and unknown types: the row as read
        if (line != target)
            std::memmove(target, line, static_cast<std::size_t>(bytesPerRow));
        return;
    }
    using TUnfilter = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::int32_t);
    // By distance 1, 2, 3, 4, 6, 8 (every PNG pixel size); rows Sub, Average, Paeth.
    static constexpr TUnfilter kUnfilters[3][6] = {
        {UnfilterWithLeft<1, 1>, UnfilterWithLeft<1, 2>, UnfilterWithLeft<1, 3>, UnfilterWithLeft<1, 4>,
         UnfilterWithLeft<1, 6>, UnfilterWithLeft<1, 8>},
        {UnfilterWithLeft<3, 1>, UnfilterWithLeft<3, 2>, UnfilterWithLeft<3, 3>, UnfilterWithLeft<3, 4>,
         UnfilterWithLeft<3, 6>, UnfilterWithLeft<3, 8>},
        {UnfilterWithLeft<4, 1>, UnfilterWithLeft<4, 2>, UnfilterWithLeft<4, 3>, UnfilterWithLeft<4, 4>,
         UnfilterWithLeft<4, 6>, UnfilterWithLeft<4, 8>},
    };
    const int column = bpp == 1 ? 0 : bpp == 2 ? 1 : bpp == 3 ? 2 : bpp == 4 ? 3 : bpp == 6 ? 4 : bpp == 8 ? 5 : -1;
    if (column >= 0) {
        kUnfilters[filter == 1 ? 0 : filter == 3 ? 1 : 2][column](line, prevLine, target, bytesPerRow);
        return;
    }
    // Any other distance (no PNG colour type has one), byte by byte.
    for (std::int32_t i = 0; i < bytesPerRow; ++i) {
        const int left = i >= bpp ? target[i - bpp] : 0, up = prevLine[i], upperLeft = i >= bpp ? prevLine[i - bpp] : 0;
        const int predicted = filter == 1 ? left : filter == 3 ? (left + up) >> 1 : PaethPredict(
            static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(up), static_cast<std::uint8_t>(upperLeft));
        target[i] = static_cast<std::uint8_t>(line[i] + predicted);
    }
}
