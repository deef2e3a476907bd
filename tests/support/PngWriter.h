#pragma once
// PNG files built byte by byte for tests and benchmarks: chunks with their
// CRC, IHDR data, zlib streams to cut where a test needs them, whole files,
// small 8-bit pictures made from their rows, rows filtered plain or as Adam7
// passes, and whole pictures written as encoders commonly write them.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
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

// Paeth's predictor as the PNG standard writes it.
inline int Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row filtered against the prior row (empty above the first row of a
// pass), the filter byte in front.
inline Bytes FilterRow(int filter, const Bytes& row, const Bytes& prior, int bpp)
{
    const auto step = static_cast<std::size_t>(bpp);
    Bytes out{static_cast<std::uint8_t>(filter)};
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= step ? row[i - step] : 0;
        const int b = prior.empty() ? 0 : prior[i];
        const int c = i >= step && !prior.empty() ? prior[i - step] : 0;
        const int predictors[] = {0, a, b, (a + b) / 2, Paeth(a, b, c)};
        out.push_back(static_cast<std::uint8_t>(row[i] - predictors[filter]));
    }
    return out;
}

// The row under the filter encoders commonly choose: the first of the five
// whose bytes, taken as signed, have the smallest sum of magnitudes.
inline Bytes AdaptiveFilterRow(const Bytes& row, const Bytes& prior, int bpp)
{
    Bytes best;
    long bestSum = -1;
    for (int filter = 0; filter < 5; ++filter) {
        Bytes trial = FilterRow(filter, row, prior, bpp);
        long sum = 0;
        for (std::size_t i = 1; i < trial.size(); ++i)
            sum += std::abs(static_cast<std::int8_t>(trial[i]));
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = std::move(trial);
        }
    }
    return best;
}

// A pass over a picture: its first row and column, and the steps between
// its rows and its columns.
struct TPass {
    int Row0, Column0, RowStep, ColumnStep;
};
inline constexpr TPass kWholePicture = {0, 0, 1, 1};
inline constexpr TPass kAdam7[] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                   {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// The filtered rows of a picture of bpp bytes a pixel, its samples row after
// row, plain or pass by pass (a pass without pixels has no rows). filter(y,
// row, prior) gives picture row y's pass row filtered against the prior one.
template <typename F>
Bytes FilteredRows(const Bytes& samples, int width, int height, int bpp, bool adam7, F filter)
{
    const auto step = static_cast<std::size_t>(bpp);
    Bytes out;
    for (const TPass& pass : adam7 ? std::vector<TPass>(std::begin(kAdam7), std::end(kAdam7))
                                   : std::vector<TPass>{kWholePicture}) {
        if (pass.Column0 >= width)
            continue;
        Bytes prior;
        for (int y = pass.Row0; y < height; y += pass.RowStep) {
            Bytes row;
            const std::uint8_t* line = samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * step;
            for (int x = pass.Column0; x < width; x += pass.ColumnStep)
                row.insert(row.end(), line + static_cast<std::size_t>(x) * step, line + static_cast<std::size_t>(x + 1) * step);
            const Bytes filtered = filter(y, row, prior);
            out.insert(out.end(), filtered.begin(), filtered.end());
            prior = std::move(row);
        }
    }
    return out;
}

// A picture of whole-byte pixels (8- or 16-bit samples, big-endian).
struct TPicture {
    int Width = 0, Height = 0, BitDepth = 8, ColorType = 2;
    bool Adam7 = false;
    Bytes Samples; // row after row
    Bytes Palette; // red, green, blue an entry; written as PLTE when not empty
};

inline int Channels(int colorType) { return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1; }

// The picture's image data as encoders commonly write it: each row under the
// adaptive filter, compressed at zlib's level 6.
inline Bytes ImageData(const TPicture& picture)
{
    const int bpp = Channels(picture.ColorType) * picture.BitDepth / 8;
    return Zlib(FilteredRows(picture.Samples, picture.Width, picture.Height, bpp, picture.Adam7,
                             [bpp](int, const Bytes& row, const Bytes& prior) { return AdaptiveFilterRow(row, prior, bpp); }),
                6);
}

// The picture's file around its image data, in IDAT chunks of 64 KiB.
inline Bytes PictureFile(const TPicture& picture, const Bytes& imageData)
{
    std::vector<Bytes> chunks;
    if (!picture.Palette.empty())
        chunks.push_back(Chunk("PLTE", picture.Palette));
    constexpr std::size_t kIdatSize = 65536;
    for (std::size_t at = 0; at < imageData.size(); at += kIdatSize)
        chunks.push_back(Chunk("IDAT", Slice(imageData, at, std::min(imageData.size(), at + kIdatSize))));
    return PngFile(IhdrData(static_cast<std::uint32_t>(picture.Width), static_cast<std::uint32_t>(picture.Height),
                            picture.BitDepth, picture.ColorType, picture.Adam7 ? 1 : 0),
                   chunks);
}

inline Bytes PictureFile(const TPicture& picture) { return PictureFile(picture, ImageData(picture)); }

inline void WriteBytes(const std::filesystem::path& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

} // namespace pngwriter
