/*
 * Builds small PNG files byte by byte for the tests and writes them to disk. EncodePng lays out
 * the signature, an IHDR for 8-bit samples with no interlace, the caller's extra chunks, one IDAT
 * of zlib-compressed rows and an empty IEND, each framed by AppendChunk. EncodeRgbPng fills rows
 * from a per-pixel callback and hands them to EncodePng as colour type 2. WriteBytes stores the
 * bytes in a file.
 */
#pragma once
// Small PNG files made in the tests: unfiltered rows, one IDAT chunk, and any
// extra chunk (PLTE, tRNS) placed before the image data.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TPngChunk {
    std::string Type;
    std::vector<std::uint8_t> Data;
};

inline void AppendChunk(std::vector<std::uint8_t>& out, const TPngChunk& chunk)
{
    // Each chunk is a 4-byte big-endian length, the type, the data and then a CRC; the length
    // counts only the data.
    const auto size = static_cast<std::uint32_t>(chunk.Data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    // The CRC covers the type and the data but not the length, so it starts after the length
    // bytes.
    const std::size_t start = out.size();
    out.insert(out.end(), chunk.Type.begin(), chunk.Type.end());
    out.insert(out.end(), chunk.Data.begin(), chunk.Data.end());
    const auto crc = static_cast<std::uint32_t>(::crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// rows: the samples of each row without the filter byte, 8 bits per sample.
inline std::vector<std::uint8_t> EncodePng(int width, int height, int colorType,
                                           const std::vector<std::vector<std::uint8_t>>& rows,
                                           const std::vector<TPngChunk>& extra = {})
{
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    for (const int value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<std::uint8_t>(value >> shift));
    // Bit depth 8, then the colour type, then the compression, filter and interlace methods, all
    // 0.
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colorType), 0, 0, 0});
    AppendChunk(out, {"IHDR", ihdr});
    for (const TPngChunk& chunk : extra)
        AppendChunk(out, chunk);
    std::vector<std::uint8_t> raw;
    for (const auto& row : rows) {
        // Filter type 0 (None) comes before each row, so the samples are stored as given; the
        // caller must give height rows of width times channels bytes.
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // compressBound sizes a buffer that compress cannot overflow, and size is then cut to the
    // bytes actually written.
    uLongf size = ::compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    ::compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    AppendChunk(out, {"IDAT", packed});
    AppendChunk(out, {"IEND", {}});
    return out;
}

// An RGB picture of width x height whose pixel (x, y) is pixel(x, y) as
// {r, g, b}.
template <typename F>
std::vector<std::uint8_t> EncodeRgbPng(int width, int height, F pixel, const std::vector<TPngChunk>& extra = {})
{
    // Each row gets three bytes per pixel, r g b, so a width of 2 gives rows of 6 bytes.
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto rgb = pixel(x, y);
            rows[static_cast<std::size_t>(y)].insert(rows[static_cast<std::size_t>(y)].end(), rgb.begin(), rgb.end());
        }
    return EncodePng(width, height, 2, rows, extra);
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& data)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}
