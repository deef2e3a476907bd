#include "core/app/convert/ResizeRules.h"

#include <gtest/gtest.h>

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

TEST(ResizeRulesTest, PercentTargetsRoundInExtendedPrecision)
{
    EXPECT_EQ(ResizeTargets(Percent(13), 950, 950).Width, 123);
    EXPECT_EQ(ResizeTargets(Percent(50), 101, 103), (TPixelSize{50, 52}));
    EXPECT_EQ(ResizeTargets(Percent(150), 3, 5), (TPixelSize{4, 8})); // 4.5 and 7.5 to even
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
