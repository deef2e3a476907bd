// Writes the fuzzers' seed files into FOLDER/seeds: small PNG files with the
// structure that a mutation of the PNG suite seldom reaches (several IDAT
// runs, zlib streams longer than the image, streams that end at a row
// boundary, many small IDAT chunks), and small JPEG files of the kinds a
// decoder takes different roads for (grey, colour at two samplings,
// progressive, restart markers, many scans); into FOLDER/crashes the small
// saved inputs of faults the reader once had, and into FOLDER/row-crashes
// those of faults of a whole row that it makes. The files are committed;
// run this again only to change them:
//   build/fuzz/fuzz/make_fuzz_inputs fuzz

#include "tests/support/JpegWriter.h"
#include "tests/support/PngWriter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

using namespace pngwriter;

namespace {

std::mt19937 Random(20261215); // fixed, so that the files come out the same every time

Bytes RandomBytes(std::size_t count)
{
    Bytes out(count);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(Random());
    return out;
}

// count rows of rowBytes random bytes, each behind a filter byte that
// cycles through the five filters.
Bytes FilteredRows(std::size_t count, std::size_t rowBytes)
{
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(i % 5));
        const Bytes row = RandomBytes(rowBytes);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The rows of the seven Adam7 passes of a width x height picture.
Bytes Adam7Rows(int width, int height, int pixelBytes)
{
    Bytes out;
    for (const TPass& p : kAdam7) {
        const int pixels = (width - p.Column0 + p.ColumnStep - 1) / p.ColumnStep;
        const int rows = (height - p.Row0 + p.RowStep - 1) / p.RowStep;
        if (pixels > 0 && rows > 0) {
            const Bytes pass = FilteredRows(static_cast<std::size_t>(rows), static_cast<std::size_t>(pixels * pixelBytes));
            out.insert(out.end(), pass.begin(), pass.end());
        }
    }
    return out;
}

// The stream as IDAT chunks of the sizes in turn, repeated, the rest in the
// last one.
std::vector<Bytes> Idats(const Bytes& stream, const std::vector<std::size_t>& sizes, int repeat = 1)
{
    std::vector<Bytes> out;
    std::size_t at = 0;
    for (int r = 0; r < repeat; ++r)
        for (std::size_t size : sizes) {
            const std::size_t end = std::min(stream.size(), at + size);
            out.push_back(Chunk("IDAT", Slice(stream, at, end)));
            at = end;
        }
    out.push_back(Chunk("IDAT", Slice(stream, at, stream.size())));
    return out;
}

Bytes Text(const std::string& keyword, const std::string& value)
{
    Bytes data(keyword.begin(), keyword.end());
    data.push_back(0);
    data.insert(data.end(), value.begin(), value.end());
    return Chunk("tEXt", data);
}

// A JPEG file of a gradient with grain, by libjpeg at quality 75. The grain
// has its own generator, so that the PNG files stay as they were.
Bytes JpegFile(int width, int height, int components, const jpegwriter::Settings& settings)
{
    std::mt19937 grain(static_cast<unsigned>(width * 1000 + height));
    const std::size_t rowBytes = static_cast<std::size_t>(width * components);
    Bytes pixels(rowBytes * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + grain() % 16);
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(&pixels[rowBytes * static_cast<std::size_t>(y)]);
    return jpegwriter::EncodeJpeg(rows.data(), static_cast<unsigned>(width), static_cast<unsigned>(height), components,
                                  settings);
}

// A flat grey picture coded in its DC scan and one scan of all its AC
// coefficients, that second scan then repeated while the file stays within
// bytes: each repeat is a few bytes of end-of-band runs that the decoder
// takes as a pass over every block.
Bytes ManyScans(int width, int height, std::size_t bytes)
{
    jpegwriter::Settings settings;
    settings.Scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, DCTSIZE2 - 1, 0, 0}};
    const Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 128);
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(&pixels[static_cast<std::size_t>(width) * static_cast<std::size_t>(y)]);
    const Bytes file =
        jpegwriter::EncodeJpeg(rows.data(), static_cast<unsigned>(width), static_cast<unsigned>(height), 1, settings);
    const jpegwriter::ScanSpan last = jpegwriter::Scans(file).back();
    const std::size_t repeats = (std::max(bytes, file.size()) - file.size()) / (last.End - last.Begin);
    return jpegwriter::RepeatLastScan(file, repeats);
}

std::map<std::string, Bytes> Seeds()
{
    const Bytes grey = FilteredRows(4, 4);  // 4 x 4, 8-bit grey
    const Bytes rgb = FilteredRows(8, 24);  // 8 x 8, 8-bit RGB
    const Bytes rgba = FilteredRows(16, 64); // 16 x 16, 8-bit RGBA
    const Bytes rgbStream = Zlib(rgb);
    const auto greyPlus = [&](std::size_t extra) { return Cat({grey, RandomBytes(extra)}); };
    std::map<std::string, Bytes> seeds;
    // Two runs of IDAT chunks with another chunk between them.
    seeds["two-idat-runs.png"] =
        PngFile(IhdrData(8, 8, 8, 2), {Chunk("IDAT", Slice(rgbStream, 0, 60)), Text("Cut", "here"),
                                       Chunk("IDAT", Slice(rgbStream, 60, rgbStream.size()))});
    seeds["second-run-empty.png"] =
        PngFile(IhdrData(8, 8, 8, 2), {Chunk("IDAT", rgbStream), Text("A", "b"), Chunk("IDAT")});
    // zlib streams that hold more than the picture needs.
    seeds["stream-longer-than-image.png"] = PngFile(IhdrData(4, 4, 8, 0), {Chunk("IDAT", Zlib(greyPlus(64)))});
    seeds["longer-stream-over-chunks.png"] = PngFile(IhdrData(4, 4, 8, 0), Idats(Zlib(greyPlus(300), 0), {7, 20, 40}));
    // Streams that end at a row boundary before the last row.
    seeds["stream-ends-after-row-2.png"] = PngFile(IhdrData(4, 3, 8, 0), {Chunk("IDAT", Zlib(Slice(grey, 0, 10)))});
    seeds["stream-ends-then-more-data.png"] =
        PngFile(IhdrData(4, 3, 8, 0), {Chunk("IDAT", Zlib(Slice(grey, 0, 5))), Chunk("IDAT", {1, 2, 3})});
    // Many small IDAT chunks, empty ones among them.
    seeds["many-small-idats.png"] = PngFile(IhdrData(16, 16, 8, 6), Idats(Zlib(rgba), {1, 0, 2, 3, 0}, 40));
    seeds["adam7-small-idats.png"] = PngFile(IhdrData(8, 8, 8, 2, 1), Idats(Zlib(Adam7Rows(8, 8, 3)), {2, 0, 1}, 30));
    // Palette, transparency, background and gamma before the image data.
    seeds["palette-trns-bkgd.png"] =
        PngFile(IhdrData(8, 4, 4, 3), {Chunk("PLTE", RandomBytes(16 * 3)), Chunk("tRNS", RandomBytes(16)),
                                       Chunk("bKGD", {3}), Chunk("IDAT", Zlib(FilteredRows(4, 4)))});
    seeds["grey16-gamma-key.png"] =
        PngFile(IhdrData(4, 4, 16, 0), {Chunk("gAMA", {0, 0, 0xB1, 0x8F}), Chunk("tRNS", Be16({0x1234})),
                                        Chunk("IDAT", Zlib(FilteredRows(4, 8)))});
    // A stream longer than the picture, run on in a second IDAT run.
    const Bytes longer = Zlib(greyPlus(200));
    seeds["longer-stream-two-runs.png"] =
        PngFile(IhdrData(4, 4, 8, 0), {Chunk("IDAT", Slice(longer, 0, 40)), Text("Cut", "here"),
                                       Chunk("IDAT", Slice(longer, 40, longer.size()))});
    // JPEG files; the row target reads a source that starts with 0xFF as JPEG.
    jpegwriter::Settings fullChroma, progressive, restarts;
    fullChroma.FullChroma = true;
    progressive.Progressive = true;
    restarts.RestartRows = 1;
    seeds["grey.jpg"] = JpegFile(16, 16, 1, {});
    seeds["colour-420.jpg"] = JpegFile(24, 16, 3, {});
    seeds["colour-444-odd-size.jpg"] = JpegFile(13, 7, 3, fullChroma);
    seeds["progressive.jpg"] = JpegFile(16, 16, 3, progressive);
    seeds["restart-markers.jpg"] = JpegFile(32, 32, 3, restarts);
    seeds["many-scans.jpg"] = ManyScans(256, 128, 3000);
    return seeds;
}

// Files that each showed a fault of the reader; their outcomes are pinned
// by the saved-input test.
std::map<std::string, Bytes> FaultInputs()
{
    // A 1 x 1 grey picture whose 3 KB stream runs on over three IDAT chunks
    // in two runs: the first run decodes the only row with input left over.
    const Bytes longStream = Zlib(Cat({{0, 0x80}, RandomBytes(3000)}));
    // A stream far too short for the header's size.
    const Bytes tinyStream = {0x78, 0x9C, 0x63, 0x00};
    std::map<std::string, Bytes> inputs;
    inputs["second-idat-run-leftover-data.png"] =
        PngFile(IhdrData(1, 1, 8, 0), {Chunk("IDAT", Slice(longStream, 0, 30)), Chunk("IDAT", Slice(longStream, 30, 1030)),
                                       Text("Note", "between"), Chunk("IDAT", Slice(longStream, 1030, 1100))});
    // A complete picture, then a stray run of one empty IDAT chunk.
    inputs["stray-empty-idat-run.png"] = PngFile(
        IhdrData(1, 1, 8, 0), {Chunk("IDAT", Zlib({0, 0xC0})), Text("A", "b"), Text("C", "d"), Chunk("IDAT")});
    // 4 x 3 grey whose complete stream holds 2 of the 3 rows.
    inputs["stream-ends-at-row-boundary.png"] =
        PngFile(IhdrData(4, 3, 8, 0), {Chunk("IDAT", Zlib({0, 1, 2, 3, 4, 0, 1, 2, 3, 4}))});
    // Beyond the largest picture; and within it, but with too little data.
    inputs["huge-header-tiny-idat.png"] = PngFile(IhdrData(37000, 38000, 8, 2), {Chunk("IDAT", tinyStream)});
    inputs["large-header-tiny-idat.png"] = PngFile(IhdrData(16384, 16384, 8, 2), {Chunk("IDAT", tinyStream)});
    return inputs;
}

// Files that each showed a fault of a whole row; replayed by run.sh.
std::map<std::string, Bytes> RowFaultInputs()
{
    std::map<std::string, Bytes> inputs;
    // 15,000 scans of a 4096 x 4096 picture in 512 KiB: half a minute of
    // work in the row target before the scans were counted, more than its
    // timeout; a file of the kind small enough for a new input costs less
    // than the largest honest one (run.sh).
    inputs["jpeg-thousands-of-scans.jpg"] = ManyScans(4096, 4096, 512 * 1024);
    return inputs;
}

void WriteAll(const std::filesystem::path& folder, const std::map<std::string, Bytes>& files)
{
    std::filesystem::create_directories(folder);
    for (const auto& [name, data] : files)
        WriteBytes(folder / name, data);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: make_fuzz_inputs FOLDER\n");
        return 2;
    }
    WriteAll(std::filesystem::path(argv[1]) / "seeds", Seeds());
    WriteAll(std::filesystem::path(argv[1]) / "crashes", FaultInputs());
    WriteAll(std::filesystem::path(argv[1]) / "row-crashes", RowFaultInputs());
    return 0;
}
