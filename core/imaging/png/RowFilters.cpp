// The reversal of PNG's row filters: None, Sub, Up, Average and Paeth, each
// for every pixel size, with vector kernels where the processor has them.

#include "core/imaging/png/RowFilters.h"

#include "core/imaging/png/PngGraphic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILLON_PIXEL_KERNELS 1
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

#ifdef QUILLON_PIXEL_KERNELS
// W bytes from memory into the low bytes of a register, and back; W is 4 or 8.
template <int W>
__m128i LoadBytes(const std::uint8_t* p)
{
    if constexpr (W == 4) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    } else {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
}

template <int W>
void StoreBytes(std::uint8_t* p, __m128i v)
{
    if constexpr (W == 4) {
        const std::int32_t pixel = _mm_cvtsi128_si32(v);
        std::memcpy(p, &pixel, 4);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}

// The predictions of the pixel kernel. Each widens bytes into the lanes it
// computes in and narrows them back; Step takes the filtered pixel x, the
// reconstructed pixel to its left a, the one above b and the one above left
// c (all widened), and answers the reconstructed pixel.
struct TSubStep {
    static __m128i Widen(__m128i v) { return v; }
    static __m128i Narrow(__m128i v) { return v; }
    __m128i Step(__m128i x, __m128i a, __m128i, __m128i) { return _mm_add_epi8(x, a); }
};

// Average works on the complements of the bytes: floor((a + b) / 2) is the
// complement of the rounded-up average of ~a and ~b, so the complement of
// x + floor((a + b) / 2) is that average less x, and each step waits on two
// operations only.
struct TAverageStep {
    static __m128i Widen(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi8(-1)); }
    static __m128i Narrow(__m128i v) { return Widen(v); }
    __m128i Step(__m128i notX, __m128i notA, __m128i notB, __m128i)
    {
        return _mm_sub_epi8(_mm_avg_epu8(notA, notB), Widen(notX));
    }
};

// Paeth in 16-bit lanes. With b and c fixed the choice is a matter of where
// a lies: left wins outside the open interval between b and 3c - 2b (on its
// ends pa equals pb or pc, and ties go to left); inside, the half nearer b
// goes to b (its middle too) and the other half to c, and the upper half is
// always the larger of b and c. The bounds come from b and c alone, so the
// step from one pixel to the next waits only on three comparisons and the
// selections. Lanes hold 0 to 255 in their low byte, so the byte add of x
// to the prediction wraps modulo 256 and leaves the high byte 0. 3b is kept
// for the next pixel, whose upper-left b is.
struct TPaethStep {
    static __m128i Widen(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static __m128i Narrow(__m128i v) { return _mm_packus_epi16(v, v); }
    __m128i Step(__m128i x, __m128i a, __m128i b, __m128i c)
    {
        const __m128i twoB = _mm_add_epi16(b, b), threeC = ThreeC;
        ThreeC = _mm_add_epi16(twoB, b);
        const __m128i far = _mm_sub_epi16(threeC, twoB);
        const __m128i low = _mm_min_epi16(b, far), high = _mm_max_epi16(b, far);
        // a lies in the upper half when 2a > low + high, or 2a >= low + high
        // where b is the upper end: a > (low + high - 1) / 2 or (low + high) / 2.
        const __m128i middle = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(threeC, b), _mm_cmpgt_epi16(b, c)), 1);
        const __m128i lower = _mm_min_epi16(b, c), lowerToUpper = _mm_xor_si128(b, c);

        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(a, low), _mm_cmpgt_epi16(high, a));
        const __m128i upOrUpperLeft = _mm_xor_si128(lower, _mm_and_si128(_mm_cmpgt_epi16(a, middle), lowerToUpper));
        return _mm_add_epi8(x, _mm_or_si128(_mm_andnot_si128(inside, a), _mm_and_si128(inside, upOrUpperLeft)));
    }
    __m128i ThreeC = _mm_setzero_si128();
};

// Sub, Average or Paeth for 3-, 4-, 6- and 8-byte pixels, a whole pixel per
// step in a vector register. Each step loads and stores W bytes (4 for 3-
// and 4-byte pixels, 8 for the others); bytes past the pixel are the next
// pixel's first, loaded before the store overwrites them (the row may be
// reconstructed in place) and put back after the last step. It stops while
// the next pixel's W bytes still lie in the row and returns the bytes done,
// with the last pixel in left and the one above it in upperLeft for the
// scalar loop.
template <typename TStep, int BPP>
std::int32_t PixelKernel(const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
                         std::int32_t bytesPerRow, std::uint8_t (&left)[BPP], std::uint8_t (&upperLeft)[BPP])
{
    constexpr int W = BPP <= 4 ? 4 : 8;
    if (bytesPerRow < BPP + W)
        return 0;
    TStep step;
    __m128i a = TStep::Widen(_mm_setzero_si128()), c = a, x = TStep::Widen(LoadBytes<W>(line));
    std::int32_t i = 0;
    for (; i + BPP + W <= bytesPerRow; i += BPP) {
        const __m128i b = TStep::Widen(LoadBytes<W>(prevLine + i));
        const __m128i next = TStep::Widen(LoadBytes<W>(line + i + BPP));
        a = step.Step(x, a, b, c);
        StoreBytes<W>(target + i, TStep::Narrow(a));
        c = b;
        x = next;
    }
    std::uint8_t spill[W];
    StoreBytes<W>(spill, TStep::Narrow(x));
    std::memcpy(target + i, spill, W - BPP);
    StoreBytes<W>(spill, TStep::Narrow(a));
    std::memcpy(left, spill, BPP);
    StoreBytes<W>(spill, TStep::Narrow(c));
    std::memcpy(upperLeft, spill, BPP);
    return i;
}
#endif

// Average for 1- and 2-byte pixels, where each byte waits on the one BPP
// places to its left. That byte is held in the top of a 32-bit word, in
// units of 2^23 with one bit of room above it. Adding up + 2x in those
// units and halving gives x + floor((left + up) / 2) in the same place:
// the word's overflow wraps the sum modulo 512, which the halving turns
// into the byte's wrap modulo 256, and the bits that halving drops gather
// below the unit, where nothing added ever carries them up. Each step so
// waits on an add and a shift only, not on an add, a shift, an add and a
// truncation to a byte.
template <int BPP>
void AverageSmallPixels(const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
                        std::int32_t bytesPerRow)
{
    constexpr int kUnit = 23;
    std::uint32_t left[BPP] = {};
#pragma GCC unroll 4
    for (std::int32_t i = 0; i < bytesPerRow; i += BPP)
        for (int k = 0; k < BPP && i + k < bytesPerRow; ++k) {
            const std::uint32_t addend = (prevLine[i + k] + 2u * line[i + k]) << kUnit;
            left[k] = (left[k] + addend) >> 1;
            target[i + k] = static_cast<std::uint8_t>(left[k] >> kUnit);
        }
}

// ifBelow when x < limit, else otherwise: the selections of
// PaethSmallPixels. On photographs each choice is close to random, and the
// compiler makes branches of such selections as it sees fit, which then
// mispredict; on x86 it is a conditional move.
inline unsigned SelectIfBelow(unsigned x, unsigned limit, unsigned ifBelow, unsigned otherwise)
{
#if defined(__x86_64__) || defined(__i386__)
    asm("cmpl %[limit], %[x]\n\tcmovb %[ifBelow], %[result]"
        : [result] "+r"(otherwise)
        : [x] "r"(x), [limit] "r"(limit), [ifBelow] "r"(ifBelow)
        : "cc");
    return otherwise;
#else
    return x < limit ? ifBelow : otherwise;
#endif
}

// What the Paeth choice of one byte needs from the row above and the
// filtered byte, for a stretch of a row: with up b and upper left c fixed,
// left wins outside the open interval between b and 3c - 2b, which holds
// the lefts from First on, Span of them; inside it the lefts from UpperFrom
// on go to the larger of b and c, the others to the smaller (the pixel
// kernel's rule); ToSmaller and ToLarger are the filtered byte plus either.
struct TPaethBounds {
    static constexpr int kBytes = 64;
    alignas(16) std::int16_t First[kBytes];
    alignas(16) std::uint16_t Span[kBytes], UpperFrom[kBytes];
    alignas(16) std::uint8_t ToSmaller[kBytes], ToLarger[kBytes];

    // The first count bytes of a stretch, 8 at a time in 16-bit lanes where
    // the processor has them; prevLine[-BPP] must lie in the row above.
    template <int BPP>
    void Fill(const std::uint8_t* line, const std::uint8_t* prevLine, std::int32_t count)
    {
        std::int32_t j = 0;
#ifdef QUILLON_PIXEL_KERNELS
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), lowByte = _mm_set1_epi16(0xFF);
        const auto load = [&](const std::uint8_t* p) { return _mm_unpacklo_epi8(LoadBytes<8>(p), zero); };
        for (; j + 8 <= count; j += 8) {
            const __m128i b = load(prevLine + j), c = load(prevLine + j - BPP), x = load(line + j);
            const __m128i threeC = _mm_add_epi16(_mm_add_epi16(c, c), c);
            const __m128i far = _mm_sub_epi16(threeC, _mm_add_epi16(b, b));
            const __m128i low = _mm_min_epi16(b, far), high = _mm_max_epi16(b, far);
            _mm_store_si128(reinterpret_cast<__m128i*>(First + j), _mm_add_epi16(low, one));
            _mm_store_si128(reinterpret_cast<__m128i*>(Span + j),
                            _mm_max_epi16(_mm_sub_epi16(_mm_sub_epi16(high, low), one), zero));
            const __m128i middle = _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(threeC, b), _mm_cmpgt_epi16(b, c)), 1);
            _mm_store_si128(reinterpret_cast<__m128i*>(UpperFrom + j), _mm_max_epi16(_mm_add_epi16(middle, one), zero));
            const __m128i toSmaller = _mm_and_si128(_mm_add_epi16(x, _mm_min_epi16(b, c)), lowByte);
            const __m128i toLarger = _mm_and_si128(_mm_add_epi16(x, _mm_max_epi16(b, c)), lowByte);
            StoreBytes<8>(ToSmaller + j, _mm_packus_epi16(toSmaller, toSmaller));
            StoreBytes<8>(ToLarger + j, _mm_packus_epi16(toLarger, toLarger));
        }
#endif
        for (; j < count; ++j) {
            const int b = prevLine[j], c = prevLine[j - BPP], x = line[j];
            const int far = 3 * c - 2 * b;
            const int low = std::min(b, far), high = std::max(b, far);
            First[j] = static_cast<std::int16_t>(low + 1);
            Span[j] = static_cast<std::uint16_t>(std::max(high - low - 1, 0));
            // a lies in the upper half when 2a > 3c - b, or 2a >= 3c - b
            // where b is the upper end (b > c).
            UpperFrom[j] = static_cast<std::uint16_t>(std::max(((3 * c - b - (b > c ? 1 : 0)) >> 1) + 1, 0));
            ToSmaller[j] = static_cast<std::uint8_t>(x + std::min(b, c));
            ToLarger[j] = static_cast<std::uint8_t>(x + std::max(b, c));
        }
    }
};

// Paeth for 1- and 2-byte pixels, where each byte waits on the one BPP
// places to its left. Everything but that wait comes first, for a stretch
// of the row at a time (TPaethBounds), so that the step of each byte is a
// comparison and a selection for its half, and a subtraction, a comparison
// and a selection for whether left wins. The first pixel's left and upper
// left are 0, which makes its prediction up.
template <int BPP>
void PaethSmallPixels(const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
                      std::int32_t bytesPerRow)
{
    unsigned left[BPP] = {};
    std::int32_t i = 0;
    for (; i < BPP && i < bytesPerRow; ++i) {
        left[i] = static_cast<std::uint8_t>(line[i] + prevLine[i]);
        target[i] = static_cast<std::uint8_t>(left[i]);
    }
    TPaethBounds bounds;
    while (i < bytesPerRow) {
        const std::int32_t count = std::min<std::int32_t>(TPaethBounds::kBytes, bytesPerRow - i);
        bounds.Fill<BPP>(line + i, prevLine + i, count);
        for (std::int32_t j = 0; j < count; j += BPP)
            for (int k = 0; k < BPP && j + k < count; ++k) {
                const unsigned a = left[k];
                const unsigned chosen =
                    SelectIfBelow(a, bounds.UpperFrom[j + k], bounds.ToSmaller[j + k], bounds.ToLarger[j + k]);
                const unsigned sum = (line[i + j + k] + a) & 0xFF;
                left[k] = SelectIfBelow(a - static_cast<unsigned>(bounds.First[j + k]), bounds.Span[j + k], chosen, sum);
                target[i + j + k] = static_cast<std::uint8_t>(left[k]);
            }
        i += count;
    }
}

// Sub (1), Average (3) and Paeth (4), whose predictions use the
// reconstructed byte BPP places to the left. That pixel is kept in locals
// rather than read back from the row, so each step waits only on the
// arithmetic of the one before. Bytes before the first full pixel have a
// left (and upper-left) neighbour of 0. With Vector set, the pixel kernel
// does what it can of the row first, and Average and Paeth of small pixels
// take their shorter chains.
template <int Filter, int BPP, bool Vector>
void UnfilterWithLeft(const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
                      std::int32_t bytesPerRow)
{
    if constexpr (Vector && Filter == 3 && BPP <= 2) {
        AverageSmallPixels<BPP>(line, prevLine, target, bytesPerRow);
        return;
    }
    if constexpr (Vector && Filter == 4 && BPP <= 2) {
        PaethSmallPixels<BPP>(line, prevLine, target, bytesPerRow);
        return;
    }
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
#ifdef QUILLON_PIXEL_KERNELS
    if constexpr (Vector && BPP >= 3) {
        using TStep = std::conditional_t<Filter == 1, TSubStep, std::conditional_t<Filter == 3, TAverageStep, TPaethStep>>;
        i = PixelKernel<TStep>(line, prevLine, target, bytesPerRow, left, upperLeft);
    }
#endif
    for (; i + BPP <= bytesPerRow; i += BPP)
        for (int k = 0; k < BPP; ++k)
            step(i + k, k);
    for (int k = 0; i < bytesPerRow; ++i, ++k)
        step(i, k);
}

template <bool Vector>
void Unfilter(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine, std::uint8_t* target,
              std::int32_t bpp, std::int32_t bytesPerRow)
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
        {UnfilterWithLeft<1, 1, Vector>, UnfilterWithLeft<1, 2, Vector>, UnfilterWithLeft<1, 3, Vector>,
         UnfilterWithLeft<1, 4, Vector>, UnfilterWithLeft<1, 6, Vector>, UnfilterWithLeft<1, 8, Vector>},
        {UnfilterWithLeft<3, 1, Vector>, UnfilterWithLeft<3, 2, Vector>, UnfilterWithLeft<3, 3, Vector>,
         UnfilterWithLeft<3, 4, Vector>, UnfilterWithLeft<3, 6, Vector>, UnfilterWithLeft<3, 8, Vector>},
        {UnfilterWithLeft<4, 1, Vector>, UnfilterWithLeft<4, 2, Vector>, UnfilterWithLeft<4, 3, Vector>,
         UnfilterWithLeft<4, 4, Vector>, UnfilterWithLeft<4, 6, Vector>, UnfilterWithLeft<4, 8, Vector>},
    };
    const int column = bpp == 1 ? 0 : bpp == 2 ? 1 : bpp == 3 ? 2 : bpp == 4 ? 3 : bpp == 6 ? 4 : bpp == 8 ? 5 : -1;
    if (column < 0)
        throw EInvalidGraphicOperation("The row filters take pixels of 1, 2, 3, 4, 6 or 8 bytes");
    kUnfilters[filter == 1 ? 0 : filter == 3 ? 1 : 2][column](line, prevLine, target, bytesPerRow);
}

} // namespace

void TPNGGraphic::UnfilterRow(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine,
                              std::uint8_t* target, std::int32_t bpp, std::int32_t bytesPerRow)
{
    Unfilter<true>(filter, line, prevLine, target, bpp, bytesPerRow);
}

void UnfilterRowScalar(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* prevLine,
                       std::uint8_t* target, std::int32_t bpp, std::int32_t bytesPerRow)
{
    Unfilter<false>(filter, line, prevLine, target, bpp, bytesPerRow);
}
