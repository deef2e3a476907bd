/*
 * Synthesizes the benchmark pictures and writes them out as PNG batches. MakePicture builds a
 * float field per channel from random waves, blends ellipses over it, then adds lattice noise and
 * per-pixel grain and rounds the result to 8 bits; one seed fixes every draw. ToPng converts that
 * RGB into the batch's colour type and depth. FiledAs encodes it with adaptive or all-Paeth row
 * filters. BatchFiles writes each missing file under a name built from its index and keeps files
 * that already exist.
 */
#include "bench/Corpus.h"

#include "tests/support/PngWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace fs = std::filesystem;

TCorpusPicture MakePicture(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Rgb and field both hold width × height × 3 samples, row by row; for example, 1920 × 1080
    // gives 6220800.
    TCorpusPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::vector<float> field(static_cast<std::size_t>(width) * height * 3);

    // Shading: a few low-frequency waves per channel, separable per axis.
    for (int c = 0; c < 3; ++c) {
        // Each channel's base level lies between 60 and 180 and is added once, on the first wave
        // only.
        const float base = 60.0f + 120.0f * unit(random);
        for (int wave = 0; wave < 3; ++wave) {
            // This gives 0.5 to 3 full cycles across the picture (6.2831853 is 2π), so the shading
            // stays low in frequency.
            const float fx = (0.5f + 2.5f * unit(random)) * 6.2831853f / static_cast<float>(width);
            const float fy = (0.5f + 2.5f * unit(random)) * 6.2831853f / static_cast<float>(height);
            const float amplitude = 15.0f + 25.0f * unit(random);
            // The cosine and sine along x are computed once per wave and reused on every row,
            // since cos(a + b) = cos a cos b − sin a sin b splits the 2-D wave into per-axis
            // factors.
            std::vector<float> cx(static_cast<std::size_t>(width)), sx(cx.size());
            for (int x = 0; x < width; ++x) {
                cx[static_cast<std::size_t>(x)] = std::cos(fx * static_cast<float>(x));
                sx[static_cast<std::size_t>(x)] = std::sin(fx * static_cast<float>(x));
            }
            for (int y = 0; y < height; ++y) {
                const float fyy = fy * static_cast<float>(y);
                const float cy = std::cos(fyy) * amplitude, sy = std::sin(fyy) * amplitude;
                // row points at channel c of the row's first pixel, so row[x * 3] is that channel
                // of pixel x.
                float* row = field.data() + static_cast<std::size_t>(y) * width * 3 + c;
                for (int x = 0; x < width; ++x)
                    row[x * 3] += cx[static_cast<std::size_t>(x)] * cy - sx[static_cast<std::size_t>(x)] * sy +
                                  (wave == 0 ? base : 0.0f);
            }
        }
    }
    // Soft shapes: ellipses with a blurred rim, each in a colour of its own.
    const int shapes = 24;
    for (int s = 0; s < shapes; ++s) {
        const float cx = unit(random) * static_cast<float>(width), cy = unit(random) * static_cast<float>(height);
        // Radii run from 3% to 18% of the picture's size on each axis.
        const float rx = (0.03f + 0.15f * unit(random)) * static_cast<float>(width);
        const float ry = (0.03f + 0.15f * unit(random)) * static_cast<float>(height);
        const float colour[3] = {255.0f * unit(random), 255.0f * unit(random), 255.0f * unit(random)};
        // The visited box reaches 1.2 radii around the centre, clipped to the picture; a shape
        // near an edge just visits fewer pixels, or none.
        const int x0 = std::max(0, int(cx - rx * 1.2f)), x1 = std::min(width, int(cx + rx * 1.2f));
        const int y0 = std::max(0, int(cy - ry * 1.2f)), y1 = std::min(height, int(cy + ry * 1.2f));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Cover is a full 0.8 for d ≤ 0.9 and fades to zero at d = 1.1; for example, d =
                // 1.0 gives (0.1 × 5) × 0.8 = 0.4.
                const float cover = std::clamp((1.1f - d) * 5.0f, 0.0f, 1.0f) * 0.8f;
                if (cover <= 0.0f)
                    continue;
                float* p = field.data() + (static_cast<std::size_t>(y) * width + x) * 3;
                for (int c = 0; c < 3; ++c)
                    p[c] = p[c] * (1.0f - cover) + colour[c] * cover;
            }
    }
    // Texture: value noise on a 16-pixel grid; grain: a few levels per pixel.
    const int grid = 16;
    // The extra lattice columns and rows keep gx + 1 and gy + 1 inside at the last cell; for
    // example, width 1920 gives gw = 122, while gx reaches only 119.
    const int gw = width / grid + 2, gh = height / grid + 2;
    std::vector<float> lattice(static_cast<std::size_t>(gw) * gh);
    for (float& v : lattice)
        v = (unit(random) - 0.5f) * 18.0f;
    std::uniform_int_distribution<int> grain(-3, 3);
    for (int y = 0; y < height; ++y) {
        const int gy = y / grid;
        const float ty = float(y % grid) / float(grid);
        for (int x = 0; x < width; ++x) {
            const int gx = x / grid;
            const float tx = float(x % grid) / float(grid);
            const auto at = [&](int i, int j) { return lattice[static_cast<std::size_t>(j) * gw + i]; };
            // Bilinear blend of the four lattice corners around the pixel, weighted by tx and ty,
            // the pixel's place inside its 16-pixel cell.
            const float texture = (at(gx, gy) * (1 - tx) + at(gx + 1, gy) * tx) * (1 - ty) +
                                  (at(gx, gy + 1) * (1 - tx) + at(gx + 1, gy + 1) * tx) * ty;
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
            // Sums field, texture and a grain of −3 to 3, rounds, and clamps to 0..255.
            for (int c = 0; c < 3; ++c)
                picture.Rgb[i + c] = static_cast<std::uint8_t>(
                    std::clamp(std::lround(field[i + c] + texture + static_cast<float>(grain(random))), 0L, 255L));
        }
    }
    return picture;
}

namespace {

// The picture as a PNG picture of the kind.
pngwriter::TPicture ToPng(const TCorpusPicture& p, TKind kind, unsigned seed)
{
    // Starts as 8-bit colour type 2, interlaced only for the Adam7 kind; the cases below change
    // type, depth and samples.
    pngwriter::TPicture image{p.Width, p.Height, 8, 2, kind == TKind::Adam7Rgb8, {}, {}};
    const std::size_t pixels = static_cast<std::size_t>(p.Width) * p.Height;
    std::mt19937 random(seed);
    switch (kind) {
    case TKind::Rgb8:
    case TKind::Adam7Rgb8:
        image.Samples = p.Rgb;
        break;
    case TKind::Rgba8:
        image.ColorType = 6;
        image.Samples.resize(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memcpy(&image.Samples[i * 4], &p.Rgb[i * 3], 3);
            const int x = static_cast<int>(i % p.Width);
            // Alpha is opaque over the left half and falls linearly over the right; for example,
            // at width 1920 and x = 1919 it is 255 − 959 × 255 / 1920 = 128.
            image.Samples[i * 4 + 3] = static_cast<std::uint8_t>(x < p.Width / 2 ? 255 : 255 - (x - p.Width / 2) * 255 / p.Width);
        }
        break;
    case TKind::Rgb16: {
        image.BitDepth = 16;
        image.Samples.resize(pixels * 6);
        std::uniform_int_distribution<int> low(0, 255);
        for (std::size_t i = 0; i < pixels * 3; ++i) {
            // Multiplying by 257 widens to 16 bits (255 becomes 65535). Adding −64 to 63 puts
            // noise in the low byte, then the value is clamped to 0..65535 and written high byte
            // first.
            const int v = std::min(65535, p.Rgb[i] * 257 + low(random) / 2 - 64);
            const int s = std::max(0, v);
            image.Samples[i * 2] = static_cast<std::uint8_t>(s >> 8);
            image.Samples[i * 2 + 1] = static_cast<std::uint8_t>(s);
        }
        break;
    }
    case TKind::Grey8:
        image.ColorType = 0;
        image.Samples.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i)
            image.Samples[i] = static_cast<std::uint8_t>((p.Rgb[i * 3] * 77 + p.Rgb[i * 3 + 1] * 150 + p.Rgb[i * 3 + 2] * 29) >> 8);
        break;
    case TKind::Palette8:
        // A 6 x 7 x 6 colour cube.
        image.ColorType = 3;
        // The entry for steps r, g, b sits at (r × 7 + g) × 6 + b, which matches this loop order
        // of 252 entries with b fastest.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    image.Palette.insert(image.Palette.end(), {static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 255 / 6),
                                                               static_cast<std::uint8_t>(b * 51)});
        image.Samples.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            // Each channel rounds to the nearest cube step; for example, red 200 gives (1000 +
            // 127) / 255 = 4, whose palette value is 204.
            const int r = (p.Rgb[i * 3] * 5 + 127) / 255, g = (p.Rgb[i * 3 + 1] * 6 + 127) / 255, b = (p.Rgb[i * 3 + 2] * 5 + 127) / 255;
            image.Samples[i] = static_cast<std::uint8_t>((r * 7 + g) * 6 + b);
        }
        break;
    }
    return image;
}

// The picture's file with its rows filtered as the batch says.
pngwriter::Bytes FiledAs(const pngwriter::TPicture& image, TRowFilters filters)
{
    // The adaptive batches go straight to PictureFile's own encoding.
    if (filters == TRowFilters::Adaptive)
        return pngwriter::PictureFile(image);
    const int bpp = pngwriter::Channels(image.ColorType) * image.BitDepth / 8;
    const pngwriter::Bytes rows = pngwriter::FilteredRows(
        image.Samples, image.Width, image.Height, bpp, image.Adam7,
        [bpp](int, const pngwriter::Bytes& row, const pngwriter::Bytes& prior) { return pngwriter::FilterRow(4, row, prior, bpp); });
    return pngwriter::PictureFile(image, pngwriter::Zlib(rows, 6));
}

} // namespace

std::vector<std::string> BatchFiles(const TBatch& batch, const fs::path& corpus)
{
    // Each batch keeps its own folder under the corpus, made when missing.
    const fs::path folder = corpus / batch.Name;
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < batch.Files; ++i) {
        const fs::path path = folder / ("picture" + std::to_string(i + 1) + ".png");
        if (!fs::exists(path)) {
            // The seed comes from the index and the width; for example, file 2 of a 1920-wide
            // batch gets 2000 + 1920 = 3920. ToPng reuses it for its own noise.
            const unsigned seed = 1000u * static_cast<unsigned>(i + 1) + static_cast<unsigned>(batch.Width);
            // Writing to a .part name and then renaming means an interrupted write leaves nothing
            // under the final name, so the file is made again on the next run.
            const fs::path temp = path.string() + ".part";
            pngwriter::WriteBytes(temp, FiledAs(ToPng(MakePicture(batch.Width, batch.Height, seed), batch.Kind, seed), batch.Filters));
            fs::rename(temp, path);
        }
        files.push_back(path.string());
    }
    return files;
}
