#include "core/platform/Jpeg.h"

#include "core/platform/Picture.h"
#include "core/platform/SourceLimits.h"
#include "core/platform/SysUtils.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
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

// The warnings that mean pixels lost: the library would go on with rows of
// made-up data, so they are fatal like its errors. Data that stops at a
// marker, a code that no table holds, a restart marker out of turn and scans
// that break the file's own progression. The others pass, as they leave
// every pixel decoded: bytes between a scan's data and the next marker, an
// unknown JFIF version or Adobe transform code, odd SOS values that a
// sequential file does not use.
constexpr int kFatalWarnings[] = {JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE, JWRN_MUST_RESYNC, JWRN_BOGUS_PROGRESSION};

void JpegWarning(j_common_ptr info, int level)
{
    if (level < 0 && std::find(std::begin(kFatalWarnings), std::end(kFatalWarnings), info->err->msg_code) !=
                         std::end(kFatalWarnings))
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

// A destination that grows a buffer. libjpeg's own memory destination hands
// back a pointer that goes stale when its buffer grew before an error, so
// the compressed data lives in a buffer the caller owns, one that goes back
// to the system when freed. A failed growth
// becomes the library's out-of-memory error, raised after the catch so that
// the jump leaves no C++ exception alive.
struct TBufferDestination {
    jpeg_destination_mgr Public;
    TPixelBuffer* Data;
};

void InitBufferDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TBufferDestination*>(info->dest);
    dest->Public.next_output_byte = dest->Data->data();
    dest->Public.free_in_buffer = dest->Data->size();
}

boolean GrowBufferDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TBufferDestination*>(info->dest);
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

void TermBufferDestination(j_compress_ptr info)
{
    auto* dest = reinterpret_cast<TBufferDestination*>(info->dest);
    dest->Data->resize(dest->Data->size() - dest->Public.free_in_buffer);
}

// Compresses the rows of a 24-bit bitmap (blue, green, red bytes) into out,
// which holds at least one byte; answers 0 or the library's message code.
int CompressRows(const TBitmap& bitmap, int quality, TPixelBuffer* out)
{
    jpeg_compress_struct info{};
    TJpegErrorManager errors;
    TBufferDestination dest;
    dest.Public.init_destination = InitBufferDestination;
    dest.Public.empty_output_buffer = GrowBufferDestination;
    dest.Public.term_destination = TermBufferDestination;
    dest.Data = out;
    info.err = JpegErrors(errors);
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&info);
        return JpegErrorCode(errors);
    }
    jpeg_create_compress(&info);
    info.dest = &dest.Public;
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bitmap.ScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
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

// A source that reads the stream as the library asks for it, a buffer at a
// time, so that a file costs what the decoder reads of it, not its size. An
// exception of the stream cannot cross the library's frames: it is kept and
// the library's read error raised instead, and the load rethrows it.
struct TStreamSource {
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    jpeg_source_mgr Public;
    TStream* Stream;
    bool StartOfFile;
    std::exception_ptr Failure;
    JOCTET Buffer[kBufferBytes];
};

void InitStreamSource(j_decompress_ptr) {}

void TermStreamSource(j_decompress_ptr) {}

boolean FillStreamBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<TStreamSource*>(info->src);
    std::int64_t got = 0;
    try {
        got = source->Stream->Read(source->Buffer, TStreamSource::kBufferBytes);
    } catch (...) {
        source->Failure = std::current_exception();
    }
    if (source->Failure)
        ERREXIT(info, JERR_FILE_READ);
    // The library would go on with an end marker made up here and grey rows
    // after it: a premature end is fatal, like the library's own errors.
    if (got <= 0)
        ERREXIT(info, source->StartOfFile ? JERR_INPUT_EMPTY : JWRN_JPEG_EOF);
    source->Public.next_input_byte = source->Buffer;
    source->Public.bytes_in_buffer = static_cast<std::size_t>(got);
    source->StartOfFile = false;
    return TRUE;
}

// Markers the library does not use are passed over by reading them: a
// marker holds at most 64 KiB.
void SkipStreamData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillStreamBuffer(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

// A file in several scans whose bytes cannot have coded every block once
// (kJpegBlocksPerByte): refused as cut short before the library asks for the
// coefficients of the whole picture.
bool CannotHoldItsScans(jpeg_decompress_struct& info, std::int64_t fileBytes)
{
    if (!jpeg_has_multiple_scans(&info))
        return false;
    int maxH = 1, maxV = 1;
    for (int c = 0; c < info.num_components; ++c) {
        maxH = std::max(maxH, info.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, info.comp_info[c].v_samp_factor);
    }
    const auto blocksAlong = [](std::int64_t pixels, int factor, int maxFactor) {
        const std::int64_t samples = (pixels * factor + maxFactor - 1) / maxFactor;
        return (samples + DCTSIZE - 1) / DCTSIZE;
    };
    std::int64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += blocksAlong(info.image_width, info.comp_info[c].h_samp_factor, maxH) *
                  blocksAlong(info.image_height, info.comp_info[c].v_samp_factor, maxV);
    return blocks > fileBytes * kJpegBlocksPerByte;
}

// The library reads every scan of a file in several scans before the first
// row, calling its progress monitor between the rows of each scan's blocks
// (the first time with the first scan's header read). The monitor stops the
// load at the scan above kMaxJpegScans, before its data, and keeps which
// components the scans held.
struct TScanWatch {
    jpeg_progress_mgr Public;
    bool TooManyScans = false;
    unsigned ScannedComponents = 0; // bit c: a scan held component c
};

void WatchScans(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* watch = reinterpret_cast<TScanWatch*>(info->progress);
    if (info->input_scan_number > kMaxJpegScans) {
        watch->TooManyScans = true;
        common->err->error_exit(common);
    }
    for (int i = 0; i < info->comps_in_scan; ++i)
        watch->ScannedComponents |= 1u << info->cur_comp_info[i]->component_index;
}

// After the scans of a file in several scans: a component that no scan held,
// or in a progressive file a band of coefficients that no scan brought,
// would be made up as grey or as blocks. Refused with what is missing. A
// band with fewer bits than the last refinement would give is a picture a
// little coarser, which a file may end with.
void CheckEveryPartArrived(const jpeg_decompress_struct& info, const TScanWatch& watch)
{
    const std::int64_t components = info.num_components;
    for (int c = 0; c < info.num_components; ++c) {
        if ((watch.ScannedComponents >> c & 1) == 0)
            throw EInvalidGraphic(Format(SJpegComponentMissing, {std::int64_t{c + 1}, components}));
        if (!info.progressive_mode)
            continue;
        // The library's precision of each coefficient so far; -1: none.
        const int* bits = info.coef_bits[c];
        const auto none = [](int b) { return b < 0; };
        const int* first = std::find_if(bits, bits + DCTSIZE2, none);
        if (first == bits + DCTSIZE2)
            continue;
        const std::int64_t from = first - bits;
        const std::int64_t to = std::find_if_not(first, bits + DCTSIZE2, none) - bits - 1;
        const std::string band =
            from == to ? Format("coefficient %d", {from}) : Format("coefficients %d to %d", {from, to});
        throw EInvalidGraphic(Format(SJpegBandMissing, {band, std::int64_t{c + 1}, components}));
    }
}

// One load of a JPEG file from a stream: the library's decompressor, its
// error manager and its source. The decompressor is destroyed with it.
class TJpegReader {
public:
    explicit TJpegReader(TStream& stream)
    {
        FSource->Public.init_source = InitStreamSource;
        FSource->Public.fill_input_buffer = FillStreamBuffer;
        FSource->Public.skip_input_data = SkipStreamData;
        FSource->Public.resync_to_restart = jpeg_resync_to_restart;
        FSource->Public.term_source = TermStreamSource;
        FSource->Public.next_input_byte = nullptr;
        FSource->Public.bytes_in_buffer = 0;
        FSource->Stream = &stream;
        FSource->StartOfFile = true;
        FFileBytes = stream.Size() - stream.Position();
        FInfo.err = JpegErrors(FErrors);
    }
    ~TJpegReader() { jpeg_destroy_decompress(&FInfo); }
    TJpegReader(const TJpegReader&) = delete;
    TJpegReader& operator=(const TJpegReader&) = delete;

    // Decodes the file into an empty bitmap, 24 bits per pixel: the header is
    // read once and checked before anything is allocated for the picture,
    // then each row is written as it is decoded. Raises the platform's
    // exceptions.
    void Read(TBitmap& bitmap)
    {
        if (const int code = Decode(bitmap))
            Raise(code);
    }

    // Reads the header alone and answers the picture's size.
    void ReadSize(int& width, int& height)
    {
        if (const int code = DecodeHeader(width, height))
            Raise(code);
    }

private:
    // The stream's own exception when it failed, the reader's refusal when
    // the scans were too many or a side is more than the library reads,
    // otherwise the library's code.
    [[noreturn]] void Raise(int code)
    {
        if (FSource->Failure)
            std::rethrow_exception(FSource->Failure);
        if (FWatch.TooManyScans)
            throw EInvalidGraphic(Format(SJpegTooManyScans, {std::int64_t{kMaxJpegScans}}));
        const std::int64_t width = FInfo.image_width, height = FInfo.image_height;
        if (code == JERR_IMAGE_TOO_BIG && (width > kMaxJpegSide || height > kMaxJpegSide))
            throw EInvalidGraphic(Format(SJpegFileTooLarge, {width, height}));
        RaiseJpegError(code);
    }

    // Makes the decompressor and reads the file up to its first scan; runs
    // under the setjmp of its caller.
    void OpenHeader()
    {
        jpeg_create_decompress(&FInfo);
        FInfo.src = &FSource->Public;
        jpeg_read_header(&FInfo, TRUE);
    }

    int DecodeHeader(int& width, int& height)
    {
        if (setjmp(FErrors.Jump))
            return JpegErrorCode(FErrors);
        OpenHeader();
        width = static_cast<int>(FInfo.image_width);
        height = static_cast<int>(FInfo.image_height);
        return 0;
    }

    // Answers 0 or the library's message code. A C++ exception of the checks
    // or of the bitmap leaves from this frame, never from the library's.
    int Decode(TBitmap& bitmap)
    {
        if (setjmp(FErrors.Jump))
            return JpegErrorCode(FErrors);
        OpenHeader();
        TPicture::CheckPictureSize(FInfo.image_width, FInfo.image_height);
        // The arithmetic decoder reads the data after a marker as zeros
        // without a word, as its standard bids: a file cut short would load
        // with made-up rows, and one in several scans would have the whole
        // picture's coefficients cleared whatever it holds. It is refused,
        // as the platform's own decoder refused it.
        if (FInfo.arith_code)
            return JERR_ARITH_NOTIMPL;
        if (CannotHoldItsScans(FInfo, FFileBytes))
            return JWRN_JPEG_EOF;
        // The library makes no RGB of these.
        if (FInfo.jpeg_color_space == JCS_CMYK || FInfo.jpeg_color_space == JCS_YCCK)
            throw EInvalidGraphic(Format(SJpegColorSpace, {FInfo.jpeg_color_space == JCS_CMYK ? "CMYK" : "YCCK"}));
        const bool multipleScans = jpeg_has_multiple_scans(&FInfo);
        if (multipleScans)
            FInfo.progress = &FWatch.Public;
        FInfo.out_color_space = JCS_EXT_BGR;
        // Every pixel is written by its row, so the picture is not filled
        // first: memory is touched only as far as rows are decoded.
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSizeUnfilled(static_cast<int>(FInfo.image_width), static_cast<int>(FInfo.image_height));
        jpeg_start_decompress(&FInfo);
        if (multipleScans)
            CheckEveryPartArrived(FInfo, FWatch);
        const std::size_t pixelBytes = std::size_t{FInfo.output_width} * 3;
        while (FInfo.output_scanline < FInfo.output_height) {
            std::uint8_t* const line = bitmap.ScanLine(static_cast<int>(FInfo.output_scanline));
            JSAMPROW row = line;
            jpeg_read_scanlines(&FInfo, &row, 1);
            std::memset(line + pixelBytes, 0, static_cast<std::size_t>(bitmap.RowBytes()) - pixelBytes);
        }
        jpeg_finish_decompress(&FInfo);
        return 0;
    }

    jpeg_decompress_struct FInfo{};
    TJpegErrorManager FErrors;
    TScanWatch FWatch{{WatchScans, 0, 0, 0, 0}};
    std::unique_ptr<TStreamSource> FSource = std::make_unique_for_overwrite<TStreamSource>();
    std::int64_t FFileBytes = 0;
};

} // namespace

static_assert(kMaxJpegSide == JPEG_MAX_DIMENSION, "the library's largest side");

void CheckJpegSize(std::int64_t width, std::int64_t height)
{
    if (width > kMaxJpegSide || height > kMaxJpegSide)
        throw EInvalidGraphic(Format(SJpegTooLarge, {width, height}));
}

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

TPixelBuffer TJPEGImage::Compress() const
{
    try {
        // A first guess of an eighth of the pixel bytes; the buffer doubles as
        // needed and is cut to the data at the end.
        const auto pixelBytes = static_cast<std::size_t>(FBitmap.RowBytes()) * static_cast<std::size_t>(FBitmap.Height());
        TPixelBuffer data(std::max<std::size_t>(std::size_t{1} << 16, pixelBytes / 8));
        if (const int code = CompressRows(FBitmap, CompressionQuality, &data))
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
        TJpegReader reader(stream);
        TBitmap decoded;
        reader.Read(decoded);
        FBitmap.Assign(decoded);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
}

void TJPEGImage::ReadHeaderSize(TStream& stream, int& width, int& height)
{
    const std::int64_t start = stream.Position();
    try {
        TJpegReader(stream).ReadSize(width, height);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(SOutOfMemory);
    }
    stream.SetPosition(start);
}

void TJPEGImage::DrawOn(TBitmap& target, int x, int y) const
{
    FBitmap.DrawOn(target, x, y);
}
