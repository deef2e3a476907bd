#include "core/platform/PaletteRows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

TEST(PaletteRowsTest, PlainGreyRowsDrawAsTheLookUpOfTheirColours)
{
    std::vector<TPaletteEntry> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                             static_cast<std::uint8_t>(i), 0};
    const TPaletteRowColours plain = PaletteRowColours(ramp, clNone);
    ASSERT_TRUE(plain.PlainGrey);
    // A key drawn white, or any colour off the ramp, makes the ramp a look-up.
    const TPaletteRowColours keyed = PaletteRowColours(ramp, 0x0A0A0A, clWhite);
    EXPECT_FALSE(keyed.PlainGrey);
    EXPECT_FALSE(keyed.AnyUndrawn);
    EXPECT_EQ(keyed.Pixels[10], (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
    ramp[200].peBlue = 201;
    EXPECT_FALSE(PaletteRowColours(ramp, clNone).PlainGrey);

    // The tripled bytes against the look-up on the same random rows, every
    // length to 70 pixels from every first pixel to 17, with what lies past
    // the row kept.
    TPaletteRowColours lookUp = plain;
    lookUp.PlainGrey = false;
    std::uint32_t seed = 12345;
    for (int first = 0; first <= 17; ++first)
        for (int count = 0; count <= 70; ++count) {
            std::vector<std::uint8_t> levels(static_cast<std::size_t>(first + count));
            for (std::uint8_t& level : levels)
                level = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
            std::vector<std::uint8_t> tripled(static_cast<std::size_t>(count) * 3 + 8, 0xA5), looked = tripled;
            DrawPaletteRow(levels.data(), 8, first, count, 0xFF, plain, tripled.data());
            DrawPaletteRow(levels.data(), 8, first, count, 0xFF, lookUp, looked.data());
            ASSERT_EQ(tripled, looked) << "first " << first << ", " << count << " pixels";
            for (int j = 0; j < count; ++j)
                ASSERT_EQ(looked[static_cast<std::size_t>(j) * 3 + 1], levels[static_cast<std::size_t>(first + j)]);
        }
}
