// The colour manager's settings, gamma table, component converters and
// palette builders.

#include "core/imaging/png/ColorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Runs the converter choice on the default RGB to BGR settings, so that
// Dirty() is clear and a later setter's effect on it can be seen.
void ClearDirty(TColorManager& manager)
{
    const void* row[] = {nullptr};
    manager.TranslateRow(row, nullptr, 0, 0xFF);
    // A failed ASSERT here only returns from this helper; the calling test goes on.
    ASSERT_FALSE(manager.Dirty());
}

std::vector<TPaletteEntry> Entries(const HPALETTE& palette)
{
    // A null handle becomes an empty list, so a missing palette compares as a value instead of
    // being dereferenced.
    return palette ? palette->Entries : std::vector<TPaletteEntry>{};
}

// The fourth field is 0 in every expected entry.
TPaletteEntry Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 0}; }

} // namespace

TEST(WordMulDiv, TruncatesTheThirtyTwoBitQuotient)
{
    struct Case {
        std::uint16_t a, b, c, expected;
    };
    // Each case is a * b / c in 32 bits, truncated. 65534 * 255 / 65535 is 254.99 and gives 254,
    // and 256 * 255 / 65535 gives 0, while 257 * 255 is exactly 65535.
    for (const Case& c : {Case{65535, 255, 65535, 255}, Case{65534, 255, 65535, 254}, Case{257, 255, 65535, 1},
                          Case{256, 255, 65535, 0}, Case{2, 15, 3, 10}, Case{3, 5, 15, 1}}) {
        EXPECT_EQ(WordMulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

TEST(ColorManagerComponents, SixteenBitSamplesReduceToEightBits)
{
    TColorManager manager;
    // A 16-bit value's low byte is its first byte in memory: the stored bytes
    // 0xFF 0x00 arrive as 0x00FF and mean 65280 once swapped.
    EXPECT_EQ(manager.SwapScaleComponent(0x00FF), 254u);
    // 0xFF00 swaps to 255, and 255 * 255 / 65535 truncates to 0.
    EXPECT_EQ(manager.SwapScaleComponent(0xFF00), 0u);
    EXPECT_EQ(manager.SwapScaleComponent(0xFFFF), 255u);
    // 65280 * 255 / 65535 is 254.01, so the result is 254.
    EXPECT_EQ(manager.ScaleComponent(0xFF00), 254u);
    EXPECT_EQ(manager.ScaleComponent(0xFFFF), 255u);
    EXPECT_EQ(manager.KeepByteComponent(77), 77u);

    const auto& map = manager.GammaMap();
    EXPECT_EQ(manager.GammaComponent(0x110A), map[0x0A]) << "only the low byte indexes the table";
    // 32768 * 255 / 65535 is 127.5, truncated to 127 before the table look-up.
    EXPECT_EQ(manager.ScaleGammaComponent(0x8000), map[127]);
    EXPECT_EQ(manager.SwapScaleGammaComponent(0x0080), map[127]);
}

TEST(ColorManagerComponents, ScalingEqualsWordMulDivForEverySixteenBitValue)
{
    TColorManager manager;
    for (std::uint32_t v = 0; v < 65536; ++v) {
        // This is the byte-swapped form of v, so the swapping converter must match plain scaling
        // of v for all 65536 values. ASSERT stops at the first mismatch instead of flooding the
        // output.
        const std::uint32_t swapped = ((v & 0xFF) << 8) | (v >> 8);
        ASSERT_EQ(manager.ScaleComponent(v), WordMulDiv(static_cast<std::uint16_t>(v), 255, 65535)) << v;
        ASSERT_EQ(manager.SwapScaleComponent(swapped), manager.ScaleComponent(v)) << v;
    }
}

TEST(ColorManagerGamma, DefaultTableIsImageGammaOneOnAScreenOfTwoPointTwo)
{
    TColorManager manager;
    EXPECT_FLOAT_EQ(manager.ImageGamma(), 1.0f);
    EXPECT_FLOAT_EQ(manager.ScreenGamma(), 2.2f);
    const int index[] = {0, 1, 2, 10, 64, 128, 254, 255};
    // The values match 255 × (i / 255)^(1 / 2.2) rounded to nearest. For 128 that is about 186.4,
    // giving 186, and entry 254 comes to about 254.5 and reaches 255.
    const int value[] = {0, 21, 28, 59, 136, 186, 255, 255};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(manager.GammaMap()[index[k]], value[k]) << "entry " << index[k];
}

TEST(ColorManagerGamma, InverseGammaGivesTheIdentity)
{
    TColorManager manager;
    // The product of the two gammas is 1.00001, so every entry rounds back to its own index.
    manager.UpdateGamma(0.45455f, 2.2f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(manager.GammaMap()[i], i) << "entry " << i;
}

TEST(ColorManagerGamma, GammasNotAboveZeroFallBack)
{
    TColorManager reference;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative and NaN gammas, set after a valid 0.7 and 1.5, bring back 1.0 and 2.2 and the
    // same table as a fresh manager.
    for (auto [image, screen] : {std::pair{0.0f, -1.0f}, std::pair{nan, nan}, std::pair{-3.0f, 0.0f}}) {
        TColorManager manager;
        manager.UpdateGamma(0.7f, 1.5f);
        manager.UpdateGamma(image, screen);
        EXPECT_FLOAT_EQ(manager.ImageGamma(), 1.0f);
        EXPECT_FLOAT_EQ(manager.ScreenGamma(), 2.2f);
        EXPECT_EQ(manager.GammaMap(), reference.GammaMap());
    }
}

TEST(ColorManagerGamma, TargetBelowEightBitsScalesTheOutputRange)
{
    TColorManager manager;
    manager.SetTargetSampleBits(4);
    // A 4-bit target caps the table at 15, so entries are scaled to 0..15 instead of 0..255.
    manager.UpdateGamma(0.45455f, 2.2f);
    EXPECT_EQ(manager.GammaMap()[0], 0);
    EXPECT_EQ(manager.GammaMap()[255], 15);
    EXPECT_EQ(manager.GammaMap()[128], 8); // 128 / 255 * 15 = 7.53
}

TEST(ColorManagerGamma, SourceBelowEightBitsStillFillsTheWholeTable)
{
    // Readers index the table with 8-bit values whatever the source depth
    // (a PLTE chunk after a gAMA chunk that came late), so every entry counts.
    TColorManager manager;
    manager.SetSourceSampleBits(2);
    manager.UpdateGamma(0.45455f, 2.2f);
    // With a 2-bit source the table is still the same identity as with an 8-bit one.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(manager.GammaMap()[i], i) << "entry " << i;
}

TEST(ColorManagerSettings, OutOfRangeValuesRaiseAndChangeNothing)
{
    using Setter = void (TColorManager::*)(std::uint8_t);
    using Getter = std::uint8_t (TColorManager::*)() const;
    struct Case {
        Setter set;
        Getter get;
        std::uint8_t bad;
        const char* message;
    };
    // Depths outside 1 to 16 are refused (3 is accepted further down), as are source counts of 0
    // and counts of 5 and 255. The exact message text is compared.
    const char* depth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
    const char* samples = "Sample count per pixel does not correspond to the given color scheme.";
    const Case cases[] = {
        {&TColorManager::SetSourceSampleBits, &TColorManager::SourceSampleBits, 0, depth},
        {&TColorManager::SetSourceSampleBits, &TColorManager::SourceSampleBits, 17, depth},
        {&TColorManager::SetTargetSampleBits, &TColorManager::TargetSampleBits, 0, depth},
        {&TColorManager::SetTargetSampleBits, &TColorManager::TargetSampleBits, 255, depth},
        {&TColorManager::SetSourceSampleCount, &TColorManager::SourceSampleCount, 0, samples},
        {&TColorManager::SetSourceSampleCount, &TColorManager::SourceSampleCount, 5, samples},
        {&TColorManager::SetTargetSampleCount, &TColorManager::TargetSampleCount, 5, samples},
        {&TColorManager::SetTargetSampleCount, &TColorManager::TargetSampleCount, 255, samples},
    };
    for (const Case& c : cases) {
        TColorManager manager;
        // Dirty is cleared first, so the check after the throw shows that a refused value does not
        // mark the manager.
        ClearDirty(manager);
        const std::uint8_t before = (manager.*c.get)();
        try {
            (manager.*c.set)(c.bad);
            // ADD_FAILURE rather than FAIL keeps the loop going, so the value and Dirty are still
            // checked for this case and the rest.
            ADD_FAILURE() << "value " << int(c.bad) << " was accepted";
        } catch (const EColorConversionError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ((manager.*c.get)(), before);
        EXPECT_FALSE(manager.Dirty());
    }
}

TEST(ColorManagerSettings, OnlyAChangedValueMarksTheManagerDirty)
{
    TColorManager manager;
    EXPECT_TRUE(manager.Dirty()) << "a new manager has not chosen a converter yet";
    ClearDirty(manager);

    // These repeat the default 8 bits, 3 target samples and RGB source layout, so setting them
    // changes nothing and Dirty stays clear.
    manager.SetSourceSampleBits(8);
    manager.SetTargetSampleCount(3);
    manager.SetSourceLayout(plRGB);
    EXPECT_FALSE(manager.Dirty());

    manager.SetSourceSampleBits(3); // any depth from 1 to 16 is a valid setting
    EXPECT_EQ(manager.SourceSampleBits(), 3);
    EXPECT_TRUE(manager.Dirty());

    // Going back to 8 and clearing again lets the layout change alone account for the next Dirty.
    manager.SetSourceSampleBits(8);
    ClearDirty(manager);
    manager.SetTargetLayout(TPixelLayout(12)); // layouts are stored unchecked
    EXPECT_EQ(manager.TargetLayout(), TPixelLayout(12));
    EXPECT_TRUE(manager.Dirty());
}

TEST(ColorManagerSettings, PixelFormatForEitherSide)
{
    struct Case {
        std::uint8_t samples, bits;
        TPixelFormat expected;
    };
    const Case cases[] = {
        {1, 1, pf1bit},   {1, 2, pf4bit},    {1, 4, pf4bit},   {1, 5, pfCustom}, {1, 7, pfCustom},
        {1, 8, pf8bit},   {1, 16, pf8bit},   {2, 8, pfCustom}, {3, 5, pf15bit},  {3, 6, pf24bit},
        {3, 8, pf24bit},  {4, 4, pfCustom},  {4, 8, pf32bit},  {4, 16, pf32bit},
    };
    for (const Case& c : cases) {
        TColorManager source;
        source.SetSourceSampleCount(c.samples);
        source.SetSourceSampleBits(c.bits);
        // Argument 0 picks the source side, while 1 and -1 pick the target side. Two-bit greys
        // widen to pf4bit, 16-bit samples narrow to the 8-bit formats, 3 × 5 is pf15bit and 3 × 6
        // is pf24bit. Two samples, or 4 × 4, give pfCustom.
        EXPECT_EQ(source.PixelFormatFor(0), c.expected) << int(c.samples) << " x " << int(c.bits);
        EXPECT_EQ(source.PixelFormatFor(1), pf24bit) << "the target side keeps 3 x 8";

        TColorManager target;
        target.SetTargetSampleCount(c.samples);
        target.SetTargetSampleBits(c.bits);
        EXPECT_EQ(target.PixelFormatFor(-1), c.expected) << int(c.samples) << " x " << int(c.bits);
    }
}

TEST(ColorManagerPalette, TriplesBecomeEntriesInOrderOrSwapped)
{
    const std::uint8_t plte[] = {10, 20, 30, 40, 50, 60};
    const void* data[] = {plte};
    TColorManager manager;
    EXPECT_EQ(Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 2, false)),
              (std::vector{Rgb(10, 20, 30), Rgb(40, 50, 60)}));
    // true as the last argument reverses each triple.
    EXPECT_EQ(Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 2, true)),
              (std::vector{Rgb(30, 20, 10), Rgb(60, 50, 40)}));

    // With roGamma among the target flags, each component passes through the gamma table.
    manager.FTargetFlags.Include(roGamma);
    const auto& map = manager.GammaMap();
    EXPECT_EQ(Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 1, false)),
              (std::vector{Rgb(map[10], map[20], map[30])}));
}

TEST(ColorManagerPalette, CountIsCappedAtTwoHundredFiftySix)
{
    std::vector<std::uint8_t> plte(300 * 3);
    for (std::size_t i = 0; i < plte.size(); ++i)
        plte[i] = static_cast<std::uint8_t>(i / 3);
    const void* data[] = {plte.data()};
    TColorManager manager;
    const auto entries = Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 300, false));
    ASSERT_EQ(entries.size(), 256u);
    EXPECT_EQ(entries[255], Rgb(255, 255, 255));
}

TEST(ColorManagerPalette, TwoBitColoursSpreadOverFourBitIndices)
{
    const std::uint8_t plte[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const void* data[] = {plte};
    TColorManager manager;
    manager.SetSourceSampleBits(2);
    manager.SetTargetSampleBits(4);

    // Index v of the source is written as 5v: entry 5v holds colour v.
    auto four = Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 4, false));
    ASSERT_EQ(four.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // Entries 0 to 4 hold the first colour, 5 to 9 the second, 10 to 14 the third and 15 the
        // fourth.
        const std::uint8_t v = static_cast<std::uint8_t>(i * 3 / 15 + 1);
        EXPECT_EQ(four[i], Rgb(v, v, v)) << "entry " << i;
    }

    // With three colours the fourth source index has no colour: black.
    auto three = Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 3, false));
    ASSERT_EQ(three.size(), 16u);
    EXPECT_EQ(three[14], Rgb(3, 3, 3));
    EXPECT_EQ(three[15], Rgb(0, 0, 0));
}

TEST(ColorManagerPalette, EightBitColoursNarrowedToFourBitIndices)
{
    std::vector<std::uint8_t> plte(256 * 3);
    for (std::size_t i = 0; i < plte.size(); ++i)
        plte[i] = static_cast<std::uint8_t>(i / 3);
    const void* data[] = {plte.data()};
    TColorManager manager;
    manager.SetTargetSampleBits(4);
    auto entries = Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 256, false));
    ASSERT_EQ(entries.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(entries[i].peRed, i * 17) << "entry " << i;
}

TEST(ColorManagerPalette, SourceAboveEightBitsIsNotSpread)
{
    // Spreading would read entries far beyond the 256 that exist.
    const std::uint8_t plte[] = {9, 8, 7};
    const void* data[] = {plte};
    TColorManager manager;
    manager.SetSourceSampleBits(16);
    manager.SetTargetSampleBits(4);
    // The single colour comes back as one entry, neither spread nor widened to 16.
    EXPECT_EQ(Entries(manager.BuildColorPalette(data, pdfInterlaced8Triple, 1, false)), (std::vector{Rgb(9, 8, 7)}));
}

TEST(ColorManagerPalette, NoColoursGiveTheNullHandleAndAnUnknownFormatRaises)
{
    const std::uint8_t plte[] = {1, 2, 3};
    const void* data[] = {plte};
    TColorManager manager;
    // No colours give a null handle, not an empty palette.
    EXPECT_EQ(manager.BuildColorPalette(data, pdfInterlaced8Triple, 0, false), nullptr);
    // Format value 4 falls outside the formats the builder knows.
    EXPECT_THROW(manager.BuildColorPalette(data, TPaletteDataFormat(4), 1, false), EColorConversionError);
}

TEST(ColorManagerPalette, GreyRampsOverTheTargetDepth)
{
    struct Case {
        std::uint8_t bits, samples;
        std::size_t entries;
        std::uint8_t second, last;
    };
    // The ramp has 2^(bits × samples) entries, with the exponent capped at 8, and steps by 255 /
    // (entries − 1) truncated. At 3 bits it steps by 36 and ends at 252; at 7 bits it steps by 2
    // and ends at 254.
    const Case cases[] = {
        {1, 1, 2, 255, 255}, {2, 1, 4, 85, 255},  {3, 1, 8, 36, 252}, {4, 1, 16, 17, 255},
        {8, 1, 256, 1, 255}, {7, 1, 128, 2, 254}, {4, 3, 256, 1, 255}, // bits x samples is capped at 8
    };
    for (const Case& c : cases) {
        TColorManager manager;
        manager.SetTargetSampleBits(c.bits);
        manager.SetTargetSampleCount(c.samples);
        const auto ramp = Entries(manager.BuildGrayPalette(false));
        ASSERT_EQ(ramp.size(), c.entries) << int(c.bits) << " x " << int(c.samples);
        EXPECT_EQ(ramp[0], Rgb(0, 0, 0));
        EXPECT_EQ(ramp[1], Rgb(c.second, c.second, c.second));
        EXPECT_EQ(ramp.back(), Rgb(c.last, c.last, c.last));

        const auto reversed = Entries(manager.BuildGrayPalette(true));
        // The reversed ramp runs from the last value down to black.
        EXPECT_EQ(reversed.front(), ramp.back());
        EXPECT_EQ(reversed.back(), Rgb(0, 0, 0));
    }
}

TEST(ColorManagerPalette, GreyRampPassesThroughTheGammaTable)
{
    TColorManager manager;
    manager.SetTargetSampleBits(4);
    manager.SetTargetSampleCount(1);
    manager.FTargetFlags.Include(roGamma);
    const auto ramp = Entries(manager.BuildGrayPalette(false));
    ASSERT_EQ(ramp.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        // i × 17 is the 8-bit value of 4-bit level i, looked up in the gamma table.
        const std::uint8_t g = manager.GammaMap()[i * 17];
        EXPECT_EQ(ramp[i], Rgb(g, g, g)) << "entry " << i;
    }
}
