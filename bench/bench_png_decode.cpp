// Decoding photo-sized PNG files (1920 × 1080) of six kinds with the
// program's reader, with libpng into 8-bit RGB, and with zlib's inflate alone
// of the same image data; and the reader's row filters alone on rows of that
// width. The files are made here, with adaptive filters as encoders commonly
// write them, from a synthetic natural-looking image: smooth fractal noise
// for shapes and light, plus a little per-pixel grain.

#include "bench/LibpngBaseline.h"
#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Classes.h"
#include "tests/support/PngWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

using pngwriter::Bytes;

// Value noise on a lattice of the given cell size, smoothly interpolated.
class ValueNoise {
public:
    explicit ValueNoise(unsigned seed) : FSeed(seed) {}
    double At(double x, double y) const
    {
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = Smooth(x - x0), fy = Smooth(y - y0);
        const double a = Lattice(x0, y0), b = Lattice(x0 + 1, y0), c = Lattice(x0, y0 + 1), d = Lattice(x0 + 1, y0 + 1);
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
    }

private:
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    double Lattice(int x, int y) const
    {
        std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + FSeed;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    }
    unsigned FSeed;
};

double Fractal(const ValueNoise& noise, double x, double y)
{
    double sum = 0, amplitude = 0.5, scale = 1.0 / 256;
    for (int octave = 0; octave < 6; ++octave, amplitude /= 2, scale *= 2)
        sum += amplitude * noise.At(x * scale, y * scale);
    return sum / (1 - std::pow(0.5, 6));
}

// Red, green, blue and alpha as 16-bit values.
struct Photo {
    std::vector<std::uint16_t> Samples; // 4 per pixel
};

Photo MakePhoto()
{
    const ValueNoise light(1), hue(2), detail(3), alpha(4);
    Photo photo;
    photo.Samples.resize(std::size_t{kWidth} * kHeight * 4);
    std::uint32_t grain = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double l = Fractal(light, x, y), h = Fractal(hue, x, y), d = Fractal(detail, x * 4.0, y * 4.0);
            const double base[3] = {0.55 * l + 0.35 * h, 0.6 * l + 0.2 * (1 - h), 0.4 * l + 0.4 * (1 - h) * d};
            std::uint16_t* p = &photo.Samples[(std::size_t{static_cast<std::size_t>(y)} * kWidth + x) * 4];
            for (int c = 0; c < 3; ++c) {
                grain = grain * 1664525u + 1013904223u;
                const double n = ((grain >> 16) & 0xFF) / 255.0 - 0.5; // about ±1.5 levels of 8 bits
                p[c] = static_cast<std::uint16_t>(std::clamp((base[c] + d * 0.1 + n * 0.012) * 65535.0, 0.0, 65535.0));
            }
            p[3] = static_cast<std::uint16_t>(std::clamp(Fractal(alpha, x, y) * 1.4 - 0.2, 0.0, 1.0) * 65535.0);
        }
    return photo;
}

enum Kind { kRGB8, kRGBA8, kRGB16, kGray8, kPalette8, kRGB8Adam7 };
const char* const kKindNames[] = {"RGB8", "RGBA8", "RGB16", "Gray8", "Palette8", "RGB8_Adam7"};

struct Encoded {
    Bytes File;
    Bytes ImageData; // the IDAT chunks' data, joined
    std::size_t RawSize = 0;
};

Encoded Encode(const Photo& photo, Kind kind)
{
    pngwriter::TPicture picture;
    picture.Width = kWidth;
    picture.Height = kHeight;
    picture.ColorType = kind == kRGBA8 ? 6 : kind == kGray8 ? 0 : kind == kPalette8 ? 3 : 2;
    picture.BitDepth = kind == kRGB16 ? 16 : 8;
    picture.Adam7 = kind == kRGB8Adam7;
    const int channels = pngwriter::Channels(picture.ColorType);
    const std::size_t rowBytes = std::size_t{kWidth} * channels * picture.BitDepth / 8;

    // A 6 × 7 × 6 colour cube for the palette image.
    if (kind == kPalette8)
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    picture.Palette.insert(picture.Palette.end(), {static_cast<std::uint8_t>(r * 51),
                                                                   static_cast<std::uint8_t>(g * 255 / 6),
                                                                   static_cast<std::uint8_t>(b * 51)});

    picture.Samples.resize(rowBytes * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint16_t* p = &photo.Samples[(std::size_t{static_cast<std::size_t>(y)} * kWidth + x) * 4];
            std::uint8_t* out = picture.Samples.data() + static_cast<std::size_t>(y) * rowBytes +
                                std::size_t{static_cast<std::size_t>(x)} * channels * picture.BitDepth / 8;
            const auto to8 = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
            switch (kind) {
            case kRGB16:
                for (int c = 0; c < 3; ++c) {
                    out[2 * c] = static_cast<std::uint8_t>(p[c] >> 8);
                    out[2 * c + 1] = static_cast<std::uint8_t>(p[c]);
                }
                break;
            case kGray8: out[0] = to8(static_cast<std::uint16_t>((p[0] * 299u + p[1] * 587u + p[2] * 114u) / 1000)); break;
            case kPalette8:
                out[0] = static_cast<std::uint8_t>((to8(p[0]) * 6 / 256) * 42 + (to8(p[1]) * 7 / 256) * 6 + to8(p[2]) * 6 / 256);
                break;
            default:
                for (int c = 0; c < channels; ++c)
                    out[c] = to8(p[c]);
            }
        }

    Encoded result;
    result.ImageData = pngwriter::ImageData(picture);
    result.File = pngwriter::PictureFile(picture, result.ImageData);
    result.RawSize = kind == kRGB8Adam7 ? rowBytes * kHeight * 2 : (rowBytes + 1) * kHeight; // Adam7: room enough
    return result;
}

const Photo& ThePhoto()
{
    static const Photo photo = MakePhoto();
    return photo;
}

const Encoded& File(Kind kind)
{
    static std::map<Kind, Encoded> files;
    auto it = files.find(kind);
    if (it == files.end())
        it = files.emplace(kind, Encode(ThePhoto(), kind)).first;
    return it->second;
}

void SetCounters(benchmark::State& state, const Encoded& file)
{
    state.counters["file_MB"] = static_cast<double>(file.File.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void BM_Reader(benchmark::State& state)
{
    const Encoded& file = File(static_cast<Kind>(state.range(0)));
    TMemoryStream stream(file.File);
    for (auto _ : state) {
        stream.SetPosition(0);
        TPNGGraphic graphic;
        graphic.LoadFromStream(stream);
        benchmark::DoNotOptimize(graphic.ScanLine(kHeight - 1));
    }
    state.SetLabel(kKindNames[state.range(0)]);
    SetCounters(state, file);
}

void BM_Libpng(benchmark::State& state)
{
    const Encoded& file = File(static_cast<Kind>(state.range(0)));
    for (auto _ : state) {
        TRgbImage image;
        if (!DecodeWithLibpng(file.File.data(), file.File.size(), image)) {
            state.SkipWithError("libpng failed");
            return;
        }
        benchmark::DoNotOptimize(image.Pixels.data());
    }
    state.SetLabel(kKindNames[state.range(0)]);
    SetCounters(state, file);
}

void BM_InflateOnly(benchmark::State& state)
{
    const Encoded& file = File(static_cast<Kind>(state.range(0)));
    Bytes out(file.RawSize);
    for (auto _ : state) {
        z_stream z{};
        inflateInit(&z);
        z.next_in = const_cast<Bytef*>(file.ImageData.data());
        z.avail_in = static_cast<uInt>(file.ImageData.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(kKindNames[state.range(0)]);
    SetCounters(state, file);
}

void Kinds(benchmark::internal::Benchmark* b)
{
    for (int kind = kRGB8; kind <= kRGB8Adam7; ++kind)
        b->Arg(kind);
    b->Unit(benchmark::kMillisecond);
}

// Row y of the photo in bytes of bpp bytes a pixel: grey (1), 16-bit grey
// (2), RGB (3), RGBA (4), 16-bit RGB (6) and 16-bit RGBA (8).
Bytes PhotoRow(const Photo& photo, int y, int bpp)
{
    const bool wide = bpp == 2 || bpp >= 6;
    const int samples = bpp / (wide ? 2 : 1);
    Bytes row;
    for (int x = 0; x < kWidth; ++x) {
        const std::uint16_t* p = &photo.Samples[(std::size_t{static_cast<std::size_t>(y)} * kWidth + x) * 4];
        for (int s = 0; s < samples; ++s) {
            const auto v = samples == 1 ? static_cast<std::uint16_t>((p[0] * 299u + p[1] * 587u + p[2] * 114u) / 1000)
                                        : p[s];
            if (wide)
                row.push_back(static_cast<std::uint8_t>(v >> 8));
            row.push_back(static_cast<std::uint8_t>(wide ? v : v >> 8));
        }
    }
    return row;
}

// One filter over a row of kWidth pixels, per filter and pixel size: a row
// of the photo filtered against the one above it, so that the predictions
// vary as they do in a photograph (Paeth's choice among left, up and upper
// left then follows no pattern a branch predictor could learn). Bytes per
// second count the row's bytes.
void BM_UnfilterRow(benchmark::State& state)
{
    const auto filter = static_cast<std::uint8_t>(state.range(0));
    const auto bpp = static_cast<std::int32_t>(state.range(1));
    const Bytes prior = PhotoRow(ThePhoto(), kHeight / 2 - 1, bpp), row = PhotoRow(ThePhoto(), kHeight / 2, bpp);
    const Bytes filtered = pngwriter::FilterRow(filter, row, prior, bpp);
    const Bytes line(filtered.begin() + 1, filtered.end()); // without the filter byte
    Bytes target(row.size());
    for (auto _ : state) {
        TPNGGraphic::UnfilterRow(filter, line.data(), prior.data(), target.data(), bpp,
                                 static_cast<std::int32_t>(line.size()));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    if (target != row)
        state.SkipWithError("the row did not reconstruct");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(line.size()));
}

BENCHMARK(BM_Reader)->Apply(Kinds);
BENCHMARK(BM_Libpng)->Apply(Kinds);
BENCHMARK(BM_InflateOnly)->Apply(Kinds);
BENCHMARK(BM_UnfilterRow)->ArgsProduct({{1, 2, 3, 4}, {1, 2, 3, 4, 6, 8}});

} // namespace

BENCHMARK_MAIN();
