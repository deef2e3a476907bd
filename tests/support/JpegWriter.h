#pragma once
// JPEG files made by libjpeg itself, for the tools that need files the
// program's own writer does not make (grey, progressive, restart markers,
// other samplings, scans of their own script) or a baseline to compare the
// program with, and the places of a file's scans, to cut it after one. An
// error of the library ends the process with its message (libjpeg's
// default).

#include <cstdint>
#include <cstdio> // jpeglib.h needs it before it
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace jpegwriter {

struct Settings {
    int Quality = 75;
    bool FloatDct = false;     // the floating-point DCT instead of the library's default
    bool FullChroma = false;   // 1x1 sampling of every component instead of 2x2 luminance
    bool Progressive = false;  // the library's simple progression
    unsigned RestartRows = 0;  // a restart marker every so many MCU rows; 0 for none
    unsigned RestartMcus = 0;  // a restart marker every so many MCUs; 0 for none
    bool Arithmetic = false;   // arithmetic coding instead of Huffman tables
    bool Ycck = false;         // four components coded as YCCK instead of CMYK
    // The scans in this order instead of the library's choice: sequential
    // ones (coefficients 0 to 63, no approximation, such as one scan per
    // component) or a progression.
    std::vector<jpeg_scan_info> Scans;
};

// A sequential scan of one component.
inline jpeg_scan_info ComponentScan(int component)
{
    return {1, {component}, 0, DCTSIZE2 - 1, 0, 0};
}

// rows: height rows of width x components bytes (grey; red, green and blue;
// or cyan, magenta, yellow and black).
inline std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* const* rows, unsigned width, unsigned height,
                                            int components, const Settings& settings)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    if (settings.Ycck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, settings.Quality, TRUE);
    if (settings.FloatDct)
        info.dct_method = JDCT_FLOAT;
    if (settings.FullChroma)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (settings.Progressive)
        jpeg_simple_progression(&info);
    info.restart_in_rows = static_cast<int>(settings.RestartRows);
    if (settings.RestartMcus > 0)
        info.restart_interval = settings.RestartMcus;
    info.arith_code = settings.Arithmetic ? TRUE : FALSE;
    if (!settings.Scans.empty()) {
        info.scan_info = settings.Scans.data();
        info.num_scans = static_cast<int>(settings.Scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes what it can of the rows offered; the rest follows.
    while (info.next_scanline < info.image_height)
        jpeg_write_scanlines(&info, const_cast<JSAMPARRAY>(rows + info.next_scanline),
                             info.image_height - info.next_scanline);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(data, data + size);
    std::free(data);
    return file;
}

// Where the marker segment of the code begins (its 0xFF), walking the
// segments from the start; the first scan's header ends the walk.
inline std::size_t SegmentAt(const std::vector<std::uint8_t>& file, int code)
{
    for (std::size_t at = 2; at + 4 <= file.size() && file[at] == 0xFF;) {
        if (file[at + 1] == code)
            return at;
        if (file[at + 1] == 0xDA)
            break;
        at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    throw std::runtime_error("no marker " + std::to_string(code));
}

// The file with a frame header (baseline or progressive) that says width x
// height.
inline std::vector<std::uint8_t> WithSize(std::vector<std::uint8_t> file, int width, int height)
{
    std::size_t sof = 0;
    for (const int code : {0xC0, 0xC2})
        try {
            sof = SegmentAt(file, code);
        } catch (const std::runtime_error&) {
        }
    file[sof + 5] = static_cast<std::uint8_t>(height >> 8);
    file[sof + 6] = static_cast<std::uint8_t>(height);
    file[sof + 7] = static_cast<std::uint8_t>(width >> 8);
    file[sof + 8] = static_cast<std::uint8_t>(width);
    return file;
}

// Where a scan stands in a file: its SOS marker, and the marker after its
// coded data.
struct ScanSpan {
    std::size_t Begin, End;
};

// The scans of a JPEG file in order, found by walking its marker segments
// and passing over each scan's coded data (in which a 0xFF byte is followed
// by a stuffed zero or a restart marker).
inline std::vector<ScanSpan> Scans(const std::vector<std::uint8_t>& file)
{
    std::vector<ScanSpan> scans;
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF && file[at + 1] != 0xD9) {
        const bool scan = file[at + 1] == 0xDA;
        const std::size_t begin = at;
        at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
        if (!scan)
            continue;
        while (at + 1 < file.size() &&
               !(file[at] == 0xFF && file[at + 1] != 0 && (file[at + 1] < 0xD0 || file[at + 1] > 0xD7)))
            ++at;
        scans.push_back({begin, at});
    }
    return scans;
}

// The file up to the end of its first count scans, then an end marker: what
// a file cut at a scan's end with the marker put back looks like.
inline std::vector<std::uint8_t> CutAfterScans(std::vector<std::uint8_t> file, std::size_t count)
{
    file.resize(Scans(file).at(count - 1).End);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

// The file with its last scan repeated count times more before its end
// marker. When that scan is the first of its band at full precision, the
// library takes the repeats as a legal progression, each a pass over every
// block of its component.
inline std::vector<std::uint8_t> RepeatLastScan(std::vector<std::uint8_t> file, std::size_t count)
{
    const ScanSpan last = Scans(file).back();
    const std::vector<std::uint8_t> scan(file.begin() + static_cast<std::ptrdiff_t>(last.Begin),
                                         file.begin() + static_cast<std::ptrdiff_t>(last.End));
    std::vector<std::uint8_t> repeats;
    for (std::size_t i = 0; i < count; ++i)
        repeats.insert(repeats.end(), scan.begin(), scan.end());
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(last.End), repeats.begin(), repeats.end());
    return file;
}

} // namespace jpegwriter
