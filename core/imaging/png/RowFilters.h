#pragma once
// The reversal of PNG's row filters beside the reader's own entry
// (TPNGGraphic::UnfilterRow, which takes the vector kernels where the
// processor has them, and shorter chains for Average and Paeth of small
// pixels).

#include <cstdint>

// Reconstructs a row exactly as TPNGGraphic::UnfilterRow does, by the
// byte-at-a-time loops alone, each byte from its neighbours as the filter
// defines it: the reference that the vector kernels and the shorter Average
// and Paeth chains of small pixels are held to.
void UnfilterRowScalar(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine,
                       std::uint8_t* target, std::int32_t bpp, std::int32_t bytesPerRow);
