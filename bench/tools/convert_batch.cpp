// convert_batch --out DIR --quality Q [--percent P | --max W H] [--naming N] FILE...
//
// Runs the work of one conversion row for each file, in order, exactly as a
// conversion run does (naming N of 0, 1 or 2 with the prefix "Image", case
// and blanks unchanged). Prints one line per file, "<ms> <output path>",
// then "total_ms <T> files <N>". A failing file prints its error message on
// standard error and ends the batch with exit code 1, as it ends a run.

#include "ToolArguments.h"
#include "core/app/convert/ConversionRow.h"
#include "core/imaging/png/FileFormats.h"
#include "core/platform/Exceptions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "convert_batch --out DIR --quality Q [--percent P | --max W H] [--naming N] FILE...";


// Converts the files in order; 1 at the first failure.
int RunBatch(const TConversionSettings& settings, const std::vector<std::string>& files)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const TRunSources sources(files);
    const int count = sources.Count();
    for (int i = 0; i < count; ++i) {
        const auto rowStart = Clock::now();
        try {
            const std::string path = ConvertRow(settings, sources, i);
            const std::chrono::duration<double, std::milli> ms = Clock::now() - rowStart;
            std::printf("%.1f %s\n", ms.count(), path.c_str());
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.Message().c_str());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const std::chrono::duration<double, std::milli> total = Clock::now() - start;
    std::printf("total_ms %.1f files %d\n", total.count(), count);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TConversionSettings settings;
    bool haveOut = false, haveQuality = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&]() -> const char* {
            if (i + 1 >= argc)
                UsageError(kUsage);
            return argv[++i];
        };
        if (arg == "--out") {
            settings.StoreFolder = next();
            haveOut = true;
        } else if (arg == "--quality") {
            settings.Quality = IntArgument(next(), kUsage);
            haveQuality = true;
        } else if (arg == "--percent" && settings.Resize.Mode == rmNone) {
            settings.Resize.Mode = rmPercent;
            settings.Resize.Percent = IntArgument(next(), kUsage);
        } else if (arg == "--max" && settings.Resize.Mode == rmNone) {
            settings.Resize.Mode = rmPixels;
            settings.Resize.MaxWidth = IntArgument(next(), kUsage);
            settings.Resize.MaxHeight = IntArgument(next(), kUsage);
        } else if (arg == "--naming") {
            const int naming = IntArgument(next(), kUsage);
            if (naming < nmTranslatePath || naming > nmGroupByPath)
                UsageError(kUsage);
            settings.NamingMode = static_cast<TNamingMode>(naming);
        } else if (arg.starts_with("--")) {
            UsageError(kUsage);
        } else {
            files.push_back(arg);
        }
    }
    if (!haveOut || !haveQuality || settings.Quality < 1 || settings.Quality > 100 || files.empty())
        UsageError(kUsage);

    RegisterImageFormats();
    const int result = RunBatch(settings, files);
    FinalizeFormatUnit();
    return result;
}
