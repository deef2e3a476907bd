// TranslateRow on rows of 4000 pixels, each beside a plain memcpy of the
// same number of output bytes: the memcpy is the floor a row converter can
// approach. Bytes per second count the output bytes.

#include "core/imaging/png/ColorManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 4000;

// Each byte is the low 8 bits of i × 7 + 3, so the row varies from byte to byte: byte 37 gets 262
// mod 256 = 6.
std::vector<std::uint8_t> PatternRow(std::size_t bytes)
{
    std::vector<std::uint8_t> row(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        row[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return row;
}

void RunTranslateRow(benchmark::State& state, TPixelLayout sourceLayout, std::uint8_t sourceBits,
                     int sourceBytesPerPixel, TPixelLayout targetLayout, int targetBytesPerPixel)
{
    TColorManager manager;
    manager.FSourceFlags = {roSwapBytes};
    manager.SetSourceLayout(sourceLayout);
    manager.SetSourceSampleBits(sourceBits);
    manager.SetTargetLayout(targetLayout);
    // For RGB16 that is 4000 × 6 = 24,000 source bytes converted into 4000 × 3 = 12,000 target
    // bytes.
    const auto source = PatternRow(std::size_t{kWidth} * sourceBytesPerPixel);
    std::vector<std::uint8_t> target(std::size_t{kWidth} * targetBytesPerPixel);
    // TranslateRow takes an array of source row pointers; this passes a single one.
    const void* row[] = {source.data()};
    for (auto _ : state) {
        manager.TranslateRow(row, target.data(), kWidth, 0xFF);
        // These two calls keep the compiler from discarding the target writes as unused, which
        // would time nothing.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    // Only output bytes are counted, so RGB16 reports 12,000 bytes per iteration although it reads
    // 24,000.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(target.size()));
}

void RunMemcpy(benchmark::State& state, int targetBytesPerPixel)
{
    const auto source = PatternRow(std::size_t{kWidth} * targetBytesPerPixel);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        // Marking the source as used stops the copy from being moved out of the loop.
        benchmark::DoNotOptimize(source.data());
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(target.size()));
}

void BM_TranslateRow_RGB8(benchmark::State& state) { RunTranslateRow(state, plRGB, 8, 3, plBGR, 3); }
void BM_Memcpy_RGB8(benchmark::State& state) { RunMemcpy(state, 3); }
// RGB16 has no memcpy of its own, because its 3-byte output matches BM_Memcpy_RGB8's.
void BM_TranslateRow_RGB16(benchmark::State& state) { RunTranslateRow(state, plRGB, 16, 6, plBGR, 3); }
void BM_TranslateRow_RGBA16(benchmark::State& state) { RunTranslateRow(state, plRGBA, 16, 8, plBGRA, 4); }
// This matches BM_TranslateRow_RGBA16's output of 4 bytes per pixel.
void BM_Memcpy_RGBA16(benchmark::State& state) { RunMemcpy(state, 4); }

} // namespace

BENCHMARK(BM_TranslateRow_RGB8);
BENCHMARK(BM_Memcpy_RGB8);
BENCHMARK(BM_TranslateRow_RGB16);
BENCHMARK(BM_TranslateRow_RGBA16);
BENCHMARK(BM_Memcpy_RGBA16);

BENCHMARK_MAIN();
