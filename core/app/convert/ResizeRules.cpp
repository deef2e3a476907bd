#include "core/app/convert/ResizeRules.h"

#include <algorithm>

namespace {

// Targets beyond this are far outside what a resize accepts; holding them
// there keeps every product of NewSize inside 64 bits.
constexpr std::int64_t kTargetBound = std::int64_t{1} << 31;

// GCC and Clang on every 64-bit processor; __extension__ keeps -Wpedantic quiet.
__extension__ typedef unsigned __int128 TUInt128;

// A positive number held as the x87 extended format holds it: a 64-bit
// significand with its top bit set, times a power of two.
struct TExtended {
    std::uint64_t Significand;
    int Exponent;
};

// value x 2^exponent rounded to 64 significant bits, to nearest, ties to
// even. value is at least 2^63; belowLastBit says that the exact number has
// a nonzero rest below value's last bit, where a division left one.
TExtended RoundToExtended(TUInt128 value, int exponent, bool belowLastBit)
{
    int shift = 0;
    while ((value >> shift) >> 64 != 0)
        ++shift;
    if (shift == 0) // exact: a rest from a division comes with guard bits
        return {static_cast<std::uint64_t>(value), exponent};
    const TUInt128 rest = value & ((TUInt128{1} << shift) - 1);
    const TUInt128 half = TUInt128{1} << (shift - 1);
    TUInt128 kept = value >> shift;
    if (rest > half || (rest == half && (belowLastBit || (kept & 1) != 0)))
        ++kept;
    exponent += shift;
    if (kept >> 64 != 0) { // rounded up to the next power of two
        kept >>= 1;
        ++exponent;
    }
    return {static_cast<std::uint64_t>(kept), exponent};
}

// The number rounded to an integer, to nearest, ties to even, held at the
// target bound.
std::int64_t RoundToBoundedInteger(const TExtended& number)
{
    if (number.Exponent >= 0) // at least 2^63
        return kTargetBound;
    const int shift = -number.Exponent;
    if (shift > 64)
        return 0; // below one half
    const TUInt128 value = number.Significand;
    const TUInt128 rest = value & ((TUInt128{1} << shift) - 1);
    const TUInt128 half = TUInt128{1} << (shift - 1);
    TUInt128 whole = value >> shift;
    if (rest > half || (rest == half && (whole & 1) != 0))
        ++whole;
    return static_cast<std::int64_t>(std::min<TUInt128>(whole, kTargetBound));
}

std::uint64_t Magnitude(int value)
{
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// side x (percent / 100) as the percentage has always been computed, in
// floating point with a 64-bit significand (the x87 extended format):
// percent / 100 rounded to 64 bits, the product rounded to 64 bits, the
// result rounded to an integer, ties to even at each step. 13 / 100 rounds
// just below 0.13, so 950 at 13 % gives 123, where double precision (53
// bits) or quad precision (113 bits) give 124. The steps are carried out
// in integers, so every processor gives the same result, whatever its long
// double is.
std::int64_t PercentOfSide(int side, int percent)
{
    if (side == 0 || percent == 0)
        return 0;
    // 72 fraction bits make the quotient at least 2^65: guard bits below
    // the 64 kept, and the division's rest lies below all of them.
    constexpr int kFractionBits = 72;
    const TUInt128 scaled = TUInt128{Magnitude(percent)} << kFractionBits;
    const TExtended factor = RoundToExtended(scaled / 100, -kFractionBits, scaled % 100 != 0);
    const TExtended product =
        RoundToExtended(TUInt128{factor.Significand} * Magnitude(side), factor.Exponent, false);
    const std::int64_t result = RoundToBoundedInteger(product);
    return (percent < 0) != (side < 0) ? -result : result;
}

} // namespace

TPixelSize ResizeTargets(const TResizeValues& values, int width, int height)
{
    switch (values.Mode) {
    case rmPercent:
        return {PercentOfSide(width, values.Percent), PercentOfSide(height, values.Percent)};
    case rmPixels:
        return {values.MaxWidth, values.MaxHeight};
    case rmNone:
        break;
    }
    return {width, height};
}

TPixelSize NewSize(int width, int height, const TPixelSize& targets)
{
    if (width > height)
        return {targets.Width, std::int64_t{height} * targets.Width / width};
    if (width < height)
        return {std::int64_t{width} * targets.Height / height, targets.Height};
    const std::int64_t side = std::min(targets.Width, targets.Height);
    return {side, side};
}

bool ResizeCopies(const TResizeValues& values)
{
    return values.Mode == rmNone || (values.Mode == rmPercent && values.Percent == 100);
}
