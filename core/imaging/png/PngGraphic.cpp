#include "core/imaging/png/PngGraphic.h"

#include "core/imaging/png/PngLimits.h"
#include "core/platform/Picture.h"

#include <cstring>
#include <zlib.h>

// What this reader tolerates in a file, in one place:
// - a chunk it skips is passed over by its length: its CRC is never read;
// - the chunk right after a run of IDAT chunks is skipped whatever it is;
// - nothing after IEND is read.
// Everything it does read is checked: the CRC of every chunk it reads, the
// length of every field it takes from a chunk, and sizes against what the
// reader can hold and what the image data can fill (PngLimits.h). A header
// whose rows do not all arrive is refused, as is one with no image data.

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::unique_ptr<TGraphic> CreatePNGGraphic() { return std::make_unique<TPNGGraphic>(); }

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint16_t BigEndian16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// The 13 bytes of IHDR data.
TIHDRData ParseIHDR(const std::uint8_t* data)
{
    TIHDRData header;
    header.Width = BigEndian32(data);
    header.Height = BigEndian32(data + 4);
    header.BitDepth = data[8];
    header.ColorType = data[9];
    header.CompressionMethod = data[10];
    header.FilterMethod = data[11];
    header.InterlaceMethod = data[12];
    return header;
}

TColor GrayValue(std::uint16_t v, unsigned bitDepth)
{
    if (bitDepth == 2)
        // Out-of-range samples (above 3) keep the low 16 bits of the
        // quotient, as a 16-bit multiply-divide result would.
        return static_cast<std::uint16_t>(std::uint32_t{v} * 15 / 3);
    if (bitDepth == 16)
        return WordMulDiv(v, 255, 65535);
    return v & 0xFF;
}

TColor RGBValue(const std::uint8_t* data, unsigned bitDepth)
{
    TColor color = 0;
    for (int i = 0; i < 3; ++i) {
        const std::uint16_t v = BigEndian16(data + 2 * i);
        const TColor c = bitDepth == 16 ? WordMulDiv(v, 255, 65535) : v & 0xFF;
        color |= c << (8 * i);
    }
    return color;
}

} // namespace

const TGraphicClass TPNGGraphic::Class{"TPNGGraphic", &TVyGraexGraphic::Class, &CreatePNGGraphic};

void RaiseInvalidGraphic(const std::string& msg)
{
    throw EInvalidGraphic(msg);
}

void RaiseInvalidGraphicFmt(const std::string& msg, std::initializer_list<FormatArg> args)
{
    throw EInvalidGraphic(Format(msg, args));
}

bool TPNGGraphic::CanLoadStream(TStream& stream)
{
    const std::int64_t position = stream.Position();
    bool result = false;
    if (stream.Size() - position > 8) {
        std::uint8_t signature[8];
        stream.ReadBuffer(signature, 8);
        result = std::memcmp(signature, kSignature, 8) == 0;
    }
    stream.SetPosition(position);
    return result;
}

bool TPNGGraphic::ChunkTypeIs(const char (&type)[5]) const
{
    for (int i = 0; i < 4; ++i)
        if ((FChunkType[i] & ~0x20) != (static_cast<std::uint8_t>(type[i]) & ~0x20))
            return false;
    return true;
}

std::uint32_t TPNGGraphic::ReadChunkHeader()
{
    std::uint8_t header[8];
    FSource->ReadBuffer(header, 8);
    FChunkLength = BigEndian32(header);
    std::memcpy(FChunkType.data(), header + 4, 4);
    if (FChunkLength > kMaxPngValue)
        RaiseInvalidGraphicFmt(SInvalidImage, {"PNG"});
    return static_cast<std::uint32_t>(crc32(0, FChunkType.data(), 4));
}

void TPNGGraphic::ReadChunkData()
{
    if (FChunkLength > FChunkData.Size()) {
        // A length beyond what the stream still holds would fail the read
        // anyway; refusing it first keeps a bad length from allocating.
        if (FChunkLength > FSource->Size() - FSource->Position())
            throw EReadError(SReadError);
        FChunkData.Reserve(FChunkLength);
    }
    FSource->ReadBuffer(FChunkData.Data(), FChunkLength);
    std::uint8_t stored[4];
    FSource->ReadBuffer(stored, 4);
    if (FChunkLength > 0)
        FChunkCRC = static_cast<std::uint32_t>(crc32(FChunkCRC, FChunkData.Data(), FChunkLength));
    if (FChunkCRC != BigEndian32(stored))
        RaiseInvalidGraphicFmt(SCRCError, {"PNG"});
}

void TPNGGraphic::SkipChunk()
{
    FSource->Seek(std::int64_t{FChunkLength} + 4, soCurrent);
}

void TPNGGraphic::RequireChunkLength(std::uint32_t length) const
{
    if (FChunkLength < length)
        RaiseInvalidGraphicFmt(SInvalidImage, {"PNG"});
}

bool TPNGGraphic::FillImageProperties(TStream& stream, int index)
{
    bool result = TVyGraexGraphic::FillImageProperties(stream, index);
    FSource = &stream;

    std::uint8_t signature[8];
    stream.ReadBuffer(signature, 8);
    if (std::memcmp(signature, kSignature, 8) != 0)
        return false;
    FChunkCRC = ReadChunkHeader();
    if (!ChunkTypeIs("IHDR"))
        return false;
    FProperties.SetFlag(ifBigEndian);
    ReadChunkData();
    if (FChunkLength < 13)
        return false;
    const TIHDRData header = ParseIHDR(FChunkData.Data());
    // Zero is no image; above 2^31 - 1 is beyond the PNG standard and
    // beyond what a bitmap's signed sizes hold.
    if (header.Width == 0 || header.Height == 0 || header.Width > kMaxPngValue || header.Height > kMaxPngValue)
        return false;
    TPicture::CheckPictureSize(header.Width, header.Height);

    FProperties.Width = static_cast<std::int32_t>(header.Width);
    FProperties.Height = static_cast<std::int32_t>(header.Height);
    switch (header.ColorType) {
    case 0: FProperties.Layout = plGray; break;
    case 2: FProperties.Layout = plRGB; break;
    case 3: FProperties.Layout = plIndexed; break;
    case 4: FProperties.Layout = plGrayAlpha; break;
    case 6: FProperties.Layout = plRGBA; break;
    default: FProperties.Layout = plUnknown; break;
    }
    FProperties.SampleBits = header.BitDepth;
    FProperties.SampleCount = header.ColorType == 2 ? 3 : header.ColorType == 6 ? 4 : 1;
    FProperties.PixelBits = static_cast<std::uint8_t>(FProperties.SampleCount * header.BitDepth);
    FProperties.CompressionKind = header.CompressionMethod == 0 ? ckDeflate : 0;
    FProperties.Interlaced = header.InterlaceMethod != 0;
    FProperties.HasAlpha =
        FProperties.Layout == plGrayAlpha || FProperties.Layout == plRGBA || FProperties.Layout == plBGRA;
    FProperties.FilterMethod = header.FilterMethod;

    for (;;) {
        FChunkCRC = ReadChunkHeader();
        if (ChunkTypeIs("gAMA")) {
            ReadChunkData();
            RequireChunkLength(4);
            FProperties.Gamma = static_cast<float>(BigEndian32(FChunkData.Data()) / 100000.0);
            result = true;
            break;
        }
        SkipChunk();
        if (ChunkTypeIs("IEND")) {
            result = true;
            break;
        }
    }
    return result;
}

void TPNGGraphic::LoadFromStream(TStream& stream)
{
    ReleaseImage();
    FStartPos = stream.Position();
    FInflater.reset();
    FSource = &stream;
    if (!FillImageProperties(stream, 0))
        RaiseInvalidGraphicFmt(SInvalidImage, {"PNG"});

    stream.SetPosition(FStartPos + 8);
    FProgressArea = {0, 0, FProperties.Width, 1};
    Progress(*this, psStarting, 0, false, FProgressArea, "Preparing...");
    FPaletteHandle.reset();
    FFillColor = clWhite;
    FKeyColor = clNone;
    FImageDecoded = false;
    FChunkCRC = ReadChunkHeader();
    FConverter->FSourceFlags = TRowOptions{roSwapBytes}; // 16-bit samples are big-endian

    TIHDRData header;
    try {
        ReadChunks(header);
    } catch (...) {
        FinishLoad();
        throw;
    }
    FinishLoad();
}

void TPNGGraphic::ReadChunks(TIHDRData& header)
{
    ReadChunkData();
    RequireChunkLength(13);
    header = ParseIHDR(FChunkData.Data());
    if (FProperties.CompressionKind != ckDeflate)
        RaiseInvalidGraphicFmt(SNotSupported, {SCompressionScheme, "PNG"});
    FInflater = std::make_unique<TLZ77Decoder>(Z_PARTIAL_FLUSH, false);
    FInflater->StartDecoding();

    for (;;) {
        FChunkCRC = ReadChunkHeader();
        if (ChunkTypeIs("IDAT")) {
            Progress(*this, psEnding, 0, false, FProgressArea, "");
            // Both return with the chunk after the IDAT run as the current
            // one, which the skip rule below passes over whatever it is.
            if (FImageDecoded)
                RefuseLaterImageData();
            else
                DecodeImageData(header);
        } else if (ChunkTypeIs("PLTE")) {
            if (FChunkLength % 3 != 0)
                RaiseInvalidGraphicFmt(SInvalidPalette, {"PNG"});
            ReadChunkData();
            if (header.ColorType == 3) {
                FFilterBPP = ConfigureColorDepth(3, header.BitDepth);
                const void* data[] = {FChunkData.Data()};
                FPaletteHandle = FConverter->BuildColorPalette(data, pdfInterlaced8Triple, FChunkLength / 3, false);
            }
            continue;
        } else if (ChunkTypeIs("gAMA")) {
            ReadChunkData();
            RequireChunkLength(4);
            FConverter->UpdateGamma(static_cast<float>(BigEndian32(FChunkData.Data()) / 100000.0), 2.2f);
            FConverter->FTargetFlags.Include(roGamma);
            FProperties.SetFlag(ifGammaSet);
            continue;
        } else if (ChunkTypeIs("bKGD")) {
            ParseBKGD(header);
            continue;
        } else if (ChunkTypeIs("tRNS")) {
            ParseTRNS(header);
            continue;
        }

        SkipChunk();
        if (ChunkTypeIs("IEND")) {
            // A header's size with no rows for it: as image data cut short.
            if (!FImageDecoded)
                RaiseInvalidGraphicFmt(SCompressionError, {"PNG"});
            return;
        }
        if ((FChunkType[0] & 0x20) == 0)
            RaiseInvalidGraphic(SUnknownCriticalChunk);
    }
}

void TPNGGraphic::FinishLoad()
{
    if (std::unique_ptr<TLZ77Decoder> inflater = std::move(FInflater))
        inflater->FinishDecoding();
    FChunkData.Release();
    FChunkCursor = nullptr;
    Progress(*this, psEnding, 0, false, FProgressArea, "");
}

void TPNGGraphic::ParseBKGD(const TIHDRData& header)
{
    ReadChunkData();
    switch (header.ColorType) {
    case 0:
    case 4:
        RequireChunkLength(2);
        FFillColor = GrayValue(BigEndian16(FChunkData.Data()), header.BitDepth);
        break;
    case 2:
    case 6:
        RequireChunkLength(6);
        FFillColor = RGBValue(FChunkData.Data(), header.BitDepth);
        break;
    default:
        RequireChunkLength(1);
        FFillColor = FChunkData.Data()[0];
        break;
    }
}

void TPNGGraphic::ParseTRNS(const TIHDRData& header)
{
    ReadChunkData();
    switch (header.ColorType) {
    case 0:
        RequireChunkLength(2);
        FKeyColor = (GrayValue(BigEndian16(FChunkData.Data()), header.BitDepth) & 0xFF) * 0x010101;
        break;
    case 2:
        RequireChunkLength(6);
        FKeyColor = RGBValue(FChunkData.Data(), header.BitDepth);
        break;
    default: // a palette's alpha values and alpha images: no key colour
        break;
    }
}
