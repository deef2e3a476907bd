// The image data of a PNG file: the colour settings for each colour type and
// bit depth, the row loops for plain and Adam7 images, the inflate of their
// rows from the run of IDAT chunks. The row filters are in RowFilters.cpp.

#include "core/imaging/png/PngGraphic.h"

#include "core/imaging/png/PngLimits.h"
#include "core/platform/PaletteRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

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

// Pixels in each row of the pass, 0 when the pass has no columns.
std::int64_t PassPixels(std::int64_t width, const TAdam7Pass& pass)
{
    return width <= pass.FirstColumn ? 0 : (width + pass.ColumnStep - pass.FirstColumn - 1) / pass.ColumnStep;
}

// Bytes of the whole image's filtered rows (width and height at most
// 2^31 - 1, so the sum fits in 64 bits).
std::int64_t FilteredImageBytes(const TIHDRData& header, int sampleFactor)
{
    if (header.InterlaceMethod != 1)
        return std::int64_t{header.Height} * RowSize(header.Width, header.BitDepth, sampleFactor);
    std::int64_t bytes = 0;
    for (const TAdam7Pass& pass : kAdam7Passes) {
        const std::int64_t pixels = PassPixels(header.Width, pass);
        if (pixels == 0 || header.Height <= static_cast<std::uint32_t>(pass.FirstRow))
            continue;
        const std::int64_t rows = (std::int64_t{header.Height} - pass.FirstRow + pass.RowStep - 1) / pass.RowStep;
        bytes += rows * RowSize(pixels, header.BitDepth, sampleFactor);
    }
    return bytes;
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

// The rows are inflated several at a time into one strip: inflate keeps its
// own copy of the last 32 KiB of output after every call, and a match that
// reaches back past the start of the output it was given costs more, so
// long runs of output inflate markedly faster than one row per call. A
// batch holds about kStripBytes of rows (one row at least), and the row
// before the batch is kept apart. Both buffers grow with the bytes that
// arrive, never ahead of them: a header that claims rows of a gigabyte
// costs nothing until their data comes.
// Rows drawn onto white go through one row of indices, converted as the
// bitmap's own rows would be, and are drawn from it with the colours.
struct TPNGGraphic::TRowStrip {
    static constexpr std::int64_t kStripBytes = 256 * 1024;
    TByteBuffer Rows;
    TByteBuffer Prior;
    std::optional<TPaletteRowColours> Colours;
    int IndexBits = 0;
    TByteBuffer Indices;
};

void TPNGGraphic::DecodeImageData(const TIHDRData& header)
{
    Progress(*this, psStarting, 0, false, FProgressArea, "Transfering...");
    if (PixelFormat() == pfDevice)
        FFilterBPP = ConfigureColorDepth(header.ColorType, header.BitDepth);
    const int sampleFactor = header.BitDepth == 16 ? FFilterBPP / 2 : FFilterBPP;
    TRowStrip strip;
    const std::int32_t fullRowSize = PrepareBitmap(strip, header, sampleFactor);
    if (header.InterlaceMethod == 1)
        DecodeAdam7Rows(strip, header, sampleFactor);
    else
        DecodeRows(strip, fullRowSize, 0, 1, 0xFF, rnThisRow);
    FImageDecoded = true;
    DrainImageData();
}

std::int32_t TPNGGraphic::PrepareBitmap(TRowStrip& strip, const TIHDRData& header, int sampleFactor)
{
    // The limits of PngLimits.h, before anything is allocated. Width and
    // height are at most 2^31 - 1 (the header pass), so these sizes fit in
    // 64 bits.
    const std::int64_t fullRowSize = RowSize(header.Width, header.BitDepth, sampleFactor);
    if (fullRowSize > kMaxRowBytes || BitmapRowBytes(header.Width, BitsPerPixel()) < 0)
        RaiseInvalidGraphicFmt(SInvalidImage, {"PNG"});
    RequireImageData(FilteredImageBytes(header, sampleFactor));

    if (FPaletteHandle)
        SetPalette(std::move(FPaletteHandle));
    if (FDrawOntoWhite && BitsPerPixel() <= 8) {
        // Every pixel is drawn, those of the transparent colour white.
        strip.Colours = PaletteRowColours(PaletteEntries(), FKeyColor, clWhite);
        strip.IndexBits = BitsPerPixel();
        const auto indexBytes = static_cast<std::size_t>(BitmapRowBytes(header.Width, strip.IndexBits));
        strip.Indices.Reserve(indexBytes);
        std::memset(strip.Indices.Data(), 0, indexBytes);
        SetPalette(nullptr);
        SetPixelFormat(pf24bit);
    }
    // An image that loads has every pixel from its rows (every row of a
    // plain image, every pass of an Adam7 one; a load that misses one
    // fails), so the background is never seen: the pixels are left
    // unwritten, and the bitmap's memory is touched only as rows arrive.
    // The key colour applies to those decoded pixels alone.
    SetSizeUnfilled(static_cast<int>(header.Width), static_cast<int>(header.Height),
                    header.InterlaceMethod == 1 ? roInterlaced : roTopDown);
    if (FKeyColor != clNone && !strip.Colours) {
        SetTransparentColor(FKeyColor);
        SetTransparent(true);
    }
    return static_cast<std::int32_t>(fullRowSize);
}

void TPNGGraphic::RequireImageData(std::int64_t filteredBytes)
{
    const std::int64_t position = FSource->Position();
    const std::int64_t streamSize = FSource->Size();
    const std::uint32_t length = FChunkLength;
    const std::array<std::uint8_t, 4> type = FChunkType;
    std::int64_t dataBytes = 0;
    for (;;) {
        // The run ends, or the file ends inside it, before its data could
        // fill the rows: as the load would end once it reached that point.
        if (!ChunkTypeIs("IDAT"))
            RaiseInvalidGraphicFmt(SCompressionError, {"PNG"});
        if (FChunkLength > streamSize - FSource->Position())
            throw EReadError(SReadError);
        dataBytes += FChunkLength;
        if (dataBytes * kDeflateBestRatio + kDeflateMarginBytes >= filteredBytes)
            break;
        SkipChunk();
        ReadChunkHeader();
    }
    FSource->SetPosition(position);
    FChunkLength = length;
    FChunkType = type;
}

void TPNGGraphic::DecodeAdam7Rows(TRowStrip& strip, const TIHDRData& header, int sampleFactor)
{
    for (const TAdam7Pass& pass : kAdam7Passes) {
        const std::int64_t pixels = PassPixels(Width(), pass);
        if (pixels == 0)
            continue;
        // Notices for the last pass only, with the percentage of the row
        // after the one written.
        const bool last = &pass == &kAdam7Passes[6];
        DecodeRows(strip, static_cast<std::int32_t>(RowSize(pixels, header.BitDepth, sampleFactor)), pass.FirstRow,
                   pass.RowStep, pass.Mask, last ? rnNextRow : rnNone);
    }
}

void TPNGGraphic::DecodeRows(TRowStrip& strip, std::int32_t rowSize, int firstRow, int rowStep, std::uint8_t mask,
                             TRowNotice notice)
{
    const auto stride = static_cast<std::size_t>(rowSize);
    const std::int64_t batchRows = std::max<std::int64_t>(1, TRowStrip::kStripBytes / rowSize);
    const int height = Height();
    // Every pass, as a plain image, starts against an all-zero prior row,
    // made once the pass's first row has arrived.
    bool firstBatch = true;
    for (std::int64_t r = firstRow; r < height;) {
        const std::int64_t wanted = std::min(batchRows, (height - r + rowStep - 1) / rowStep) * rowSize;
        std::int32_t produced = 0;
        // The rows inflated whole are written also when the inflate fails.
        const auto writeRows = [&] {
            const std::int32_t count = produced / rowSize;
            if (count == 0)
                return;
            if (firstBatch) {
                strip.Prior.Reserve(stride);
                std::memset(strip.Prior.Data(), 0, stride);
                firstBatch = false;
            }
            std::uint8_t* const rows = strip.Rows.Data();
            for (std::int32_t i = 0; i < count; ++i, r += rowStep) {
                std::uint8_t* row = rows + static_cast<std::size_t>(i) * stride;
                const std::uint8_t* prior = i == 0 ? strip.Prior.Data() : row - stride;
                UnfilterRow(row[0], row + 1, prior + 1, row + 1, FFilterBPP, rowSize - 1);
                const void* source[] = {row + 1};
                std::uint8_t* const scanLine = ScanLine(static_cast<int>(r));
                if (strip.Colours) {
                    FConverter->TranslateRow(source, strip.Indices.Data(), static_cast<std::uint32_t>(Width()), mask);
                    DrawPaletteRow(strip.Indices.Data(), strip.IndexBits, 0, Width(), mask, *strip.Colours, scanLine);
                } else {
                    FConverter->TranslateRow(source, scanLine, static_cast<std::uint32_t>(Width()), mask);
                }
                if (notice != rnNone) {
                    const std::int64_t percentOf = notice == rnNextRow ? r + rowStep : r;
                    Progress(*this, psRunning,
                             static_cast<std::uint8_t>(MulDiv(static_cast<std::int32_t>(percentOf), 100, height)),
                             true, FProgressArea, "");
                    OffsetRect(FProgressArea, 0, 1);
                }
            }
            std::memcpy(strip.Prior.Data(), rows + static_cast<std::size_t>(count - 1) * stride, stride);
        };
        try {
            InflateStrip(strip, wanted, rowSize, produced);
        } catch (...) {
            writeRows();
            throw;
        }
        writeRows();
    }
}

void TPNGGraphic::InflateStrip(TRowStrip& strip, std::int64_t wanted, std::int32_t rowSize, std::int32_t& produced)
{
    // From kStripBytes (or the batch, when smaller), doubling while the
    // output fills the strip. At most the strip's bytes or one row: within
    // 31 bits.
    for (;;) {
        const std::int64_t room = std::min(wanted, std::max({static_cast<std::int64_t>(strip.Rows.Size()),
                                                             TRowStrip::kStripBytes, 2 * std::int64_t{produced}}));
        strip.Rows.Reserve(static_cast<std::size_t>(room), static_cast<std::size_t>(produced));
        InflateRows(strip.Rows.Data(), static_cast<std::int32_t>(room), rowSize, produced);
        if (produced < room || room == wanted)
            return;
    }
}

void TPNGGraphic::DrainImageData()
{
    while (ChunkTypeIs("IDAT")) {
        ReadChunkData();
        FChunkCRC = ReadChunkHeader();
    }
    // The inflater's input was in the chunk buffer just reused.
    FChunkCursor = nullptr;
    FChunkLeft = 0;
}

void TPNGGraphic::RefuseLaterImageData()
{
    while (ChunkTypeIs("IDAT")) {
        ReadChunkData();
        if (FChunkLength > 0)
            RaiseInvalidGraphicFmt(SExtraCompressedData, {"PNG"});
        FChunkCRC = ReadChunkHeader();
    }
}

void TPNGGraphic::InflateRows(std::uint8_t* dest, std::int32_t size, std::int32_t rowSize, std::int32_t& produced)
{
    std::uint8_t* out = dest + produced;
    std::uint8_t* const end = dest + size;
    for (;;) {
        if (FInflater->InputLeft() == 0) {
            FChunkLeft = 0;
            while (FChunkLeft == 0) {
                // The IDAT run ended while rows are missing, whether or not
                // the zlib stream ended with the row before: the data is
                // cut short.
                if (!ChunkTypeIs("IDAT"))
                    RaiseInvalidGraphicFmt(SCompressionError, {"PNG"});
                ReadChunkData();
                FChunkCursor = FChunkData.Data();
                FChunkLeft = static_cast<std::int32_t>(FChunkLength);
                FChunkCRC = ReadChunkHeader();
            }
        }
        FInflater->Decode(FChunkCursor, out, FChunkLeft - static_cast<std::int32_t>(FChunkCursor - FChunkData.Data()),
                          static_cast<std::int32_t>(end - out));
        produced = static_cast<std::int32_t>(out - dest);
        const int result = FInflater->LastResult();
        if (result == Z_STREAM_END) {
            // A stream that ends inside a row, or with input left over, has
            // extra data; one that ends with a row leaves the next call to
            // find out what follows.
            if (FInflater->InputLeft() != 0 || produced % rowSize != 0)
                RaiseInvalidGraphicFmt(SExtraCompressedData, {"PNG"});
            return;
        }
        if (result != Z_OK)
            RaiseInvalidGraphicFmt(SCompressionError, {"PNG"});
        if (out == end)
            return;
    }
}
