// The PNG reader's frame: signature, header pass, chunk loop, the palette,
// gamma, background and transparency chunks, errors and progress notices.

#include "PngLoad.h"

#include <gtest/gtest.h>

using namespace pngwriter;
using namespace pngload;

namespace {

// A 2 × 2 8-bit grey image: IHDR data and its one IDAT chunk.
const Bytes kGrayIhdr = IhdrData(2, 2, 8, 0);
// Rows 10 20 and 30 40 let tests check the corners: pixel (0,0) is grey 10 and pixel (1,1) is grey
// 40.
const Bytes kGrayIdat = Chunk("IDAT", Zlib(Unfiltered({{10, 20}, {30, 40}})));

// Builds signature, IHDR, the before chunks, the one IDAT, the after chunks and IEND, so a test
// can place a chunk on either side of the image data.
Bytes GrayFile(std::initializer_list<Bytes> before, std::initializer_list<Bytes> after = {})
{
    Bytes out = Cat({kSignature, Chunk("IHDR", kGrayIhdr)});
    for (const Bytes& c : before)
        out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), kGrayIdat.begin(), kGrayIdat.end());
    for (const Bytes& c : after)
        out.insert(out.end(), c.begin(), c.end());
    const Bytes end = Chunk("IEND");
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// One 1 × 1 image of the colour type and depth, its sample bytes zero.
Bytes OnePixelIdat(int colorType, int depth)
{
    // Colour type 2 has 3 samples, 6 has 4, 4 has 2, and grey or palette has 1; a row is rounded
    // up to whole bytes, e.g. RGB 16-bit gives (3 · 16 + 7) / 8 = 6 and grey 1-bit gives (1 + 7) /
    // 8 = 1.
    const int channels = colorType == 2 ? 3 : colorType == 6 ? 4 : colorType == 4 ? 2 : 1;
    return Chunk("IDAT", Zlib(Unfiltered({Bytes(static_cast<std::size_t>((channels * depth + 7) / 8), 0)})));
}

const std::string kFormatError = "Cannot load image. Invalid or unexpected PNG image format.";
const std::string kCrcError = "Cannot load image. CRC error found in PNG file.";
const std::string kReadError = "EReadError: Stream read error";

} // namespace

TEST(PngChunksTest, CanLoadStreamNeedsMoreThanTheSignature)
{
    struct Case { Bytes data; bool expected; };
    const Case cases[] = {
        {kSignature, false},                            // exactly 8 bytes remain
        {Cat({kSignature, {0}}), true},                 // 9 bytes
        {Cat({{0x88}, Slice(kSignature, 1, 8), {0}}), false}, // wrong first byte
    };
    // Three junk bytes come first to show that the check starts at the stream's position and puts
    // the position back afterwards.
    for (const Case& c : cases) {
        TMemoryStream stream(Cat({{1, 2, 3}, c.data}));
        stream.SetPosition(3);
        EXPECT_EQ(TPNGGraphic::CanLoadStream(stream), c.expected);
        EXPECT_EQ(stream.Position(), 3);
    }
    // The base class answers false even for a valid PNG, so the answer depends on the class it is
    // called on.
    EXPECT_FALSE(TVyGraexGraphic::CanLoadStream(*std::make_unique<TMemoryStream>(GrayFile({}))));
}

TEST(PngChunksTest, HeaderPassFillsTheImageProperties)
{
    TPNGGraphic graphic;
    // 3 × 2, 16-bit, colour type 6, interlaced; the gAMA value 50000 is read in
    // hundred-thousandths, giving 0.5, and the tEXt before it is passed over.
    TMemoryStream stream(PngFile(IhdrData(3, 2, 16, 6, 1), {Chunk("tEXt", {'a'}), Chunk("gAMA", Be16({0, 50000}))}));
    ASSERT_TRUE(graphic.FillImageProperties(stream, 0));
    const TImageProperties& p = graphic.ImageProperties();
    // 16-bit samples are big-endian, and that is the only flag set.
    EXPECT_EQ(p.Flags, 1u << ifBigEndian);
    EXPECT_EQ(p.Width, 3);
    EXPECT_EQ(p.Height, 2);
    EXPECT_EQ(p.Layout, plRGBA);
    EXPECT_EQ(p.SampleBits, 16);
    EXPECT_EQ(p.SampleCount, 4);
    // 16 bits × 4 samples.
    EXPECT_EQ(p.PixelBits, 64);
    EXPECT_EQ(p.CompressionKind, 9);
    EXPECT_FLOAT_EQ(p.Gamma, 0.5f);
    EXPECT_TRUE(p.Interlaced);
    EXPECT_TRUE(p.HasAlpha);

    struct Case { Bytes ihdr; TPixelLayout layout; int samples; std::uint8_t kind; };
    // The same graphic is reused and Gamma is back to 1.0 without a gAMA, so each header pass
    // resets what it fills. Compression method 0 gives CompressionKind 9 and method 1 gives 0, and
    // colour type 5 maps to plUnknown.
    for (const Case& c : {Case{IhdrData(1, 1, 2, 0), plGray, 1, 9}, Case{IhdrData(1, 1, 8, 2), plRGB, 3, 9},
                          Case{IhdrData(1, 1, 4, 3), plIndexed, 1, 9}, Case{IhdrData(1, 1, 8, 4), plGrayAlpha, 1, 9},
                          Case{IhdrData(1, 1, 8, 5), plUnknown, 1, 9}, Case{IhdrData(1, 1, 8, 2, 0, 1), plRGB, 3, 0}}) {
        TMemoryStream s(PngFile(c.ihdr, {}));
        ASSERT_TRUE(graphic.FillImageProperties(s, 0));
        EXPECT_EQ(graphic.ImageProperties().Layout, c.layout);
        EXPECT_EQ(graphic.ImageProperties().SampleCount, c.samples);
        EXPECT_EQ(graphic.ImageProperties().CompressionKind, c.kind);
        EXPECT_FLOAT_EQ(graphic.ImageProperties().Gamma, 1.0f);
    }
}

TEST(PngChunksTest, LoadErrorsCarryTheirMessages)
{
    const Bytes ihdr = Chunk("IHDR", kGrayIhdr);
    struct Case { const char* what; Bytes file; std::string message; };
    // A file with neither gAMA nor IEND fails in the header pass, before any notice, as the notice
    // test below shows. The IHDR cut inside its CRC keeps 31 bytes: 8 of signature, 8 of length
    // and type, 13 of data and 2 of the 4 CRC bytes. The length 0x80000000 is one above 2^31 − 1.
    // The second gAMA case shows every gAMA is checked, not just the first.
    const Case cases[] = {
        {"empty file", {}, kReadError},
        {"signature cut short", Slice(kSignature, 0, 5), kReadError},
        {"wrong signature", Cat({{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x00}, ihdr}), kFormatError},
        {"first chunk not IHDR", Cat({kSignature, Chunk("gAMA", Be16({0, 1}))}), kFormatError},
        {"width 0", PngFile(IhdrData(0, 2, 8, 0), {kGrayIdat}), kFormatError},
        {"height 0", PngFile(IhdrData(2, 0, 8, 0), {kGrayIdat}), kFormatError},
        {"width above 2^31 - 1", PngFile(IhdrData(0x80000000u, 1, 8, 0), {kGrayIdat}), kFormatError},
        {"height above 2^31 - 1", PngFile(IhdrData(1, 0xFFFFFFFFu, 8, 0), {kGrayIdat}), kFormatError},
        {"IHDR under 13 bytes", PngFile(Slice(kGrayIhdr, 0, 12), {kGrayIdat}), kFormatError},
        {"IHDR CRC", Cat({kSignature, Chunk("IHDR", kGrayIhdr, 1), kGrayIdat, Chunk("IEND")}), kCrcError},
        {"IHDR cut inside its CRC", Slice(Cat({kSignature, ihdr}), 0, 31), kReadError},
        {"no gAMA and no IEND", Cat({kSignature, ihdr, kGrayIdat}), kReadError},
        {"chunk length above 2^31 - 1", Cat({kSignature, ihdr, {0x80, 0, 0, 0, 't', 'E', 'X', 't'}}), kFormatError},
        {"compression method 1", PngFile(IhdrData(2, 2, 8, 0, 0, 1), {kGrayIdat}),
         "Cannot load image. The compression scheme is not supported for PNG files."},
        {"PLTE of 100 bytes, file ending inside it",
         Cat({kSignature, ihdr, Chunk("gAMA", Be16({0, 45455})), Slice(Chunk("PLTE", Bytes(100, 0)), 0, 20)}),
         "Cannot load image. Palette in PNG file is invalid."},
        {"PLTE CRC", GrayFile({Chunk("PLTE", Bytes(6, 0), 1)}), kCrcError},
        {"gAMA CRC (header pass)", GrayFile({Chunk("gAMA", Be16({0, 45455}), 1)}), kCrcError},
        {"bKGD CRC", GrayFile({Chunk("bKGD", Be16({1}), 1)}), kCrcError},
        {"tRNS CRC", GrayFile({Chunk("tRNS", Be16({1}), 1)}), kCrcError},
        {"gAMA under 4 bytes", GrayFile({Chunk("gAMA", Be16({1}))}), kFormatError},
        {"second gAMA under 4 bytes", GrayFile({Chunk("gAMA", Be16({0, 1})), Chunk("gAMA", {1})}), kFormatError},
        {"grey bKGD of 1 byte", GrayFile({Chunk("bKGD", {1})}), kFormatError},
        {"grey tRNS of 1 byte", GrayFile({Chunk("tRNS", {1})}), kFormatError},
        {"RGB bKGD of 4 bytes",
         PngFile(IhdrData(1, 1, 8, 2), {Chunk("bKGD", Be16({1, 2})), OnePixelIdat(2, 8)}), kFormatError},
        {"RGB tRNS of 5 bytes",
         PngFile(IhdrData(1, 1, 8, 2), {Chunk("tRNS", {0, 1, 0, 2, 0}), OnePixelIdat(2, 8)}), kFormatError},
        {"palette bKGD without data",
         PngFile(IhdrData(1, 1, 8, 3), {Chunk("PLTE", Bytes(3, 0)), Chunk("bKGD"), OnePixelIdat(3, 8)}), kFormatError},
        {"unknown critical chunk", GrayFile({Chunk("ZzZz")}),
         "Cannot load PNG image. Unexpected but critical chunk detected."},
        {"PLTE right after the IDAT run", GrayFile({}, {Chunk("PLTE", Bytes(3, 0))}),
         "Cannot load PNG image. Unexpected but critical chunk detected."},
        {"PLTE of a 16-bit indexed image", PngFile(IhdrData(1, 1, 16, 3), {Chunk("PLTE", Bytes(3, 0))}),
         "Invalid color format in PNG file."},
        {"file ends right after the last IDAT", Cat({kSignature, ihdr, Chunk("gAMA", Be16({0, 1})), kGrayIdat}),
         kReadError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(c.file), c.message) << c.what;
}

TEST(PngChunksTest, WhatTheReaderPassesOverStillLoads)
{
    const Bytes iendBadCrc = Chunk("IEND", {}, 1);
    struct Case { const char* what; Bytes file; };
    // Chunk's third argument gives the chunk a wrong CRC, as the case names show; the lower-case
    // case rewraps IDAT's data, taken from byte 8 (after length and type) to 4 before the end
    // (before the CRC).
    const Case cases[] = {
        {"ancillary chunk with a wrong CRC", GrayFile({Chunk("tEXt", {'k', 0, 'v'}, 7)})},
        {"IEND with a wrong CRC", Cat({kSignature, Chunk("IHDR", kGrayIhdr), kGrayIdat, iendBadCrc})},
        {"IEND without its CRC", Cat({kSignature, Chunk("IHDR", kGrayIhdr), kGrayIdat, Slice(iendBadCrc, 0, 8)})},
        {"critical chunk and garbage after IEND", Cat({GrayFile({}), Chunk("ZZZZ"), {1, 2, 3}})},
        {"types in any letter case",
         Cat({kSignature, Chunk("ihdr", kGrayIhdr), Chunk("Gama", Be16({0, 45455})), Chunk("idat", Slice(kGrayIdat, 8, kGrayIdat.size() - 4)),
              Chunk("iend")})},
        {"unknown chunk after the IDAT run with a wrong CRC", GrayFile({}, {Chunk("zzZZ", {1}, 3)})},
    };
    // Every case must still yield the full image, checked through its last pixel.
    for (const Case& c : cases) {
        TPNGGraphic graphic;
        EXPECT_NO_THROW(Loaded(graphic, c.file)) << c.what;
        EXPECT_EQ(graphic.Width(), 2) << c.what;
        EXPECT_EQ(graphic.PixelColor(1, 1), 0x282828u) << c.what; // grey 40
    }
}

TEST(PngChunksTest, LoadsFromTheStreamsPosition)
{
    // Four junk bytes precede the file; loading starts at the stream's current position, so pixel
    // (0,0) is the first sample, 10.
    const Bytes file = Cat({{'j', 'u', 'n', 'k'}, GrayFile({})});
    TMemoryStream stream(file);
    stream.SetPosition(4);
    TPNGGraphic graphic;
    graphic.LoadFromStream(stream);
    EXPECT_EQ(graphic.PixelColor(0, 0), 0x0A0A0Au);
}

TEST(PngChunksTest, FileWithoutImageDataIsRefusedAsCutShort)
{
    // A header's size and no rows for it, as when the data stops early.
    for (const Bytes& file : {PngFile(kGrayIhdr, {}), PngFile(kGrayIhdr, {Chunk("bKGD", Be16({1})), Chunk("tEXt")})}) {
        TRecordingPNG png;
        // Without IDAT the decoder gets no data for the header's rows, which is reported as a
        // compression error; the graphic stays empty and only the preparing stage's two notices
        // are sent.
        EXPECT_EQ(LoadError(png.Graphic, file), "Cannot load image. Compression error found in PNG file.");
        EXPECT_TRUE(png.Graphic.Empty());
        ASSERT_EQ(png.Notices.size(), 2u);
        EXPECT_EQ(png.Notices[0].Stage, psStarting);
        EXPECT_EQ(png.Notices[0].Msg, "Preparing...");
        EXPECT_EQ(png.Notices[1].Stage, psEnding);
    }
}

TEST(PngChunksTest, ProgressNoticesOfAPlainImage)
{
    TRecordingPNG png;
    // A 5 × 3 grey image of three zero rows, 5 bytes each.
    png.Load(PngFile(IhdrData(5, 3, 8, 0), {Chunk("IDAT", Zlib(Unfiltered({Bytes(5), Bytes(5), Bytes(5)})))}));
    const TRect first{0, 0, 5, 1};
    // Two preparing notices, one start of transfer, one running notice per row and one end: 2 + 1
    // + 3 + 1 = 7.
    ASSERT_EQ(png.Notices.size(), 7u);
    EXPECT_EQ(png.Notices[0].Msg, "Preparing...");
    EXPECT_EQ(png.Notices[0].Area, first);
    EXPECT_EQ(png.Notices[1].Stage, psEnding); // at the IDAT chunk
    EXPECT_EQ(png.Notices[2].Stage, psStarting);
    EXPECT_EQ(png.Notices[2].Msg, "Transfering...");
    // Percent is row × 100 / height, rounded: 0, 33.3 to 33, 66.7 to 67.
    const int percents[] = {0, 33, 67};
    for (int r = 0; r < 3; ++r) {
        const TNotice& n = png.Notices[3 + r];
        EXPECT_EQ(n.Stage, psRunning);
        EXPECT_EQ(n.Percent, percents[r]);
        EXPECT_TRUE(n.Redraw);
        // Each running notice covers the row just transferred.
        EXPECT_EQ(n.Area, (TRect{0, r, 5, r + 1}));
        EXPECT_EQ(n.Msg, "");
    }
    EXPECT_EQ(png.Notices[6].Stage, psEnding);
    // The final area is the row after the last one, row 3 of a 3-row image.
    EXPECT_EQ(png.Notices[6].Area, (TRect{0, 3, 5, 4}));
}

TEST(PngChunksTest, FailedLoadsSendTheirNoticesUpToTheFailure)
{
    struct Case { const char* what; Bytes file; std::vector<TProgressStage> stages; };
    // Compression method 1 fails after the preparing notices; once both rows are decoded, their
    // two running notices arrive before the missing IEND is met.
    const Case cases[] = {
        {"empty file", {}, {}},
        {"no IEND, no gAMA (header pass)", Cat({kSignature, Chunk("IHDR", kGrayIhdr), kGrayIdat}), {}},
        {"compression method 1", PngFile(IhdrData(2, 2, 8, 0, 0, 1), {kGrayIdat}), {psStarting, psEnding}},
        // The header after the IDAT chunk is read as soon as that chunk is.
        {"file ends after its IDAT chunk",
         Cat({kSignature, Chunk("IHDR", kGrayIhdr), Chunk("gAMA", Be16({0, 45455})), kGrayIdat}),
         {psStarting, psEnding, psStarting, psEnding}},
        {"no IEND after the image",
         Cat({kSignature, Chunk("IHDR", kGrayIhdr), Chunk("gAMA", Be16({0, 45455})), kGrayIdat, Chunk("tEXt")}),
         {psStarting, psEnding, psStarting, psRunning, psRunning, psEnding}},
    };
    for (const Case& c : cases) {
        TRecordingPNG png;
        // Any exception type counts here; only the stages of the notices sent before it are
        // compared.
        EXPECT_ANY_THROW(png.Load(c.file)) << c.what;
        std::vector<TProgressStage> stages;
        for (const TNotice& n : png.Notices)
            stages.push_back(n.Stage);
        EXPECT_EQ(stages, c.stages) << c.what;
    }
}

TEST(PngChunksTest, BackgroundAndKeyColours)
{
    struct Case {
        const char* what;
        int colorType, depth;
        Bytes bkgd, trns;
        TColor fill, key;
    };
    // Colours are 0x00BBGGRR with red in the low byte, e.g. RGB 1, 2, 3 gives 0x030201. The fill
    // keeps a grey level in red only, while the key repeats it in all three. 16-bit values are
    // scaled to 8 bits (65535 to 0xFF, 32768 to 0x7F), and 8-bit ones take the low byte of the
    // 2-byte field (0x0101 to 0x01).
    const Case cases[] = {
        {"grey 8", 0, 8, Be16({128}), Be16({128}), 0x000080, 0x808080},
        {"grey 2", 0, 2, Be16({3}), Be16({3}), 0x00000F, 0x0F0F0F},
        {"grey 1, low byte only", 0, 1, Be16({0x0101}), Be16({0x0101}), 0x000001, 0x010101},
        {"grey 16", 0, 16, Be16({65535}), Be16({32768}), 0x0000FF, 0x7F7F7F},
        {"grey alpha 8: bKGD as grey, no key", 4, 8, Be16({0x1234}), Be16({1}), 0x000034, clNone},
        {"RGB 16", 2, 16, Be16({65535, 0, 32768}), Be16({65535, 0, 32768}), 0x7F00FF, 0x7F00FF},
        {"RGB 8, low bytes", 2, 8, Be16({0x101, 0x202, 0x303}), Be16({1, 2, 3}), 0x030201, 0x030201},
        {"RGBA 8: no key", 6, 8, Be16({1, 2, 3}), Be16({1, 2, 3}), 0x030201, clNone},
        {"palette: index, no key", 3, 8, {5}, {0, 0, 0}, 0x000005, clNone},
    };
    for (const Case& c : cases) {
        // Palette images get a 3-entry PLTE of 9 zero bytes and the others a tEXt in its place, so
        // the chunk order is the same in every case.
        const Bytes plte = c.colorType == 3 ? Chunk("PLTE", Bytes(9, 0)) : Chunk("tEXt", {'x'});
        TPNGGraphic graphic;
        Loaded(graphic, PngFile(IhdrData(1, 1, c.depth, c.colorType),
                                {plte, Chunk("bKGD", c.bkgd), Chunk("tRNS", c.trns), OnePixelIdat(c.colorType, c.depth)}));
        EXPECT_EQ(graphic.FillColor(), c.fill) << c.what;
        EXPECT_EQ(graphic.TransparentColor(), c.key) << c.what;
        // Transparent is set exactly when tRNS yielded a key colour.
        EXPECT_EQ(graphic.Transparent(), c.key != clNone) << c.what;
    }
}

TEST(PngChunksTest, TransparencyRightAfterTheImageDataIsPassedOver)
{
    TPNGGraphic graphic;
    // A tRNS right after the IDAT run is not applied.
    Loaded(graphic, GrayFile({}, {Chunk("tRNS", Be16({10}))}));
    EXPECT_FALSE(graphic.Transparent());
    EXPECT_EQ(graphic.TransparentColor(), clNone);
}

TEST(PngChunksTest, GammaBeforeTheImageDataCorrectsTheLastOneWinning)
{
    // Image gamma 1.0 maps grey 128 to 186; 0.45455 keeps it at 128.
    const Bytes gammaOne = Chunk("gAMA", Be16({1, 0x86A0})), gammaScreen = Chunk("gAMA", Be16({0, 45455}));
    struct Case { Bytes first, second; int grey128; };
    // Only the later gAMA counts: screen then 1.0 gives 186, and 1.0 then screen gives 128;
    // 0x186A0 is 100000, i.e. 1.0.
    for (const Case& c : {Case{gammaScreen, gammaOne, 186}, Case{gammaOne, gammaScreen, 128}}) {
        TPNGGraphic graphic;
        Loaded(graphic, GrayFile({c.first, c.second}));
        EXPECT_EQ(graphic.PaletteEntries()[128].peRed, c.grey128);
        EXPECT_TRUE(graphic.ImageProperties().HasFlag(ifGammaSet));
    }
}

TEST(PngChunksTest, GammaAfterThePaletteLeavesThePaletteUncorrected)
{
    TPNGGraphic graphic;
    // Image gamma 0.5 would darken every colour (128 to 56).
    Loaded(graphic, PngFile(IhdrData(1, 1, 8, 3), {Chunk("PLTE", {128, 64, 32}), Chunk("gAMA", Be16({0, 50000})),
                                                  OnePixelIdat(3, 8)}));
    // Red sits in the low byte: 128, 64, 32 read as 0x204080.
    EXPECT_EQ(graphic.PixelColor(0, 0), 0x204080u);
    EXPECT_TRUE(graphic.ImageProperties().HasFlag(ifGammaSet));
    // The gamma is still recorded even though the palette was left uncorrected.
    EXPECT_FLOAT_EQ(graphic.ImageProperties().Gamma, 0.5f);
}

TEST(PngChunksTest, AssignCopiesTheImageProperties)
{
    TPNGGraphic source, copy;
    Loaded(source, GrayFile({Chunk("gAMA", Be16({0, 50000}))}));
    // Assign takes over the image properties as well as the pixels.
    copy.Assign(source);
    EXPECT_FLOAT_EQ(copy.ImageProperties().Gamma, 0.5f);
    EXPECT_EQ(copy.ImageProperties().Width, 2);
    EXPECT_EQ(copy.PixelColor(1, 0), source.PixelColor(1, 0));
}

TEST(PngChunksTest, CanLoadFileAsksTheClassItIsCalledOn)
{
    // A PngSuite file found under the test data directory.
    const std::string file = std::string(QUILLON_TESTDATA_DIR) + "/pngsuite/basn0g01.png";
    EXPECT_TRUE(TPNGGraphic::CanLoadFile(file));
    // The base class declines a file that the PNG class accepts.
    EXPECT_FALSE(TVyGraexGraphic::CanLoadFile(file));
    // A missing file raises EFOpenError instead of returning false.
    EXPECT_THROW(TPNGGraphic::CanLoadFile(file + ".missing"), EFOpenError);
}
