#pragma once
// How the control pack's number edits read their texts. Plain C++: the edits
// call these, and they are tested without a window.

#include <optional>
#include <string>

// A floating-point value rounded to the nearest integer, ties to even, and
// held to the range of int (a value beyond it takes the nearer end).
int RoundHalfEven(double value);

// The whole text as a decimal number: an optional sign, digits with an
// optional "." and fraction, an optional exponent; blanks around it allowed.
// Nothing else (no hexadecimal, no "inf"), and a value too large for a double
// is no number.
std::optional<double> ReadNumber(const std::string& text);

// The spin edit's value of a text: the number rounded half to even; a text
// that is no number gives fallback.
int SpinEditValue(const std::string& text, int fallback);

// The numeric edit's value of a text: every character other than a digit,
// ".", "e", "E", "+" or "-" is skipped, and the number at the start of what
// remains is rounded half to even; when no number remains, 0.
int NumericEditValue(const std::string& text);
