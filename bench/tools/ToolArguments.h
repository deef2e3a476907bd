#pragma once
// What the measuring tools share of their command lines.

#include <cstdio>
#include <cstdlib>

// Prints the tool's usage line and ends it with exit code 2.
[[noreturn]] inline void UsageError(const char* usage)
{
    std::fprintf(stderr, "usage: %s\n", usage);
    std::exit(2);
}

// A whole decimal number in the 32-bit range, else the usage error.
inline int IntArgument(const char* text, const char* usage)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < -2147483647L || value > 2147483647L)
        UsageError(usage);
    return static_cast<int>(value);
}
