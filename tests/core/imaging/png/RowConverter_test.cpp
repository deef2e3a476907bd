// The row path of the colour manager: converter choice, the three row
// converters and their pixel masks. Rows are held in vectors of their exact
// size, so a converter that reads or writes past a row fails under ASan.

#include "core/imaging/png/ColorManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The four values Configure passes to the manager's setters: the layout and bits per sample of the
// rows read, and the layout and bits per sample written.
struct Settings {
    TPixelLayout source;
    std::uint8_t sourceBits;
    TPixelLayout target;
    std::uint8_t targetBits;
};

// Failure text naming a setting; the layouts print as their enumerator numbers.
std::string Describe(const Settings& s)
{
    return "layouts " + std::to_string(s.source) + " -> " + std::to_string(s.target) + ", bits " +
           std::to_string(s.sourceBits) + " -> " + std::to_string(s.targetBits);
}

// Each setter marks the choice of converter to be made again at the next row, as
// ASetterMakesTheNextRowChooseAgain checks, so a manager can be configured again between rows.
void Configure(TColorManager& manager, const Settings& s)
{
    manager.SetSourceLayout(s.source);
    manager.SetSourceSampleBits(s.sourceBits);
    manager.SetTargetLayout(s.target);
    manager.SetTargetSampleBits(s.targetBits);
}

// Converts one interleaved row into a copy of target and returns it.
Bytes Translate(TColorManager& manager, const Bytes& source, Bytes target, std::uint32_t count,
                std::uint8_t mask = 0xFF)
{
    // TranslateRow takes one pointer per plane; an interleaved row is a single plane. Target comes
    // in by value, so pixels the mask leaves out keep the bytes the caller passed.
    const void* row[] = {source.data()};
    manager.TranslateRow(row, target.data(), count, mask);
    return target;
}

// Samples per pixel times bits per sample; grey and indexed rows have one sample. For example,
// 16-bit RGBA gives 4 * 16 = 64 bits.
int SourceBitsPerPixel(const Settings& s)
{
    const int samples = s.source == plGrayAlpha ? 2 : s.source == plRGB ? 3 : s.source == plRGBA ? 4 : 1;
    return samples * s.sourceBits;
}

int TargetBitsPerPixel(const Settings& s)
{
    // BGR and BGRA targets are 24 and 32 bits, as every such setting here has 8-bit samples; other
    // targets hold one sample, since grey with alpha is written as one grey byte.
    return s.target == plBGR ? 24 : s.target == plBGRA ? 32 : s.targetBits;
}

// The mask repeats every 8 pixels, its top bit for the first: pixel 9 is 9 % 8 = 1 and tests 0x40.
bool Selected(std::uint32_t pixel, std::uint8_t mask) { return (mask & (0x80 >> (pixel % 8))) != 0; }

// The pixels of a full row that mask selects, packed one after another, as
// an interlace pass stores them.
Bytes PackSelected(const Bytes& row, int bitsPerPixel, std::uint32_t count, std::uint8_t mask)
{
    // At most every pixel is selected, so the full row's size is enough; the zeros let the loop
    // set only the 1 bits.
    Bytes packed(row.size(), 0);
    std::size_t out = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!Selected(i, mask))
            continue;
        for (int b = 0; b < bitsPerPixel; ++b, ++out) {
            // Bit positions count from each byte's top bit, the order PNG packs samples in.
            const std::size_t in = std::size_t{i} * bitsPerPixel + b;
            if (row[in / 8] & (0x80 >> (in % 8)))
                packed[out / 8] |= static_cast<std::uint8_t>(0x80 >> (out % 8));
        }
    }
    // Keeps the whole bytes the written bits need: 13 one-bit pixels under 0x55 select pixels 1,
    // 3, 5, 7, 9 and 11, so 6 bits and 1 byte.
    packed.resize((out + 7) / 8);
    return packed;
}

} // namespace

TEST(RowConverterColour, InterleavedRowsBecomeBlueGreenRed)
{
    struct Case {
        const char* what;
        Settings settings;
        TRowOptions sourceFlags;
        Bytes source, target;
        std::uint32_t count;
        std::uint8_t mask;
        Bytes expected;
    };
    // In the 16-bit cases blue 0x00FF becomes 255 * 255 / 65535 = 0, green 0x8000 becomes 127 and
    // red 0xFF00 becomes 254; roSwapBytes marks samples stored high byte first. Under mask 0x55
    // pixels 1, 3, 5 and 7 take source pixels 0 to 3 and the others keep 0xEE.
    const Case cases[] = {
        {"8-bit RGB", {plRGB, 8, plBGR, 8}, {}, {10, 20, 30}, {0, 0, 0}, 1, 0xFF, {30, 20, 10}},
        {"8-bit RGB ignores roSwapBytes", {plRGB, 8, plBGR, 8}, {roSwapBytes}, {10, 20, 30}, {0, 0, 0}, 1, 0xFF,
         {30, 20, 10}},
        {"16-bit big-endian RGB", {plRGB, 16, plBGR, 8}, {roSwapBytes}, {0xFF, 0x00, 0x80, 0x00, 0x00, 0xFF},
         {9, 9, 9}, 1, 0xFF, {0, 127, 254}},
        {"16-bit RGB in memory order", {plRGB, 16, plBGR, 8}, {}, {0x00, 0xFF, 0x00, 0x80, 0xFF, 0x00}, {9, 9, 9}, 1,
         0xFF, {0, 127, 254}},
        {"16-bit RGBA scales alpha", {plRGBA, 16, plBGRA, 8}, {roSwapBytes},
         {0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00}, {9, 9, 9, 9}, 1, 0xFF, {0, 0, 255, 127}},
        {"RGBA onto BGR skips alpha", {plRGBA, 8, plBGR, 8}, {}, {1, 2, 3, 99, 4, 5, 6, 99}, Bytes(6), 2, 0xFF,
         {3, 2, 1, 6, 5, 4}},
        {"RGB onto BGRA keeps the alpha byte", {plRGB, 8, plBGRA, 8}, {}, {1, 2, 3, 4, 5, 6},
         {0, 0, 0, 77, 0, 0, 0, 88}, 2, 0xFF, {3, 2, 1, 77, 6, 5, 4, 88}},
        {"mask 0x55 writes the odd pixels from consecutive source pixels", {plRGB, 8, plBGR, 8}, {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Bytes(24, 0xEE), 8, 0x55,
         {0xEE, 0xEE, 0xEE, 3, 2, 1, 0xEE, 0xEE, 0xEE, 6, 5, 4,
          0xEE, 0xEE, 0xEE, 9, 8, 7, 0xEE, 0xEE, 0xEE, 12, 11, 10}},
    };
    for (const Case& c : cases) {
        TColorManager manager;
        Configure(manager, c.settings);
        // Assigned after Configure but before the first row, when the choice adds roAlpha to these
        // flags for an alpha layout.
        manager.FSourceFlags = c.sourceFlags;
        EXPECT_EQ(Translate(manager, c.source, c.target, c.count, c.mask), c.expected) << c.what;
    }
}

TEST(RowConverterColour, LongRowsOfEveryLengthSwapRedAndBlue)
{
    // Long 8-bit rows take a block-wise path; every length up to 40 pixels
    // ends it at a different point.
    for (const int bytes : {3, 4}) {
        // Count 0 checks that an empty row writes nothing.
        for (std::uint32_t count = 0; count <= 40; ++count) {
            Bytes source(std::size_t{count} * bytes);
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<std::uint8_t>(i * 7 + 1);
            Bytes expected = source;
            for (std::size_t p = 0; p < expected.size(); p += bytes)
                std::swap(expected[p], expected[p + 2]);

            TColorManager manager;
            // The three-byte rows run on the manager's unconfigured settings, which the expected
            // red-blue swap takes as 8-bit RGB onto BGR.
            if (bytes == 4)
                Configure(manager, {plRGBA, 8, plBGRA, 8});
            EXPECT_EQ(Translate(manager, source, Bytes(source.size()), count), expected)
                << count << " pixels of " << bytes << " bytes";
        }
    }
}

TEST(RowConverterColour, LongSixteenBitRowsOfEveryLengthNarrowEachSample)
{
    // Long 16-bit rows stored high byte first take a block-wise path too;
    // every sample must come out as v * 255 / 65535, truncated, whatever the
    // row's length. The samples run through every high byte with low bytes
    // below, equal to and above it.
    for (const int samples : {3, 4}) {
        for (std::uint32_t count = 0; count <= 40; ++count) {
            Bytes source(std::size_t{count} * samples * 2), expected(std::size_t{count} * samples);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // The byte cast turns i % 3 - 1 into high - 1, high or high + 1, modulo 256.
                const auto high = static_cast<std::uint8_t>(i * 37 + count), low = static_cast<std::uint8_t>(high + i % 3 - 1);
                source[2 * i] = high;
                source[2 * i + 1] = low;
                // Red, green and blue go to target positions 2, 1 and 0 of their pixel, alpha
                // stays at 3: with 4 samples, i = 5 is green of pixel 1 and lands at index 5.
                const std::size_t pixel = i / samples * samples, sample = i % samples;
                // For example high 0x80 and low 0x7F give 32895 * 255 / 65535 = 127.99, truncated
                // to 127.
                expected[pixel + (sample < 3 ? 2 - sample : 3)] =
                    static_cast<std::uint8_t>((high * 256u + low) * 255u / 65535u);
            }
            TColorManager manager;
            manager.FSourceFlags = {roSwapBytes};
            Configure(manager, samples == 3 ? Settings{plRGB, 16, plBGR, 8} : Settings{plRGBA, 16, plBGRA, 8});
            EXPECT_EQ(Translate(manager, source, Bytes(expected.size()), count), expected)
                << count << " pixels of " << samples << " samples";
        }
    }
}

TEST(RowConverterColour, GammaAppliesToColourAndNeverToAlpha)
{
    TColorManager manager;
    // The map is read through a reference only after UpdateGamma has filled it.
    manager.UpdateGamma(1.0f, 2.2f);
    const auto& map = manager.GammaMap();
    manager.FTargetFlags.Include(roGamma);

    Configure(manager, {plRGBA, 8, plBGRA, 8});
    // Colour bytes pass through the map and come out as blue, green, red; alpha 200 is copied as
    // it is.
    EXPECT_EQ(Translate(manager, {10, 64, 128, 200}, Bytes(4), 1), (Bytes{map[128], map[64], map[10], 200}));

    Configure(manager, {plRGBA, 16, plBGRA, 8});
    manager.FSourceFlags = {roSwapBytes};
    // Gamma comes after narrowing: 0x0A00 is 2560 * 255 / 65535 = 9, 0x4000 is 63 and 0x8000 is
    // 127, so the map is read at 9, 63 and 127 while alpha stays 127.
    EXPECT_EQ(Translate(manager, {0x0A, 0x00, 0x40, 0x00, 0x80, 0x00, 0x80, 0x00}, Bytes(4), 1),
              (Bytes{map[127], map[63], map[9], 127}));

    // Changing flags makes no new choice, so assigning a fresh set here would drop roAlpha; the
    // same samples in memory order must give the same bytes.
    manager.FSourceFlags.Exclude(roSwapBytes); // keeps the roAlpha that the choice derived
    EXPECT_EQ(Translate(manager, {0x00, 0x0A, 0x00, 0x40, 0x00, 0x80, 0x00, 0x80}, Bytes(4), 1),
              (Bytes{map[127], map[63], map[9], 127}));
}

TEST(RowConverterColour, PlanarRowsReadOnePlanePerComponent)
{
    TColorManager manager;
    Configure(manager, {plRGB, 8, plBGR, 8});
    const Bytes red{1, 2}, green{3, 4}, blue{5, 6};
    Bytes target(6);
    const void* planes[] = {red.data(), green.data(), blue.data()};
    manager.TranslateRow(planes, target.data(), 2, 0xFF);
    // Planes come in red, green, blue order; each pixel takes one byte from each.
    EXPECT_EQ(target, (Bytes{5, 3, 1, 6, 4, 2}));

    // The alpha plane is read only when the target has room for alpha.
    Configure(manager, {plRGBA, 8, plBGR, 8});
    // A null alpha plane: any read of it would fault. Mask 0x40 selects only pixel 1, which takes
    // the first byte of each plane.
    const void* withAlpha[] = {red.data(), green.data(), blue.data(), nullptr};
    target.assign(6, 0xEE);
    manager.TranslateRow(withAlpha, target.data(), 2, 0x40);
    EXPECT_EQ(target, (Bytes{0xEE, 0xEE, 0xEE, 5, 3, 1}));

    Configure(manager, {plRGBA, 16, plBGRA, 8});
    manager.FSourceFlags = {roSwapBytes};
    const Bytes red16{0xFF, 0xFF}, green16{0x80, 0x00}, blue16{0x00, 0xFF}, alpha16{0x40, 0x00};
    const void* planes16[] = {red16.data(), green16.data(), blue16.data(), alpha16.data()};
    target.assign(4, 0);
    manager.TranslateRow(planes16, target.data(), 1, 0xFF);
    // Blue 0x00FF narrows to 0, green 0x8000 to 127, red 0xFFFF to 255 and alpha 0x4000 to 63.
    EXPECT_EQ(target, (Bytes{0, 127, 255, 63}));
}

TEST(RowConverterGray, GreyRowsBecomeOneBytePerPixel)
{
    struct Case {
        const char* what;
        Settings settings;
        TRowOptions sourceFlags, targetFlags;
        Bytes source;
        std::uint32_t count;
        Bytes expected;
    };
    // Narrowing 16-bit grey divides by 257: 0x1234 is 4660 / 257 = 18, 0xFFFF is 255 and 0xFF00 is
    // 254; 0x0101 is exactly 1. Alpha is dropped and grey is never gamma-mapped.
    const Case cases[] = {
        {"8-bit grey with alpha drops alpha", {plGrayAlpha, 8, plIndexed, 8}, {roSwapBytes}, {},
         {10, 1, 20, 2, 30, 3}, 3, {10, 20, 30}},
        {"16-bit grey with alpha divides by 257", {plGrayAlpha, 16, plIndexed, 8}, {roSwapBytes}, {},
         {0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0x00, 1, 2}, 3, {18, 255, 254}},
        {"16-bit grey, big-endian", {plGray, 16, plGray, 8}, {roSwapBytes}, {}, {0xFF, 0x00, 0x01, 0x01}, 2,
         {254, 1}},
        {"16-bit grey in memory order", {plGray, 16, plGray, 8}, {}, {}, {0x00, 0xFF}, 1, {254}},
        {"grey levels take no gamma", {plGray, 16, plGray, 8}, {roSwapBytes}, {roGamma}, {0x80, 0x00}, 1, {127}},
        {"8-bit grey with alpha takes no gamma", {plGrayAlpha, 8, plIndexed, 8}, {}, {roGamma}, {10, 1}, 1, {10}},
    };
    for (const Case& c : cases) {
        TColorManager manager;
        Configure(manager, c.settings);
        manager.FSourceFlags = c.sourceFlags;
        manager.FTargetFlags = c.targetFlags;
        // The target is one 0xEE byte per pixel, the size of the expected row.
        EXPECT_EQ(Translate(manager, c.source, Bytes(c.count, 0xEE), c.count), c.expected) << c.what;
    }
}

TEST(RowConverterIndexed, PackedRowsKeepOrRescaleTheirValues)
{
    struct Case {
        const char* what;
        Settings settings;
        Bytes source, target;
        std::uint32_t count;
        std::uint8_t mask;
        Bytes expected;
    };
    // 2-bit values 0, 1, 2 and 3 in 0x1B are multiplied by 5 onto 0, 5, 10 and 15, giving 0x05
    // 0xAF. Under mask 0x08 pixel 4 takes bit 0 of 0x40 and pixel 12 takes bit 1: 0x5A loses bit
    // 0x08 to give 0x52, and 0xA5 gains it to give 0xAD.
    const Case cases[] = {
        {"2-bit grey spreads onto 4 bits", {plGray, 2, plGray, 4}, {0x1B}, {0, 0}, 4, 0xFF, {0x05, 0xAF}},
        {"1-bit row of 10 pixels copies 2 bytes, spare bits too", {plIndexed, 1, plIndexed, 1}, {0xAB, 0xFF},
         {0, 0}, 10, 0xFF, {0xAB, 0xFF}},
        {"mask 0x08 writes pixels 4 and 12 and keeps every other bit", {plIndexed, 1, plIndexed, 1}, {0x40},
         {0x5A, 0xA5}, 13, 0x08, {0x52, 0xAD}},
        {"8-bit walk with mask 0xAA copies the selected bytes", {plIndexed, 8, plIndexed, 8}, {1, 2, 3, 4},
         Bytes(8, 0xEE), 8, 0xAA, {1, 0xEE, 2, 0xEE, 3, 0xEE, 4, 0xEE}},
        {"8-bit grey narrowed onto 4 bits keeps the low nibble", {plGray, 8, plGray, 4}, {0, 17, 255},
         {0xFF, 0x0C}, 3, 0xFF, {0x01, 0xFC}},
        {"4-bit with mask 0x22 replaces single nibbles", {plIndexed, 4, plIndexed, 4}, {0x9A}, {0x11, 0x11, 0x11, 0x11},
         8, 0x22, {0x11, 0x91, 0x11, 0xA1}},
    };
    for (const Case& c : cases) {
        TColorManager manager;
        Configure(manager, c.settings);
        EXPECT_EQ(Translate(manager, c.source, c.target, c.count, c.mask), c.expected) << c.what;
    }
}

// Every setting the PNG reader makes, walked through the Adam7 passes that
// touch image rows 0, 1, 2 and 4: the pass rows together must give exactly
// what the full row gives in one call.
TEST(RowConverterMasks, InterlacePassesTogetherFillTheFullRow)
{
    const Settings pngSettings[] = {
        {plGray, 1, plGray, 1},          {plGray, 2, plGray, 4},           {plGray, 4, plGray, 4},
        {plGray, 8, plGray, 8},          {plGray, 16, plGray, 8},          {plRGB, 8, plBGR, 8},
        {plRGB, 16, plBGR, 8},           {plIndexed, 1, plIndexed, 1},     {plIndexed, 2, plIndexed, 4},
        {plIndexed, 4, plIndexed, 4},    {plIndexed, 8, plIndexed, 8},     {plGrayAlpha, 8, plIndexed, 8},
        {plGrayAlpha, 16, plIndexed, 8}, {plRGBA, 8, plBGRA, 8},           {plRGBA, 16, plBGRA, 8},
    };
    // The masks of each row are disjoint and together make 0xFF, so every pixel of the row is
    // written by exactly one pass.
    const std::vector<std::vector<std::uint8_t>> passMasksByRow = {
        {0x80, 0x08, 0x22, 0x55}, // row 0: passes 1, 2, 4, 6
        {0xFF},                   // row 1: pass 7
        {0xAA, 0x55},             // row 2: passes 5, 6
        {0x88, 0x22, 0x55},       // row 4: passes 3, 4, 6
    };
    // 13 pixels end in a group of 5 pixels that masks such as 0x55 and 0x22 cover only in part.
    const std::uint32_t width = 13; // not a multiple of 8: the last group is partial

    // A fixed seed makes the random rows the same on every run.
    std::uint32_t seed = 12345;
    for (const Settings& s : pngSettings) {
        const int sourceBits = SourceBitsPerPixel(s);
        Bytes full((std::size_t{width} * sourceBits + 7) / 8);
        for (auto& byte : full)
            byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        // Clears the bits past the last pixel; PackSelected never carries them, and the packed
        // converter copies a row's spare bits, so leaving them set would keep the full-row result
        // and the pass results apart. With 13 one-bit pixels 3 bits spare and the mask is 0xF8.
        if (const int spare = int(full.size() * 8 - std::size_t{width} * sourceBits))
            full.back() = static_cast<std::uint8_t>(full.back() & (0xFF << spare));
        const Bytes blank((std::size_t{width} * TargetBitsPerPixel(s) + 7) / 8, 0);

        TColorManager manager;
        Configure(manager, s);
        // 16-bit samples are stored high byte first, as in a PNG file.
        manager.FSourceFlags = {roSwapBytes};
        // One call with the default mask 0xFF gives the row the passes must rebuild.
        const Bytes expected = Translate(manager, full, blank, width);

        for (const auto& masks : passMasksByRow) {
            Bytes target = blank;
            for (std::uint8_t mask : masks)
                target = Translate(manager, PackSelected(full, sourceBits, width, mask), target, width, mask);
            EXPECT_EQ(target, expected) << Describe(s) << ", " << masks.size() << " passes";
        }
    }
}

TEST(RowConverterMasks, NoPixelsMeansNothingReadOrWritten)
{
    // Null rows: any access would fault.
    const Settings settings[] = {
        {plIndexed, 1, plIndexed, 1}, {plGray, 2, plGray, 4},    {plGray, 16, plGray, 8},
        {plGrayAlpha, 8, plIndexed, 8}, {plRGB, 8, plBGR, 8},    {plRGBA, 16, plBGRA, 8},
    };
    for (const Settings& s : settings) {
        TColorManager manager;
        Configure(manager, s);
        const void* row[] = {nullptr};
        const void* planes[] = {nullptr, nullptr, nullptr, nullptr};
        // A count of 0 with every pixel selected, then 16 pixels with none selected, interleaved
        // and planar; a fault would end the test run rather than throw.
        EXPECT_NO_THROW(manager.TranslateRow(row, nullptr, 0, 0xFF)) << Describe(s);
        EXPECT_NO_THROW(manager.TranslateRow(row, nullptr, 16, 0x00)) << Describe(s);
        EXPECT_NO_THROW(manager.TranslateRow(planes, nullptr, 16, 0x00)) << Describe(s);
    }
}

TEST(RowConverterChoice, UnsupportedSettingsRaiseAtEveryRow)
{
    const std::string family = "Conversion between indexed and non-indexed pixel formats is not supported.";
    const std::string none = "Color conversion failed. Could not find a proper method.";
    struct Case {
        Settings settings;
        const std::string& message;
    };
    const Case cases[] = {
        {{plRGB, 8, plIndexed, 8}, family},
        {{plGrayAlpha, 8, plGrayAlpha, 8}, family}, // a grey-with-alpha target is not indexed
        {{plIndexed, 8, plBGR, 8}, family},
        {{plGray, 8, plRGB, 8}, family},
        {{plGrayAlpha, 4, plIndexed, 8}, none},
        {{plGray, 3, plGray, 8}, none},      // depths the packed converter does not serve
        {{plIndexed, 8, plIndexed, 5}, none},
        {{plIndexed, 16, plIndexed, 8}, none}, // 16-bit palette indices
        {{plGray, 16, plGray, 16}, none},      // 16-bit targets
        {{plGray, 8, plGray, 16}, none},
        {{plGray, 16, plGray, 12}, none},
        {{plGrayAlpha, 8, plIndexed, 16}, none},
        {{plRGB, 12, plBGR, 8}, none},
        {{plRGB, 8, plBGR, 4}, none},
        {{plRGB, 8, plRGB, 8}, none},
        {{plBGR, 8, plBGR, 8}, none},
        {{plUnknown, 8, plUnknown, 8}, none},
        {{TPixelLayout(9), 8, plBGR, 8}, none},
    };
    for (const Case& c : cases) {
        TColorManager manager;
        Configure(manager, c.settings);
        manager.FSourceFlags = {roSwapBytes};
        const void* row[] = {nullptr};
        // The second row must raise again: after the family error the choice runs again, and after
        // the other error the completed choice still has no converter.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                manager.TranslateRow(row, nullptr, 4, 0xFF);
                ADD_FAILURE() << Describe(c.settings) << " converted a row";
            } catch (const EColorConversionError& e) {
                EXPECT_EQ(e.Message(), c.message) << Describe(c.settings);
            }
        }
        // The message is held by reference, so its address tells which error the case expects.
        if (&c.message == &family) {
            EXPECT_TRUE(manager.Dirty()) << "the family error leaves the choice to run again";
            EXPECT_EQ(manager.FSourceFlags, TRowOptions{roSwapBytes}) << "roAlpha is not derived";
        } else {
            EXPECT_FALSE(manager.Dirty()) << "a choice that finds nothing still completes";
        }
    }
}

TEST(RowConverterChoice, ASetterMakesTheNextRowChooseAgain)
{
    TColorManager manager;
    Configure(manager, {plGray, 3, plGray, 4});
    // 3-bit samples have no converter.
    EXPECT_THROW(Translate(manager, {0x1B}, {0, 0}, 4), EColorConversionError);

    manager.SetSourceSampleBits(2);
    // Changing the source bits makes the choice run again: 2-bit 0x1B spreads onto 0x05 0xAF as in
    // the packed cases.
    EXPECT_EQ(Translate(manager, {0x1B}, {0, 0}, 4), (Bytes{0x05, 0xAF}));
    manager.SetTargetSampleBits(2);
    // With 2 bits on both sides the packed byte is copied unchanged.
    EXPECT_EQ(Translate(manager, {0x1B}, {0}, 4), (Bytes{0x1B}));
}

TEST(RowConverterChoice, RowOptionsTakeEffectWithoutANewChoice)
{
    TColorManager manager;
    Configure(manager, {plRGB, 8, plBGR, 8});
    EXPECT_EQ(Translate(manager, {10, 20, 30}, Bytes(3), 1), (Bytes{30, 20, 10}));
    ASSERT_FALSE(manager.Dirty());

    // Flags are read at each row: gamma applies although Dirty stays false.
    manager.FTargetFlags.Include(roGamma);
    const auto& map = manager.GammaMap();
    EXPECT_EQ(Translate(manager, {10, 20, 30}, Bytes(3), 1), (Bytes{map[30], map[20], map[10]}));
    EXPECT_FALSE(manager.Dirty());
}

TEST(RowConverterChoice, AlphaIsDerivedFromEachSidesLayout)
{
    TColorManager manager;
    Configure(manager, {plRGBA, 8, plBGRA, 8});
    manager.FSourceFlags = {roSwapBytes};
    manager.FTargetFlags = {roGamma};
    Translate(manager, Bytes(4), Bytes(4), 1);
    // The choice adds roAlpha to both sides for alpha layouts and keeps the flags already set.
    EXPECT_EQ(manager.FSourceFlags, (TRowOptions{roSwapBytes, roAlpha}));
    EXPECT_EQ(manager.FTargetFlags, (TRowOptions{roGamma, roAlpha}));

    manager.SetSourceLayout(plRGB);
    manager.SetTargetLayout(plBGR);
    Translate(manager, Bytes(3), Bytes(3), 1);
    // A new choice for layouts without alpha removes roAlpha and leaves the other flags.
    EXPECT_EQ(manager.FSourceFlags, TRowOptions{roSwapBytes});
    EXPECT_EQ(manager.FTargetFlags, TRowOptions{roGamma});
}
