#include "imaging/resample/Resample.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// The contributors of one output column (horizontal pass) or row (vertical
// pass): Count items from Items on, in the order the window visits them.
struct TContributorList {
    std::int32_t Count = 0;
    const TContributor* Items = nullptr;
};

// The lists of one axis. Every list's items live in one array, so that only
// the contributors that count take memory, not the whole scanned window.
struct TAxisContributors {
    std::vector<TContributor> Items;
    std::vector<TContributorList> Lists;
};

// Stores a product or sum, formed in double precision, as a Single.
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
    std::vector<std::pair<std::size_t, std::int32_t>> spans;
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

// One output pixel of the horizontal pass: the three channel sums over the
// list, each step rounded to a Single.
inline void FilterPixel(const std::uint8_t* row, const TContributorList& list, std::uint8_t* out)
{
    float sum0 = 0.0f, sum1 = 0.0f, sum2 = 0.0f;
    for (std::int32_t k = 0; k < list.Count; ++k) {
        const std::uint8_t* p = row + std::ptrdiff_t{list.Items[k].Pixel} * 3;
        const double weight = list.Items[k].Weight;
        sum0 = Single(sum0 + p[0] * weight);
        sum1 = Single(sum1 + p[1] * weight);
        sum2 = Single(sum2 + p[2] * weight);
    }
    out[0] = static_cast<std::uint8_t>(ClampTrunc(0, 255, sum0));
    out[1] = static_cast<std::uint8_t>(ClampTrunc(0, 255, sum1));
    out[2] = static_cast<std::uint8_t>(ClampTrunc(0, 255, sum2));
}

// The vertical pass goes column by column, a block of columns at a time: a
// block's bytes of one row lie side by side, so the sums of a block run over
// contiguous bytes. Every output byte sees its contributors in list order.
constexpr int kColumnBlock = 64;

void VerticalBlock(const std::uint8_t* work, std::ptrdiff_t workStride, std::uint8_t* dst, std::ptrdiff_t dstStride,
                   const TAxisContributors& rows, int firstColumn, int columns)
{
    const int bytes = columns * 3;
    const std::ptrdiff_t offset = std::ptrdiff_t{firstColumn} * 3;
    float sums[kColumnBlock * 3];
    for (std::size_t i = 0; i < rows.Lists.size(); ++i) {
        const TContributorList& list = rows.Lists[i];
        std::fill(sums, sums + bytes, 0.0f);
        for (std::int32_t k = 0; k < list.Count; ++k) {
            const std::uint8_t* p = work + std::ptrdiff_t{list.Items[k].Pixel} * workStride + offset;
            const double weight = list.Items[k].Weight;
            for (int b = 0; b < bytes; ++b)
                sums[b] = Single(sums[b] + p[b] * weight);
        }
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(i) * dstStride + offset;
        for (int b = 0; b < bytes; ++b)
            out[b] = static_cast<std::uint8_t>(ClampTrunc(0, 255, sums[b]));
    }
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

void ResampleBitmap(TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight, TFilterFunction Filter,
                    float FilterWidth, TResampleProgress Progress)
{
    CheckResizeSize(NewWidth, NewHeight);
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
        for (int y = 0; y < srcHeight; ++y) {
            if (Progress)
                Progress(0, 100, ProgressPosition(y, srcHeight));
            const std::uint8_t* row = src + y * srcStride;
            std::uint8_t* out = workPixels + y * workStride;
            for (int i = 0; i < NewWidth; ++i)
                FilterPixel(row, columns.Lists[static_cast<std::size_t>(i)], out + std::ptrdiff_t{i} * 3);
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
