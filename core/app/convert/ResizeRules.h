#pragma once
// The resize mode of a conversion and the size rules that turn a picture's
// size and the mode's values into the size it is resized to.

#include <cstdint>

// How a converted picture is resized.
enum TResizeMode {
    rmNone = 0,    // kept at its size
    rmPercent = 1, // the longer side by a percentage
    rmPixels = 2,  // the longer side to a number of pixels
};

// A size in pixels; wide enough that no rule overflows on the way.
struct TPixelSize {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    friend bool operator==(const TPixelSize&, const TPixelSize&) = default;
};

// The values a resize mode reads: the percentage, or the maximum width and
// height, as the option edits hold them (they may be unchecked: 0 or less).
struct TResizeValues {
    TResizeMode Mode = rmNone;
    int Percent = 75;
    int MaxWidth = 1024;
    int MaxHeight = 768;
};

// The target values of the mode for a picture of width x height: the size
// itself (rmNone), both sides times Percent / 100 in extended precision,
// rounded half to even (rmPercent), or MaxWidth and MaxHeight (rmPixels).
TPixelSize ResizeTargets(const TResizeValues& values, int width, int height);

// The new size: the longer side takes its target and the other side follows
// by integer division; a square takes the smaller target.
TPixelSize NewSize(int width, int height, const TPixelSize& targets);

// Whether the mode copies the picture instead of resampling it: rmNone, and
// rmPercent at exactly 100.
bool ResizeCopies(const TResizeValues& values);
