#include "core/imaging/resample/Resample.h"

#include "core/platform/Exceptions.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using Line = std::vector<int>;

TBitmap& Make24(TBitmap& bmp, int width, int height)
{
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(width, height);
    return bmp;
}

// A bitmap whose every row (horizontal) or every column (vertical) is the
// line, with the same value in all three channels.
void FillWithLine(TBitmap& bmp, const Line& line, bool horizontal, int across)
{
    const int n = static_cast<int>(line.size());
    Make24(bmp, horizontal ? n : across, horizontal ? across : n);
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            for (int c = 0; c < 3; ++c)
                bmp.ScanLine(y)[x * 3 + c] = static_cast<std::uint8_t>(line[static_cast<std::size_t>(horizontal ? x : y)]);
}

// Channel c of every pixel of a bitmap, row by row.
std::vector<int> Channel(const TBitmap& bmp, int c)
{
    std::vector<int> values;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            values.push_back(bmp.ScanLine(y)[x * 3 + c]);
    return values;
}

void Resample(TBitmap& src, TBitmap& dst, int w, int h) { ResampleBitmap(src, dst, w, h, MitchellFilter, 30.0f, nullptr); }

// A bitmap of seeded random bytes, different in every channel and pixel.
void FillRandom(TBitmap& bmp, int width, int height, unsigned seed)
{
    Make24(bmp, width, height);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            bmp.ScanLine(y)[x] = static_cast<std::uint8_t>(byte(random));
}

// Every pixel byte of a bitmap, row by row.
std::vector<std::uint8_t> Bytes(const TBitmap& bmp)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < bmp.Height(); ++y)
        bytes.insert(bytes.end(), bmp.ScanLine(y), bmp.ScanLine(y) + bmp.Width() * 3);
    return bytes;
}

} // namespace

TEST(MitchellFilterTest, Values)
{
    struct Case { float x; float expected; };
    for (const Case c : {Case{0.0f, 0.8888889f}, Case{1.0f, 0.055555556f}, Case{-1.0f, 0.055555556f},
                         Case{0.5f, 0.5347222f}, Case{-0.5f, 0.5347222f}, Case{1.5f, -0.0347222f},
                         Case{2.0f, 0.0f}, Case{-2.0f, 0.0f}, Case{3.0f, 0.0f}})
        EXPECT_NEAR(MitchellFilter(c.x), c.expected, 5e-8) << c.x; // the values are given to 7 digits
    EXPECT_EQ(MitchellFilter(2.0f), 0.0f);
    EXPECT_EQ(MitchellFilter(0.0f), static_cast<float>(8.0 / 9.0));
}

TEST(ClampTruncTest, ClampsAndTruncates)
{
    EXPECT_EQ(ClampTrunc(0, 255, 255.0), 255);
    EXPECT_EQ(ClampTrunc(0, 255, 300.5), 255);
    EXPECT_EQ(ClampTrunc(0, 255, -0.5), 0);
    EXPECT_EQ(ClampTrunc(0, 255, 127.9), 127);
    EXPECT_EQ(ClampTrunc(0, 255, 254.99998), 254);
}

// Each line is one channel across a row; the vertical pass must treat
// columns the same way. The bitmaps are 3 pixels across the other axis,
// which a same-size pass leaves as it is for uniform lines.
TEST(ResampleBitmapTest, EdgeCasesToTheByte)
{
    struct Case { const char* what; Line source; Line expected; };
    const Case cases[] = {
        {"same size", {10, 20, 30}, {11, 20, 29}},
        {"same size, mirrored edges", {0, 255, 0, 255, 0}, {28, 226, 28, 226, 14}},
        {"same size, uniform", {77, 77, 77, 77}, {77, 77, 77, 77}},
        {"2 to 3", {0, 255}, {28, 118, 240}},
        {"2 to 4", {0, 255}, {28, 73, 166, 240}},
        {"4 to 7, clamped lobes", {0, 0, 255, 255}, {0, 0, 14, 127, 240, 255, 255}},
        {"4 to 7, sums below 255", {255, 255, 255, 255}, {255, 254, 255, 254, 255, 254, 255}},
        {"4 to 3", {255, 255, 255, 255}, {255, 252, 255}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.expected.size());
        for (const bool horizontal : {true, false}) {
            TBitmap src, dst;
            FillWithLine(src, c.source, horizontal, 3);
            Resample(src, dst, horizontal ? n : 3, horizontal ? 3 : n);
            ASSERT_EQ(dst.PixelFormat(), pf24bit);
            for (int c3 = 0; c3 < 3; ++c3) {
                const auto values = Channel(dst, c3);
                for (int k = 0; k < 3; ++k) {
                    Line line;
                    for (int i = 0; i < n; ++i)
                        line.push_back(values[static_cast<std::size_t>(horizontal ? k * n + i : i * 3 + k)]);
                    EXPECT_EQ(line, c.expected) << c.what << (horizontal ? " horizontal" : " vertical");
                }
            }
        }
    }
}

TEST(ResampleBitmapTest, ChannelsDoNotMix)
{
    TBitmap src, dst;
    Make24(src, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = src.ScanLine(y) + x * 3;
            p[0] = 0;
            p[1] = static_cast<std::uint8_t>(x < 2 ? 0 : 255);
            p[2] = 0;
        }
    Resample(src, dst, 7, 4);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(dst.ScanLine(y)[3 * 3 + 1], 127);
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(dst.ScanLine(y)[x * 3], 0);
            EXPECT_EQ(dst.ScanLine(y)[x * 3 + 2], 0);
        }
    }
}

// Unnormalised weights let a uniform image drift by a step or two when its
// size changes, never more.
TEST(ResampleBitmapTest, UniformImageStaysUniform)
{
    struct Case { int w, h, newW, newH, value; int slack; };
    for (const Case c : {Case{9, 6, 9, 6, 200, 0}, Case{10, 10, 5, 5, 128, 2}, Case{10, 6, 20, 12, 128, 2},
                         Case{100, 40, 37, 15, 128, 2}, Case{40, 30, 100, 75, 200, 2}, Case{8, 8, 3, 9, 0, 0},
                         Case{16, 16, 8, 8, 255, 2}}) {
        TBitmap src, dst;
        Make24(src, c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w * 3; ++x)
                src.ScanLine(y)[x] = static_cast<std::uint8_t>(c.value);
        Resample(src, dst, c.newW, c.newH);
        ASSERT_EQ(dst.Width(), c.newW);
        ASSERT_EQ(dst.Height(), c.newH);
        for (int ch = 0; ch < 3; ++ch)
            for (int v : Channel(dst, ch))
                EXPECT_LE(std::abs(v - c.value), c.slack) << c.w << "x" << c.h << " to " << c.newW << "x" << c.newH;
    }
}

// Sides of 1 or 2 and new sides of 1 or 2 reach past the single reflection:
// under the sanitizers these read nothing outside the image, and a uniform
// source still comes out close to its value.
TEST(ResampleBitmapTest, SizesOutsideTheMirrorRangeReadInsideTheImage)
{
    struct Case { int w, h, newW, newH; };
    for (const Case c : {Case{1, 1, 1, 1}, Case{1, 9, 1, 9}, Case{9, 1, 9, 1}, Case{1, 5, 7, 3}, Case{2, 2, 1, 1},
                         Case{2, 5, 1, 5}, Case{5, 2, 5, 1}, Case{7, 7, 2, 2}, Case{2, 2, 2, 2}, Case{300, 3, 1, 1},
                         Case{1, 1, 6, 5}, Case{5, 7, 1, 2}}) {
        TBitmap src, dst;
        Make24(src, c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w * 3; ++x)
                src.ScanLine(y)[x] = 100;
        Resample(src, dst, c.newW, c.newH);
        ASSERT_EQ(dst.Width(), c.newW);
        ASSERT_EQ(dst.Height(), c.newH);
        for (int v : Channel(dst, 0))
            EXPECT_NEAR(v, 100, 3) << c.w << "x" << c.h << " to " << c.newW << "x" << c.newH;
    }
}

TEST(ResampleBitmapTest, RejectsSizesOutOfRangeBeforeTouchingTheTarget)
{
    struct Case { int w, h; const char* message; };
    const Case cases[] = {
        {0, 5, "Cannot resize image to 0 x 5 pixels."},
        {5, -1, "Cannot resize image to 5 x -1 pixels."},
        {65536, 1, "Cannot resize image to 65536 x 1 pixels."},
        {1, 65536, "Cannot resize image to 1 x 65536 pixels."},
        {65535, 4097, "Cannot resize image to 65535 x 4097 pixels."}, // above 2^28 pixels
    };
    for (const Case& c : cases) {
        TBitmap src, dst;
        Make24(src, 4, 4);
        Make24(dst, 2, 3);
        try {
            Resample(src, dst, c.w, c.h);
            ADD_FAILURE() << c.message;
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(dst.Width(), 2);
        EXPECT_EQ(dst.Height(), 3);
    }
    EXPECT_NO_THROW(CheckResizeSize(65535, 4096));
    EXPECT_NO_THROW(CheckResizeSize(16384, 16384));
}

TEST(ResampleBitmapTest, EmptySourceLeavesTargetWhiteAtTheNewSize)
{
    TBitmap src, dst;
    Make24(src, 0, 4);
    Make24(dst, 1, 1);
    dst.SetPixelColor(0, 0, clBlack);
    Resample(src, dst, 3, 2);
    EXPECT_EQ(dst.Width(), 3);
    EXPECT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.PixelColor(2, 1), clWhite);
}

namespace {
std::vector<int> progressSeen;
int progressThrowAt = -1;
void RecordProgress(int min, int max, int position)
{
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
    progressSeen.push_back(position);
    if (static_cast<int>(progressSeen.size()) == progressThrowAt)
        throw EAbort("stop");
}
} // namespace

TEST(ResampleBitmapTest, ProgressCoversEachListAndPassAndMayAbort)
{
    TBitmap src, dst;
    Make24(src, 4, 2);
    progressSeen.clear();
    progressThrowAt = -1;
    ResampleBitmap(src, dst, 2, 4, MitchellFilter, 30.0f, RecordProgress);
    // columns 0 and 1, rows 0 and 1, output rows 0..3, output columns 0 and 1
    EXPECT_EQ(progressSeen, (std::vector<int>{0, 50, 0, 50, 0, 25, 50, 75, 0, 50}));

    progressSeen.clear();
    progressThrowAt = 4;
    EXPECT_THROW(ResampleBitmap(src, dst, 5, 3, MitchellFilter, 30.0f, RecordProgress), EAbort);
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.Height(), 3);
}

// The vector loops sum 48 lanes at a time and the plain loops one by one;
// on random pixels every byte must agree, so a group stored in the wrong
// place or order shows. The sizes cover full groups and the plain tail of
// both passes, shrinking and enlarging.
TEST(ResampleBitmapTest, VectorAndPlainLoopsGiveTheSameBytes)
{
    if (!ResampleHasVectorLoops())
        GTEST_SKIP() << "this processor has no AVX2 and FMA";
    struct Case { int w, h, newW, newH; };
    for (const Case c : {Case{40, 40, 23, 31}, Case{70, 70, 64, 90}, Case{33, 65, 80, 17}}) {
        TBitmap src, vector, plain;
        FillRandom(src, c.w, c.h, static_cast<unsigned>(c.w * 1000 + c.newW));
        Resample(src, vector, c.newW, c.newH);
        ResampleWithPlainLoops(true);
        Resample(src, plain, c.newW, c.newH);
        ResampleWithPlainLoops(false);
        ASSERT_EQ(vector.Width(), c.newW);
        ASSERT_EQ(vector.Height(), c.newH);
        EXPECT_EQ(Bytes(vector), Bytes(plain)) << c.w << "x" << c.h << " to " << c.newW << "x" << c.newH;
    }
}

// Whichever allocation fails, the list arrays, the turned rows or a bitmap,
// the caller sees the platform's "Out of memory".
TEST(ResampleBitmapTest, AFailedAllocationIsOutOfMemory)
{
    TBitmap src, dst;
    FillRandom(src, 40, 30, 7);
    const auto outcomes = OutcomesOfFailedAllocations([&] {
        dst.SetSize(0, 0);
        Resample(src, dst, 23, 17);
    });
    ASSERT_FALSE(outcomes.empty());
    for (std::size_t n = 0; n < outcomes.size(); ++n)
        EXPECT_EQ(outcomes[n], "EOutOfMemory: Out of memory") << "allocation " << n;
}
