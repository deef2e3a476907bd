// decode_dump [--percent P | --max W H] IN OUT.ppm
//
// Loads IN through the picture loader, draws it onto a white 24-bit bitmap,
// applies the resize rules when asked, and writes that bitmap as a binary
// PPM (P6), so that Quillon's pixels can be compared with other decoders'.
// On an error prints on standard error "<class name>: <message>" and exits with 1.

#include "ToolArguments.h"
#include "core/app/convert/ConversionRow.h"
#include "core/imaging/png/FileFormats.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "core/platform/SysUtils.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "decode_dump [--percent P | --max W H] IN OUT.ppm";


// The bitmap as P6: a header, then red, green, blue bytes row by row.
std::vector<std::uint8_t> Ppm(const TBitmap& bitmap)
{
    const std::string header = "P6\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) + "\n255\n";
    std::vector<std::uint8_t> data(header.begin(), header.end());
    data.reserve(data.size() + static_cast<std::size_t>(bitmap.Width()) * bitmap.Height() * 3);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x, p += 3)
            data.insert(data.end(), {p[2], p[1], p[0]});
    }
    return data;
}

} // namespace

int main(int argc, char** argv)
{
    TResizeValues resize;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--percent" && resize.Mode == rmNone && i + 1 < argc) {
            resize.Mode = rmPercent;
            resize.Percent = IntArgument(argv[++i], kUsage);
        } else if (arg == "--max" && resize.Mode == rmNone && i + 2 < argc) {
            resize.Mode = rmPixels;
            resize.MaxWidth = IntArgument(argv[++i], kUsage);
            resize.MaxHeight = IntArgument(argv[++i], kUsage);
        } else if (arg.starts_with("--")) {
            UsageError(kUsage);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2)
        UsageError(kUsage);

    RegisterImageFormats();
    int result = 0;
    try {
        const std::unique_ptr<TBitmap> bitmap = LoadAndResize(paths[0], resize);
        const std::vector<std::uint8_t> ppm = Ppm(*bitmap);
        WriteFileReplacing(paths[1], ppm.data(), ppm.size());
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
        result = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Exception: %s\n", e.what());
        result = 1;
    }
    FinalizeFormatUnit();
    return result;
}
