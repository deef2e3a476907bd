/*
 * Case helpers that map only ASCII letters, byte by byte, so UTF-8 sequences and all other bytes
 * pass unchanged.
 */
#include "platform/SysUtils.h"

char LowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperChar(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = LowerChar(c);
    return text;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = UpperChar(c);
    return text;
}

bool SameText(const std::string& a, const std::string& b)
{
    // Each byte maps to one byte, so texts of different length never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    return true;
}
