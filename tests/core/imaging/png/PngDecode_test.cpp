// The PNG reader's image data: colour settings per colour type and depth,
// row filters, Adam7, and the inflate of the IDAT run with its errors.

#include "PngLoad.h"

#include "core/imaging/png/RowFilters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

using namespace pngwriter;
using namespace pngload;

namespace {

const std::string kExtraData = "Cannot load image. Extra compressed data found in PNG file.";
const std::string kCompression = "Cannot load image. Compression error found in PNG file.";
const std::string kFormatError = "Cannot load image. Invalid or unexpected PNG image format.";
const std::string kCrcError = "Cannot load image. CRC error found in PNG file.";

// An 8-bit image of bpp bytes per pixel, its pixel bytes a function of the
// position, stored plain or as Adam7 passes, every row filtered with filter
// (kEachFilter: row y of a pass with filter y % 5).
constexpr int kEachFilter = -1;

struct TTestImage {
    int Width, Height, Bpp;
    std::uint8_t Byte(int x, int y, int k) const { return static_cast<std::uint8_t>(x * 37 + y * 91 + k * 53 + x * y); }

    Bytes Raw(int filter, bool adam7) const
    {
        Bytes samples;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                for (int k = 0; k < Bpp; ++k)
                    samples.push_back(Byte(x, y, k));
        return FilteredRows(samples, Width, Height, Bpp, adam7, [&](int y, const Bytes& row, const Bytes& prior) {
            return FilterRow(filter == kEachFilter ? y % 5 : filter, row, prior, Bpp);
        });
    }
    int ColorType() const { return Bpp == 3 ? 2 : 0; }
};

// The pixel bytes of every row of a loaded 8-bit grey or RGB image.
void ExpectPixels(TPNGGraphic& graphic, const TTestImage& image, const char* what)
{
    ASSERT_EQ(graphic.Width(), image.Width) << what;
    ASSERT_EQ(graphic.Height(), image.Height) << what;
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* line = graphic.ScanLine(y);
        for (int x = 0; x < image.Width; ++x)
            for (int k = 0; k < image.Bpp; ++k) {
                // RGB rows are stored blue first.
                const int at = image.Bpp == 3 ? x * 3 + 2 - k : x;
                ASSERT_EQ(line[at], image.Byte(x, y, k)) << what << ": pixel " << x << ", " << y;
            }
    }
}

// A 4 × 3 8-bit grey image of known rows; its zlib stream and file.
const std::vector<Bytes> kRows = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
const Bytes kIhdr = IhdrData(4, 3, 8, 0);
const Bytes kStream = Zlib(Unfiltered(kRows));

Bytes FileWithChunks(std::initializer_list<Bytes> chunks) { return PngFile(kIhdr, chunks); }

// The rows of a loaded 4-pixel-wide 8-bit grey image.
std::vector<Bytes> GreyRows(const TPNGGraphic& graphic)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < graphic.Height(); ++y)
        rows.emplace_back(graphic.ScanLine(y), graphic.ScanLine(y) + 4);
    return rows;
}

} // namespace

TEST(PngDecodeTest, InvalidColourTypeAndDepthPairs)
{
    struct Case { int colorType, depth; };
    for (const Case c : {Case{1, 8}, Case{5, 8}, Case{7, 8}, Case{0, 3}, Case{0, 32}, Case{2, 4}, Case{3, 16},
                         Case{4, 4}, Case{6, 1}}) {
        EXPECT_EQ(LoadError(PngFile(IhdrData(1, 1, c.depth, c.colorType), {Chunk("IDAT", Zlib(Bytes(9, 0)))})),
                  "Invalid color format in PNG file.")
            << c.colorType << "/" << c.depth;
    }
}

TEST(PngDecodeTest, PixelFormatAndPaletteOfEveryColourType)
{
    struct Case { int colorType, depth; TPixelFormat format; std::size_t paletteEntries; };
    const Case cases[] = {
        {0, 1, pf1bit, 2},  {0, 2, pf4bit, 16}, {0, 4, pf4bit, 16}, {0, 8, pf8bit, 256}, {0, 16, pf8bit, 256},
        {2, 8, pf24bit, 0}, {2, 16, pf24bit, 0}, {3, 1, pf1bit, 3}, {3, 2, pf4bit, 16}, {3, 4, pf4bit, 3},
        {3, 8, pf8bit, 3},  {4, 8, pf8bit, 256}, {4, 16, pf8bit, 256}, {6, 8, pf32bit, 0}, {6, 16, pf32bit, 0},
    };
    for (const Case& c : cases) {
        const int channels = c.colorType == 2 ? 3 : c.colorType == 6 ? 4 : c.colorType == 4 ? 2 : 1;
        const Bytes plte = c.colorType == 3 ? Chunk("PLTE", {10, 20, 30, 40, 50, 60, 70, 80, 90}) : Chunk("tEXt");
        TPNGGraphic graphic;
        Loaded(graphic, PngFile(IhdrData(3, 1, c.depth, c.colorType),
                                {plte, Chunk("IDAT", Zlib(Unfiltered({Bytes((3 * channels * c.depth + 7) / 8, 0)})))}));
        EXPECT_EQ(graphic.PixelFormat(), c.format) << c.colorType << "/" << c.depth;
        EXPECT_EQ(graphic.PaletteEntries().size(), c.paletteEntries) << c.colorType << "/" << c.depth;
        if (c.colorType == 0 || c.colorType == 4) {
            EXPECT_EQ(graphic.PaletteEntries().back(), (TPaletteEntry{255, 255, 255, 0}));
        }
    }
}

TEST(PngDecodeTest, SixteenBitGreyBecomesTheTruncatedIndex)
{
    TPNGGraphic graphic;
    Loaded(graphic, PngFile(IhdrData(4, 1, 16, 0), {Chunk("IDAT", Zlib(Unfiltered({Be16({65535, 65534, 257, 256})})))}));
    const std::uint8_t* line = graphic.ScanLine(0);
    EXPECT_EQ((Bytes{line[0], line[1], line[2], line[3]}), (Bytes{255, 254, 1, 0}));
}

TEST(PngDecodeTest, IndexedImageWithoutPaletteKeepsTheDefaultOne)
{
    TPNGGraphic graphic;
    Loaded(graphic, PngFile(IhdrData(2, 1, 8, 3), {Chunk("IDAT", Zlib(Unfiltered({{7, 9}})))}));
    EXPECT_FALSE(graphic.HasOwnPalette());
    EXPECT_EQ(graphic.ScanLine(0)[1], 9);
}

TEST(PngDecodeTest, UnfilterRowReversesEachFilter)
{
    // Prior row 10 20 30 40, bpp 2; the row as stored: 1 2 3 4.
    const Bytes prior = {10, 20, 30, 40}, stored = {1, 2, 3, 4};
    struct Case { int filter; Bytes expected; };
    const Case cases[] = {
        {0, {1, 2, 3, 4}},
        {1, {1, 2, 4, 6}},                       // + left
        {2, {11, 22, 33, 44}},                   // + up
        {3, {6, 12, 3 + (6 + 30) / 2, 4 + (12 + 40) / 2}}, // + (left + up) / 2
        {4, {11, 22, 3 + 30, 4 + 40}},           // Paeth: up at the start; then up again (p = left + up - ul)
        {5, {1, 2, 3, 4}},                       // unknown types keep the bytes
        {255, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Bytes inPlace = stored, copy(4);
        TPNGGraphic::UnfilterRow(static_cast<std::uint8_t>(c.filter), inPlace.data(), prior.data(), inPlace.data(), 2, 4);
        TPNGGraphic::UnfilterRow(static_cast<std::uint8_t>(c.filter), stored.data(), prior.data(), copy.data(), 2, 4);
        EXPECT_EQ(inPlace, c.expected) << "filter " << c.filter;
        EXPECT_EQ(copy, c.expected) << "filter " << c.filter;
    }

    // Average sums before halving: left 255 and up 255 predict 255; left 1
    // and up 0 predict 0.
    Bytes row = {255, 0}, up = {0, 255};
    TPNGGraphic::UnfilterRow(3, row.data(), up.data(), row.data(), 1, 2);
    EXPECT_EQ(row[1], 255);
    row = {1, 0};
    up = {0, 0};
    TPNGGraphic::UnfilterRow(3, row.data(), up.data(), row.data(), 1, 2);
    EXPECT_EQ(row[1], 0);
}

// The filters' rule taken byte by byte: the row that line reconstructs to.
Bytes ByteRule(int filter, const Bytes& line, const Bytes& prior, int bpp)
{
    Bytes row(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0, b = prior[i];
        const int c = i >= static_cast<std::size_t>(bpp) ? prior[i - bpp] : 0;
        const int predictors[] = {0, a, b, (a + b) / 2, Paeth(a, b, c)};
        row[i] = static_cast<std::uint8_t>(line[i] + predictors[filter]);
    }
    return row;
}

// Both paths, the vector kernels and the scalar loops, each apart and in
// place, reconstruct line to what the byte rule gives.
void ExpectByteRule(int filter, const Bytes& line, const Bytes& prior, int bpp, const std::string& what)
{
    const Bytes expected = ByteRule(filter, line, prior, bpp);
    const auto size = static_cast<std::int32_t>(line.size());
    const auto type = static_cast<std::uint8_t>(filter);
    Bytes apart(line.size()), inPlace = line, scalarApart(line.size()), scalarInPlace = line;
    TPNGGraphic::UnfilterRow(type, line.data(), prior.data(), apart.data(), bpp, size);
    TPNGGraphic::UnfilterRow(type, inPlace.data(), prior.data(), inPlace.data(), bpp, size);
    UnfilterRowScalar(type, line.data(), prior.data(), scalarApart.data(), bpp, size);
    UnfilterRowScalar(type, scalarInPlace.data(), prior.data(), scalarInPlace.data(), bpp, size);
    EXPECT_EQ(apart, expected) << what;
    EXPECT_EQ(inPlace, expected) << "in place: " << what;
    EXPECT_EQ(scalarApart, expected) << "scalar: " << what;
    EXPECT_EQ(scalarInPlace, expected) << "scalar in place: " << what;
}

std::string Describe(int filter, int bpp, std::size_t bytes)
{
    return "filter " + std::to_string(filter) + ", bpp " + std::to_string(bpp) + ", " + std::to_string(bytes) +
           " bytes";
}

TEST(PngDecodeTest, UnfilterRowMatchesTheByteRuleForEveryPixelSize)
{
    // Rows of 1 to 11 whole pixels of pseudo-random bytes.
    for (const int bpp : {1, 2, 3, 4, 6, 8})
        for (int pixels = 1; pixels <= 11; ++pixels)
            for (int filter = 1; filter <= 4; ++filter) {
                const auto n = static_cast<std::size_t>(bpp * pixels);
                Bytes line(n), prior(n);
                for (std::size_t i = 0; i < n; ++i) {
                    line[i] = static_cast<std::uint8_t>(i * 151 + 7 * filter + bpp);
                    prior[i] = static_cast<std::uint8_t>(i * 97 + 200);
                }
                ExpectByteRule(filter, line, prior, bpp, Describe(filter, bpp, n));
            }
}

TEST(PngDecodeTest, UnfilterRowRefusesADistanceThatIsNoPixelSize)
{
    Bytes row(16, 1);
    const Bytes prior(16, 2);
    for (const int filter : {1, 3, 4}) // the filters that look to the left
        for (const int bpp : {-1, 0, 5, 7, 9}) {
            EXPECT_THROW(TPNGGraphic::UnfilterRow(static_cast<std::uint8_t>(filter), row.data(), prior.data(),
                                                  row.data(), bpp, 16),
                         EInvalidGraphicOperation)
                << "filter " << filter << ", bpp " << bpp;
        }
    EXPECT_EQ(row, Bytes(16, 1));
}

TEST(PngDecodeTest, UnfilterRowMatchesTheByteRuleOnRandomRows)
{
    // Random rows of every width up to 70 pixels and two long ones, with
    // bytes drawn from the whole range or from a few values near the ends
    // and the middle, where sums wrap and the Paeth distances tie.
    std::mt19937 random(20261216);
    const Bytes fewValues = {0, 1, 2, 126, 127, 128, 129, 253, 254, 255};
    std::vector<int> widths = {1001, 1920};
    for (int pixels = 1; pixels <= 70; ++pixels)
        widths.push_back(pixels);
    for (const bool few : {false, true})
        for (const int bpp : {1, 2, 3, 4, 6, 8})
            for (const int pixels : widths) {
                const auto n = static_cast<std::size_t>(bpp * pixels);
                for (int filter = 0; filter <= 4; ++filter) {
                    Bytes line(n), prior(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        line[i] = few ? fewValues[random() % fewValues.size()] : static_cast<std::uint8_t>(random());
                        prior[i] = few ? fewValues[random() % fewValues.size()] : static_cast<std::uint8_t>(random());
                    }
                    ExpectByteRule(filter, line, prior, bpp, Describe(filter, bpp, n) + (few ? ", few values" : ""));
                }
            }
}

TEST(PngDecodeTest, PaethRowsMatchThePredictorForEveryLeftUpAndUpperLeft)
{
    // Every (left, up, upper left) of bytes, for the pixel sizes with a path
    // of their own (the shorter chains of 1- and 2-byte pixels, the pixel
    // kernel of 4-byte ones): bpp up and upper-left pairs to a row, one in
    // each byte of the pixel. The prior row alternates upper left and up, so
    // odd pixels see (up, upper left) and even ones the pair swapped. Long
    // rows give pixel j the value j / 2, which gives every left to both;
    // rows of fewer than 8 bytes after the first pixel, which the small
    // pixels work byte by byte, give it from + j / 2, for every from a step
    // apart that leaves no left out.
    Bytes prior, line, expected, row;
    const auto reconstructs = [&](int bpp, int pairs, int pixels, int from) {
        const auto n = static_cast<std::size_t>(pixels * bpp);
        prior.resize(n);
        line.resize(n);
        expected.resize(n);
        row.assign(n, 0);
        for (int j = 0; j < pixels; ++j)
            for (int k = 0; k < bpp; ++k) {
                const int up = (pairs + k) >> 8, upperLeft = (pairs + k) & 0xFF;
                const auto i = static_cast<std::size_t>(j * bpp + k);
                prior[i] = static_cast<std::uint8_t>(j % 2 == 1 ? up : upperLeft);
                expected[i] = static_cast<std::uint8_t>(from + j / 2);
                const int a = j > 0 ? expected[i - bpp] : 0, c = j > 0 ? prior[i - bpp] : 0;
                line[i] = static_cast<std::uint8_t>(expected[i] - Paeth(a, prior[i], c));
            }
        TPNGGraphic::UnfilterRow(4, line.data(), prior.data(), row.data(), bpp, static_cast<std::int32_t>(n));
        return row == expected;
    };
    for (const int bpp : {1, 2, 4}) {
        const int shortRow = 1 + 7 / bpp, step = (shortRow - 1) / 2;
        for (int pairs = 0; pairs < 256 * 256; pairs += bpp) {
            ASSERT_TRUE(reconstructs(bpp, pairs, 513, 0)) << "bpp " << bpp << ", pairs from " << pairs;
            UnfilterRowScalar(4, line.data(), prior.data(), row.data(), bpp, static_cast<std::int32_t>(row.size()));
            ASSERT_EQ(row, expected) << "scalar: bpp " << bpp << ", pairs from " << pairs;
            for (int from = 0; bpp <= 2 && from < 256; from += step)
                ASSERT_TRUE(reconstructs(bpp, pairs, shortRow, from))
                    << "bpp " << bpp << ", pairs from " << pairs << ", short row from " << from;
        }
    }
}

TEST(PngDecodeTest, AverageRowsMatchTheRuleForEveryLeftUpAndFilteredByte)
{
    // Every (left, up, filtered byte) of bytes, for the pixel sizes whose
    // Average takes its own chain: triple t sits on byte lane t mod bpp of
    // the row, where one step reconstructs to left and the next, with up
    // above it, is filtered as that byte.
    constexpr int kTriples = 1 << 24;
    for (const int bpp : {1, 2}) {
        const std::size_t n = 2 * std::size_t{kTriples};
        Bytes line(n), prior(n, 0), expected(n), row(n);
        for (int t = 0; t < kTriples; ++t) {
            const int left = t >> 16, up = (t >> 8) & 0xFF, filtered = t & 0xFF;
            const std::size_t at = 2 * static_cast<std::size_t>(t / bpp) * bpp + t % bpp, next = at + bpp;
            const int leftOfAt = at >= static_cast<std::size_t>(bpp) ? expected[at - bpp] : 0;
            expected[at] = static_cast<std::uint8_t>(left);
            line[at] = static_cast<std::uint8_t>(left - leftOfAt / 2);
            prior[next] = static_cast<std::uint8_t>(up);
            line[next] = static_cast<std::uint8_t>(filtered);
            expected[next] = static_cast<std::uint8_t>(filtered + (left + up) / 2);
        }
        TPNGGraphic::UnfilterRow(3, line.data(), prior.data(), row.data(), bpp, static_cast<std::int32_t>(n));
        EXPECT_TRUE(row == expected) << "bpp " << bpp;
        UnfilterRowScalar(3, line.data(), prior.data(), row.data(), bpp, static_cast<std::int32_t>(n));
        EXPECT_TRUE(row == expected) << "scalar: bpp " << bpp;
    }
}

TEST(PngDecodeTest, PaethPredictorTies)
{
    struct Case { int a, b, c, expected; };
    for (const Case t : {Case{10, 10, 10, 10},  // pa = pb = pc: left
                         Case{0, 10, 10, 0},    // p = 0: pa = 0
                         Case{20, 10, 30, 10},  // p = 0: pb = 10 < pa = 20, pc = 30 → up
                         Case{50, 60, 200, 50}, Case{200, 10, 100, 100}, Case{5, 9, 7, 7}}) {
        EXPECT_EQ(TPNGGraphic::PaethPredict(static_cast<std::uint8_t>(t.a), static_cast<std::uint8_t>(t.b),
                                            static_cast<std::uint8_t>(t.c)),
                  Paeth(t.a, t.b, t.c));
        EXPECT_EQ(Paeth(t.a, t.b, t.c), t.expected);
    }
    // pb = pc < pa: up.
    EXPECT_EQ(TPNGGraphic::PaethPredict(0, 10, 5), Paeth(0, 10, 5));
}

TEST(PngDecodeTest, PlainAndAdam7ImagesOfEveryFilter)
{
    // Adam7 images 1 and 10 pixels wide (10-wide RGB pass rows: 7, 4, 10, 7,
    // 16, 16 and 31 bytes), one pass-1-only 1 × 1 image, and odd sizes; each
    // pass starts against an all-zero prior row, which Up, Average and Paeth
    // show.
    const TTestImage images[] = {{1, 1, 1}, {1, 9, 1}, {10, 3, 3}, {10, 10, 3}, {13, 7, 1}, {3, 17, 3}};
    for (const TTestImage& image : images)
        for (int filter = 0; filter <= 4; ++filter)
            for (int interlace : {0, 1, 2, 255}) { // methods 2 to 255 decode as plain images
                TPNGGraphic graphic;
                const Bytes file = PngFile(IhdrData(image.Width, image.Height, 8, image.ColorType(), interlace),
                                           {Chunk("IDAT", Zlib(image.Raw(filter, interlace == 1)))});
                const std::string what = std::to_string(image.Width) + "x" + std::to_string(image.Height) +
                                         " filter " + std::to_string(filter) + " interlace " + std::to_string(interlace);
                ASSERT_NO_THROW(Loaded(graphic, file)) << what;
                ExpectPixels(graphic, image, what.c_str());
            }
}

TEST(PngDecodeTest, ImagesOfManyRowsDecodeAcrossTheirInflateStrips)
{
    // Rows of 4501 bytes, 1.8 MB in all, and rows of 300001 bytes, more
    // than a strip holds at first, in IDAT chunks of 1000 bytes.
    for (const TTestImage& image : {TTestImage{1500, 400, 3}, TTestImage{100000, 5, 3}})
        for (const bool adam7 : {false, true}) {
            const Bytes stream = Zlib(image.Raw(kEachFilter, adam7));
            std::vector<Bytes> chunks;
            for (std::size_t at = 0; at < stream.size(); at += 1000)
                chunks.push_back(Chunk("IDAT", Slice(stream, at, std::min(stream.size(), at + 1000))));
            TRecordingPNG png;
            png.Load(PngFile(IhdrData(static_cast<std::uint32_t>(image.Width), static_cast<std::uint32_t>(image.Height),
                                      8, 2, adam7),
                             chunks));
            const std::string what = std::to_string(image.Width) + (adam7 ? " Adam7" : " plain");
            ExpectPixels(png.Graphic, image, what.c_str());
            int notices = 0;
            for (const TNotice& n : png.Notices)
                notices += n.Stage == psRunning;
            EXPECT_EQ(notices, adam7 ? image.Height / 2 : image.Height) << what;
        }
}

TEST(PngDecodeTest, InterlacedProgressCountsTheLastPassOnly)
{
    struct Case { int height; std::vector<int> percents; };
    for (const Case& c : {Case{1, {}}, Case{2, {150}}, Case{4, {75, 125}}}) {
        const TTestImage image{3, c.height, 1};
        TRecordingPNG png;
        png.Load(PngFile(IhdrData(3, c.height, 8, 0, 1), {Chunk("IDAT", Zlib(image.Raw(0, true)))}));
        std::vector<int> percents;
        for (const TNotice& n : png.Notices)
            if (n.Stage == psRunning)
                percents.push_back(n.Percent);
        EXPECT_EQ(percents, c.percents) << "height " << c.height;
    }
}

TEST(PngDecodeTest, ImageDataSplitAnywhereDecodesTheSame)
{
    // One byte per chunk, with empty IDAT chunks between.
    Bytes file = Cat({kSignature, Chunk("IHDR", kIhdr)});
    for (std::uint8_t b : kStream)
        file = Cat({file, Chunk("IDAT"), Chunk("IDAT", {b})});
    file = Cat({file, Chunk("IDAT"), Chunk("IEND")});
    TPNGGraphic graphic;
    Loaded(graphic, file);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Bytes(graphic.ScanLine(y), graphic.ScanLine(y) + 4), kRows[y]);
}

TEST(PngDecodeTest, ZlibStreamFaults)
{
    const std::size_t n = kStream.size();
    Bytes badAdler = kStream;
    badAdler.back() ^= 1;
    // The first rows alone, as complete streams.
    const Bytes twoRows = Zlib(Unfiltered({kRows[0], kRows[1]}));
    const Bytes oneRow = Zlib(Unfiltered({kRows[0]}));
    // Two and a half rows.
    const Bytes partRows = Zlib(Cat({Unfiltered({kRows[0], kRows[1]}), {0, 9, 10}}));
    Bytes dictionary = kStream;
    dictionary[1] = 0xBB; // FDICT set, check bits kept valid (0x78BB % 31 == 0)

    struct Case { const char* what; Bytes file; std::string message; };
    const Case cases[] = {
        {"extra bytes after the Adler-32 sum", FileWithChunks({Chunk("IDAT", Cat({kStream, {0}}))}), kExtraData},
        {"stream ends inside a row", FileWithChunks({Chunk("IDAT", partRows)}), kExtraData},
        {"stream ends inside a row, where the row's strip grows",
         PngFile(IhdrData(300000, 1, 8, 0), {Chunk("IDAT", Zlib(Bytes(256 * 1024, 0), 0))}), kExtraData},
        {"stream ends at a row's end, another IDAT with data follows",
         FileWithChunks({Chunk("IDAT", twoRows), Chunk("IDAT"), Chunk("IDAT", {1})}), kExtraData},
        // The missing rows are missing: nothing is made up from older rows.
        {"stream ends at a row's end, no more IDAT", FileWithChunks({Chunk("IDAT", twoRows)}), kCompression},
        {"stream ends after the first row, no more IDAT", FileWithChunks({Chunk("IDAT", oneRow)}), kCompression},
        {"stream ends at a row's end, only empty IDAT chunks follow",
         FileWithChunks({Chunk("IDAT", twoRows), Chunk("IDAT"), Chunk("IDAT")}), kCompression},
        {"IDAT run stops before the stream's end", FileWithChunks({Chunk("IDAT", Slice(kStream, 0, n - 8))}),
         kCompression},
        {"IDAT run stops before the stream's end, rows done",
         FileWithChunks({Chunk("IDAT", Slice(kStream, 0, n - 4))}), ""},
        {"Adler-32 sum in a later IDAT chunk",
         FileWithChunks({Chunk("IDAT", Slice(kStream, 0, n - 4)), Chunk("IDAT", Slice(kStream, n - 4, n))}), ""},
        {"wrong Adler-32 sum in the chunk completing the last row", FileWithChunks({Chunk("IDAT", badAdler)}),
         kCompression},
        {"wrong Adler-32 sum in a separate later chunk",
         FileWithChunks({Chunk("IDAT", Slice(badAdler, 0, n - 4)), Chunk("IDAT", Slice(badAdler, n - 4, n))}), ""},
        {"bad zlib header", FileWithChunks({Chunk("IDAT", Cat({{0x78, 0x9D}, Slice(kStream, 2, n)}))}), kCompression},
        {"preset dictionary", FileWithChunks({Chunk("IDAT", dictionary)}), kCompression},
        {"corrupt deflate data", FileWithChunks({Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF})}), kCompression},
        {"CRC error in an IDAT chunk after the last row",
         FileWithChunks({Chunk("IDAT", kStream), Chunk("IDAT", {1}, 1)}), kCrcError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(c.file), c.message) << c.what;
}

TEST(PngDecodeTest, LaterIdatRunsNeverDecodeAgain)
{
    // A 1 x 1 grey image whose 3 KB stream (stored, so its first bytes are
    // the row) goes on far past the image: its first 30 bytes, the next
    // 1000, then after a tEXt chunk a second run with 70 more.
    const Bytes longStream = Zlib(Cat({{0, 77}, Bytes(3000, 5)}), 0);
    const Bytes runAfterLongStream =
        PngFile(IhdrData(1, 1, 8, 0), {Chunk("IDAT", Slice(longStream, 0, 30)), Chunk("IDAT", Slice(longStream, 30, 1030)),
                                       Chunk("tEXt", {'a', 0, 'b'}), Chunk("IDAT", Slice(longStream, 1030, 1100))});
    const Bytes text = Chunk("tEXt", {'k', 0, 'v'});

    struct Case { const char* what; Bytes file; std::string message; std::vector<Bytes> rows; };
    const Case cases[] = {
        {"data in a run after a stream longer than the image", runAfterLongStream, kExtraData, {{77}}},
        {"data in a run after the stream's end",
         FileWithChunks({Chunk("IDAT", kStream), text, text, Chunk("IDAT", {1})}), kExtraData, kRows},
        {"data after empty chunks of a later run",
         FileWithChunks({Chunk("IDAT", kStream), text, Chunk("IDAT"), Chunk("IDAT", {1})}), kExtraData, kRows},
        {"a stray empty run", FileWithChunks({Chunk("IDAT", kStream), text, text, Chunk("IDAT")}), "", kRows},
        {"two empty runs",
         FileWithChunks({Chunk("IDAT", kStream), text, Chunk("IDAT"), Chunk("IDAT"), text, Chunk("IDAT")}), "", kRows},
        {"a later chunk's CRC is checked before its data is refused",
         FileWithChunks({Chunk("IDAT", kStream), text, Chunk("IDAT", {1}, 1)}), kCrcError, kRows},
        {"an empty later chunk is still checked",
         FileWithChunks({Chunk("IDAT", kStream), text, Chunk("IDAT", {}, 1)}), kCrcError, kRows},
    };
    for (const Case& c : cases) {
        TPNGGraphic graphic;
        EXPECT_EQ(LoadError(graphic, c.file), c.message) << c.what;
        if (c.rows.size() == 1)
            EXPECT_EQ(graphic.ScanLine(0)[0], c.rows[0][0]) << c.what;
        else
            EXPECT_EQ(GreyRows(graphic), c.rows) << c.what;
    }
}

TEST(PngDecodeTest, ImagesBeyondTheLimitsAreRefusedBeforeAnythingIsMade)
{
    const Bytes idat = Chunk("IDAT", kStream);
    // 4 KB of a stream that goes on.
    const Bytes shortIdat = Chunk("IDAT", Slice(Zlib(Bytes(8 << 20, 0)), 0, 4096));
    const auto tooLarge = [](const char* size) {
        return "Cannot load image. The picture of " + std::string(size) + " pixels is too large.";
    };
    struct Case { const char* what; Bytes file; std::string message; bool inHeaderPass; };
    const Case cases[] = {
        // Valid headers of pictures this program will not make.
        {"more than 2^28 pixels", PngFile(IhdrData(16385, 16384, 8, 0), {idat}), tooLarge("16385 x 16384"), true},
        {"37000 x 38000 RGB", PngFile(IhdrData(37000, 38000, 8, 2), {Chunk("IDAT", {0x78, 0x9C, 3, 0})}),
         tooLarge("37000 x 38000"), true},
        {"the widest PNG row", PngFile(IhdrData(0x7FFFFFFF, 1, 8, 0), {idat}), tooLarge("2147483647 x 1"), true},
        // Wrong headers keep the format message.
        {"width 0, huge height", PngFile(IhdrData(0, 0x7FFFFFFF, 8, 0), {idat}), kFormatError, true},
        {"sizes beyond the standard", PngFile(IhdrData(0x80000000u, 0x80000000u, 8, 0), {idat}), kFormatError, true},
        // Within 2^28 pixels, but more rows than the rest of the file could
        // hold even at deflate's best ratio.
        {"16384 x 16384 grey from a few bytes", PngFile(IhdrData(16384, 16384, 8, 0), {idat}), kCompression, false},
        {"268000000 x 1 RGBA16", PngFile(IhdrData(268000000, 1, 16, 6), {idat}), kCompression, false},
        {"Adam7 10000 x 10000 RGB", PngFile(IhdrData(10000, 10000, 8, 2, 1), {idat}), kCompression, false},
        // Only image data counts: a long chunk of another kind fills no row.
        {"2^24 x 1 RGB16, short IDAT, long tEXt after it",
         PngFile(IhdrData(1u << 24, 1, 16, 2), {shortIdat, Chunk("tEXt", Bytes(100000, 1))}), kCompression, false},
        {"1000 x 1000 RGB, empty IDAT chunks, long tEXt after them",
         PngFile(IhdrData(1000, 1000, 8, 2), {Chunk("IDAT"), Chunk("IDAT"), Chunk("tEXt", Bytes(3000, 1))}),
         kCompression, false},
        // Data enough, but a row beyond the 32-bit sizes of the row loops.
        {"2^28 x 1 RGBA16", PngFile(IhdrData(1u << 28, 1, 16, 6), {idat, Chunk("tEXt", Bytes(2100000, 1))}),
         kFormatError, false},
    };
    for (const Case& c : cases) {
        TRecordingPNG png;
        TMemoryStream stream(c.file);
        try {
            png.Graphic.LoadFromStream(stream);
            ADD_FAILURE() << c.what << ": loads";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        EXPECT_TRUE(png.Graphic.Empty()) << c.what;
        EXPECT_EQ(png.Notices.empty(), c.inHeaderPass) << c.what;
    }
}

TEST(PngDecodeTest, TheMostCompressedImagesStillLoad)
{
    // zlib's best on a plain grey picture comes close to deflate's limit.
    for (const bool adam7 : {false, true}) {
        const TTestImage image{2048, 2048, 1};
        const Bytes raw(image.Raw(0, adam7).size(), 0);
        TPNGGraphic graphic;
        EXPECT_EQ(LoadError(graphic, PngFile(IhdrData(2048, 2048, 8, 0, adam7), {Chunk("IDAT", Zlib(raw))})), "")
            << adam7;
        EXPECT_EQ(graphic.PixelColor(2047, 2047), clBlack);
    }
}

TEST(PngDecodeTest, ImageDataCutByTheFilesEndIsAReadErrorAtAnySize)
{
    // An IDAT chunk whose declared length runs past the file's end; the
    // gAMA chunk ends the header pass before it.
    const auto cut = [](const Bytes& ihdr, const Bytes& before) {
        const Bytes whole = Chunk("IDAT", Zlib(Bytes(1 << 20, 0)));
        return Cat({kSignature, Chunk("IHDR", ihdr), Chunk("gAMA", Be16({0, 45455})), before,
                    Slice(whole, 0, whole.size() / 2)});
    };
    struct Case { const char* what; Bytes file; };
    const Case cases[] = {
        {"4 x 3 grey", cut(kIhdr, {})},
        {"16384 x 16384 grey", cut(IhdrData(16384, 16384, 8, 0), {})},
        {"Adam7 16384 x 16384 RGB", cut(IhdrData(16384, 16384, 8, 2, 1), {})},
        {"16384 x 16384 grey, cut in its second IDAT", cut(IhdrData(16384, 16384, 8, 0), Chunk("IDAT", {0x78, 0x9C}))},
    };
    for (const Case& c : cases) {
        TPNGGraphic graphic;
        EXPECT_EQ(LoadError(graphic, c.file), "EReadError: Stream read error") << c.what;
        EXPECT_TRUE(graphic.Empty()) << c.what;
    }
}

namespace {

// The most memory this process has held at once since the last reset, in
// bytes; -1 where the system cannot tell.
std::int64_t PeakMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// Starts the peak over from the memory held now; false where the system
// cannot.
bool ResetPeakMemory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }

// A file of the header ihdr with IDAT data of dataBytes, enough for its rows
// at deflate's best ratio, whose stream holds rowBytes of zero rows and then
// fails its check.
Bytes ClaimingFile(const Bytes& ihdr, std::size_t rowBytes, std::size_t dataBytes)
{
    const Bytes stream = Zlib(Bytes(rowBytes, 0));
    // Garbage in place of the Adler-32 sum, and after it.
    const Bytes data = Cat({Slice(stream, 0, stream.size() - 4), Bytes(dataBytes - stream.size() + 4, 0xFF)});
    return PngFile(ihdr, {Chunk("IDAT", data)});
}

// The system's setting for transparent huge pages ("always", "madvise" or
// "never"); empty where it has none.
std::string HugePageSetting()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(file, line);
    const std::size_t open = line.find('['), close = line.find(']');
    return open == std::string::npos || close < open ? "" : line.substr(open + 1, close - open - 1);
}

} // namespace

TEST(PngDecodeTest, RowsTouchOnlyTheMemoryTheirDataFills)
{
    // Headers of huge rows or many rows, with IDAT data enough for them,
    // whose stream holds one zero row. The strip, the prior row and the
    // bitmap grow with the inflated bytes: about 100 MB would be touched
    // ahead of the data.
    struct Case { const char* what; Bytes file; };
    const Case cases[] = {
        {"2^24 x 1 RGB16, a 100 MB row", ClaimingFile(IhdrData(1u << 24, 1, 16, 2), 1000, 100000)},
        {"Adam7 2^24 x 1 RGB16", ClaimingFile(IhdrData(1u << 24, 1, 16, 2, 1), 1000, 100000)},
        {"8192 x 8192 RGB, 200 MB of rows", ClaimingFile(IhdrData(8192, 8192, 8, 2), 3 * 8192 + 1, 200000)},
    };
    for (const Case& c : cases) {
        TPNGGraphic graphic;
        if (!ResetPeakMemory() || PeakMemory() < 0)
            GTEST_SKIP() << "the system keeps no peak of memory";
        const std::int64_t before = PeakMemory();
        EXPECT_EQ(LoadError(graphic, c.file), kCompression) << c.what;
        EXPECT_LT(PeakMemory() - before, std::int64_t{16} << 20) << c.what;
    }
}

TEST(PngDecodeTest, InterlacedRowsTouchOnlyTheMemoryTheirPassesFill)
{
    // A 256 MiB RGBA Adam7 image whose stream holds its first pass alone:
    // every eighth row gets pixels, in every 4 KiB page of it, 32 MiB of the
    // bitmap in all. Were the bitmap in huge pages, the one row written in
    // each 2 MiB span would make the whole span resident: all 256 MiB.
    if (HugePageSetting() == "never")
        GTEST_SKIP() << "huge pages are off on this system, so no span is made resident in whole";
    const Bytes file = ClaimingFile(IhdrData(8192, 8192, 8, 6, 1), 1024 * (1024 * 4 + 1), 300000);
    TPNGGraphic graphic;
    if (!ResetPeakMemory() || PeakMemory() < 0)
        GTEST_SKIP() << "the system keeps no peak of memory";
    const std::int64_t before = PeakMemory();
    EXPECT_EQ(LoadError(graphic, file), kCompression);
    EXPECT_LT(PeakMemory() - before, std::int64_t{64} << 20);
}
