#pragma once
// JPEG files read back by libjpeg itself, for tests that check what the
// program wrote: its size, its quantisation tables and its pixels, decoded
// apart from the program's own reader.

#include <csetjmp>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// jerror.h needs jpeglib.h before it.
#include <jpeglib.h>
#include <jerror.h>

namespace jpegreader {

struct TDecodedJpeg {
    int Width = 0, Height = 0;
    std::vector<unsigned> Luma, Chroma; // quantisation tables 0 and 1, natural order (empty when missing)
    std::vector<std::uint8_t> Pixels;   // rows of blue, green, red bytes, no padding
};

namespace detail {
struct TErrors {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
};
[[noreturn]] inline void Exit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TErrors*>(info->err)->Jump, 1);
}
inline void Silent(j_common_ptr) {}
inline std::vector<unsigned> Table(const JQUANT_TBL* table)
{
    return table ? std::vector<unsigned>(table->quantval, table->quantval + DCTSIZE2) : std::vector<unsigned>();
}
} // namespace detail

// Decodes a whole JPEG file; a library error throws std::runtime_error with
// its message code. With headerOnly, only the size and the tables are read.
inline TDecodedJpeg DecodeJpeg(std::span<const std::uint8_t> data, bool headerOnly = false)
{
    TDecodedJpeg out;
    jpeg_decompress_struct info{};
    detail::TErrors errors;
    info.err = jpeg_std_error(&errors.Public);
    errors.Public.error_exit = detail::Exit;
    errors.Public.output_message = detail::Silent;
    if (setjmp(errors.Jump)) {
        const int code = errors.Public.msg_code;
        jpeg_destroy_decompress(&info);
        throw std::runtime_error("libjpeg error #" + std::to_string(code));
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    out.Width = static_cast<int>(info.image_width);
    out.Height = static_cast<int>(info.image_height);
    out.Luma = detail::Table(info.quant_tbl_ptrs[0]);
    out.Chroma = detail::Table(info.quant_tbl_ptrs[1]);
    if (!headerOnly) {
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        out.Pixels.resize(static_cast<std::size_t>(out.Width) * out.Height * 3);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = out.Pixels.data() + std::size_t{info.output_scanline} * out.Width * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return out;
}

} // namespace jpegreader
