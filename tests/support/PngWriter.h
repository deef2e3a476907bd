#pragma once
// PNG files built byte by byte for tests and benchmarks: chunks with their
// CRC, IHDR data, zlib streams to cut where a test needs them, whole files,
// and small 8-bit pictures made from their rows.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace pngwriter {

using Bytes = std::vector<std::uint8_t>;

inline void Put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Each value as two big-endian bytes.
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
    const auto size = static_cast<std::uint32_t>(data.size());
    Bytes out(12 + data.size());
    const auto put32 = [&out](std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, size);
    std::copy_n(type.begin(), 4, out.begin() + 4);
    std::copy(data.begin(), data.end(), out.begin() + 8);
    const uLong crc = crc32(0, out.data() + 4, 4 + size); // over the type and the data
    put32(8 + data.size(), static_cast<std::uint32_t>(crc) + crcDelta);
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

// A complete zlib stream of raw at the compression level.
inline Bytes Zlib(const Bytes& raw, int level = 9)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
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
inline Bytes PngFile(const Bytes& ihdr, const std::vector<Bytes>& chunks)
{
    Bytes out = Cat({kSignature, Chunk("IHDR", ihdr)});
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    const Bytes end = Chunk("IEND");
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// An 8-bit picture of the colour type from its rows of samples (no filter
// byte), in one IDAT chunk after the extra chunks (PLTE, tRNS).
inline Bytes EncodePng(int width, int height, int colorType, const std::vector<Bytes>& rows,
                       std::vector<Bytes> extra = {})
{
    extra.push_back(Chunk("IDAT", Zlib(Unfiltered(rows), Z_DEFAULT_COMPRESSION)));
    return PngFile(IhdrData(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, colorType), extra);
}

// An RGB picture of width x height whose pixel (x, y) is pixel(x, y) as
// {r, g, b}.
template <typename F>
Bytes EncodeRgbPng(int width, int height, F pixel, std::vector<Bytes> extra = {})
{
    std::vector<Bytes> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            rows[static_cast<std::size_t>(y)].insert(rows[static_cast<std::size_t>(y)].end(), rgb.begin(), rgb.end());
        }
    return EncodePng(width, height, 2, rows, std::move(extra));
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

} // namespace pngwriter
