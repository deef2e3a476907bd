#include "core/imaging/resample/Resample.h"

#include "core/platform/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLON_RESAMPLE_AVX2 1
#endif

namespace {

// The contributors of one output column (horizontal pass) or row (vertical
// pass): Count items from Items on, in the order the window visits them.
struct TContributorList {
    std::int32_t Count = 0;
    const TContributor* Items = nullptr;
};

// The lists of a wide picture are large buffers: given back when freed, as
// pixels are.
template <typename T>
using TLargeVector = std::vector<T, TPixelAllocator<T>>;

// The lists of one axis. Every list's items live in one array, so that only
// the contributors that count take memory, not the whole scanned window.
struct TAxisContributors {
    TLargeVector<TContributor> Items;
    TLargeVector<TContributorList> Lists;
};

// Stores a value formed in double precision (the list arithmetic) as a Single.
inline float Single(double value) { return static_cast<float>(value); }

// The scale of an axis: (new - 1) / (source - 1), which maps the first and
// the last source pixel onto the first and the last output pixel; a side of
// 1 on either end takes new / source instead, which never divides by zero.
float AxisScale(int newSize, int sourceSize)
{
    if (sourceSize == 1 || newSize == 1)
        return Single(double(newSize) / sourceSize);
    return Single(double(newSize - 1) / (sourceSize - 1));
}

// A source index brought into the image: reflected once about the first
// pixel on the left (-1 reads 1) and about the outer border of the last one
// on the right (size reads size - 1); what one reflection leaves outside
// (a source of 1 or 2 pixels, or a very wide window) reads the edge pixel.
std::int32_t Mirror(std::int64_t j, std::int64_t size)
{
    if (j < 0)
        j = -j;
    else if (j >= size)
        j = 2 * size - 1 - j;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(j, 0, size - 1));
}

int ProgressPosition(int i, int count)
{
    return static_cast<int>(std::nearbyint(double(i) / count * 100.0));
}

// The contributor lists of an axis from sourceSize to newSize pixels.
TAxisContributors BuildContributors(int newSize, int sourceSize, float scale, TFilterFunction filter,
                                    float filterWidth, TResampleProgress progress)
{
    float window = filterWidth;
    float fscale = 1.0f;
    if (scale < 1.0f) {
        window = Single(double(filterWidth) / scale);
        fscale = Single(1.0 / scale);
    }
    TAxisContributors axis;
    TLargeVector<std::pair<std::size_t, std::int32_t>> spans;
    spans.reserve(static_cast<std::size_t>(newSize));
    for (int i = 0; i < newSize; ++i) {
        if (progress)
            progress(0, 100, ProgressPosition(i, newSize));
        const float centre = Single(double(i) / scale);
        const auto first = static_cast<std::int64_t>(std::floor(double(centre) - window));
        const auto last = static_cast<std::int64_t>(std::ceil(double(centre) + window));
        const std::size_t start = axis.Items.size();
        for (std::int64_t j = first; j <= last; ++j) {
            const float distance = Single((double(centre) - double(j)) / fscale);
            const float weight = Single(double(filter(distance)) / fscale);
            if (weight != 0.0f)
                axis.Items.push_back({Mirror(j, sourceSize), weight});
        }
        spans.emplace_back(start, static_cast<std::int32_t>(axis.Items.size() - start));
    }
    axis.Lists.reserve(spans.size());
    for (const auto& [start, count] : spans)
        axis.Lists.push_back({count, axis.Items.data() + start});
    return axis;
}

// Both passes run on lanes: bytes side by side that share one contributor
// list. Lane b of contributor k is base[Pixel_k * pixelStride + b]; every
// lane sums its contributors in list order, and the sums become bytes
// through ClampTrunc. Each step is a fused multiply-add: the product and the
// sum are formed exactly and rounded once, to a Single, when stored. That is
// the same on every processor, and on those with FMA it runs many lanes per
// instruction.
constexpr int kMaxLanes = 192;

// Sums lanes [first, lanes) over the list into sums, one lane at a time.
// std::fma rounds once, like the vector instructions below.
void SumLanesOneByOne(const TContributorList& list, const std::uint8_t* base, std::ptrdiff_t pixelStride, int first,
                      int lanes, float* sums)
{
    for (int b = first; b < lanes; ++b) {
        float sum = 0.0f;
        for (std::int32_t k = 0; k < list.Count; ++k)
            sum = std::fma(static_cast<float>(base[std::ptrdiff_t{list.Items[k].Pixel} * pixelStride + b]),
                           list.Items[k].Weight, sum);
        sums[b] = sum;
    }
}

#ifdef QUILLON_RESAMPLE_AVX2
// The same with AVX2 and FMA, 48 lanes at a time in six registers of eight.
__attribute__((target("avx2,fma"))) void SumLanesAvx2(const TContributorList& list, const std::uint8_t* base,
                                                      std::ptrdiff_t pixelStride, int lanes, float* sums)
{
    int first = 0;
    for (; first + 48 <= lanes; first += 48) {
        __m256 acc[6];
        for (__m256& a : acc)
            a = _mm256_setzero_ps();
        for (std::int32_t k = 0; k < list.Count; ++k) {
            const std::uint8_t* p = base + std::ptrdiff_t{list.Items[k].Pixel} * pixelStride + first;
            const __m256 weight = _mm256_set1_ps(list.Items[k].Weight);
            for (int j = 0; j < 6; ++j) {
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * j));
                const __m256 values = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
                acc[j] = _mm256_fmadd_ps(values, weight, acc[j]);
            }
        }
        for (int j = 0; j < 6; ++j)
            _mm256_storeu_ps(sums + first + 8 * j, acc[j]);
    }
    SumLanesOneByOne(list, base, pixelStride, first, lanes, sums);
}
#endif

using TSumLanes = void (*)(const TContributorList&, const std::uint8_t*, std::ptrdiff_t, int, float*);

void SumLanesPlain(const TContributorList& list, const std::uint8_t* base, std::ptrdiff_t pixelStride, int lanes,
                   float* sums)
{
    SumLanesOneByOne(list, base, pixelStride, 0, lanes, sums);
}

// The fastest loops the processor has; both give the same sums.
TSumLanes FastestSumLanes()
{
#ifdef QUILLON_RESAMPLE_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return &SumLanesAvx2;
#endif
    return &SumLanesPlain;
}

// Set once at start-up; only a test switches it, on the program's one
// thread.
TSumLanes SumLanes = FastestSumLanes();

void FilterLanes(const TContributorList& list, const std::uint8_t* base, std::ptrdiff_t pixelStride, int lanes,
                 std::uint8_t* out)
{
    float sums[kMaxLanes];
    SumLanes(list, base, pixelStride, lanes, sums);
    for (int b = 0; b < lanes; ++b)
        out[b] = static_cast<std::uint8_t>(ClampTrunc(0, 255, sums[b]));
}

// The horizontal pass takes a block of rows at a time, turned so that the
// block's pixels of one source column lie side by side: the lanes are the
// three channels of each row of the block.
constexpr int kRowBlock = kMaxLanes / 3;

void HorizontalBlock(const std::uint8_t* src, std::ptrdiff_t srcStride, int srcWidth, std::uint8_t* work,
                     std::ptrdiff_t workStride, const TAxisContributors& columns, int firstRow, int rows,
                     TPixelBuffer& turned)
{
    const int lanes = rows * 3;
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = src + (firstRow + r) * srcStride;
        std::uint8_t* column = turned.data() + r * 3;
        for (int x = 0; x < srcWidth; ++x, row += 3, column += lanes) {
            column[0] = row[0];
            column[1] = row[1];
            column[2] = row[2];
        }
    }
    std::uint8_t out[kMaxLanes];
    for (std::size_t i = 0; i < columns.Lists.size(); ++i) {
        FilterLanes(columns.Lists[i], turned.data(), lanes, lanes, out);
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* pixel = work + (firstRow + r) * workStride + static_cast<std::ptrdiff_t>(i) * 3;
            pixel[0] = out[r * 3];
            pixel[1] = out[r * 3 + 1];
            pixel[2] = out[r * 3 + 2];
        }
    }
}

// The vertical pass goes column by column, a block of columns at a time: a
// block's bytes of one row already lie side by side.
constexpr int kColumnBlock = kMaxLanes / 3;

void VerticalBlock(const std::uint8_t* work, std::ptrdiff_t workStride, std::uint8_t* dst, std::ptrdiff_t dstStride,
                   const TAxisContributors& rows, int firstColumn, int columns)
{
    const std::ptrdiff_t offset = std::ptrdiff_t{firstColumn} * 3;
    for (std::size_t i = 0; i < rows.Lists.size(); ++i)
        FilterLanes(rows.Lists[i], work + offset, workStride, columns * 3,
                    dst + static_cast<std::ptrdiff_t>(i) * dstStride + offset);
}

} // namespace

float MitchellFilter(float x)
{
    const float t = std::fabs(x);
    const float tt = Single(double(t) * t);
    if (t < 1.0f) {
        const float p = Single(7.0 * t * tt - 12.0 * tt + 16.0 / 3.0);
        return Single(p / 6.0);
    }
    if (t < 2.0f) {
        const float p = Single(-7.0 / 3.0 * t * tt + 12.0 * tt - 20.0 * t + 32.0 / 3.0);
        return Single(p / 6.0);
    }
    return 0.0f;
}

int ClampTrunc(int lo, int hi, double value)
{
    if (value >= hi)
        return hi;
    if (value < lo)
        return lo;
    return static_cast<int>(value);
}

void CheckResizeSize(std::int64_t newWidth, std::int64_t newHeight)
{
    if (newWidth < 1 || newHeight < 1 || newWidth > kMaxResizeSide || newHeight > kMaxResizeSide ||
        newWidth * newHeight > kMaxResizePixels)
        throw EInvalidGraphic(Format("Cannot resize image to %d x %d pixels.", {newWidth, newHeight}));
}

bool ResampleHasVectorLoops()
{
    return FastestSumLanes() != &SumLanesPlain;
}

void ResampleWithPlainLoops(bool plain)
{
    SumLanes = plain ? &SumLanesPlain : FastestSumLanes();
}

namespace {

// The two passes, after the size has been checked.
void RunPasses(TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight, TFilterFunction Filter, float FilterWidth,
               TResampleProgress Progress)
{
    Dst.SetWidth(NewWidth);
    Dst.SetHeight(NewHeight);
    const int srcWidth = Src.Width();
    const int srcHeight = Src.Height();
    if (srcWidth < 1 || srcHeight < 1)
        return;

    const float xscale = AxisScale(NewWidth, srcWidth);
    const float yscale = AxisScale(NewHeight, srcHeight);
    Src.SetPixelFormat(pf24bit);
    Dst.SetPixelFormat(pf24bit);
    TBitmap work;
    work.SetPixelFormat(pf24bit);
    work.SetHeight(srcHeight);
    work.SetWidth(NewWidth);

    // Rows are stepped by each bitmap's own row distance.
    const std::uint8_t* src = std::as_const(Src).ScanLine(0);
    const std::ptrdiff_t srcStride = Src.RowBytes();
    std::uint8_t* workPixels = work.ScanLine(0);
    const std::ptrdiff_t workStride = work.RowBytes();
    std::uint8_t* dst = Dst.ScanLine(0);
    const std::ptrdiff_t dstStride = Dst.RowBytes();

    {
        const TAxisContributors columns =
            BuildContributors(NewWidth, srcWidth, xscale, Filter, FilterWidth, Progress);
        TPixelBuffer turned(static_cast<std::size_t>(srcWidth) * std::min(kRowBlock, srcHeight) * 3);
        for (int y = 0; y < srcHeight; y += kRowBlock) {
            const int rows = std::min(kRowBlock, srcHeight - y);
            if (Progress)
                for (int r = y; r < y + rows; ++r)
                    Progress(0, 100, ProgressPosition(r, srcHeight));
            HorizontalBlock(src, srcStride, srcWidth, workPixels, workStride, columns, y, rows, turned);
        }
    }

    const TAxisContributors rows = BuildContributors(NewHeight, srcHeight, yscale, Filter, FilterWidth, Progress);
    for (int x = 0; x < NewWidth; x += kColumnBlock) {
        const int columns = std::min(kColumnBlock, NewWidth - x);
        if (Progress)
            for (int c = x; c < x + columns; ++c)
                Progress(0, 100, ProgressPosition(c, NewWidth));
        VerticalBlock(workPixels, workStride, dst, dstStride, rows, x, columns);
    }
}

} // namespace

void ResampleBitmap(TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight, TFilterFunction Filter,
                    float FilterWidth, TResampleProgress Progress)
{
    CheckResizeSize(NewWidth, NewHeight);
    try {
        RunPasses(Src, Dst, NewWidth, NewHeight, Filter, FilterWidth, Progress);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}
