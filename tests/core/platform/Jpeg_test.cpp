#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "core/platform/SourceLimits.h"
#include "tests/support/ChildUser.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/JpegReader.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

#include <random>

namespace fs = std::filesystem;

namespace {

// A smooth picture with some texture, the kind a JPEG keeps well.
void MakePicture(TBitmap& bmp, int width, int height)
{
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bmp.ScanLine(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(40 + x * 150 / width);              // blue
            p[1] = static_cast<std::uint8_t>(60 + y * 120 / height);             // green
            p[2] = static_cast<std::uint8_t>(200 - (x + y) * 100 / (width + height)); // red
        }
}

// The compressed file as plain bytes.
std::vector<std::uint8_t> Compressed(const TJPEGImage& jpeg)
{
    const TPixelBuffer data = jpeg.Compress();
    return {data.begin(), data.end()};
}

std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct TMarker {
    int Code;
    std::vector<std::uint8_t> Body;
};

// The markers of a JPEG file up to its first scan, then the EOI at its end.
std::vector<TMarker> Markers(const std::vector<std::uint8_t>& data)
{
    std::vector<TMarker> markers;
    std::size_t at = 0;
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return markers;
    markers.push_back({0xD8, {}});
    at = 2;
    while (at + 4 <= data.size() && data[at] == 0xFF) {
        const int code = data[at + 1];
        const std::size_t length = std::size_t{data[at + 2]} << 8 | data[at + 3];
        markers.push_back({code, std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                           data.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
        at += 2 + length;
        if (code == 0xDA)
            break;
    }
    if (data.size() >= 2 && data[data.size() - 2] == 0xFF && data.back() == 0xD9)
        markers.push_back({0xD9, {}});
    return markers;
}

using jpegreader::DecodeJpeg;
using jpegreader::TDecodedJpeg;

// The standard tables of the JPEG standard's annex K, natural order, scaled
// as libjpeg scales them for a quality and held to baseline's 1 to 255.
std::vector<unsigned> ScaledTable(const unsigned (&base)[64], int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    std::vector<unsigned> table;
    for (unsigned v : base)
        table.push_back(static_cast<unsigned>(std::clamp<long>((long{v} * scale + 50) / 100, 1, 255)));
    return table;
}

constexpr unsigned kLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr unsigned kChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

class JpegFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::permissions(FDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    // Only the files the test made itself: no temporary file may stay.
    std::vector<std::string> FilesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TTempFolder FTemp {"quillon-jpeg"};
    const fs::path FDir = FTemp.Path();
};

} // namespace

TEST(JpegImageTest, WritesBaselineJfifWithTheStandardSettings)
{
    TBitmap bmp;
    MakePicture(bmp, 37, 21);
    for (const int quality : {60, 75, 100}) {
        TJPEGImage jpeg;
        jpeg.Assign(bmp);
        jpeg.CompressionQuality = quality;
        const auto data = Compressed(jpeg);
        const auto markers = Markers(data);
        ASSERT_GE(markers.size(), 4u);
        EXPECT_EQ(markers.front().Code, 0xD8);
        EXPECT_EQ(markers.back().Code, 0xD9);

        // APP0 right after SOI: "JFIF", version 1.01, density unit 0, 1 x 1.
        ASSERT_EQ(markers[1].Code, 0xE0);
        const std::vector<std::uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
        EXPECT_EQ(markers[1].Body, jfif);

        int dqt = 0, sof0 = 0, dht = 0, sos = 0;
        std::vector<int> huffmanTables;
        for (const TMarker& m : markers) {
            EXPECT_NE(m.Code, 0xDD) << "no restart interval";
            EXPECT_FALSE(m.Code >= 0xC1 && m.Code <= 0xCF && m.Code != 0xC4 && m.Code != 0xC8 && m.Code != 0xCC)
                << "only a baseline frame, got " << m.Code;
            if (m.Code == 0xDB)
                ++dqt;
            if (m.Code == 0xC4) {
                ++dht;
                huffmanTables.push_back(m.Body[0]);
            }
            if (m.Code == 0xDA) {
                ++sos;
                EXPECT_EQ(m.Body[0], 3) << "one interleaved scan of three components";
            }
            if (m.Code == 0xC0) {
                ++sof0;
                // precision 8, height, width, three components: Y 2x2, Cb and Cr 1x1
                const std::vector<std::uint8_t> frame = {8, 0, 21, 0, 37, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
                EXPECT_EQ(m.Body, frame);
            }
        }
        EXPECT_GE(dqt, 1);
        EXPECT_EQ(sof0, 1);
        EXPECT_EQ(sos, 1);
        // The four standard tables: DC 0, AC 0, DC 1, AC 1.
        EXPECT_EQ(dht, 4);
        std::sort(huffmanTables.begin(), huffmanTables.end());
        EXPECT_EQ(huffmanTables, (std::vector<int>{0x00, 0x01, 0x10, 0x11}));

        const TDecodedJpeg decoded = DecodeJpeg(data);
        EXPECT_EQ(decoded.Luma, ScaledTable(kLuma, quality)) << quality;
        EXPECT_EQ(decoded.Chroma, ScaledTable(kChroma, quality)) << quality;
    }
}

TEST(JpegImageTest, PixelsDecodeCloseToTheSourceInTheirChannels)
{
    TBitmap bmp;
    MakePicture(bmp, 64, 48);
    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    jpeg.CompressionQuality = 90;
    const TDecodedJpeg decoded = DecodeJpeg(jpeg.Compress());
    ASSERT_EQ(decoded.Width, 64);
    ASSERT_EQ(decoded.Height, 48);
    double error = 0;
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x) {
            const int d = std::abs(int{decoded.Pixels[static_cast<std::size_t>(y * 64 * 3 + x)]} - bmp.ScanLine(y)[x]);
            error += d;
            worst = std::max(worst, d);
        }
    // Red, green and blue in their places: swapped channels would be far off.
    EXPECT_LT(error / (64 * 48 * 3), 1.5);
    EXPECT_LE(worst, 8);
}

TEST(JpegImageTest, LibraryErrorsBecomeJpegErrors)
{
    for (const int width : {0, 65501}) {
        TBitmap bmp;
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(width, width == 0 ? 0 : 1);
        TJPEGImage jpeg;
        jpeg.Assign(bmp);
        try {
            jpeg.Compress();
            ADD_FAILURE() << width;
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.Message().rfind("JPEG error #", 0), 0u) << e.Message();
            EXPECT_GT(std::atoi(e.Message().c_str() + 12), 0);
        }
    }
}

// A JPEG image of noise at quality 100. Noise compresses badly: its file
// outgrows the writer's first buffer, so the growth path runs too.
void MakeNoiseJpeg(TJPEGImage& jpeg, int width, int height)
{
    TBitmap noise;
    noise.SetPixelFormat(pf24bit);
    noise.SetSize(width, height);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            noise.ScanLine(y)[x] = static_cast<std::uint8_t>(random());
    jpeg.Assign(noise);
    jpeg.CompressionQuality = 100;
}

std::string LoadOutcome(const std::vector<std::uint8_t>& data)
{
    TMemoryStream stream(data);
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromStream(stream);
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "loaded " + std::to_string(jpeg.Width()) + " x " + std::to_string(jpeg.Height());
}

// A source, and what loading it gives.
struct TLoadCase {
    const char* What;
    std::vector<std::uint8_t> Data;
    std::string Outcome;
};

void ExpectOutcomes(std::initializer_list<TLoadCase> cases)
{
    for (const TLoadCase& c : cases)
        EXPECT_EQ(LoadOutcome(c.Data), c.Outcome) << c.What;
}

// A file whose data ends early would load with made-up grey rows: it is
// refused with the library's code for a premature end, wherever it ends.
TEST(JpegImageTest, ASourceCutShortIsRefused)
{
    TBitmap bmp;
    MakePicture(bmp, 64, 48);
    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    const std::vector<std::uint8_t> whole = Compressed(jpeg);
    ASSERT_EQ(LoadOutcome(whole), "loaded 64 x 48");

    const std::string refused = "EJPEG: JPEG error #" + std::to_string(JWRN_JPEG_EOF);
    struct Case { const char* what; std::size_t size; };
    for (const Case c : {Case{"within the header", 100}, Case{"within the scan", whole.size() / 2},
                         Case{"before the end marker", whole.size() - 2}}) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
        EXPECT_EQ(LoadOutcome(cut), refused) << c.what;
    }
}

// --- Sources built by libjpeg itself and then damaged byte by byte. ---

// How a fixture is coded: baseline; progressive with the library's standard
// scans; baseline with a restart marker after every MCU; sequential with
// arithmetic coding.
enum TFixtureKind { fkBaseline, fkProgressive, fkRestarts, fkArithmetic };

// A picture of width x height encoded by libjpeg itself, in colour, or in
// grey (its green) or CMYK (its blue, green, red and green again).
std::vector<std::uint8_t> EncodeFixture(int width, int height, const jpegwriter::Settings& settings,
                                        int components = 3)
{
    TBitmap bmp;
    MakePicture(bmp, width, height);
    // The bitmap's blue, green, red as the components in order.
    constexpr int kChannels[4][4] = {{1}, {}, {2, 1, 0}, {0, 1, 2, 1}};
    const int* channels = kChannels[components - 1];
    std::vector<std::vector<std::uint8_t>> pixels(static_cast<std::size_t>(height));
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = bmp.ScanLine(y);
        std::vector<std::uint8_t>& row = pixels[static_cast<std::size_t>(y)];
        for (int x = 0; x < width * 3; x += 3)
            for (int c = 0; c < components; ++c)
                row.push_back(p[x + channels[c]]);
        rows.push_back(row.data());
    }
    return jpegwriter::EncodeJpeg(rows.data(), static_cast<unsigned>(width), static_cast<unsigned>(height), components,
                                  settings);
}

std::vector<std::uint8_t> EncodeFixture(int width, int height, TFixtureKind kind)
{
    jpegwriter::Settings settings;
    settings.Progressive = kind == fkProgressive;
    settings.RestartMcus = kind == fkRestarts ? 1 : 0;
    settings.Arithmetic = kind == fkArithmetic;
    return EncodeFixture(width, height, settings);
}

using jpegwriter::SegmentAt;
using jpegwriter::WithSize;

// Where the first scan's coded data begins.
std::size_t ScanDataAt(const std::vector<std::uint8_t>& data)
{
    const std::size_t sos = SegmentAt(data, 0xDA);
    return sos + 2 + (std::size_t{data[sos + 2]} << 8 | data[sos + 3]);
}

// The file up to count bytes of the first scan's data, then the end marker
// when asked.
std::vector<std::uint8_t> CutInScan(std::vector<std::uint8_t> data, std::size_t count, bool endMarker)
{
    data.resize(ScanDataAt(data) + count);
    if (endMarker)
        data.insert(data.end(), {0xFF, 0xD9});
    return data;
}

std::string JpegError(int code)
{
    return "EJPEG: JPEG error #" + std::to_string(code);
}

// Data that stops early, at a marker or at the end of the file, and data
// that no decoding can make pixels of, would load with made-up rows: each is
// refused with the library's code. What leaves every pixel decoded loads.
TEST(JpegImageTest, DataThatLosesPixelsIsRefusedWhatKeepsThemLoads)
{
    const auto baseline = EncodeFixture(16, 16, fkBaseline);
    const auto progressive = EncodeFixture(16, 16, fkProgressive);
    const auto restarts = EncodeFixture(32, 32, fkRestarts);
    const std::size_t baselineScan = baseline.size() - 2 - ScanDataAt(baseline);

    // The first restart marker numbered 1 where 0 is due.
    auto resync = restarts;
    const std::uint8_t rst0Marker[] = {0xFF, 0xD0};
    const auto rst0 = std::search(resync.begin() + static_cast<std::ptrdiff_t>(ScanDataAt(resync)), resync.end(),
                                  std::begin(rst0Marker), std::end(rst0Marker));
    ASSERT_NE(rst0, resync.end());
    rst0[1] = 0xD1;
    // Scan data of all one bits: a code that no Huffman table holds.
    auto badCode = baseline;
    for (std::size_t at = ScanDataAt(badCode); at + 2 < badCode.size(); at += 2) {
        badCode[at] = 0xFF;
        badCode[at + 1] = 0x00;
    }
    // Bytes between the scan's data and the end marker.
    auto extraneous = baseline;
    extraneous.insert(extraneous.end() - 2, {1, 2, 3, 4});
    // JFIF 2.01, a version the library does not know.
    auto jfif2 = baseline;
    jfif2[SegmentAt(jfif2, 0xE0) + 9] = 2;

    ExpectOutcomes({
        {"whole", baseline, "loaded 16 x 16"},
        {"whole, progressive", progressive, "loaded 16 x 16"},
        {"whole, restart markers", restarts, "loaded 32 x 32"},
        {"16 x 16 data under a 64 x 64 header", WithSize(baseline, 64, 64), JpegError(JWRN_HIT_MARKER)},
        {"the same, progressive", WithSize(progressive, 64, 64), JpegError(JWRN_HIT_MARKER)},
        {"half the scan, then the end marker", CutInScan(baseline, baselineScan / 2, true), JpegError(JWRN_HIT_MARKER)},
        {"half the scan, no end marker", CutInScan(baseline, baselineScan / 2, false), JpegError(JWRN_JPEG_EOF)},
        {"restart marker out of turn", resync, JpegError(JWRN_MUST_RESYNC)},
        {"bad Huffman code", badCode, JpegError(JWRN_HUFF_BAD_CODE)},
        {"an empty file", {}, JpegError(JERR_INPUT_EMPTY)},
        // Its decoder makes up data at a marker without a warning.
        {"arithmetic coding", EncodeFixture(16, 16, fkArithmetic), JpegError(JERR_ARITH_NOTIMPL)},
        {"bytes before the end marker", extraneous, "loaded 16 x 16"},
        {"unknown JFIF version", jfif2, "loaded 16 x 16"},
    });
}

// The picture's size is checked on its header before anything is made for
// it: above 2^28 pixels a picture is refused as the PNG reader refuses it.
// Below, a header that claims far more than the file holds fails at the
// data, as soon as the rows run out.
TEST(JpegImageTest, APictureTooLargeIsRefusedFromItsHeader)
{
    const auto baseline = EncodeFixture(16, 16, fkBaseline);
    const auto progressive = EncodeFixture(16, 16, fkProgressive);
    const std::string tooLarge = "EInvalidGraphic: Cannot load image. The picture of ";
    ExpectOutcomes({
        {"30000 x 30000", WithSize(baseline, 30000, 30000), tooLarge + "30000 x 30000 pixels is too large."},
        {"30000 x 30000, progressive", WithSize(progressive, 30000, 30000),
         tooLarge + "30000 x 30000 pixels is too large."},
        {"cut after its scan header", CutInScan(WithSize(baseline, 30000, 30000), 10, false),
         tooLarge + "30000 x 30000 pixels is too large."},
        {"one row more than 2^28 pixels", WithSize(baseline, 16384, 16385),
         tooLarge + "16384 x 16385 pixels is too large."},
        {"2^28 pixels", WithSize(baseline, 16384, 16384), JpegError(JWRN_HIT_MARKER)},
        // Fewer bytes than an eighth of its blocks: the coefficients of a
        // picture in several scans are not asked for.
        {"2^28 pixels, progressive", WithSize(progressive, 16384, 16384), JpegError(JWRN_JPEG_EOF)},
    });
}

// A scan of the components (their indexes) over coefficients ss to se, of
// the bits from al on (ah: the bit above, 0 for a band's first scan).
jpeg_scan_info Scan(std::initializer_list<int> components, int ss, int se, int ah, int al)
{
    jpeg_scan_info scan{static_cast<int>(components.size()), {}, ss, se, ah, al};
    std::copy(components.begin(), components.end(), scan.component_index);
    return scan;
}

std::string Missing(const std::string& what)
{
    return "EInvalidGraphic: Cannot load image. No scan of the JPEG file holds " + what + ".";
}

// A file may end at any scan's end with its end marker, and the library
// takes it without a word, making up what no scan brought: a grey picture
// for a colour file whose colour scans are missing, blocks for a
// progressive file without its higher coefficients. Such a file is refused
// with what is missing; one whose last refinements are missing loads.
TEST(JpegImageTest, ASourceIsRefusedWhenAComponentOrABandNeverArrived)
{
    jpegwriter::Settings sequential, progressive, grey;
    sequential.Scans = {jpegwriter::ComponentScan(0), jpegwriter::ComponentScan(1), jpegwriter::ComponentScan(2)};
    // Luma's spectrum in two bands, then the chroma's, then the last bits.
    progressive.Scans = {Scan({0, 1, 2}, 0, 0, 0, 1), Scan({0}, 1, 5, 0, 1), Scan({0}, 6, 63, 0, 1),
                         Scan({1}, 1, 63, 0, 0),       Scan({2}, 1, 63, 0, 0), Scan({0, 1, 2}, 0, 0, 1, 0),
                         Scan({0}, 1, 63, 1, 0)};
    grey.Scans = {Scan({0}, 0, 0, 0, 0), Scan({0}, 1, 62, 0, 0)};
    const auto threeScans = EncodeFixture(16, 16, sequential);
    const auto progression = EncodeFixture(16, 16, progressive);
    ASSERT_EQ(jpegwriter::Scans(threeScans).size(), 3u);
    ASSERT_EQ(jpegwriter::Scans(progression).size(), 7u);
    using jpegwriter::CutAfterScans;
    ExpectOutcomes({
        {"one scan per component", threeScans, "loaded 16 x 16"},
        {"luma's scan alone", CutAfterScans(threeScans, 1), Missing("its component 2 of 3")},
        {"without the last component's scan", CutAfterScans(threeScans, 2), Missing("its component 3 of 3")},
        {"progressive, whole", progression, "loaded 16 x 16"},
        {"the DC scan alone", CutAfterScans(progression, 1), Missing("coefficients 1 to 63 of its component 1 of 3")},
        {"luma's first band alone", CutAfterScans(progression, 2),
         Missing("coefficients 6 to 63 of its component 1 of 3")},
        {"without the last chroma band", CutAfterScans(progression, 4),
         Missing("coefficients 1 to 63 of its component 3 of 3")},
        {"every band, no refinement", CutAfterScans(progression, 5), "loaded 16 x 16"},
        {"without luma's last refinement", CutAfterScans(progression, 6), "loaded 16 x 16"},
        {"grey without its last coefficient", EncodeFixture(16, 16, grey, 1),
         Missing("coefficient 63 of its component 1 of 1")},
    });
}

// Each scan is a pass over all the blocks of its components, however few
// its bytes: thousands of them would keep a load busy for minutes. Up to
// the limit a file loads, above it it is refused at the first scan too
// many, also when the scans repeat one that the library takes again and
// again.
TEST(JpegImageTest, MoreScansThanTheLimitAreRefused)
{
    // A DC scan, each AC coefficient in a scan of its own but its last bit,
    // then that bit of as many as the count asks for.
    const auto scansOfGrey = [](int count) {
        jpegwriter::Settings settings;
        settings.Scans = {Scan({0}, 0, 0, 0, 0)};
        for (int k = 1; k < DCTSIZE2; ++k)
            settings.Scans.push_back(Scan({0}, k, k, 0, 1));
        for (int k = 1; settings.Scans.size() < static_cast<std::size_t>(count); ++k)
            settings.Scans.push_back(Scan({0}, k, k, 1, 0));
        return EncodeFixture(8, 8, settings, 1);
    };
    jpegwriter::Settings twoScans;
    twoScans.Scans = {Scan({0}, 0, 0, 0, 0), Scan({0}, 1, 63, 0, 0)};
    const std::string tooMany = "EInvalidGraphic: Cannot load image. The JPEG file has more than 100 scans.";
    ASSERT_EQ(kMaxJpegScans, 100);
    ExpectOutcomes({
        {"as many scans as the limit", scansOfGrey(kMaxJpegScans), "loaded 8 x 8"},
        {"one scan more", scansOfGrey(kMaxJpegScans + 1), tooMany},
        {"the last scan repeated up to the limit", jpegwriter::RepeatLastScan(EncodeFixture(64, 64, twoScans, 1), 98),
         "loaded 64 x 64"},
        {"the last scan repeated 5000 times", jpegwriter::RepeatLastScan(EncodeFixture(64, 64, twoScans, 1), 5000),
         tooMany},
    });
}

// What the library refuses with a bare code for want of support: a side
// above its largest, said as a source that cannot be loaded, with its size;
// the CMYK and YCCK colour spaces. The largest side loads. The header alone
// gives the same message for the side.
TEST(JpegImageTest, SidesAndColourSpacesBeyondTheLibraryHaveTheirMessages)
{
    const auto baseline = EncodeFixture(16, 16, fkBaseline);
    jpegwriter::Settings cmyk, ycck;
    ycck.Ycck = true;
    const std::string cannotLoad = "EInvalidGraphic: Cannot load image. The ";
    const std::string atMost = " pixels: a side may have at most 65500 pixels.";
    ExpectOutcomes({
        {"65500 wide", EncodeFixture(65500, 1, fkBaseline), "loaded 65500 x 1"},
        {"65500 high", EncodeFixture(1, 65500, fkBaseline), "loaded 1 x 65500"},
        {"65501 wide", WithSize(baseline, 65501, 8), cannotLoad + "JPEG file is 65501 x 8" + atMost},
        {"65501 high", WithSize(baseline, 8, 65501), cannotLoad + "JPEG file is 8 x 65501" + atMost},
        {"CMYK", EncodeFixture(16, 16, cmyk, 4), cannotLoad + "CMYK color space is not supported for JPEG files."},
        {"YCCK", EncodeFixture(16, 16, ycck, 4), cannotLoad + "YCCK color space is not supported for JPEG files."},
    });

    TMemoryStream wide(WithSize(baseline, 65501, 8));
    int width = 0, height = 0;
    try {
        TJPEGImage::ReadHeaderSize(wide, width, height);
        ADD_FAILURE() << "read " << width << " x " << height;
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Cannot load image. The JPEG file is 65501 x 8 pixels: a side may have at most 65500 pixels.");
    }
}

// A stream of size bytes: the JPEG file, then zeros. Counts what is read
// and can fail its reads from a position on, as a failing disk does.
class TJpegThenZeros : public TStream {
public:
    TJpegThenZeros(std::vector<std::uint8_t> jpeg, std::int64_t size) : FJpeg(std::move(jpeg)), FSize(size) {}
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        count = std::max<std::int64_t>(0, std::min(count, FSize - FPosition));
        if (FPosition + count > FailFrom)
            throw EReadError(SReadError);
        auto* out = static_cast<std::uint8_t*>(buffer);
        const auto jpegBytes = static_cast<std::int64_t>(FJpeg.size());
        for (std::int64_t i = 0; i < count; ++i, ++FPosition)
            out[i] = FPosition < jpegBytes ? FJpeg[static_cast<std::size_t>(FPosition)] : 0;
        BytesRead += count;
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
        FPosition = std::clamp<std::int64_t>(base + offset, 0, FSize);
        return FPosition;
    }
    std::int64_t Size() override { return FSize; }
    std::int64_t BytesRead = 0;
    std::int64_t FailFrom = std::numeric_limits<std::int64_t>::max();

private:
    std::vector<std::uint8_t> FJpeg;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

// The file is read as the decoder asks for it, a buffer at a time, not
// whole first; an error of the stream reaches the caller as it was raised.
TEST(JpegImageTest, TheStreamIsReadAsTheDecoderAsksForIt)
{
    const auto jpeg = EncodeFixture(16, 16, fkBaseline);
    TJpegThenZeros large(jpeg, std::int64_t{256} << 20);
    TJPEGImage loaded;
    loaded.LoadFromStream(large);
    EXPECT_EQ(loaded.Width(), 16);
    EXPECT_LE(large.BytesRead, 64 * 1024);

    TJpegThenZeros failing(jpeg, static_cast<std::int64_t>(jpeg.size()));
    failing.FailFrom = 100;
    try {
        TJPEGImage image;
        image.LoadFromStream(failing);
        ADD_FAILURE() << "loaded";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), SReadError);
    }
}

// Whichever allocation fails while writing or reading a file, the caller
// sees the platform's "Out of memory", never the C++ library's exception.
TEST(JpegImageTest, AFailedAllocationIsOutOfMemory)
{
    TJPEGImage source;
    MakeNoiseJpeg(source, 256, 256);
    const std::vector<std::uint8_t> data = Compressed(source);
    ASSERT_GT(data.size(), std::size_t{1} << 16);

    TMemoryStream stream(data);
    TJPEGImage loaded;
    struct Case { const char* what; std::function<void()> action; };
    const Case cases[] = {
        {"compress", [&] { source.Compress(); }},
        {"load", [&] {
             stream.SetPosition(0);
             loaded.LoadFromStream(stream);
         }},
    };
    for (const Case& c : cases) {
        const auto outcomes = OutcomesOfFailedAllocations(c.action);
        ASSERT_FALSE(outcomes.empty()) << c.what;
        for (std::size_t n = 0; n < outcomes.size(); ++n)
            EXPECT_EQ(outcomes[n], "EOutOfMemory: Out of memory") << c.what << ", allocation " << n;
    }
}

TEST_F(JpegFileTest, ReplacesAnExistingFileWhole)
{
    TBitmap bmp;
    MakePicture(bmp, 20, 10);
    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    WriteText(FDir / "out.jpg", "old contents");
    jpeg.SaveToFile((FDir / "out.jpg").string());
    EXPECT_EQ(ReadFile(FDir / "out.jpg"), Compressed(jpeg));
    EXPECT_EQ(FilesIn(FDir), (std::vector<std::string>{"out.jpg"}));
    // A new file gets the usual permissions, not a temporary file's 0600.
    EXPECT_NE(fs::status(FDir / "out.jpg").permissions() & fs::perms::others_read, fs::perms::none);
}

TEST_F(JpegFileTest, AFailedCompressionLeavesTheOldFile)
{
    TBitmap empty;
    TJPEGImage jpeg;
    jpeg.Assign(empty);
    WriteText(FDir / "out.jpg", "old contents");
    EXPECT_THROW(jpeg.SaveToFile((FDir / "out.jpg").string()), EJPEG);
    std::ifstream in(FDir / "out.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old contents");
    EXPECT_EQ(FilesIn(FDir), (std::vector<std::string>{"out.jpg"}));
}

TEST_F(JpegFileTest, AMissingFolderNamesTheTargetAndTheReason)
{
    TBitmap bmp;
    MakePicture(bmp, 4, 4);
    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    const std::string target = (FDir / "missing" / "out.jpg").string();
    try {
        jpeg.SaveToFile(target);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + target + "\". No such file or directory");
    }
    EXPECT_TRUE(FilesIn(FDir).empty());
}

// A full disk: the file-size limit makes the write fail part way, as a disk
// that fills up does (SIGXFSZ ignored, so the write reports EFBIG).
TEST_F(JpegFileTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile)
{
    TBitmap bmp;
    MakePicture(bmp, 300, 300);
    TJPEGImage jpeg;
    jpeg.Assign(bmp);
    WriteText(FDir / "out.jpg", "old contents");
    const std::string target = (FDir / "out.jpg").string();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        jpeg.SaveToFile(target);
    } catch (const EFCreateError& e) {
        message = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, "Cannot create file \"" + target + "\". " + SysErrorMessage(EFBIG));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old contents");
    EXPECT_EQ(FilesIn(FDir), (std::vector<std::string>{"out.jpg"}));
}

// A folder without write permission. Root ignores permissions, so the save
// runs in a child process as an unprivileged user.
TEST_F(JpegFileTest, AReadOnlyFolderLeavesTheOldFile)
{
    const fs::path locked = FDir / "locked";
    fs::create_directory(locked);
    WriteText(locked / "out.jpg", "old contents");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string target = (locked / "out.jpg").string();
    const std::string expected = "Cannot create file \"" + target + "\". " + SysErrorMessage(EACCES);

    const int outcome = RunUnprivileged([&] {
        TBitmap bmp;
        MakePicture(bmp, 8, 8);
        TJPEGImage jpeg;
        jpeg.Assign(bmp);
        try {
            jpeg.SaveToFile(target);
        } catch (const EFCreateError& e) {
            return e.Message() == expected ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(outcome, 0) << "1: saved anyway, 2: another message, " << CannotChangeUser << ": could not drop root";
    std::ifstream in(locked / "out.jpg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old contents");
    EXPECT_EQ(FilesIn(locked), (std::vector<std::string>{"out.jpg"}));
}
