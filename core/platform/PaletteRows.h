#pragma once
// Rows of palette indices drawn onto 24-bit rows: by the bitmap's draw of a
// palette format, and by the PNG reader as it decodes rows onto white.

#include "core/platform/Graphics.h"

#include <array>
#include <cstdint>
#include <vector>

// A palette's colours as 24-bit pixels: blue, green, red and a fourth byte
// of 0 for each of the 256 indices, so that a pixel can be stored as 4 bytes
// at once (indices past the palette are black), and which indices are left
// undrawn: those whose colour is the transparent colour. PlainGrey says
// that every index is the grey of its own level, so that 8-bit rows can be
// drawn by tripling their bytes, without a look-up.
struct TPaletteRowColours {
    std::array<std::array<std::uint8_t, 4>, 256> Pixels{};
    std::array<bool, 256> Undrawn{};
    bool AnyUndrawn = false;
    bool PlainGrey = false;
};
// The colours of entries; key is the transparent colour, clNone for none.
// With keyDrawnAs other than clNone, the key's indices are drawn in that
// colour instead of being left undrawn.
TPaletteRowColours PaletteRowColours(const std::vector<TPaletteEntry>& entries, TColor key,
                                     TColor keyDrawnAs = clNone);

// Draws count pixels of a row of palette indices of bits bits (1, 2, 4 or 8,
// the leftmost pixel in a byte's most significant bits), from pixel first
// on, onto the 24-bit pixels from target: of them those that mask selects
// (pixel i of the row when bit 7 - (i mod 8) is set) and that are not
// undrawn. Every other target pixel keeps its bytes.
void DrawPaletteRow(const std::uint8_t* indices, int bits, int first, int count, std::uint8_t mask,
                    const TPaletteRowColours& colours, std::uint8_t* target);
