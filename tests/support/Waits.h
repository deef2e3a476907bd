#pragma once
// The longest a test waits for an event, scaled for the machine it runs on:
// QUILLON_TEST_WAIT_SCALE (a positive factor, 1 when unset) multiplies every
// such bound, so that a loaded machine or a slow sanitizer build waits
// longer instead of failing. The test command sets it.

#include <chrono>
#include <cstdlib>

inline double WaitScale()
{
    static const double scale = [] {
        const char* text = std::getenv("QUILLON_TEST_WAIT_SCALE");
        const double value = text ? std::atof(text) : 1.0;
        return value > 0 ? value : 1.0;
    }();
    return scale;
}

// Time scaled by the test command's factor.
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds time)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double, std::milli>(time) * WaitScale());
}

// The same in milliseconds, as the system's and Qt's calls take it.
inline int ScaledMs(std::chrono::milliseconds time)
{
    return static_cast<int>(Scaled(time).count());
}
