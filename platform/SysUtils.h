#pragma once
// The platform's text helpers. Like the platform's own LowerCase, UpperCase
// and SameText they change and compare ASCII letters only; other bytes stay.

#include <string>

char LowerChar(char c);
char UpperChar(char c);
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);
// Whether the two texts are equal when ASCII letter case is ignored.
bool SameText(const std::string& a, const std::string& b);
