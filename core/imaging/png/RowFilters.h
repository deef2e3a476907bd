#pragma once
// The reversal of PNG's row filters beside the reader's own entry
// (TPNGGraphic::UnfilterRow, which takes the vector kernels where the
// processor has them).

#include <cstdint>

// Reconstructs a row exactly as TPNGGraphic::UnfilterRow does, by the
// byte-at-a-time loops alone: the path of processors without the vector
// kernels, and the reference those kernels are held to.
void UnfilterRowScalar(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine,
                       std::uint8_t* target, std::int32_t bpp, std::int32_t bytesPerRow);
