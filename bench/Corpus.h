#pragma once
// The conversion benchmarks' corpus: natural-looking pictures (smooth
// shading, soft shapes, texture and sensor-like grain) in batches of PNG
// files of several kinds, made once and kept in a folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TCorpusPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb; // row by row, red, green, blue
};

// The picture of the size that the seed gives, in 8-bit RGB.
TCorpusPicture MakePicture(int width, int height, unsigned seed);

// The corpus kinds: the picture's colour type, depth and interlace.
enum class TKind { Rgb8, Rgba8, Rgb16, Grey8, Palette8, Adam7Rgb8 };

// How the rows are filtered: as encoders commonly choose, or all under Paeth,
// as photographs often come (the corpus pictures' adaptive choice is mostly
// Average, so Paeth would otherwise go unmeasured).
enum class TRowFilters { Adaptive, Paeth };

struct TBatch {
    const char* Name;
    TKind Kind;
    int Width, Height, Files;
    TRowFilters Filters = TRowFilters::Adaptive;
};

inline constexpr TBatch kBatches[] = {
    {"rgb8_1920x1080", TKind::Rgb8, 1920, 1080, 3},
    {"rgb8_4000x3000", TKind::Rgb8, 4000, 3000, 2},
    {"rgba8_1920x1080", TKind::Rgba8, 1920, 1080, 2},
    {"rgb16_1920x1080", TKind::Rgb16, 1920, 1080, 2},
    {"grey8_1920x1080", TKind::Grey8, 1920, 1080, 2},
    {"grey8_paeth_1920x1080", TKind::Grey8, 1920, 1080, 2, TRowFilters::Paeth},
    {"palette8_1920x1080", TKind::Palette8, 1920, 1080, 2},
    {"adam7_rgb8_1920x1080", TKind::Adam7Rgb8, 1920, 1080, 2},
};

// The paths of the batch's files in the corpus folder, made when missing.
std::vector<std::string> BatchFiles(const TBatch& batch, const std::filesystem::path& corpus);
