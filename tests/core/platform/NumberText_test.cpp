/*
 * Checks conversions to int: half-to-even rounding of a double, a spin edit's whole text, and a
 * numeric edit's digits.
 */
#include "core/platform/NumberText.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// 1e12 and -1e12 lie outside int and come back clamped to INT_MAX and INT_MIN.
TEST(NumberText, RoundsHalfToEven)
{
    const struct {
        double in;
        int out;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.49, 1}, {12.51, 13}, {1e12, INT_MAX}, {-1e12, INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

// Text that is not wholly one finite number, such as "5%" or "1e999", gives the fallback 10.
TEST(NumberText, SpinEditReadsTheWholeText)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"75", 75}, {" 5 ", 5}, {"12.5", 12}, {"13.5", 14}, {"1e2", 100}, {"-3", -3}, {"+4", 4}, {".5", 0},
        {"abc", 10}, {"5%", 10}, {"0x10", 10}, {"inf", 10}, {"1e999", 10}, {"", 10}, {"1.2.3", 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpinEditValue(c.text, 10), c.value) << '"' << c.text << '"';
}

// Other characters are dropped, so "1,5" reads as 15.
TEST(NumberText, NumericEditSkipsOtherCharacters)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"1024", 1024}, {"12px", 12}, {"1 024", 1024}, {"1,5", 15}, {"2.5", 2}, {"-5", -5}, {"1e3", 1000},
        {"abc", 0}, {"e", 0}, {"-", 0}, {"1-2", 1}, {"x7y", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumericEditValue(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
