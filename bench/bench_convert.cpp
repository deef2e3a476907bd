// Whole conversion batches, side by side, single-threaded:
//  - Baseline: libpng (decoded to 8-bit RGB through its row-by-row reader)
//    and libjpeg-turbo (float DCT, quality 90, the settings Quillon uses).
//  - Quillon: the convert_batch tool on the same files, no resize.
//  - Quillon50: convert_batch with a 50 % resize.
// convert_batch's peak resident size, from the kernel's accounting of the
// child, is reported for each batch (the 4000 x 3000 one is the one bounded).
// The corpus is made once (natural-looking pictures written with adaptive
// filters, and a grey batch all under Paeth) and kept beside the program in "corpus/", or in
// $QUILLON_BENCH_CORPUS. A summary of per-file times and ratios follows the
// benchmark table.

#include "bench/BaselineConvert.h"
#include "bench/ChildLauncher.h"
#include "bench/Corpus.h"
#include "core/imaging/resample/Resample.h"

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

fs::path OutputFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("quillon-bench-" + std::to_string(::getpid())) / name;
    fs::create_directories(folder);
    return folder;
}

// --- Quillon: convert_batch as a child process. ---

struct TChildRun {
    double CpuMs = 0;   // user and system time of the child
    double TotalMs = 0; // the batch's own "total_ms", wall time
    double PeakMb = 0;  // peak resident size of the child
};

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
    const TChildResult child = RunChild(args, log);
    if (child.Status != 0)
        throw std::runtime_error("convert_batch failed: see " + log.string());
    TChildRun run{child.CpuMs, 0, child.PeakMb};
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
    const auto files = BatchFiles(*batch, CorpusFolder());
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
    const auto files = BatchFiles(*batch, CorpusFolder());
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
