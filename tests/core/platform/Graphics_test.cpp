/*
 * Tests of the bitmap, its canvas and Format. Each test builds bitmaps through MakeBitmap, setting
 * the format before the size, writes pixels through ScanLine or SetPixelColor, and checks them
 * through PixelColor, RowBytes or ScanLine, often after drawing onto a white 24-bit target.
 * Palette formats get their colours from SetPalette or from the default palettes that the drawing
 * tests show. Assign shares pixel storage between two bitmaps until one of them asks for a
 * writable row.
 */
#include "core/platform/Exceptions.h"
#include "core/platform/Graphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Returns the bitmap it was given, so a caller can build it and use it in one expression.
TBitmap& MakeBitmap(TBitmap& bmp, TPixelFormat format, int w, int h)
{
    bmp.SetPixelFormat(format);
    bmp.SetSize(w, h);
    return bmp;
}

TColor DrawnColor(const TBitmap& target, int x, int y) { return target.PixelColor(x, y); }

// Builds a logical palette of just these entries, copied in order from index 0, with their count
// in the 16-bit palNumEntries.
HPALETTE Palette(std::initializer_list<TPaletteEntry> entries)
{
    TMaxLogPalette log;
    log.palNumEntries = static_cast<std::uint16_t>(entries.size());
    std::copy(entries.begin(), entries.end(), log.palPalEntry.begin());
    return CreatePalette(log);
}

} // namespace

TEST(BitmapTest, RowsArePaddedToFourBytes)
{
    struct Case { TPixelFormat format; int width; std::ptrdiff_t rowBytes; };
    // Each row is padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and round up
    // to 16; 33 one-bit pixels need 5 bytes and round up to 8; 9 four-bit pixels take 36 bits, or
    // 5 bytes, and round up to 8.
    for (const Case c : {Case{pf1bit, 1, 4}, Case{pf1bit, 33, 8}, Case{pf4bit, 9, 8}, Case{pf8bit, 5, 8},
                         Case{pf24bit, 1, 4}, Case{pf24bit, 5, 16}, Case{pf32bit, 3, 12}, Case{pfDevice, 2, 8}}) {
        TBitmap bmp;
        MakeBitmap(bmp, c.format, c.width, 2);
        EXPECT_EQ(bmp.RowBytes(), c.rowBytes) << c.format << " " << c.width;
        // The distance from row 0 to row 1 equals RowBytes and is positive, so rows lie one after
        // another, top row first, with padding only at each row's end.
        EXPECT_EQ(bmp.ScanLine(1) - bmp.ScanLine(0), c.rowBytes);
    }
}

TEST(BitmapTest, NewBitmapIsWhiteInEveryFormat)
{
    for (TPixelFormat f : {pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        TBitmap bmp;
        MakeBitmap(bmp, f, 3, 2);
        EXPECT_EQ(bmp.PixelColor(2, 1), clWhite) << f;
    }
}

TEST(BitmapTest, NewSizeWithABackgroundIsThatColourWithZeroPadding)
{
    // 0x3C3228 is a palette entry; the others take the nearest one.
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        TBitmap bmp;
        bmp.SetPixelFormat(f);
        if (f == pf4bit || f == pf8bit)
            bmp.SetPalette(Palette({{10, 20, 30, 0}, {40, 50, 60, 0}}));
        bmp.SetSize(13, 3, 0x3C3228);
        const TColor expected = f == pf1bit ? clBlack : 0x3C3228;
        // The bytes that hold pixels, rounded up to whole bytes: 13 pixels of 4 bits are 52 bits,
        // and (52 + 7) / 8 gives 7, so byte 7 of an 8-byte row must be zero.
        const std::size_t pixelBytes = static_cast<std::size_t>((13 * bmp.BitsPerPixel() + 7) / 8);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(bmp.PixelColor(x, y), expected) << f << " " << x << ", " << y;
            for (std::size_t i = pixelBytes; i < static_cast<std::size_t>(bmp.RowBytes()); ++i)
                ASSERT_EQ(bmp.ScanLine(y)[i], 0) << f << " padding byte " << i;
        }
    }
}

TEST(BitmapTest, FillInAPaletteFormatKeepsThePixelsBesideTheRectangle)
{
    // Edges inside a byte and on byte boundaries, in rows longer than a byte.
    struct Case { TPixelFormat format; int left, right; };
    // The right edge is exclusive. In pf1bit, 8 to 16 covers exactly one byte, 5 to 7 stays inside
    // one byte, and 3 to 21 starts and ends partway through bytes.
    for (const Case c : {Case{pf1bit, 3, 21}, Case{pf1bit, 8, 16}, Case{pf1bit, 5, 7}, Case{pf4bit, 1, 20},
                         Case{pf4bit, 2, 4}, Case{pf8bit, 3, 21}}) {
        TBitmap bmp;
        MakeBitmap(bmp, c.format, 23, 2);
        bmp.Canvas().Brush.Color = clBlack;
        bmp.Canvas().FillRect({c.left, 1, c.right, 2});
        for (int x = 0; x < 23; ++x) {
            EXPECT_EQ(bmp.PixelColor(x, 0), clWhite) << c.format << " row 0, " << x;
            EXPECT_EQ(bmp.PixelColor(x, 1), x >= c.left && x < c.right ? clBlack : clWhite)
                << c.format << " " << c.left << "-" << c.right << ": " << x;
        }
    }
}

TEST(BitmapTest, ScanLineOfARowNotHeldRaises)
{
    TBitmap noWidth;
    // A bitmap with height but no width holds no rows, so even row 0 raises, for both the const
    // and non-const ScanLine.
    noWidth.SetSize(0, 2);
    const TBitmap& constNoWidth = noWidth;
    TBitmap twoRows;
    MakeBitmap(twoRows, pf24bit, 1, 2);
    for (TBitmap* bmp : {&noWidth, &twoRows})
        for (int y : {-1, 2})
            EXPECT_THROW(bmp->ScanLine(y), EInvalidGraphicOperation) << bmp->Width() << " " << y;
    EXPECT_THROW(noWidth.ScanLine(0), EInvalidGraphicOperation);
    EXPECT_THROW(constNoWidth.ScanLine(1), EInvalidGraphicOperation);
}

TEST(BitmapTest, DrawConvertsEveryFormatToRGB)
{
    TBitmap indexed;
    indexed.SetPixelFormat(pf4bit);
    indexed.SetPalette(Palette({{10, 20, 30, 0}, {40, 50, 60, 0}}));
    indexed.SetSize(3, 1);
    indexed.ScanLine(0)[0] = 0x01; // pixel 0 index 0, pixel 1 index 1
    indexed.ScanLine(0)[1] = 0x00;

    TBitmap rgba;
    MakeBitmap(rgba, pf32bit, 1, 1);
    rgba.ScanLine(0)[0] = 3; rgba.ScanLine(0)[1] = 2; rgba.ScanLine(0)[2] = 1; rgba.ScanLine(0)[3] = 0; // alpha 0

    TBitmap target;
    MakeBitmap(target, pf24bit, 4, 2);
    target.Canvas().Draw(0, 0, indexed);
    target.Canvas().Draw(3, 1, rgba);
    // Palette entry {10, 20, 30} reads back as 0x1E140A: the entry's first byte becomes the
    // colour's low byte.
    EXPECT_EQ(DrawnColor(target, 0, 0), 0x1E140Au);
    EXPECT_EQ(DrawnColor(target, 1, 0), 0x3C3228u);
    EXPECT_EQ(DrawnColor(target, 3, 0), clWhite); // outside the drawn graphic
    // The pixel bytes 3, 2, 1 give 0x030201, the first byte again the colour's low byte.
    EXPECT_EQ(DrawnColor(target, 3, 1), 0x030201u); // alpha ignored
}

TEST(BitmapTest, EightBitDrawTouchesOnlyItsOwnPixels)
{
    TBitmap grey;
    MakeBitmap(grey, pf8bit, 5, 2); // the default palette: a grey ramp
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            grey.ScanLine(y)[x] = static_cast<std::uint8_t>(10 * x + 100 * y + 1);
    // Drawing at x 0 and at x 2 shows that only the five drawn columns change and the pixels
    // beside them stay white.
    for (const int at : {0, 2}) {
        TBitmap target;
        MakeBitmap(target, pf24bit, 8, 3);
        target.Canvas().Draw(at, 1, grey);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool drawn = y >= 1 && x >= at && x < at + 5;
                const TColor level = static_cast<TColor>(10 * (x - at) + 100 * (y - 1) + 1);
                // Multiplying by 0x010101 puts the same level in all three bytes. For example,
                // with at 2, pixel (4, 2) is source pixel (2, 1), index 10 * 2 + 100 + 1 = 121,
                // drawn as 0x797979.
                EXPECT_EQ(DrawnColor(target, x, y), drawn ? level * 0x010101 : clWhite) << at << ": " << x << ", " << y;
            }
    }
}

TEST(BitmapTest, DefaultPaletteOfOneBitIsBlackAndWhite)
{
    TBitmap mono;
    MakeBitmap(mono, pf1bit, 9, 1);
    // The most significant bit is pixel 0, a 0 bit draws black and a 1 bit white.
    mono.ScanLine(0)[0] = 0x7F; // pixel 0 black, pixels 1..7 white
    mono.ScanLine(0)[1] = 0x00; // pixel 8 black
    TBitmap target;
    MakeBitmap(target, pf24bit, 9, 1);
    target.Canvas().Draw(0, 0, mono);
    EXPECT_EQ(DrawnColor(target, 0, 0), clBlack);
    EXPECT_EQ(DrawnColor(target, 7, 0), clWhite);
    EXPECT_EQ(DrawnColor(target, 8, 0), clBlack);
}

TEST(BitmapTest, TransparentColourIsLeftUndrawn)
{
    TBitmap src;
    MakeBitmap(src, pf24bit, 2, 1);
    src.SetPixelColor(0, 0, 0x808080);
    src.SetPixelColor(1, 0, 0x102030);
    src.SetTransparentColor(0x808080);
    src.SetTransparent(true);
    TBitmap target;
    MakeBitmap(target, pf24bit, 2, 1);
    // The target is filled blue first, so a pixel left undrawn is told apart from a drawn white
    // one.
    target.Canvas().Brush.Color = 0x0000FF;
    target.Canvas().FillRect({0, 0, 2, 1});
    target.Canvas().Draw(0, 0, src);
    EXPECT_EQ(DrawnColor(target, 0, 0), 0x0000FFu);
    EXPECT_EQ(DrawnColor(target, 1, 0), 0x102030u);
}

TEST(BitmapTest, AssignSharesPixelsUntilOneSideWrites)
{
    TBitmap a;
    MakeBitmap(a, pf24bit, 2, 2);
    TBitmap b;
    b.Assign(a);
    EXPECT_TRUE(b.SharesPixelsWith(a));
    // A writable ScanLine on b gives b its own pixels before the write, so a keeps white.
    b.ScanLine(0)[0] = 0;
    EXPECT_FALSE(b.SharesPixelsWith(a));
    EXPECT_EQ(a.PixelColor(0, 0), clWhite);
}

TEST(BitmapTest, HugeSizeRaisesOutOfMemoryBeforeAllocating)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf32bit);
    // 2^30 by 2^30 pixels of 4 bytes would be 2^62 bytes; the size is refused before any
    // allocation and the width stays 0.
    EXPECT_THROW(bmp.SetSize(1 << 30, 1 << 30), EOutOfMemory);
    EXPECT_EQ(bmp.Width(), 0);
}

// An unfilled bitmap takes its size only when empty; its rows are the
// reader's to write. Sizes on both sides of 2 MiB, where pixels move from
// the heap to a mapping of their own, keep every byte through a copy that
// detaches and a resize.
TEST(BitmapTest, UnfilledAndLargeBitmapsHoldWhatTheirRowsWrite)
{
    TBitmap white;
    MakeBitmap(white, pf24bit, 2, 2);
    EXPECT_THROW(white.SetSizeUnfilled(4, 4), EInvalidGraphicOperation);
    EXPECT_EQ(white.Width(), 2);

    for (const int height : {100, 1000, 1500}) { // 0.6, 6 and 9 MiB of 2000-pixel rows
        TBitmap bmp;
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSizeUnfilled(2000, height);
        ASSERT_EQ(bmp.Height(), height);
        for (int y = 0; y < height; ++y)
            std::memset(bmp.ScanLine(y), y % 251, static_cast<std::size_t>(bmp.RowBytes()));
        TBitmap copy;
        copy.Assign(bmp);
        // Writing 7 into the copy detaches it, so the source's row 0 stays 0, as checked after the
        // loop.
        copy.ScanLine(0)[0] = 7; // detaches
        copy.SetSize(2000, height + 1);
        for (int y = 1; y < height; ++y) {
            // Byte 5999 is the last byte of pixel 1999 in a 6000-byte row.
            EXPECT_EQ(copy.ScanLine(y)[5999], y % 251) << height << ", row " << y;
            EXPECT_EQ(bmp.ScanLine(y)[0], y % 251) << height << ", row " << y;
        }
        // The row that SetSize adds is filled white.
        EXPECT_EQ(copy.PixelColor(1999, height), clWhite) << height;
        EXPECT_EQ(bmp.ScanLine(0)[0], 0) << height;
    }
}

TEST(FormatTest, FillsDirectivesInOrder)
{
    EXPECT_EQ(Format("Cannot open file \"%s\". %s", {std::string("a.png"), std::string("gone")}),
              "Cannot open file \"a.png\". gone");
    // %d takes a 64-bit integer argument.
    EXPECT_EQ(Format("JPEG error #%d", {std::int64_t{42}}), "JPEG error #42");
    // A directive with no argument left raises EConvertError.
    EXPECT_THROW(Format("%s", {}), EConvertError);
}
