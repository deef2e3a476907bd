/*
 * Decodes with the libpng reader into 8-bit RGB and moves the pixels into image; it gives false
 * unless each row is exactly width × 3 bytes.
 */
#include "bench/LibpngBaseline.h"

#include "tests/support/LibpngReader.h"

#include <utility>

bool DecodeWithLibpng(const std::uint8_t* data, std::size_t size, TRgbImage& image)
{
    TLibpngImage decoded;
    if (!ReadWithLibpng(data, size, TLibpngRows::Rgb8, decoded) ||
        decoded.RowBytes != std::size_t{decoded.Width} * 3)
        return false;
    image.Width = decoded.Width;
    image.Height = decoded.Height;
    image.Pixels = std::move(decoded.Pixels);
    return true;
}
