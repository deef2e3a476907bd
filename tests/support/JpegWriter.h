#pragma once
// JPEG files made by libjpeg itself, for the tools that need files the
// program's own writer does not make (grey, progressive, restart markers,
// other samplings) or a baseline to compare the program with. An error of
// the library ends the process with its message (libjpeg's default).

#include <cstdint>
#include <cstdio> // jpeglib.h needs it before it
#include <cstdlib>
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
};

// rows: height rows of width x components bytes (grey, or red, green and
// blue).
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
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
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

} // namespace jpegwriter
