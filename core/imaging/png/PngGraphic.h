#pragma once
// The PNG reader: signature, chunks with their CRC-32, the palette, gamma,
// background and transparency chunks, and the image data (plain or Adam7,
// every colour type and bit depth) decoded into the bitmap's rows.

#include "core/imaging/png/ByteBuffer.h"
#include "core/imaging/png/Lz77Decoder.h"
#include "core/imaging/png/VyGraexGraphic.h"
#include "core/platform/Exceptions.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

// The reader's messages; "%s" takes the format name "PNG".
inline constexpr const char* SInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
inline constexpr const char* SCRCError = "Cannot load image. CRC error found in %s file.";
inline constexpr const char* SNotSupported = "Cannot load image. %s not supported for %s files.";
inline constexpr const char* SCompressionScheme = "The compression scheme is";
inline constexpr const char* SInvalidPalette = "Cannot load image. Palette in %s file is invalid.";
inline constexpr const char* SUnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
inline constexpr const char* SInvalidColorFormat = "Invalid color format in %s file.";
inline constexpr const char* SExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
inline constexpr const char* SCompressionError = "Cannot load image. Compression error found in %s file.";

[[noreturn]] void RaiseInvalidGraphic(const std::string& msg);
[[noreturn]] void RaiseInvalidGraphicFmt(const std::string& msg, std::initializer_list<FormatArg> args);

// The 13 bytes of the IHDR chunk, width and height in host order.
struct TIHDRData {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint8_t BitDepth = 0;
    std::uint8_t ColorType = 0;
    std::uint8_t CompressionMethod = 0;
    std::uint8_t FilterMethod = 0;
    std::uint8_t InterlaceMethod = 0;
};

class TPNGGraphic : public TVyGraexGraphic {
public:
    static const TGraphicClass Class;
    const TGraphicClass& ClassType() const override { return Class; }

    // Whether more than 8 bytes remain and the next 8 are the signature; the
    // stream's position is kept.
    static bool CanLoadStream(TStream& stream);
    static bool CanLoadFile(const std::string& fileName) { return CanLoadFileWith(fileName, &CanLoadStream); }

    // The header pass: signature, IHDR and the first gAMA (or the chunks up
    // to IEND); answers false for a stream that is no PNG image this reader
    // can size.
    bool FillImageProperties(TStream& stream, int index) override;
    // Loads the image from the stream's position, or raises; a failed load
    // leaves nothing of itself but the rows written so far.
    void LoadFromStream(TStream& stream) override;

    // Reconstructs bytesPerRow bytes of a row filtered with filter (0 to 4;
    // any other value keeps the bytes as read) from line and the prior row
    // prevLine into target; bpp is the distance to the left neighbour, the
    // size of a PNG pixel (1, 2, 3, 4, 6 or 8 bytes; any other raises
    // EInvalidGraphicOperation for the filters that look to the left).
    // line and target may be the same row.
    static void UnfilterRow(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine,
                            std::uint8_t* target, std::int32_t bpp, std::int32_t bytesPerRow);
    static std::uint8_t PaethPredict(std::uint8_t left, std::uint8_t up, std::uint8_t upperLeft);

    // With value set, grey and palette images load as 24-bit pixels: each
    // row is drawn, as it is decoded, as drawing the image onto a white
    // 24-bit bitmap would draw it (the transparent colour stays white and
    // the image is not transparent), so that whoever needs 24 bits has them
    // without a second image. Off for a new reader.
    void SetDrawOntoWhite(bool value) { FDrawOntoWhite = value; }

    // The background from the last bKGD chunk (white without one). Every
    // pixel of a loaded image comes from its rows, so it shows nowhere.
    TColor FillColor() const { return FFillColor; }

private:
    // --- chunks ---
    // Whether the current chunk's type is type, letter case ignored.
    bool ChunkTypeIs(const char (&type)[5]) const;
    // Reads the next chunk's length and type; answers the CRC of the type.
    std::uint32_t ReadChunkHeader();
    // Reads the current chunk's data and stored CRC and verifies the CRC.
    void ReadChunkData();
    // Moves past the current chunk's data and CRC without reading them.
    void SkipChunk();
    // Refuses a chunk shorter than the fields read from it.
    void RequireChunkLength(std::uint32_t length) const;
    void ParseBKGD(const TIHDRData& header);
    void ParseTRNS(const TIHDRData& header);
    void ReadChunks(TIHDRData& header);
    void FinishLoad();

    // --- image data ---
    struct TRowStrip;
    // Which progress notice follows each decoded row: none, one with the
    // row's own percentage (a plain image), or with the next row's (the
    // last Adam7 pass).
    enum TRowNotice { rnNone, rnThisRow, rnNextRow };
    std::int32_t ConfigureColorDepth(unsigned colorType, unsigned bitDepth);
    // Decodes the image from the IDAT run that is the current chunk, and
    // returns with the chunk after the run as the current one.
    void DecodeImageData(const TIHDRData& header);
    // The bounds on the image's cost, then the bitmap's palette, its size
    // (its pixels unwritten) and its transparent colour, or the strip's
    // palette colours for rows drawn onto white; answers the bytes of a
    // full row, its filter byte included.
    std::int32_t PrepareBitmap(TRowStrip& strip, const TIHDRData& header, int sampleFactor);
    // Refuses an image whose filtered rows, filteredBytes in all, need more
    // than the IDAT run that is the current chunk could inflate to: the
    // read error when the file ends inside the run, else the compression
    // error. Only the run's chunk headers are read, and the current chunk
    // and the stream's position are put back.
    void RequireImageData(std::int64_t filteredBytes);
    void DecodeAdam7Rows(TRowStrip& strip, const TIHDRData& header, int sampleFactor);
    // Inflates, unfilters and converts the rows firstRow, firstRow +
    // rowStep, ... of rowSize bytes each (filter byte included) into their
    // scan lines, the pixels the mask names.
    void DecodeRows(TRowStrip& strip, std::int32_t rowSize, int firstRow, int rowStep, std::uint8_t mask,
                    TRowNotice notice);
    // Inflates up to wanted bytes of rows into the strip, which grows with
    // the bytes that arrive; produced counts them, also when it raises.
    void InflateStrip(TRowStrip& strip, std::int64_t wanted, std::int32_t rowSize, std::int32_t& produced);
    // Reads the rest of the IDAT run, checking its CRCs, without inflating.
    void DrainImageData();
    // An IDAT run after the image is complete: each chunk's CRC is checked,
    // and one with data raises the extra-data error.
    void RefuseLaterImageData();
    // Puts inflated image data at dest from byte produced up to byte size,
    // loading IDAT chunks as needed; produced counts the bytes at dest, also
    // when it raises. It stops short only when the zlib stream ends at the
    // end of a row of rowSize bytes: the next call raises.
    void InflateRows(std::uint8_t* dest, std::int32_t size, std::int32_t rowSize, std::int32_t& produced);

    std::unique_ptr<TLZ77Decoder> FInflater;
    std::int32_t FChunkLeft = 0;
    TByteBuffer FChunkData; // holds at least FChunkLength bytes after a read
    const std::uint8_t* FChunkCursor = nullptr;
    std::uint32_t FChunkLength = 0;
    std::array<std::uint8_t, 4> FChunkType{};
    std::uint32_t FChunkCRC = 0;
    std::int32_t FFilterBPP = 0;
    HPALETTE FPaletteHandle;
    TColor FKeyColor = clNone;
    TColor FFillColor = clWhite;
    bool FImageDecoded = false; // every row of this load's image is in the bitmap
    bool FDrawOntoWhite = false;
};
