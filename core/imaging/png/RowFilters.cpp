// The reversal of PNG's row filters: None, Sub, Up, Average and Paeth, each
// for every pixel size, with vector kernels where the processor has them.

#include "core/imaging/png/PngGraphic.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLON_AVERAGE_KERNEL 1
#endif

std::uint8_t TPNGGraphic::PaethPredict(std::uint8_t left, std::uint8_t up, std::uint8_t upperLeft)
{
    const int p = left + up - upperLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upperLeft);
    // Written as selections, not branches: on photographs the choice is
    // close to random.
    const std::uint8_t upOrUpperLeft = pb <= pc ? up : upperLeft;
    return (pa <= pb) & (pa <= pc) ? left : upOrUpperLeft;
}

namespace {

#ifdef QUILLON_AVERAGE_KERNEL
__m128i LoadFourBytes(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Average (3) for 3- and 4-byte pixels, a whole pixel per step in a vector
// register: floor((left + up) / 2) is the rounded-up average less the low
// bit of left ^ up. Each step loads and stores 4 bytes; for 3-byte pixels
// the fourth is the next pixel's first, loaded before the store overwrites
// it (the row may be reconstructed in place) and put back after the last
// step. It stops while the next pixel's 4 bytes still lie in the row and
// returns the bytes done, with the last pixel in left for the scalar loop.
template <int BPP>
std::int32_t AverageKernel(const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
                           std::int32_t bytesPerRow, std::uint8_t (&left)[BPP])
{
    if (bytesPerRow < BPP + 4)
        return 0;
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128(), x = LoadFourBytes(line);
    std::int32_t i = 0;
    for (; i + BPP + 4 <= bytesPerRow; i += BPP) {
        const __m128i b = LoadFourBytes(prevLine + i), next = LoadFourBytes(line + i + BPP);
        a = _mm_add_epi8(x, _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one)));
        const std::int32_t pixel = _mm_cvtsi128_si32(a);
        std::memcpy(target + i, &pixel, 4);
        x = next;
    }
    if constexpr (BPP == 3)
        target[i] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(x));
    const std::int32_t pixel = _mm_cvtsi128_si32(a);
    std::memcpy(left, &pixel, BPP);
    return i;
}
#endif

// Sub (1), Average (3) and Paeth (4), whose predictions use the
// reconstructed byte BPP places to the left. That pixel is kept in locals
// rather than read back from the row, so each step waits only on the
// arithmetic of the one before. Bytes before the first full pixel have a
// left (and upper-left) neighbour of 0.
template <int Filter, int BPP>
void UnfilterWithLeft(const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
                      std::int32_t bytesPerRow)
{
    std::uint8_t left[BPP] = {}, upperLeft[BPP] = {};
    const auto step = [&](std::int32_t i, int k) {
        const std::uint8_t up = prevLine[i];
        int predicted;
        if constexpr (Filter == 1)
            predicted = left[k];
        else if constexpr (Filter == 3)
            predicted = (left[k] + up) >> 1;
        else
            predicted = TPNGGraphic::PaethPredict(left[k], up, upperLeft[k]);
        left[k] = static_cast<std::uint8_t>(line[i] + predicted);
        upperLeft[k] = up;
        target[i] = left[k];
    };
    std::int32_t i = 0;
#ifdef QUILLON_AVERAGE_KERNEL
    if constexpr (Filter == 3 && (BPP == 3 || BPP == 4))
        i = AverageKernel<BPP>(line, prevLine, target, bytesPerRow, left);
#endif
    for (; i + BPP <= bytesPerRow; i += BPP)
        for (int k = 0; k < BPP; ++k)
            step(i + k, k);
    for (int k = 0; i < bytesPerRow; ++i, ++k)
        step(i, k);
}

} // namespace

void TPNGGraphic::UnfilterRow(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine,
                              std::uint8_t* target, std::int32_t bpp, std::int32_t bytesPerRow)
{
    if (filter == 2) {
        for (std::int32_t i = 0; i < bytesPerRow; ++i)
            target[i] = static_cast<std::uint8_t>(line[i] + prevLine[i]);
        return;
    }
    if (filter != 1 && filter != 3 && filter != 4) { // None, and unknown types: the row as read
        if (line != target)
            std::memmove(target, line, static_cast<std::size_t>(bytesPerRow));
        return;
    }
    using TUnfilter = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::int32_t);
    // By distance 1, 2, 3, 4, 6, 8 (every PNG pixel size); rows Sub, Average, Paeth.
    static constexpr TUnfilter kUnfilters[3][6] = {
        {UnfilterWithLeft<1, 1>, UnfilterWithLeft<1, 2>, UnfilterWithLeft<1, 3>, UnfilterWithLeft<1, 4>,
         UnfilterWithLeft<1, 6>, UnfilterWithLeft<1, 8>},
        {UnfilterWithLeft<3, 1>, UnfilterWithLeft<3, 2>, UnfilterWithLeft<3, 3>, UnfilterWithLeft<3, 4>,
         UnfilterWithLeft<3, 6>, UnfilterWithLeft<3, 8>},
        {UnfilterWithLeft<4, 1>, UnfilterWithLeft<4, 2>, UnfilterWithLeft<4, 3>, UnfilterWithLeft<4, 4>,
         UnfilterWithLeft<4, 6>, UnfilterWithLeft<4, 8>},
    };
    const int column = bpp == 1 ? 0 : bpp == 2 ? 1 : bpp == 3 ? 2 : bpp == 4 ? 3 : bpp == 6 ? 4 : bpp == 8 ? 5 : -1;
    assert(column >= 0 && "bpp is the size of a PNG pixel");
    kUnfilters[filter == 1 ? 0 : filter == 3 ? 1 : 2][column](line, prevLine, target, bytesPerRow);
}
