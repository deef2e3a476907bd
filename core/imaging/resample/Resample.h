#pragma once
// The two-pass resampler for 24-bit bitmaps: a horizontal pass from the
// source into a work bitmap of the new width, then a vertical pass into the
// destination, each through contributor lists built once per output column
// or row. The arithmetic is single precision as stored (every product and
// sum formed in at least double precision, then rounded to a float), the
// weights are never normalised, and the edges are mirrored.

#include "core/platform/Graphics.h"

#include <cstdint>

// A filter: a weight for a distance in filter units.
using TFilterFunction = float (*)(float x);
// An optional progress procedure: (0, 100, percent done).
using TResampleProgress = void (*)(int min, int max, int position);

// One source pixel that feeds one output pixel.
struct TContributor {
    std::int32_t Pixel; // source column or row, mirrored into the image
    float Weight;       // never exactly 0
};

// The Mitchell-Netravali cubic (Mitchell and Netravali, 1988) with
// B = C = 1/3: 8/9 at 0, 1/18 at 1, zero from 2 on.
float MitchellFilter(float x);

// hi when value >= hi, lo when value < lo, else value truncated toward zero.
int ClampTrunc(int lo, int hi, double value);

// The largest size the resampler makes: 65535 on a side and 2^28 pixels, so
// that every index, row address and channel count fits the arithmetic used.
inline constexpr std::int64_t kMaxResizeSide = 65535;
inline constexpr std::int64_t kMaxResizePixels = std::int64_t{1} << 28;

// Raises EInvalidGraphic "Cannot resize image to %d x %d pixels." unless both
// sides are at least 1 and the size is within the limits above.
void CheckResizeSize(std::int64_t newWidth, std::int64_t newHeight);

// Resizes Src to NewWidth x NewHeight into Dst, both 24 bits per pixel
// afterwards. The size is checked first (CheckResizeSize), before anything
// is allocated; a failed allocation raises EOutOfMemory "Out of memory". A source side below 1 leaves Dst at the new size, white.
// Sound for every source side of at least 1: a contributor that the one
// reflection leaves outside the image reads the nearest edge pixel.
void ResampleBitmap(TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight, TFilterFunction Filter,
                    float FilterWidth, TResampleProgress Progress);

// The sums run on the processor's AVX2 and FMA instructions when it has them,
// else on plain loops; both give the same bytes. For the tests that compare
// the two: whether this processor has the vector loops, and a switch to the
// plain loops (false switches back).
bool ResampleHasVectorLoops();
void ResampleWithPlainLoops(bool plain);
