#pragma once
// The benchmarks' baseline PNG decoder: libpng, expanded to 8-bit RGB
// (palette and grey expanded, 16-bit samples cut to 8, alpha dropped,
// Adam7 passes combined) through its row-by-row reader.

#include <cstddef>
#include <cstdint>
#include <vector>

struct TRgbImage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::vector<std::uint8_t> Pixels; // Height rows of Width x 3 bytes, red first
};

// Decodes the PNG file in memory into image; false when libpng refuses it.
// A failed allocation of the pixels raises std::bad_alloc.
bool DecodeWithLibpng(const std::uint8_t* data, std::size_t size, TRgbImage& image);
