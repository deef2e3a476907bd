// Palette rows onto 24-bit rows: the colours of a palette as pixels, and
// the drawing of a row by them, with a byte-tripling kernel for the plain
// grey ramp.

#include "core/platform/PaletteRows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLON_GREY_KERNEL 1
#endif

TPaletteRowColours PaletteRowColours(const std::vector<TPaletteEntry>& entries, TColor key, TColor keyDrawnAs)
{
    TPaletteRowColours colours;
    colours.PlainGrey = true;
    for (std::size_t i = 0; i < 256; ++i) {
        TColor c = i < entries.size() ? ColorOf(entries[i]) : clBlack;
        if (key != clNone && c == (key & 0xFFFFFF)) {
            if (keyDrawnAs == clNone)
                colours.Undrawn[i] = colours.AnyUndrawn = true;
            else
                c = keyDrawnAs & 0xFFFFFF;
        }
        PutBGR(colours.Pixels[i].data(), c);
        colours.PlainGrey = colours.PlainGrey && c == i * 0x010101u;
    }
    return colours;
}

namespace {

#ifdef QUILLON_GREY_KERNEL
// 8-bit grey levels tripled into 24-bit pixels: three byte shuffles per 16
// pixels. Returns the pixels done; the caller draws the rest.
__attribute__((target("ssse3"))) int TripleGreyLevels(const std::uint8_t* levels, std::uint8_t* target, int count)
{
    alignas(16) std::uint8_t order[3][16];
    for (int i = 0; i < 48; ++i)
        order[i / 16][i % 16] = static_cast<std::uint8_t>(i / 3);
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const __m128i first = load(order[0]), second = load(order[1]), third = load(order[2]);
    int done = 0;
    for (; done + 16 <= count; done += 16, target += 48) {
        const __m128i grey = load(levels + done);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_shuffle_epi8(grey, first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 16), _mm_shuffle_epi8(grey, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 32), _mm_shuffle_epi8(grey, third));
    }
    return done;
}

bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

void DrawPaletteRow(const std::uint8_t* indices, int bits, int first, int count, std::uint8_t mask,
                    const TPaletteRowColours& colours, std::uint8_t* target)
{
    if (count <= 0)
        return;
    if (bits == 8 && mask == 0xFF && !colours.AnyUndrawn) {
        const std::uint8_t* index = indices + first;
#ifdef QUILLON_GREY_KERNEL
        if (colours.PlainGrey && HasByteShuffle()) {
            const int done = TripleGreyLevels(index, target, count);
            if (done == count)
                return;
            index += done;
            target += static_cast<std::ptrdiff_t>(done) * 3;
            count -= done;
        }
#endif
        // Each pixel is stored as 4 bytes, the fourth overwritten by the
        // next pixel; the last pixel gets its 3 bytes only.
        const int last = count - 1;
#pragma GCC unroll 4
        for (int j = 0; j < last; ++j, target += 3)
            std::memcpy(target, colours.Pixels[index[j]].data(), 4);
        std::memcpy(target, colours.Pixels[index[last]].data(), 3);
        return;
    }
    const unsigned high = (1u << bits) - 1;
    for (int i = first; i < first + count; ++i, target += 3) {
        if ((mask & (0x80u >> (i % 8))) == 0)
            continue;
        const std::int64_t bit = std::int64_t{i} * bits;
        const unsigned index = (indices[bit / 8] >> (8 - bits - bit % 8)) & high;
        if (!colours.Undrawn[index])
            std::memcpy(target, colours.Pixels[index].data(), 3);
    }
}
