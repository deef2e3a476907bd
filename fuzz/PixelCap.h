#pragma once
// The fuzzers' own pixel cap, set with the run option --max_pixels=N
// (libFuzzer passes over flags that start with "--"; 2^20 without one):
// inputs whose IHDR asks for more pixels are skipped, so a run spends its time
// on parsing and on the stages after it rather than on allocating bitmaps.
// The cap may lie far below the reader's own limit.

#include <cstddef>
#include <cstdint>

// Whether the input is within the cap: too short to hold an IHDR size, or
// the size in the first chunk's data (where the reader takes it from) is at
// most the cap.
bool WithinPixelCap(const std::uint8_t* data, std::size_t size);
