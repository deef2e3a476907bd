// Every file of the PNG suite through the reader. The valid files are drawn
// onto a white 24-bit bitmap and compared pixel by pixel with libpng's
// decoding of the same file, mapped by the reader's colour rules; the
// corrupt ones ("x" files) must fail with their exact message.

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Exceptions.h"
#include "tests/support/LibpngReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kSuiteDir = std::filesystem::path(QUILLON_TESTDATA_DIR) / "pngsuite";

std::vector<std::string> SuiteFiles(bool corrupt)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kSuiteDir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name[0] == 'x') == corrupt)
            names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What the chunk sequence means for the drawn colours: the gamma in force
// when the palette (or, for the other colour types, the image data) is met,
// and the last tRNS chunk before the image data.
struct TChunkFacts {
    std::optional<double> PaletteGamma, ImageGamma;
    std::vector<std::uint8_t> Trns;
};

TChunkFacts ReadChunkFacts(const std::vector<std::uint8_t>& file)
{
    TChunkFacts facts;
    std::optional<double> gamma;
    bool palette = false;
    for (std::size_t pos = 8; pos + 12 <= file.size();) {
        const std::uint32_t length = Be32(&file[pos]);
        const std::string type(file.begin() + pos + 4, file.begin() + pos + 8);
        const std::uint8_t* data = &file[pos + 8];
        if (type == "IDAT")
            break;
        if (type == "gAMA")
            gamma = Be32(data) / 100000.0;
        if (type == "PLTE" && !palette) {
            palette = true;
            facts.PaletteGamma = gamma;
        }
        if (type == "tRNS")
            facts.Trns.assign(data, data + length);
        pos += 12 + length;
    }
    facts.ImageGamma = gamma;
    return facts;
}

// 255 × (i / 255)^(1 / (gamma × 2.2)), rounded half to even, with the
// exponent held in single precision; a gamma of 0 counts as 1.
std::vector<std::uint8_t> GammaTable(double gamma)
{
    const float g = static_cast<float>(1.0 / ((gamma > 0 ? static_cast<double>(static_cast<float>(gamma)) : 1.0) * 2.2));
    std::vector<std::uint8_t> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(std::nearbyint(std::pow(i / 255.0, static_cast<double>(g)) * 255.0));
    return table;
}

struct TReference {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels; // TColor of every drawn pixel
};

// libpng's raw samples (deinterlaced, otherwise untransformed), mapped to
// the colours the reader's bitmap draws.
TReference DecodeWithLibpng(const std::vector<std::uint8_t>& file)
{
    TLibpngImage png;
    if (!ReadWithLibpng(file.data(), file.size(), TLibpngRows::Raw, png)) {
        ADD_FAILURE() << "libpng could not read the file";
        return {};
    }
    const int width = static_cast<int>(png.Width);
    const int height = static_cast<int>(png.Height);
    const int depth = png.BitDepth;
    const int colorType = png.ColorType;

    const TChunkFacts facts = ReadChunkFacts(file);
    const auto gammaOf = [](const std::optional<double>& g) {
        std::vector<std::uint8_t> table(256);
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<std::uint8_t>(i);
        return g ? GammaTable(*g) : table;
    };
    const std::vector<std::uint8_t> gamma = gammaOf(colorType == 3 ? facts.PaletteGamma : facts.ImageGamma);

    const int channels = colorType == 2 ? 3 : colorType == 6 ? 4 : colorType == 4 ? 2 : 1;
    const auto sample = [&](const std::uint8_t* row, int x, int c) -> unsigned {
        const long index = static_cast<long>(x) * channels + c;
        if (depth == 16)
            return row[2 * index] << 8 | row[2 * index + 1];
        const long bit = index * depth;
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    };
    const auto to8 = [&](unsigned v) -> unsigned {
        return depth == 16 ? v * 255 / 65535 : v * 255 / ((1u << depth) - 1);
    };
    const auto rgb = [](unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; };

    // The key colour of a grey or RGB image: grey unscaled below 8 bits
    // (times 5 at 2 bits), 16-bit values reduced to 8.
    std::optional<std::uint32_t> key;
    const auto& t = facts.Trns;
    if (colorType == 0 && t.size() >= 2) {
        const unsigned v = t[0] << 8 | t[1];
        const unsigned g = depth == 16 ? v * 255 / 65535 : depth == 2 ? (v * 5) & 0xFF : v & 0xFF;
        key = g * 0x010101;
    } else if (colorType == 2 && t.size() >= 6) {
        unsigned c[3];
        for (int i = 0; i < 3; ++i) {
            const unsigned v = t[2 * i] << 8 | t[2 * i + 1];
            c[i] = depth == 16 ? v * 255 / 65535 : v & 0xFF;
        }
        key = rgb(c[0], c[1], c[2]);
    }

    TReference ref;
    ref.Width = width;
    ref.Height = height;
    const auto& palette = png.Palette;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = png.Pixels.data() + static_cast<std::size_t>(y) * png.RowBytes;
        for (int x = 0; x < width; ++x) {
            std::uint32_t colour;
            if (colorType == 3) {
                const std::size_t i = sample(row, x, 0) * std::size_t{3};
                colour = i < palette.size() ? rgb(gamma[palette[i]], gamma[palette[i + 1]], gamma[palette[i + 2]]) : 0;
            } else if (colorType == 0 || colorType == 4) {
                const unsigned g = gamma[to8(sample(row, x, 0))];
                colour = rgb(g, g, g);
            } else {
                colour = rgb(gamma[to8(sample(row, x, 0))], gamma[to8(sample(row, x, 1))],
                             gamma[to8(sample(row, x, 2))]);
            }
            ref.Pixels.push_back(key && colour == *key ? 0xFFFFFF : colour);
        }
    }
    return ref;
}

class ValidSuiteFile : public testing::TestWithParam<std::string> {};

TEST_P(ValidSuiteFile, DrawsAsLibpngDecodesIt)
{
    const auto path = kSuiteDir / (GetParam() + ".png");
    TPNGGraphic graphic;
    ASSERT_NO_THROW(graphic.LoadFromFile(path.string()));
    const TReference ref = DecodeWithLibpng(ReadFile(path));
    ASSERT_EQ(graphic.Width(), ref.Width);
    ASSERT_EQ(graphic.Height(), ref.Height);

    TBitmap drawn;
    drawn.SetPixelFormat(pf24bit);
    drawn.SetSize(ref.Width, ref.Height);
    drawn.Canvas().Draw(0, 0, graphic);
    int mismatches = 0;
    for (int y = 0; y < ref.Height; ++y)
        for (int x = 0; x < ref.Width; ++x) {
            const std::uint32_t want = ref.Pixels[static_cast<std::size_t>(y) * ref.Width + x];
            const std::uint32_t got = drawn.PixelColor(x, y);
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): drawn " << std::hex << got << ", expected " << want;
        }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(PngSuite, ValidSuiteFile, testing::ValuesIn(SuiteFiles(false)),
                         [](const auto& test) { return test.param; });

// The oracle refuses a file cut short, in its header, in its image data or
// before its end chunk, and leaks nothing when libpng jumps out of a read.
TEST(LibpngOracle, RefusesAFileCutShort)
{
    const std::vector<std::uint8_t> file = ReadFile(kSuiteDir / "basn2c08.png");
    TLibpngImage image;
    ASSERT_TRUE(ReadWithLibpng(file.data(), file.size(), TLibpngRows::Raw, image));
    for (const std::size_t size : {std::size_t{20}, file.size() / 2, file.size() - 12}) {
        EXPECT_FALSE(ReadWithLibpng(file.data(), size, TLibpngRows::Raw, image)) << size << " bytes";
        EXPECT_FALSE(ReadWithLibpng(file.data(), size, TLibpngRows::Rgb8, image)) << size << " bytes";
    }
}

// The corrupt files and what each must raise.
const std::map<std::string, std::string> kCorruptFiles = {
    {"xc1n0g08", "Invalid color format in PNG file."},                      // colour type 1
    {"xc9n2c08", "Invalid color format in PNG file."},                      // colour type 9
    {"xcrn0g04", "Cannot load image. Invalid or unexpected PNG image format."}, // CR bytes added
    {"xcsn0g01", "Cannot load image. CRC error found in PNG file."},        // IDAT CRC wrong
    {"xd0n2c08", "Invalid color format in PNG file."},                      // bit depth 0
    {"xd3n2c08", "Invalid color format in PNG file."},                      // bit depth 3
    {"xd9n2c08", "Invalid color format in PNG file."},                      // bit depth 99
    {"xdtn0g01", "Cannot load image. Compression error found in PNG file."}, // no IDAT: no rows
    {"xhdn0g08", "Cannot load image. CRC error found in PNG file."},        // IHDR CRC wrong
    {"xlfn0g04", "Cannot load image. Invalid or unexpected PNG image format."}, // LF bytes added
    {"xs1n0g01", "Cannot load image. Invalid or unexpected PNG image format."}, // signature bytes
    {"xs2n0g01", "Cannot load image. Invalid or unexpected PNG image format."},
    {"xs4n0g01", "Cannot load image. Invalid or unexpected PNG image format."},
    {"xs7n0g01", "Cannot load image. Invalid or unexpected PNG image format."},
};

class CorruptSuiteFile : public testing::TestWithParam<std::string> {};

TEST_P(CorruptSuiteFile, FailsWithItsMessage)
{
    const auto expected = kCorruptFiles.find(GetParam());
    ASSERT_NE(expected, kCorruptFiles.end()) << "a corrupt file without an expected outcome";
    TPNGGraphic graphic;
    try {
        graphic.LoadFromFile((kSuiteDir / (GetParam() + ".png")).string());
        FAIL() << "loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), expected->second);
    }
}

INSTANTIATE_TEST_SUITE_P(PngSuite, CorruptSuiteFile, testing::ValuesIn(SuiteFiles(true)),
                         [](const auto& test) { return test.param; });

} // namespace
