// The fuzzers' saved inputs (fuzz/crashes) replayed through the reader. Each
// file has one known outcome, the exception's class and message or the
// picture it loads, so that a change from one error to another fails.

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct TSavedInput {
    const char* File;
    // "Class: message" for a load that raises; for one that succeeds "loads
    // W x H, top-left RRGGBB" (the top-left pixel's colour) or "loads an
    // empty picture".
    const char* Outcome;
};

const TSavedInput kSavedInputs[] = {
    // A gAMA chunk whose length runs far past the end of the file.
    {"chunk-length-2g.png", "EReadError: Stream read error"},
    // 1 x 2^31 - 1 and 2^31 - 1 x 1 pixels of 16-bit RGBA, and a 61-byte
    // file of 37000 x 38000 RGB: refused before anything is allocated.
    {"height-2g.png", "EInvalidGraphic: Cannot load image. The picture of 1 x 2147483647 pixels is too large."},
    {"row-size-overflow.png", "EInvalidGraphic: Cannot load image. The picture of 2147483647 x 1 pixels is too large."},
    {"huge-header-tiny-idat.png",
     "EInvalidGraphic: Cannot load image. The picture of 37000 x 38000 pixels is too large."},
    // 16384 x 16384 RGB, the largest picture, with a 4-byte IDAT: its rows
    // cannot fit in what the file still holds.
    {"large-header-tiny-idat.png", "EInvalidGraphic: Cannot load image. Compression error found in PNG file."},
    // A first IDAT run that decodes the only row with input left over, then
    // a second run with data: never decoded again (once read freed memory).
    {"second-idat-run-leftover-data.png",
     "EInvalidGraphic: Cannot load image. Extra compressed data found in PNG file."},
    // A complete picture, then a run of one empty IDAT chunk: the picture
    // stays (it was once decoded again from nothing, all black).
    {"stray-empty-idat-run.png", "loads 1 x 1, top-left C0C0C0"},
    // A complete stream that holds 2 of the 3 rows: no row is made up.
    {"stream-ends-at-row-boundary.png", "EInvalidGraphic: Cannot load image. Compression error found in PNG file."},
};

const std::filesystem::path kFolder = QUILLON_FUZZ_CRASHES_DIR;

std::string Outcome(const std::filesystem::path& file)
{
    TPNGGraphic graphic;
    try {
        graphic.LoadFromFile(file.string());
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    if (graphic.Empty())
        return "loads an empty picture";
    char text[80];
    const TColor topLeft = graphic.PixelColor(0, 0);
    // Colour values hold red in the lowest byte: shown as RRGGBB.
    std::snprintf(text, sizeof text, "loads %d x %d, top-left %02X%02X%02X", graphic.Width(), graphic.Height(),
                  topLeft & 0xFF, topLeft >> 8 & 0xFF, topLeft >> 16 & 0xFF);
    return text;
}

class SavedFuzzInput : public testing::TestWithParam<TSavedInput> {};

TEST_P(SavedFuzzInput, HasItsKnownOutcome)
{
    EXPECT_EQ(Outcome(kFolder / GetParam().File), GetParam().Outcome);
}

// The file's name without its extension, in the letters a test name takes.
std::string CaseName(const testing::TestParamInfo<TSavedInput>& saved)
{
    std::string name = std::filesystem::path(saved.param.File).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SavedFuzzInput, testing::ValuesIn(kSavedInputs), CaseName);

// A saved input without a known outcome would be replayed by the fuzz run
// only, where any exception passes.
TEST(SavedFuzzInputs, EveryFileHasAnOutcome)
{
    for (const auto& entry : std::filesystem::directory_iterator(kFolder)) {
        const std::string name = entry.path().filename().string();
        bool listed = false;
        for (const TSavedInput& input : kSavedInputs)
            listed = listed || name == input.File;
        EXPECT_TRUE(listed) << name;
    }
}

} // namespace
