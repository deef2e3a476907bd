#include "core/app/convert/ResizeRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

TPixelSize Resized(int w, int h, const TResizeValues& values) { return NewSize(w, h, ResizeTargets(values, w, h)); }

TResizeValues Percent(int p) { return {rmPercent, p, 1024, 768}; }
TResizeValues Pixels(int w, int h) { return {rmPixels, 75, w, h}; }

} // namespace

TEST(ResizeRulesTest, NewSizesOfEachMode)
{
    struct Case { int w, h; TResizeValues values; TPixelSize expected; };
    const Case cases[] = {
        {2000, 1000, Pixels(1024, 768), {1024, 512}},
        {2000, 1000, Pixels(1024, 100), {1024, 512}}, // the shorter side's value is no bound
        {500, 1000, Pixels(1024, 768), {384, 768}},
        {100, 100, Pixels(1024, 768), {768, 768}},    // a square takes the smaller target, enlarging
        {300, 200, Percent(75), {225, 150}},
        {101, 51, Percent(50), {50, 25}},             // 50.5 rounds to even; 51 x 50 div 101
        {103, 51, Percent(50), {52, 25}},             // 51.5 rounds to even
        {950, 10, Percent(13), {123, 1}},             // 13 / 100 in extended precision
        {4000, 2, Pixels(1024, 768), {1024, 0}},      // out of the resampler's range: refused later
        {640, 480, {rmNone, 50, 10, 10}, {640, 480}},
        {7, 7, Percent(0), {0, 0}},
        {10, 20, Percent(-50), {-5, -10}},
    };
    for (const Case& c : cases) {
        const TPixelSize size = Resized(c.w, c.h, c.values);
        EXPECT_EQ(size, c.expected) << c.w << "x" << c.h << " mode " << c.values.Mode << ": " << size.Width
                                    << "x" << size.Height;
    }
}

TEST(ResizeRulesTest, PercentTargetsRoundHalfToEven)
{
    EXPECT_EQ(ResizeTargets(Percent(150), 3, 5), (TPixelSize{4, 8})); // 4.5 and 7.5
}

// The percentage is computed in integers to the result of x87 extended
// arithmetic. Where long double is that format, both must agree: every
// percentage from -100 to 1100 over every side up to 2048, the largest
// sides, and random pairs over the whole range of both.
TEST(ResizeRulesTest, PercentTargetsEqualExtendedPrecisionArithmetic)
{
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "long double is not the x87 extended format here";
    const auto extended = [](int side, int percent) {
        const long double bound = 2147483648.0L;
        const long double value = static_cast<long double>(side) * (static_cast<long double>(percent) / 100.0L);
        return static_cast<std::int64_t>(std::llrint(std::clamp(value, -bound, bound)));
    };
    const auto check = [&](int side, int percent) {
        const std::int64_t got = ResizeTargets(Percent(percent), side, 1).Width;
        if (got != extended(side, percent)) {
            ADD_FAILURE() << side << " at " << percent << " %: " << got << ", not " << extended(side, percent);
            return false;
        }
        return true;
    };
    for (int percent = -100; percent <= 1100; ++percent)
        for (int side = 0; side <= 2048; ++side)
            if (!check(side, percent))
                return;
    const int max = std::numeric_limits<int>::max();
    for (const int side : {1 << 28, (1 << 28) - 1, 65500, 65535, max - 1, max})
        for (const int percent : {1, 13, 99, 101, 999, 1000, 123456, max, -max, std::numeric_limits<int>::min()})
            if (!check(side, percent))
                return;
    std::mt19937 random(950013);
    std::uniform_int_distribution<int> anySide(0, max), anyPercent(std::numeric_limits<int>::min(), max);
    std::uniform_int_distribution<int> smallPercent(-2000, 2000);
    for (int i = 0; i < 200000; ++i)
        if (!check(anySide(random), i % 2 ? anyPercent(random) : smallPercent(random)))
            return;
}

TEST(ResizeRulesTest, HugeValuesDoNotOverflow)
{
    const TPixelSize size = Resized(2000000000, 1999999999, Percent(2000000000));
    EXPECT_GT(size.Width, 65535);
    EXPECT_GT(size.Height, 65535);
    EXPECT_EQ(Resized(3, 2, Pixels(2147483647, 1)), (TPixelSize{2147483647, 1431655764}));
}

TEST(ResizeRulesTest, OnlyNoResizeAndExactlyHundredPercentCopy)
{
    EXPECT_TRUE(ResizeCopies({rmNone, 50, 1, 1}));
    EXPECT_TRUE(ResizeCopies(Percent(100)));
    EXPECT_FALSE(ResizeCopies(Percent(99)));
    EXPECT_FALSE(ResizeCopies(Pixels(100, 100)));
}
