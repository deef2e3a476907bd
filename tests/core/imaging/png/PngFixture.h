#pragma once
// Small PNG files built byte by byte for the reader's tests: chunks with
// their CRC, zlib streams cut where a test needs them, and a loader that
// records the progress notices.

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pngfixture {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline Bytes Be16(std::initializer_list<unsigned> values)
{
    Bytes out;
    for (unsigned v : values) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

inline const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One chunk: length, type, data, CRC (crcDelta spoils the CRC).
inline Bytes Chunk(const std::string& type, const Bytes& data = {}, std::uint32_t crcDelta = 0)
{
    Bytes out;
    Put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    if (!data.empty()) // a null buffer would restart the CRC
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    Put32(out, static_cast<std::uint32_t>(crc) + crcDelta);
    return out;
}

inline Bytes IhdrData(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, int interlace = 0,
                      int compression = 0)
{
    Bytes out;
    Put32(out, width);
    Put32(out, height);
    for (int b : {bitDepth, colorType, compression, 0, interlace})
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

inline Bytes Zlib(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// The rows with a filter byte 0 in front of each.
inline Bytes Unfiltered(const std::vector<Bytes>& rows)
{
    Bytes out;
    for (const Bytes& row : rows) {
        out.push_back(0);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

// A whole file: signature, IHDR, the chunks between, IEND.
inline Bytes PngFile(const Bytes& ihdr, std::initializer_list<Bytes> chunks)
{
    Bytes out = Cat({kSignature, Chunk("IHDR", ihdr)});
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    const Bytes end = Chunk("IEND");
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

struct TNotice {
    TProgressStage Stage;
    int Percent;
    bool Redraw;
    TRect Area;
    std::string Msg;
};

// A reader that records its progress notices.
struct TRecordingPNG {
    TPNGGraphic Graphic;
    std::vector<TNotice> Notices;
    TRecordingPNG()
    {
        Graphic.OnProgress = [this](TGraphic&, TProgressStage stage, std::uint8_t percent, bool redraw, const TRect& r,
                                    const std::string& msg) { Notices.push_back({stage, percent, redraw, r, msg}); };
    }
    void Load(const Bytes& file)
    {
        TMemoryStream stream(file);
        Graphic.LoadFromStream(stream);
    }
};

// The message of the EInvalidGraphic (or "EReadError: ...", "other: ...")
// that loading file raises; empty when it loads.
inline std::string LoadError(const Bytes& file)
{
    TPNGGraphic graphic;
    TMemoryStream stream(file);
    try {
        graphic.LoadFromStream(stream);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return {};
}

inline TPNGGraphic& Loaded(TPNGGraphic& graphic, const Bytes& file)
{
    TMemoryStream stream(file);
    graphic.LoadFromStream(stream);
    return graphic;
}

} // namespace pngfixture
