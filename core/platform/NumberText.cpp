/*
 * Turns the edits' number text into integers. NumberPrefix measures how far a decimal number runs
 * at the start of a string, Convert turns an exact number string into a finite double, and
 * RoundHalfEven rounds and clamps it to int. ReadNumber trims blanks and needs the prefix to cover
 * the whole text. NumericEditValue first drops foreign characters and takes whatever prefix
 * remains.
 */
#include "core/platform/NumberText.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the longest decimal number at the start of s (0 for none).
std::size_t NumberPrefix(const std::string& s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    // A sign or "." without any digit is no number, so "-." gives 0.
    if (digits == 0)
        return 0;
    std::size_t end = i;
    // An exponent counts only when a digit follows it: for "2e+" the end stays at 1.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j]))
                ++j;
            end = j;
        }
    }
    return end;
}

// The number of the text, which must be a whole valid number.
std::optional<double> Convert(const std::string& number)
{
    std::istringstream in(number);
    // The classic locale keeps "." as the decimal point whatever the user's locale is.
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // A value too large for a double, such as "1e999", is refused here.
    if (in.fail() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

int RoundHalfEven(double value)
{
    const double rounded = std::nearbyint(value); // the default mode rounds ties to even
    // Clamping before the cast keeps it defined: 3e9 gives INT_MAX.
    if (rounded >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (rounded <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(rounded);
}

std::optional<double> ReadNumber(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    const std::string trimmed = text.substr(first, last - first);
    if (trimmed.empty() || NumberPrefix(trimmed) != trimmed.size())
        return std::nullopt;
    return Convert(trimmed);
}

int SpinEditValue(const std::string& text, int fallback)
{
    const std::optional<double> value = ReadNumber(text);
    return value ? RoundHalfEven(*value) : fallback;
}

int NumericEditValue(const std::string& text)
{
    std::string kept;
    for (char c : text)
        if (IsDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')
            kept += c;
    const std::size_t length = NumberPrefix(kept);
    if (length == 0)
        return 0;
    const std::optional<double> value = Convert(kept.substr(0, length));
    return value ? RoundHalfEven(*value) : 0;
}
