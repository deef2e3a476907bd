#pragma once
// libpng's decoding of a PNG file in memory, through its row-by-row reader:
// the tests' oracle for the program's reader and the benchmarks' baseline.

#include <cstddef>
#include <cstdint>
#include <vector>

// What the rows hold.
enum class TLibpngRows {
    Raw,  // the samples as the file stores them, Adam7 passes combined
    Rgb8, // 8-bit RGB: palette and grey expanded, 16-bit samples cut to 8, alpha dropped
};

struct TLibpngImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    int BitDepth = 0;  // of the rows' samples
    int ColorType = 0; // of the rows
    std::size_t RowBytes = 0;
    std::vector<std::uint8_t> Pixels;  // Height rows of RowBytes bytes
    std::vector<std::uint8_t> Palette; // the PLTE entries, red, green, blue each
};

// Decodes the file into image; false when libpng refuses it. A failed
// allocation of the pixels raises std::bad_alloc.
bool ReadWithLibpng(const std::uint8_t* data, std::size_t size, TLibpngRows rows, TLibpngImage& image);
