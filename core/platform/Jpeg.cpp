#include "core/platform/Jpeg.h"

#include "core/platform/SysUtils.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
// jerror.h needs jpeglib.h before it.
#include <jpeglib.h>
#include <jerror.h>

namespace {

std::unique_ptr<TGraphic> CreateJpeg() { return std::make_unique<TJPEGImage>(); }

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the setjmp of the call that began the work. No C++ object
// with a destructor lives in the frames it jumps over.
struct TJpegErrorManager {
    jpeg_error_mgr Public;
    std::jmp_buf Jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    auto* manager = reinterpret_cast<TJpegErrorManager*>(info->err);
    std::longjmp(manager->Jump, 1);
}

void JpegNoOutput(j_common_ptr) {}

// Warnings pass, but for data that ends early: the library would go on with
// made-up rows, so that one is fatal like an error.
void JpegWarning(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        info->err->error_exit(info);
}

// The error manager of one piece of work: fatal errors jump, messages are
// not printed.
jpeg_error_mgr* JpegErrors(TJpegErrorManager& errors)
{
    jpeg_error_mgr* manager = jpeg_std_error(&errors.Public);
    manager->error_exit = JpegErrorExit;
    manager->emit_message = JpegWarning;
    manager->output_message = JpegNoOutput;
    return manager;
}

// The message code of the error that jumped back.
int JpegErrorCode(const TJpegErrorManager& errors)
{
    return errors.Public.msg_code == 0 ? -1 : errors.Public.msg_code;
}

// A destination that grows a vector. libjpeg's own memory destination hands
// back a pointer that goes stale when its buffer grew before an error, so
// the compressed data lives in a vector the caller owns. A failed growth
// becomes the library's out-of-memory error, raised after the catch so that
// the jump leaves no C++ exception alive.
struct TVectorDestination {
    jpeg_destination_mgr Public;
    std::vector<std::uint8_t>* Data;
};

void InitVectorDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TVectorDestination*>(info->dest);
    dest->Public.next_output_byte = dest->Data->data();
    dest->Public.free_in_buffer = dest->Data->size();
}

boolean GrowVectorDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TVectorDestination*>(info->dest);
    const std::size_t used = dest->Data->size();
    bool grown = true;
    try {
        dest->Data->resize(used * 2);
    } catch (const std::exception&) {
        grown = false;
    }
    if (!grown)
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    dest->Public.next_output_byte = dest->Data->data() + used;
    dest->Public.free_in_buffer = dest->Data->size() - used;
    return TRUE;
}

void TermVectorDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TVectorDestination*>(info->dest);
    dest->Data->resize(dest->Data->size() - dest->Public.free_in_buffer);
}

// Compresses rows of BGR bytes into out, which holds at least one byte;
// answers 0 or the library's message code.
int CompressRows(const std::uint8_t* const* rows, int width, int height, int quality, std::vector<std::uint8_t>* out)
{
    jpeg_compress_struct info;
    TJpegErrorManager errors;
    TVectorDestination dest;
    dest.Public.init_destination = InitVectorDestination;
    dest.Public.empty_output_buffer = GrowVectorDestination;
    dest.Public.term_destination = TermVectorDestination;
    dest.Data = out;
    info.err = JpegErrors(errors);
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&info);
        return JpegErrorCode(errors);
    }
    jpeg_create_compress(&info);
    info.dest = &dest.Public;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows[info.next_scanline]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 0;
}

// Opens a JPEG file in memory for reading, up to the end of its header. Call
// after the setjmp of the error manager in info.
void OpenJpegSource(jpeg_decompress_struct& info, const std::uint8_t* data, std::size_t size)
{
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
}

// Reads the size of a JPEG file in memory: answers 0 or a message code.
int ReadJpegSize(const std::uint8_t* data, std::size_t size, int* width, int* height)
{
    jpeg_decompress_struct info;
    TJpegErrorManager errors;
    info.err = JpegErrors(errors);
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        return JpegErrorCode(errors);
    }
    OpenJpegSource(info, data, size);
    *width = static_cast<int>(info.image_width);
    *height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return 0;
}

// Decompresses a JPEG file in memory into rows of BGR bytes of the size that
// ReadJpegSize gave; answers 0 or a message code.
int DecompressRows(const std::uint8_t* data, std::size_t size, std::uint8_t* const* rows, int height)
{
    jpeg_decompress_struct info;
    TJpegErrorManager errors;
    info.err = JpegErrors(errors);
    if (setjmp(errors.Jump)) {
        jpeg_destroy_decompress(&info);
        return JpegErrorCode(errors);
    }
    OpenJpegSource(info, data, size);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height && static_cast<int>(info.output_scanline) < height) {
        JSAMPROW row = rows[info.output_scanline];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

// The library's error as the platform's exception; running out of memory is
// "Out of memory" here as everywhere else.
[[noreturn]] void RaiseJpegError(int code)
{
    if (code == JERR_OUT_OF_MEMORY)
        throw EOutOfMemory(SOutOfMemory);
    throw EJPEG(Format("JPEG error #%d", {std::int64_t{code}}));
}

} // namespace

const TGraphicClass TJPEGImage::Class{"TJPEGImage", nullptr, &CreateJpeg};

TJPEGImage::TJPEGImage()
{
    FBitmap.SetPixelFormat(pf24bit);
}

void TJPEGImage::SetWidth(int value)
{
    FBitmap.SetWidth(value);
}

void TJPEGImage::SetHeight(int value)
{
    FBitmap.SetHeight(value);
}

void TJPEGImage::Assign(const TGraphic& source)
{
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        FBitmap.Assign(jpeg->FBitmap);
        CompressionQuality = jpeg->CompressionQuality;
        return;
    }
    const auto* bitmap = dynamic_cast<const TBitmap*>(&source);
    if (bitmap && bitmap->BitsPerPixel() == 24 && !bitmap->Transparent()) {
        FBitmap.Assign(*bitmap);
        return;
    }
    FBitmap.ReleaseImage();
    FBitmap.SetPixelFormat(pf24bit);
    FBitmap.SetSize(source.Width(), source.Height());
    source.DrawOn(FBitmap, 0, 0);
}

std::vector<std::uint8_t> TJPEGImage::Compress() const
{
    try {
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(FBitmap.Height()));
        for (int y = 0; y < FBitmap.Height(); ++y)
            rows[static_cast<std::size_t>(y)] = FBitmap.ScanLine(y);
        // A first guess of an eighth of the pixel bytes; the buffer doubles as
        // needed and is cut to the data at the end.
        std::vector<std::uint8_t> data(std::max<std::size_t>(
            std::size_t{1} << 16, static_cast<std::size_t>(FBitmap.RowBytes()) * rows.size() / 8));
        if (const int code = CompressRows(rows.data(), FBitmap.Width(), FBitmap.Height(), CompressionQuality, &data))
            RaiseJpegError(code);
        return data;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}

void TJPEGImage::SaveToFile(const std::string& fileName) const
{
    const auto data = Compress();
    WriteFileReplacing(fileName, data.data(), data.size());
}

void TJPEGImage::LoadFromStream(TStream& stream)
{
    try {
        const std::int64_t size = stream.Size() - stream.Position();
        std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
        stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
        int width = 0, height = 0;
        if (const int code = ReadJpegSize(data.data(), data.size(), &width, &height))
            RaiseJpegError(code);
        TBitmap decoded;
        decoded.SetPixelFormat(pf24bit);
        decoded.SetSize(width, height);
        std::vector<std::uint8_t*> rows(static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            rows[static_cast<std::size_t>(y)] = decoded.ScanLine(y);
        if (const int code = DecompressRows(data.data(), data.size(), rows.data(), height))
            RaiseJpegError(code);
        FBitmap.Assign(decoded);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}

void TJPEGImage::ReadHeaderSize(TStream& stream, int& width, int& height)
{
    const std::int64_t start = stream.Position();
    try {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(stream.Size() - start, 0)));
        stream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
        if (const int code = ReadJpegSize(data.data(), data.size(), &width, &height))
            RaiseJpegError(code);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
    stream.SetPosition(start);
}

void TJPEGImage::DrawOn(TBitmap& target, int x, int y) const
{
    FBitmap.DrawOn(target, x, y);
}
