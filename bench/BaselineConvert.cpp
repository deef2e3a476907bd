/*
 * Reads a whole PNG file into memory and decodes it with the libpng baseline into packed 8-bit
 * RGB. It then encodes the pixels as JPEG at quality 90 with the float DCT. Any failure to open,
 * decode or write throws std::runtime_error naming the path.
 */
#include "bench/BaselineConvert.h"

#include "bench/LibpngBaseline.h"
#include "tests/support/JpegWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

void BaselineConvert(const std::string& in, const std::filesystem::path& out)
{
    std::ifstream source(in, std::ios::binary);
    if (!source)
        throw std::runtime_error("cannot open " + in);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    TRgbImage image;
    if (!DecodeWithLibpng(file.data(), file.size(), image))
        throw std::runtime_error("libpng failed on " + in);
    const std::uint32_t width = image.Width, height = image.Height;
    // Row y starts y × width × 3 bytes in; for example, row 2 of a 1920-wide picture starts at
    // byte 11520.
    std::vector<const std::uint8_t*> rows(height);
    for (std::uint32_t y = 0; y < height; ++y)
        rows[y] = image.Pixels.data() + std::size_t{y} * width * 3;
    jpegwriter::Settings settings;
    settings.Quality = 90;
    settings.FloatDct = true;
    const std::vector<std::uint8_t> jpeg = jpegwriter::EncodeJpeg(rows.data(), width, height, 3, settings);

    std::FILE* target = std::fopen(out.c_str(), "wb");
    const bool written = target && std::fwrite(jpeg.data(), 1, jpeg.size(), target) == jpeg.size();
    // fclose runs only when the file opened, and its result counts as well, because buffered bytes
    // can fail to reach the disk only at close.
    const bool closed = target && std::fclose(target) == 0;
    if (!written || !closed)
        throw std::runtime_error("cannot write " + out.string());
}
