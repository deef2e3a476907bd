#include "core/app/convert/ConversionRow.h"

#include "core/imaging/png/FileFormats.h"
#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/JpegReader.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using pngwriter::EncodePng;
using pngwriter::EncodeRgbPng;
using pngwriter::WriteBytes;
using RGB = std::array<std::uint8_t, 3>;

const std::string kSuite = std::string(QUILLON_TESTDATA_DIR) + "/pngsuite/";

// Width and height of a JPEG file, read back by libjpeg.
std::pair<int, int> JpegSize(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto decoded = jpegreader::DecodeJpeg(data, true);
    return {decoded.Width, decoded.Height};
}

// A JPEG file of a white picture, by the program's own writer.
std::vector<std::uint8_t> WhiteJpeg(int width, int height)
{
    TBitmap bmp;
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(width, height);
    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    const TPixelBuffer data = jpeg.Compress();
    return {data.begin(), data.end()};
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "no error";
}

// The process's working folder moved to folder until the end of the scope:
// sources given by relative paths.
class TWorkingFolder {
public:
    explicit TWorkingFolder(const fs::path& folder) { fs::current_path(folder); }
    ~TWorkingFolder() { fs::current_path(FSaved); }
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

private:
    fs::path FSaved = fs::current_path();
};

class ConversionRowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterImageFormats(); }
    static void TearDownTestSuite() { FinalizeFormatUnit(); }

    void SetUp() override
    {
        fs::create_directory(FDir / "store");
        fs::create_directory(FDir / "src");
        FSettings.StoreFolder = (FDir / "store").string();
    }

    // A picture whose size tells it apart, in a gradient.
    std::string Source(const std::string& name, int width, int height)
    {
        const fs::path path = FDir / "src" / name;
        fs::create_directories(path.parent_path());
        WriteBytes(path, EncodeRgbPng(width, height, [&](int x, int y) {
                       return RGB{static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height), 90};
                   }));
        return path.string();
    }

    TTempFolder FTemp {"quillon-row"};
    const fs::path FDir = FTemp.Path();
    TConversionSettings FSettings;
};

} // namespace

TEST(ConversionRowRulesTest, OutputPathInsertsOneSeparator)
{
    const TOutputName name{"a", ".jpg", "C My Pics"};
    EXPECT_EQ(OutputPath("/out", name, nmTranslatePath), "/out/a.jpg");
    EXPECT_EQ(OutputPath("/out", name, nmAutonumber), "/out/a.jpg");
    EXPECT_EQ(OutputPath("/out", name, nmGroupByPath), "/out/C My Pics/a.jpg");
    EXPECT_EQ(OutputPath("/", name, nmTranslatePath), "//a.jpg"); // a root store folder doubles it
}

TEST(ConversionRowRulesTest, ProgressRoundsHalfToEven)
{
    struct Case { int row, count, percent; };
    const Case cases[] = {
        {0, 3, 33}, {1, 3, 67}, {2, 3, 100}, {0, 1, 100},
        {0, 8, 12},     // 12.5
        {2, 8, 38},     // 37.5
        {22, 40, 58},   // 57.5, which a floating-point quotient puts just below
        {0, 200, 0},    // 0.5
        {2, 200, 2},    // 1.5
        {6, 2000, 0},   // 0.35
        {14, 3000, 0},  // 0.5
        {44, 3000, 2},  // 1.5
        {2998, 3000, 100}, // 99.9667
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowProgress(c.row, c.count), c.percent) << "row " << c.row << " of " << c.count;
}

// What the drawing onto the white bitmap keeps of each kind of file.
TEST_F(ConversionRowTest, SourcePictureIsDrawnOnWhiteWithoutAlpha)
{
    const fs::path rgba = FDir / "src" / "rgba.png";
    WriteBytes(rgba, EncodePng(2, 1, 6, {{0, 0, 0, 0, 200, 100, 50, 128}}));
    const fs::path keyed = FDir / "src" / "keyed.png";
    WriteBytes(keyed, EncodeRgbPng(2, 1, [](int x, int) { return x == 0 ? RGB{10, 20, 30} : RGB{11, 20, 30}; },
                                   {pngwriter::Chunk("tRNS", {0, 10, 0, 20, 0, 30})}));
    const fs::path palette = FDir / "src" / "palette.png";
    WriteBytes(palette, EncodePng(2, 1, 3, {{0, 1}},
                                  {pngwriter::Chunk("PLTE", {1, 2, 3, 4, 5, 6}), pngwriter::Chunk("tRNS", {0, 0})}));

    struct Case { fs::path file; TColor left, right; };
    for (const Case& c : {Case{rgba, 0x000000, 0x3264C8 /* alpha dropped, black kept */},
                          Case{keyed, clWhite, 0x1E140B /* the key colour stays white */},
                          Case{palette, 0x030201, 0x060504 /* transparency table ignored */}}) {
        const auto bitmap = LoadSourcePicture(c.file.string());
        ASSERT_EQ(bitmap->PixelFormat(), pf24bit);
        ASSERT_EQ(bitmap->Width(), 2);
        EXPECT_EQ(bitmap->PixelColor(0, 0), c.left) << c.file;
        EXPECT_EQ(bitmap->PixelColor(1, 0), c.right) << c.file;
    }
}

// The PNG reader draws grey and palette rows onto white as it decodes them:
// every valid suite file (every depth of both, grey with alpha, transparent
// grey, gamma, interlaced or not) gives the bitmap that drawing its plain
// decoding onto a white 24-bit bitmap gives.
TEST_F(ConversionRowTest, SourcePictureOfEverySuiteFileIsItsDecodingDrawnOnWhite)
{
    for (const auto& entry : fs::directory_iterator(kSuite)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png" || name[0] == 'x')
            continue;
        TPNGGraphic decoded;
        decoded.LoadFromFile(entry.path().string());
        TBitmap drawn;
        drawn.SetPixelFormat(pf24bit);
        drawn.SetSize(decoded.Width(), decoded.Height());
        drawn.Canvas().Draw(0, 0, decoded);

        const auto loaded = LoadSourcePicture(entry.path().string());
        ASSERT_EQ(loaded->PixelFormat(), pf24bit) << name;
        ASSERT_EQ(loaded->Width(), drawn.Width()) << name;
        ASSERT_EQ(loaded->Height(), drawn.Height()) << name;
        for (int y = 0; y < drawn.Height(); ++y)
            ASSERT_EQ(std::memcmp(loaded->ScanLine(y), drawn.ScanLine(y), static_cast<std::size_t>(drawn.Width()) * 3), 0)
                << name << ", row " << y;
    }
}

TEST_F(ConversionRowTest, LoadErrorsPropagate)
{
    const fs::path other = FDir / "src" / "notes.xyz";
    WriteBytes(other, {1, 2, 3});
    EXPECT_EQ(MessageOf([&] { LoadSourcePicture(other.string()); }),
              "EInvalidGraphic: Unknown picture file extension (.xyz)");
    const std::string missing = (FDir / "src" / "missing.png").string();
    EXPECT_EQ(MessageOf([&] { LoadSourcePicture(missing); }),
              "EFOpenError: Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(MessageOf([&] { LoadSourcePicture(kSuite + "xcrn0g04.png"); }).rfind("EInvalidGraphic: ", 0), 0u);

    // A JPEG source cut short is refused, not filled up with grey rows.
    std::vector<std::uint8_t> data = WhiteJpeg(32, 32);
    data.resize(data.size() / 2);
    const fs::path cut = FDir / "src" / "cut.jpg";
    WriteBytes(cut, data);
    EXPECT_EQ(MessageOf([&] { LoadSourcePicture(cut.string()); }),
              "EJPEG: JPEG error #" + std::to_string(JWRN_JPEG_EOF));
}

// A FIFO would block the open until a writer came, for ever in a run; a
// folder holds no picture. Both are refused at once.
TEST_F(ConversionRowTest, ASourceThatIsNotARegularFileIsRefused)
{
    const fs::path fifo = FDir / "src" / "x.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = FDir / "src" / "folder.png";
    fs::create_directory(folder);
    for (const fs::path& path : {fifo, folder})
        EXPECT_EQ(MessageOf([&] { LoadSourcePicture(path.string()); }),
                  "EFOpenError: Cannot open file \"" + path.string() + "\". It is not a regular file.");
}

TEST_F(ConversionRowTest, NoResizeAndHundredPercentCopyThePicture)
{
    const std::string path = kSuite + "basn2c08.png";
    const auto loaded = LoadSourcePicture(path);
    for (const TResizeValues values : {TResizeValues{rmNone, 50, 10, 10}, TResizeValues{rmPercent, 100, 10, 10}}) {
        const auto output = LoadAndResize(path, values);
        ASSERT_EQ(output->Width(), loaded->Width());
        ASSERT_EQ(output->Height(), loaded->Height());
        ASSERT_EQ(output->PixelFormat(), pf24bit);
        for (int y = 0; y < loaded->Height(); ++y)
            EXPECT_EQ(0, std::memcmp(output->ScanLine(y), loaded->ScanLine(y), static_cast<std::size_t>(loaded->Width()) * 3));
    }
}

TEST_F(ConversionRowTest, ResizeFiltersEvenAtTheSameSize)
{
    const fs::path path = FDir / "src" / "steps.png";
    WriteBytes(path, EncodeRgbPng(3, 3, [](int x, int) {
                   const auto v = static_cast<std::uint8_t>(10 + 10 * x);
                   return RGB{v, v, v};
               }));
    const auto output = LoadAndResize(path.string(), {rmPixels, 75, 3, 3});
    EXPECT_EQ(output->PixelColor(0, 1), 0x0B0B0Bu);
    EXPECT_EQ(output->PixelColor(2, 1), 0x1D1D1Du);

    const auto half = LoadAndResize(Source("wide.png", 101, 51), {rmPercent, 50, 1, 1});
    EXPECT_EQ(half->Width(), 50);
    EXPECT_EQ(half->Height(), 25);
}

TEST_F(ConversionRowTest, SizesOutOfRangeEndTheRow)
{
    EXPECT_EQ(MessageOf([&] { LoadAndResize(Source("strip.png", 4000, 2), {rmPixels, 75, 1024, 768}); }),
              "EInvalidGraphic: Cannot resize image to 1024 x 0 pixels.");
    EXPECT_EQ(MessageOf([&] { LoadAndResize(Source("small.png", 8, 8), {rmPercent, 0, 1, 1}); }),
              "EInvalidGraphic: Cannot resize image to 0 x 0 pixels.");
    EXPECT_EQ(MessageOf([&] { LoadAndResize(Source("tall.png", 1, 300), {rmPixels, 75, 10, 10}); }),
              "EInvalidGraphic: Cannot resize image to 0 x 10 pixels.");
    EXPECT_EQ(MessageOf([&] { LoadAndResize(Source("pair.png", 2, 1), {rmPixels, 75, 70000, 10}); }),
              "EInvalidGraphic: Cannot resize image to 70000 x 35000 pixels.");
    // A narrow picture inside the range resizes without reading outside it.
    const auto line = LoadAndResize(Source("line.png", 1, 40), {rmPixels, 75, 10, 80});
    EXPECT_EQ(line->Width(), 2);
    EXPECT_EQ(line->Height(), 80);
}

// Sizes that the header and the resize values already rule out are refused
// before the image is decoded: every file here has a broken image stream,
// whose error would show if the picture were decoded first.
TEST_F(ConversionRowTest, OutputSizesOutOfRangeAreRefusedBeforeDecoding)
{
    const auto brokenPng = [&](std::uint32_t width, std::uint32_t height) {
        const fs::path path = FDir / "src" / ("broken-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        WriteBytes(path, pngwriter::PngFile(pngwriter::IhdrData(width, height, 8, 0),
                                            {pngwriter::Chunk("IDAT", {0x78, 0x9C, 0x63, 0x00})}));
        return path.string();
    };
    const auto tooLarge = [](const char* size) {
        return std::string("EInvalidGraphic: Cannot save image of ") + size +
               " pixels as JPEG: a side may have at most 65500 pixels.";
    };
    std::vector<std::uint8_t> jpeg = WhiteJpeg(6560, 8);
    jpeg.resize(jpeg.size() / 2);
    const fs::path cutJpeg = FDir / "src" / "cut-6560x8.jpg";
    WriteBytes(cutJpeg, jpeg);

    struct Case { std::string path; TResizeValues resize; std::string message; };
    const Case cases[] = {
        {brokenPng(1, 1u << 28), {rmNone, 75, 1, 1}, tooLarge("1 x 268435456")},
        {brokenPng(70000, 16), {rmNone, 75, 1, 1}, tooLarge("70000 x 16")},
        {brokenPng(16, 70000), {rmPercent, 100, 1, 1}, tooLarge("16 x 70000")},
        {brokenPng(7000, 10), {rmPercent, 936, 1, 1}, tooLarge("65520 x 93")},
        {brokenPng(10, 7000), {rmPixels, 75, 10, 65501}, tooLarge("93 x 65501")},
        {cutJpeg.string(), {rmPercent, 999, 1, 1}, tooLarge("65534 x 79")},
        {brokenPng(8000, 10), {rmPercent, 900, 1, 1}, "EInvalidGraphic: Cannot resize image to 72000 x 90 pixels."},
        {brokenPng(4000, 2), {rmPixels, 75, 1024, 768}, "EInvalidGraphic: Cannot resize image to 1024 x 0 pixels."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { LoadAndResize(c.path, c.resize); }), c.message) << c.path;

    // Within the limits, the broken stream is what fails.
    for (const TResizeValues resize : {TResizeValues{rmNone, 75, 1, 1}, TResizeValues{rmPercent, 50, 1, 1}}) {
        EXPECT_EQ(MessageOf([&] { LoadAndResize(brokenPng(65500, 2), resize); }).rfind("EInvalidGraphic: Cannot load image.", 0), 0u);
        EXPECT_EQ(MessageOf([&] { LoadAndResize(cutJpeg.string(), resize); }), "EJPEG: JPEG error #" + std::to_string(JWRN_JPEG_EOF));
    }

    const TRunSources sources({brokenPng(70000, 16)});
    EXPECT_EQ(MessageOf([&] { ConvertRow(FSettings, sources, 0); }), tooLarge("70000 x 16"));
    EXPECT_TRUE(fs::is_empty(FDir / "store"));
}

// A JPEG source with a side longer than the JPEG library reads cannot be
// loaded, whatever size its output would have: it is refused by its header,
// as a source, for every resize. The longest side loads and converts.
TEST_F(ConversionRowTest, AJpegSourceWithASideTooLongCannotBeLoadedForAnyResize)
{
    ASSERT_EQ(kMaxJpegSide, JPEG_MAX_DIMENSION);
    const auto jpegFile = [&](const char* name, const std::vector<std::uint8_t>& data) {
        const fs::path path = FDir / "src" / name;
        WriteBytes(path, data);
        return path.string();
    };
    // The image data of 16 x 8 pixels, under a header that states the size.
    const std::string wide = jpegFile("wide.jpg", jpegwriter::WithSize(WhiteJpeg(16, 8), 65501, 4096));
    const std::string high = jpegFile("high.jpg", jpegwriter::WithSize(WhiteJpeg(16, 8), 4096, 65501));
    const std::string widest = jpegFile("widest.jpg", WhiteJpeg(65500, 8));
    const std::string highest = jpegFile("highest.jpg", WhiteJpeg(8, 65500));
    const auto cannotLoad = [](const char* size) {
        return std::string("EInvalidGraphic: Cannot load image. The JPEG file is ") + size +
               " pixels: a side may have at most 65500 pixels.";
    };
    // The output's size, or the row's error.
    const auto outcome = [](const std::string& path, const TResizeValues& resize) {
        std::string size;
        const std::string message = MessageOf([&] {
            const std::unique_ptr<TBitmap> output = LoadAndResize(path, resize);
            size = std::to_string(output->Width()) + " x " + std::to_string(output->Height());
        });
        return size.empty() ? message : size;
    };
    const TResizeValues copy{rmNone, 75, 1, 1}, full{rmPercent, 100, 1, 1}, half{rmPercent, 50, 1, 1},
        pixels{rmPixels, 75, 1024, 768};
    struct Case { std::string path; TResizeValues resize; std::string outcome; };
    const Case cases[] = {
        {wide, full, cannotLoad("65501 x 4096")},
        {wide, half, cannotLoad("65501 x 4096")},
        {wide, copy, cannotLoad("65501 x 4096")},
        {wide, pixels, cannotLoad("65501 x 4096")},
        {high, full, cannotLoad("4096 x 65501")},
        {high, half, cannotLoad("4096 x 65501")},
        {high, copy, cannotLoad("4096 x 65501")},
        {high, pixels, cannotLoad("4096 x 65501")},
        {widest, full, "65500 x 8"},
        {widest, half, "32750 x 4"},
        {highest, full, "8 x 65500"},
        {highest, half, "4 x 32750"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(c.path, c.resize), c.outcome) << c.path << " in mode " << c.resize.Mode;
}

// The row's work on a source in memory, for both readers, as the fuzzer runs it.
TEST_F(ConversionRowTest, SourcesInMemoryConvertWithTheirReader)
{
    TMemoryStream png(EncodeRgbPng(12, 6, [](int x, int y) { return RGB{static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 40), 7}; }));
    TMemoryStream jpeg(WhiteJpeg(30, 40));
    const TPixelBuffer fromPng = ConvertSource(png, TPNGGraphic::Class, {rmPercent, 50, 1, 1}, 80);
    const TPixelBuffer fromJpeg = ConvertSource(jpeg, TJPEGImage::Class, {rmPixels, 75, 10, 20}, 80);
    const fs::path pngOut = FDir / "store" / "png.jpg", jpegOut = FDir / "store" / "jpeg.jpg";
    WriteBytes(pngOut, {fromPng.begin(), fromPng.end()});
    WriteBytes(jpegOut, {fromJpeg.begin(), fromJpeg.end()});
    EXPECT_EQ(JpegSize(pngOut), std::make_pair(6, 3));
    EXPECT_EQ(JpegSize(jpegOut), std::make_pair(15, 20));
}

TEST_F(ConversionRowTest, AutonumberedRowsGoToTheStoreFolderInOrder)
{
    FSettings.NamingMode = nmAutonumber;
    FSettings.Resize = {rmPercent, 50, 1, 1};
    const TRunSources sources({Source("a.png", 40, 20), Source("b.png", 20, 40), Source("c.png", 10, 10)});
    EXPECT_EQ(ConvertRow(FSettings, sources, 0), FSettings.StoreFolder + "/Image 1.jpg");
    EXPECT_EQ(ConvertRow(FSettings, sources, 1), FSettings.StoreFolder + "/Image 2.jpg");
    EXPECT_EQ(ConvertRow(FSettings, sources, 2), FSettings.StoreFolder + "/Image 3.jpg");
    EXPECT_EQ(JpegSize(FDir / "store" / "Image 1.jpg"), std::make_pair(20, 10));
    EXPECT_EQ(JpegSize(FDir / "store" / "Image 2.jpg"), std::make_pair(10, 20));
    EXPECT_EQ(JpegSize(FDir / "store" / "Image 3.jpg"), std::make_pair(5, 5));
}

TEST_F(ConversionRowTest, RowsThatGiveOneNameLeaveTheLaterRowsFile)
{
    const TRunSources sources({Source("a b/c.png", 12, 6), Source("a/b c.png", 6, 12)});
    const std::string path = ConvertRow(FSettings, sources, 0);
    EXPECT_EQ(ConvertRow(FSettings, sources, 1), path);
    EXPECT_EQ(JpegSize(path), std::make_pair(6, 12));
}

TEST_F(ConversionRowTest, GroupingByPathMakesOneSubFolderLevel)
{
    FSettings.NamingMode = nmGroupByPath;
    FSettings.SpaceOption = soUnderscore;
    Source("my pics/p.png", 4, 4);
    const TWorkingFolder inSources(FDir / "src");
    const TRunSources sources({"my pics/p.png"});
    const std::string path = ConvertRow(FSettings, sources, 0);
    EXPECT_EQ(path, FSettings.StoreFolder + "/my_pics/p.jpg");
    EXPECT_TRUE(fs::is_regular_file(path));
    // Again, into the folder that exists now.
    EXPECT_EQ(ConvertRow(FSettings, sources, 0), path);

    FSettings.StoreFolder = (FDir / "missing").string();
    EXPECT_EQ(MessageOf([&] { ConvertRow(FSettings, sources, 0); }),
              "EFCreateError: Cannot create file \"" + FSettings.StoreFolder + "/my_pics/p.jpg\". No such file or directory");
    EXPECT_FALSE(fs::exists(FDir / "missing"));
}

// The output naming the very file being converted: by its own path (a JPEG
// source in its store folder) or through a hard link.
TEST_F(ConversionRowTest, ASourceIsNeverOverwritten)
{
    FSettings.NamingMode = nmAutonumber;
    const fs::path target = FDir / "store" / "Image 1.jpg";
    const std::string expected =
        "EFCreateError: Cannot create file \"" + target.string() + "\". the output would replace its own source";

    {
        TBitmap bmp;
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(8, 8);
        TJPEGImage jpeg;
        jpeg.Assign(bmp);
        jpeg.SaveToFile(target.string());
    }
    const std::string before = FileText(target);
    EXPECT_EQ(MessageOf([&] { ConvertRow(FSettings, TRunSources({target.string()}), 0); }), expected);
    EXPECT_EQ(FileText(target), before);

    fs::remove(target);
    const std::string source = Source("linked.png", 5, 5);
    fs::create_hard_link(source, target);
    const std::string png = FileText(source);
    EXPECT_EQ(MessageOf([&] { ConvertRow(FSettings, TRunSources({source}), 0); }), expected);
    EXPECT_EQ(FileText(source), png);
}

// "Image 1.jpg" in the store folder is row 2's source: row 1's output of
// that name would destroy it before row 2 reads it, so row 1 is refused and
// the file stays. A source whose row is done may be replaced.
TEST_F(ConversionRowTest, ALaterRowsSourceIsNeverOverwritten)
{
    FSettings.NamingMode = nmAutonumber;
    const auto jpegSource = [&](const std::string& name) {
        const fs::path path = FDir / "store" / name;
        WriteBytes(path, WhiteJpeg(6, 6));
        return path.string();
    };

    const std::string later = jpegSource("Image 1.jpg");
    const std::string before = FileText(later);
    const TRunSources run({Source("a.png", 8, 4), later});
    EXPECT_EQ(MessageOf([&] { ConvertRow(FSettings, run, 0); }),
              "EFCreateError: Cannot create file \"" + later + "\". the output would replace the source of a later row");
    EXPECT_EQ(FileText(later), before);

    const std::string done = jpegSource("Image 2.jpg");
    const TRunSources again({done, Source("b.png", 8, 4)});
    EXPECT_EQ(ConvertRow(FSettings, again, 0), FSettings.StoreFolder + "/Image 1.jpg");
    EXPECT_EQ(ConvertRow(FSettings, again, 1), done);
    EXPECT_EQ(JpegSize(done), std::make_pair(8, 4));
}

// A source given without a folder has an empty sub-folder name: no folder is
// made for it, so a missing store folder fails the save instead of being
// created, and an existing one takes the file.
TEST_F(ConversionRowTest, AnEmptySubFolderNameMakesNoFolder)
{
    FSettings.NamingMode = nmGroupByPath;
    Source("p.png", 4, 4);
    const TWorkingFolder inSources(FDir / "src");
    const TRunSources sources({"p.png"});

    const std::string store = FSettings.StoreFolder;
    FSettings.StoreFolder = (FDir / "missing").string();
    const std::string message = MessageOf([&] { ConvertRow(FSettings, sources, 0); });
    const bool madeStore = fs::exists(FDir / "missing");
    FSettings.StoreFolder = store;
    const std::string path = ConvertRow(FSettings, sources, 0);

    EXPECT_EQ(message, "EFCreateError: Cannot create file \"" + (FDir / "missing").string() +
                           "//p.jpg\". No such file or directory");
    EXPECT_FALSE(madeStore);
    EXPECT_EQ(path, store + "//p.jpg");
    EXPECT_TRUE(fs::is_regular_file(FDir / "store" / "p.jpg"));
}

// Whichever allocation of a row fails, in the reader, the drawing, the
// resize, the naming or the save, the run ends with "Out of memory".
TEST_F(ConversionRowTest, AFailedAllocationAnywhereInTheRowIsOutOfMemory)
{
    FSettings.NamingMode = nmAutonumber;
    FSettings.Resize = {rmPercent, 50, 1, 1};
    const TRunSources sources({Source("a.png", 8, 4)});
    const auto outcomes = OutcomesOfFailedAllocations([&] { ConvertRow(FSettings, sources, 0); });
    ASSERT_FALSE(outcomes.empty());
    for (std::size_t n = 0; n < outcomes.size(); ++n)
        EXPECT_EQ(outcomes[n], "EOutOfMemory: Out of memory") << "allocation " << n;
    EXPECT_EQ(JpegSize(FDir / "store" / "Image 1.jpg"), std::make_pair(4, 2));
}

TEST_F(ConversionRowTest, SuiteFilesOfEveryKindConvert)
{
    FSettings.NamingMode = nmTranslatePath;
    for (const char* file : {"basn0g01.png", "basn3p04.png", "basi6a16.png", "basn4a08.png", "s01n3p01.png", "tbrn2c08.png"}) {
        const std::string path = ConvertRow(FSettings, TRunSources({kSuite + file}), 0);
        const auto loaded = LoadSourcePicture(kSuite + file);
        EXPECT_EQ(JpegSize(path), std::make_pair(loaded->Width(), loaded->Height())) << file;
    }
}
