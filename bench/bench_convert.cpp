// Whole conversion batches, side by side, single-threaded:
//  - Baseline: libpng (decoded to 8-bit RGB through its row-by-row reader)
//    and libjpeg-turbo (float DCT, quality 90, the settings Quillon uses).
//  - Quillon: the convert_batch tool on the same files, no resize.
//  - Quillon50: convert_batch with a 50 % resize.
// convert_batch's peak resident size, from the kernel's accounting of the
// child, is reported for each batch (the 4000 x 3000 one is the one bounded).
// The corpus is made here once (natural-looking pictures written by a small
// encoder of our own with adaptive filters) and kept beside the program in
// "corpus/", or in $QUILLON_BENCH_CORPUS. A summary of per-file times and
// ratios follows the benchmark table.

#include "bench/LibpngBaseline.h"
#include "core/imaging/resample/Resample.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/PngWriter.h"

#include <benchmark/benchmark.h>

#include <png.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// --- A natural-looking picture: smooth shading, soft shapes, texture and
// sensor-like grain, in 8-bit RGB. ---

struct TCorpusPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb; // row by row, red, green, blue
};

TCorpusPicture MakePicture(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    TCorpusPicture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    std::vector<float> field(static_cast<std::size_t>(width) * height * 3);

    // Shading: a few low-frequency waves per channel, separable per axis.
    for (int c = 0; c < 3; ++c) {
        const float base = 60.0f + 120.0f * unit(random);
        for (int wave = 0; wave < 3; ++wave) {
            const float fx = (0.5f + 2.5f * unit(random)) * 6.2831853f / static_cast<float>(width);
            const float fy = (0.5f + 2.5f * unit(random)) * 6.2831853f / static_cast<float>(height);
            const float amplitude = 15.0f + 25.0f * unit(random);
            std::vector<float> cx(static_cast<std::size_t>(width)), sx(cx.size());
            for (int x = 0; x < width; ++x) {
                cx[static_cast<std::size_t>(x)] = std::cos(fx * static_cast<float>(x));
                sx[static_cast<std::size_t>(x)] = std::sin(fx * static_cast<float>(x));
            }
            for (int y = 0; y < height; ++y) {
                const float fyy = fy * static_cast<float>(y);
                const float cy = std::cos(fyy) * amplitude, sy = std::sin(fyy) * amplitude;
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
        const float rx = (0.03f + 0.15f * unit(random)) * static_cast<float>(width);
        const float ry = (0.03f + 0.15f * unit(random)) * static_cast<float>(height);
        const float colour[3] = {255.0f * unit(random), 255.0f * unit(random), 255.0f * unit(random)};
        const int x0 = std::max(0, int(cx - rx * 1.2f)), x1 = std::min(width, int(cx + rx * 1.2f));
        const int y0 = std::max(0, int(cy - ry * 1.2f)), y1 = std::min(height, int(cy + ry * 1.2f));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
                const float d = std::sqrt(dx * dx + dy * dy);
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
            const float texture = (at(gx, gy) * (1 - tx) + at(gx + 1, gy) * tx) * (1 - ty) +
                                  (at(gx, gy + 1) * (1 - tx) + at(gx + 1, gy + 1) * tx) * ty;
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c)
                picture.Rgb[i + c] = static_cast<std::uint8_t>(
                    std::clamp(std::lround(field[i + c] + texture + static_cast<float>(grain(random))), 0L, 255L));
        }
    }
    return picture;
}

// --- A PNG encoder for the corpus: per-row adaptive filters (the smallest
// sum of absolute filtered bytes), zlib level 6, optional Adam7. ---

std::uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Appends the filter byte and the filtered row that sums smallest.
void FilterRow(const std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes, int bpp,
               std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> best, trial(bytes);
    long bestSum = -1;
    for (int type = 0; type < 5; ++type) {
        long sum = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0, b = prior ? prior[i] : 0,
                      c = prior && i >= std::size_t(bpp) ? prior[i - bpp] : 0;
            const int predictor = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : Paeth(a, b, c);
            trial[i] = static_cast<std::uint8_t>(row[i] - predictor);
            sum += std::abs(static_cast<std::int8_t>(trial[i]));
        }
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = trial;
            best.insert(best.begin(), static_cast<std::uint8_t>(type));
        }
    }
    out.insert(out.end(), best.begin(), best.end());
}

struct TPngImage {
    int Width, Height, ColorType, BitDepth, Channels;
    bool Interlaced;
    std::vector<std::uint8_t> Samples; // rows packed at BitDepth, big-endian 16-bit samples
    std::vector<std::uint8_t> Palette;
};

void WritePng(const fs::path& path, const TPngImage& image)
{
    const int bitsPerPixel = image.Channels * image.BitDepth;
    const int bpp = std::max(1, bitsPerPixel / 8);
    const auto rowBytes = [&](int w) { return (static_cast<std::size_t>(w) * bitsPerPixel + 7) / 8; };
    const std::size_t fullRow = rowBytes(image.Width);
    std::vector<std::uint8_t> raw;

    // Adam7 passes: start and step of columns and rows.
    struct Pass { int x0, y0, dx, dy; };
    const std::vector<Pass> passes = image.Interlaced
        ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
        : std::vector<Pass>{{0, 0, 1, 1}};
    for (const Pass& pass : passes) {
        const int w = (image.Width - pass.x0 + pass.dx - 1) / pass.dx;
        const int h = (image.Height - pass.y0 + pass.dy - 1) / pass.dy;
        if (w <= 0 || h <= 0)
            continue;
        const std::size_t bytes = rowBytes(w);
        std::vector<std::uint8_t> row(bytes), prior;
        for (int y = pass.y0; y < image.Height; y += pass.dy) {
            const std::uint8_t* source = image.Samples.data() + static_cast<std::size_t>(y) * fullRow;
            if (pass.dx == 1) {
                std::memcpy(row.data(), source, bytes);
            } else {
                for (int i = 0, x = pass.x0; x < image.Width; ++i, x += pass.dx)
                    std::memcpy(row.data() + static_cast<std::size_t>(i) * bpp, source + static_cast<std::size_t>(x) * bpp,
                                static_cast<std::size_t>(bpp));
            }
            FilterRow(row.data(), prior.empty() ? nullptr : prior.data(), bytes, bpp, raw);
            prior = row;
        }
    }
    uLongf packedSize = ::compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (::compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(packedSize);

    using namespace pngwriter;
    std::vector<Bytes> chunks;
    if (!image.Palette.empty())
        chunks.push_back(Chunk("PLTE", image.Palette));
    // IDAT in chunks of 64 KiB, as encoders usually write it.
    for (std::size_t at = 0; at < packed.size(); at += 65536)
        chunks.push_back(Chunk("IDAT", Slice(packed, at, std::min(packed.size(), at + 65536))));
    WriteBytes(path, PngFile(IhdrData(static_cast<std::uint32_t>(image.Width), static_cast<std::uint32_t>(image.Height),
                                      image.BitDepth, image.ColorType, image.Interlaced ? 1 : 0),
                             chunks));
}

// The corpus kinds: the picture's colour type, depth and interlace.
enum class TKind { Rgb8, Rgba8, Rgb16, Grey8, Palette8, Adam7Rgb8 };

TPngImage ToPng(const TCorpusPicture& p, TKind kind, unsigned seed)
{
    TPngImage image{p.Width, p.Height, 2, 8, 3, kind == TKind::Adam7Rgb8, {}, {}};
    const std::size_t pixels = static_cast<std::size_t>(p.Width) * p.Height;
    std::mt19937 random(seed);
    switch (kind) {
    case TKind::Rgb8:
    case TKind::Adam7Rgb8:
        image.Samples = p.Rgb;
        break;
    case TKind::Rgba8:
        image.ColorType = 6;
        image.Channels = 4;
        image.Samples.resize(pixels * 4);
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memcpy(&image.Samples[i * 4], &p.Rgb[i * 3], 3);
            const int x = static_cast<int>(i % p.Width);
            image.Samples[i * 4 + 3] = static_cast<std::uint8_t>(x < p.Width / 2 ? 255 : 255 - (x - p.Width / 2) * 255 / p.Width);
        }
        break;
    case TKind::Rgb16: {
        image.BitDepth = 16;
        image.Samples.resize(pixels * 6);
        std::uniform_int_distribution<int> low(0, 255);
        for (std::size_t i = 0; i < pixels * 3; ++i) {
            const int v = std::min(65535, p.Rgb[i] * 257 + low(random) / 2 - 64);
            const int s = std::max(0, v);
            image.Samples[i * 2] = static_cast<std::uint8_t>(s >> 8);
            image.Samples[i * 2 + 1] = static_cast<std::uint8_t>(s);
        }
        break;
    }
    case TKind::Grey8:
        image.ColorType = 0;
        image.Channels = 1;
        image.Samples.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i)
            image.Samples[i] = static_cast<std::uint8_t>((p.Rgb[i * 3] * 77 + p.Rgb[i * 3 + 1] * 150 + p.Rgb[i * 3 + 2] * 29) >> 8);
        break;
    case TKind::Palette8:
        // A 6 x 7 x 6 colour cube.
        image.ColorType = 3;
        image.Channels = 1;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    image.Palette.insert(image.Palette.end(), {static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 255 / 6),
                                                               static_cast<std::uint8_t>(b * 51)});
        image.Samples.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const int r = (p.Rgb[i * 3] * 5 + 127) / 255, g = (p.Rgb[i * 3 + 1] * 6 + 127) / 255, b = (p.Rgb[i * 3 + 2] * 5 + 127) / 255;
            image.Samples[i] = static_cast<std::uint8_t>((r * 7 + g) * 6 + b);
        }
        break;
    }
    return image;
}

struct TBatch {
    const char* Name;
    TKind Kind;
    int Width, Height, Files;
};

const TBatch kBatches[] = {
    {"rgb8_1920x1080", TKind::Rgb8, 1920, 1080, 3},
    {"rgb8_4000x3000", TKind::Rgb8, 4000, 3000, 2},
    {"rgba8_1920x1080", TKind::Rgba8, 1920, 1080, 2},
    {"rgb16_1920x1080", TKind::Rgb16, 1920, 1080, 2},
    {"grey8_1920x1080", TKind::Grey8, 1920, 1080, 2},
    {"palette8_1920x1080", TKind::Palette8, 1920, 1080, 2},
    {"adam7_rgb8_1920x1080", TKind::Adam7Rgb8, 1920, 1080, 2},
};

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

fs::path CorpusFolder()
{
    if (const char* folder = std::getenv("QUILLON_BENCH_CORPUS"))
        return folder;
    return ProgramFolder() / "corpus";
}

// The batch's files, made when missing.
std::vector<std::string> BatchFiles(const TBatch& batch)
{
    const fs::path folder = CorpusFolder() / batch.Name;
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < batch.Files; ++i) {
        const fs::path path = folder / ("picture" + std::to_string(i + 1) + ".png");
        if (!fs::exists(path)) {
            const unsigned seed = 1000u * static_cast<unsigned>(i + 1) + static_cast<unsigned>(batch.Width);
            const fs::path temp = path.string() + ".part";
            WritePng(temp, ToPng(MakePicture(batch.Width, batch.Height, seed), batch.Kind, seed));
            fs::rename(temp, path);
        }
        files.push_back(path.string());
    }
    return files;
}

fs::path OutputFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("quillon-bench-" + std::to_string(::getpid())) / name;
    fs::create_directories(folder);
    return folder;
}

// --- The baseline: libpng to 8-bit RGB, libjpeg-turbo to a file. ---

void BaselineConvert(const std::string& in, const fs::path& out)
{
    std::ifstream source(in, std::ios::binary);
    if (!source)
        throw std::runtime_error("cannot open " + in);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    TRgbImage image;
    if (!DecodeWithLibpng(file.data(), file.size(), image))
        throw std::runtime_error("libpng failed on " + in);
    const png_uint_32 width = image.Width, height = image.Height;
    std::vector<const std::uint8_t*> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.Pixels.data() + std::size_t{y} * width * 3;
    jpegwriter::Settings settings;
    settings.Quality = 90;
    settings.FloatDct = true;
    const std::vector<std::uint8_t> jpeg = jpegwriter::EncodeJpeg(rows.data(), width, height, 3, settings);

    std::FILE* target = std::fopen(out.c_str(), "wb");
    const bool written = target && std::fwrite(jpeg.data(), 1, jpeg.size(), target) == jpeg.size();
    const bool closed = target && std::fclose(target) == 0;
    if (!written || !closed)
        throw std::runtime_error("cannot write " + out.string());
}

// --- Quillon: convert_batch as a child process. ---

struct TChildRun {
    double CpuMs = 0;   // user and system time of the child
    double TotalMs = 0; // the batch's own "total_ms", wall time
    double PeakMb = 0;  // peak resident size of the child
};

// Runs a program to its end, its output into a file, in a child process.
// A child inherits the peak resident size of the process it is forked from
// (the copy it starts as counts), so the children come from a launcher that
// is forked at the start, before this program allocates anything, and stays
// small. Requests go to it as one length-prefixed block of the log path and
// the arguments, each ended by a zero byte.
struct TLauncher {
    int Requests = -1;
    int Replies = -1;
    pid_t Pid = -1;
} launcher;

struct TChildReply {
    int Status;
    double CpuMs;
    double PeakMb;
};

bool ReadFully(int fd, void* buffer, std::size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void WriteFully(int fd, const void* buffer, std::size_t size)
{
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            throw std::runtime_error("launcher pipe broken");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void LauncherLoop(int requests, int replies)
{
    for (;;) {
        std::uint32_t size = 0;
        if (!ReadFully(requests, &size, sizeof size))
            ::_exit(0);
        std::vector<char> block(size);
        if (!ReadFully(requests, block.data(), size))
            ::_exit(0);
        std::vector<char*> words;
        for (std::size_t at = 0; at < block.size(); at += std::strlen(block.data() + at) + 1)
            words.push_back(block.data() + at);
        words.push_back(nullptr);
        TChildReply reply{-1, 0, 0};
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(words[0], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execv(words[1], words.data() + 1);
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
            reply.Status = WEXITSTATUS(status);
            reply.CpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
            reply.PeakMb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6; // ru_maxrss counts KiB on Linux
        }
        if (::write(replies, &reply, sizeof reply) != sizeof reply)
            ::_exit(0);
    }
}

void StartLauncher()
{
    int requests[2], replies[2];
    if (::pipe(requests) != 0 || ::pipe(replies) != 0)
        throw std::runtime_error("cannot make pipes");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        ::close(requests[1]);
        ::close(replies[0]);
        LauncherLoop(requests[0], replies[1]);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    launcher = {requests[1], replies[0], pid};
}

void StopLauncher()
{
    ::close(launcher.Requests);
    ::close(launcher.Replies);
    ::waitpid(launcher.Pid, nullptr, 0);
}

TChildRun RunChild(const std::vector<std::string>& args, const fs::path& log)
{
    std::string block = log.string() + '\0';
    for (const std::string& a : args)
        block += a + '\0';
    const auto size = static_cast<std::uint32_t>(block.size());
    WriteFully(launcher.Requests, &size, sizeof size);
    WriteFully(launcher.Requests, block.data(), block.size());
    TChildReply reply{};
    if (!ReadFully(launcher.Replies, &reply, sizeof reply) || reply.Status < 0)
        throw std::runtime_error("child failed");
    TChildRun run;
    run.CpuMs = reply.CpuMs;
    run.PeakMb = reply.PeakMb;
    run.TotalMs = reply.Status; // the exit code until the log is read
    return run;
}

// The measuring tool, built beside this program in tools/.
fs::path ConvertBatchProgram() { return ProgramFolder() / "tools" / "convert_batch"; }

// CPU time of starting convert_batch and loading its libraries, which every
// batch pays once: a run that stops at its usage message.
double StartupCpuMs()
{
    static const double startup = [] {
        const fs::path log = OutputFolder("startup") / "usage.out";
        std::vector<double> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(RunChild({ConvertBatchProgram().string()}, log).CpuMs);
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return startup;
}

TChildRun RunConvertBatch(const std::vector<std::string>& files, const fs::path& out, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {ConvertBatchProgram().string(), "--out", out.string(), "--quality", "90"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), files.begin(), files.end());
    const fs::path log = out / "convert_batch.out";
    TChildRun run = RunChild(args, log);
    if (run.TotalMs != 0)
        throw std::runtime_error("convert_batch failed: see " + log.string());
    std::ifstream in(log);
    std::string word;
    while (in >> word)
        if (word == "total_ms")
            in >> run.TotalMs;
    return run;
}

double ProcessCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Per-file milliseconds of each benchmark and batch, for the summary.
std::map<std::string, double> msPerFile;
std::map<std::string, double> peakMb;

// Each iteration's time is CPU time (the machine is shared, so wall time
// says more about the neighbours than about the code); wall time per file is
// a counter beside it.
void BM_Baseline(benchmark::State& state, const TBatch* batch)
{
    const auto files = BatchFiles(*batch);
    const fs::path out = OutputFolder(std::string("FBaseline") + batch->Name);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < files.size(); ++i)
            BaselineConvert(files[i], out / ("picture" + std::to_string(i + 1) + ".jpg"));
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
        const double cpuMs = ProcessCpuMs() - cpuStart;
        state.SetIterationTime(cpuMs / 1000.0);
        cpu += cpuMs;
        wall += ms.count();
    }
    const double n = double(state.iterations()) * double(files.size());
    state.counters["cpu_ms_per_file"] = cpu / n;
    state.counters["wall_ms_per_file"] = wall / n;
    msPerFile[std::string("Baseline/") + batch->Name] = cpu / n;
}

void BM_Quillon(benchmark::State& state, const TBatch* batch, bool half)
{
    const auto files = BatchFiles(*batch);
    const fs::path out = OutputFolder(std::string(half ? "FQuillon50" : "FQuillon") + batch->Name);
    const double startup = StartupCpuMs();
    double cpu = 0, wall = 0, peak = 0;
    for (auto _ : state) {
        const TChildRun run = RunConvertBatch(files, out, half ? std::vector<std::string>{"--percent", "50"}
                                                               : std::vector<std::string>{});
        const double cpuMs = std::max(0.0, run.CpuMs - startup);
        state.SetIterationTime(cpuMs / 1000.0);
        cpu += cpuMs;
        wall += run.TotalMs;
        peak = std::max(peak, run.PeakMb);
    }
    const double n = double(state.iterations()) * double(files.size());
    state.counters["cpu_ms_per_file"] = cpu / n;
    state.counters["wall_ms_per_file"] = wall / n;
    state.counters["peak_MB"] = peak;
    const std::string key = std::string(half ? "Quillon50/" : "Quillon/") + batch->Name;
    msPerFile[key] = cpu / n;
    peakMb[key] = peak;
}

// The resampler alone, to half size, on a picture of the corpus kind.
void BM_Resample(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const TCorpusPicture picture = MakePicture(width, height, 7);
    TBitmap src;
    src.SetPixelFormat(pf24bit);
    src.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(src.ScanLine(y), picture.Rgb.data() + static_cast<std::size_t>(y) * width * 3,
                    static_cast<std::size_t>(width) * 3);
    for (auto _ : state) {
        TBitmap dst;
        dst.SetPixelFormat(pf24bit);
        ResampleBitmap(src, dst, width / 2, height / 2, MitchellFilter, 30.0f, nullptr);
        benchmark::DoNotOptimize(dst.ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void PrintSummary()
{
    std::printf("\nCPU ms per file (convert_batch less its start-up of %.1f ms)\n", StartupCpuMs());
    std::printf("%-22s %12s %12s %7s %12s %7s %9s\n", "batch", "baseline ms", "quillon ms", "ratio", "q 50% ms",
                "ratio", "peak MB");
    for (const TBatch& batch : kBatches) {
        const auto get = [&](const std::string& prefix) {
            const auto it = msPerFile.find(prefix + batch.Name);
            return it == msPerFile.end() ? -1.0 : it->second;
        };
        const double base = get("Baseline/"), q = get("Quillon/"), half = get("Quillon50/");
        double peak = -1;
        for (const char* prefix : {"Quillon/", "Quillon50/"})
            if (const auto it = peakMb.find(prefix + std::string(batch.Name)); it != peakMb.end())
                peak = std::max(peak, it->second);
        std::printf("%-22s %12.1f %12.1f %7.3f %12.1f %7.3f %9.1f\n", batch.Name, base, q,
                    base > 0 && q > 0 ? q / base : -1.0, half, q > 0 && half > 0 ? half / q : -1.0,
                    peak);
    }
    const double image = 4000.0 * 3000.0 * 3.0 / 1e6;
    std::printf("targets: quillon <= 0.8 x baseline; 50%% <= 1.3 x quillon; peak of 4000 x 3000 <= %.1f MB "
                "(2.2 x %.0f MB + 30 MB)\n",
                2.2 * image + 30.0, image);
}

} // namespace

int main(int argc, char** argv)
{
    StartLauncher();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Resample/half", BM_Resample)
        ->Args({1920, 1080})->Args({4000, 3000})->Unit(benchmark::kMillisecond);
    for (const TBatch& batch : kBatches) {
        benchmark::RegisterBenchmark((std::string("Baseline/") + batch.Name).c_str(), BM_Baseline, &batch)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark((std::string("Quillon/") + batch.Name).c_str(), BM_Quillon, &batch, false)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark((std::string("Quillon50/") + batch.Name).c_str(), BM_Quillon, &batch, true)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    StopLauncher();
    std::error_code ignored;
    fs::remove_all(fs::temp_directory_path() / ("quillon-bench-" + std::to_string(::getpid())), ignored);
    return 0;
}
