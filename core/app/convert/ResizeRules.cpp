#include "core/app/convert/ResizeRules.h"

#include <algorithm>
#include <cmath>

namespace {

// Targets beyond this are far outside what a resize accepts; holding them
// there keeps every product of NewSize inside 64 bits.
constexpr std::int64_t kTargetBound = std::int64_t{1} << 31;

std::int64_t BoundedTarget(long double value)
{
    const long double bound = static_cast<long double>(kTargetBound);
    return std::llrint(std::clamp(value, -bound, bound));
}

} // namespace

TPixelSize ResizeTargets(const TResizeValues& values, int width, int height)
{
    switch (values.Mode) {
    case rmPercent: {
        // Extended precision as the percentage has always been computed:
        // 13 / 100 rounds just below 0.13, so 950 at 13 % gives 123, not the
        // 124 of double precision. llrint rounds half to even.
        const long double factor = static_cast<long double>(values.Percent) / 100.0L;
        const long double newWidth = static_cast<long double>(width) * factor;
        const long double newHeight = static_cast<long double>(height) * factor;
        return {BoundedTarget(newWidth), BoundedTarget(newHeight)};
    }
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
