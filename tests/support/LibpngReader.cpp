#include "tests/support/LibpngReader.h"

#include <png.h>

#include <cstring>

namespace {

// libpng reports errors by a longjmp to the setjmp of the call that began
// the work. So the frames that call setjmp hold no C++ object and change no
// local after it, the callbacks never throw, and every allocation of ours
// happens between the libpng calls, outside those frames.

struct TMemorySource {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t Position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<TMemorySource*>(png_get_io_ptr(png));
    if (count > source->Size - source->Position)
        png_error(png, "read past the end of the file");
    std::memcpy(out, source->Data + source->Position, count);
    source->Position += count;
}

struct THeader {
    png_uint_32 Width;
    png_uint_32 Height;
    int BitDepth;
    int ColorType;
    png_size_t RowBytes;
    png_colorp Palette; // libpng's own, valid while the read structures are
    int PaletteSize;
};

// Reads the header and sets the rows' form; false on an error.
bool ReadHeader(png_structp png, png_infop info, TLibpngRows rows, THeader* header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (rows == TLibpngRows::Rgb8) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->Width = png_get_image_width(png, info);
    header->Height = png_get_image_height(png, info);
    header->BitDepth = png_get_bit_depth(png, info);
    header->ColorType = png_get_color_type(png, info);
    header->RowBytes = png_get_rowbytes(png, info);
    header->Palette = nullptr;
    header->PaletteSize = 0;
    png_get_PLTE(png, info, &header->Palette, &header->PaletteSize);
    return true;
}

bool ReadRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// The read structures, destroyed with the frame, also when an allocation
// of ours throws.
struct TReadStructs {
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
    ~TReadStructs() { png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr); }
    TReadStructs() = default;
    TReadStructs(const TReadStructs&) = delete;
    TReadStructs& operator=(const TReadStructs&) = delete;
};

} // namespace

bool ReadWithLibpng(const std::uint8_t* data, std::size_t size, TLibpngRows rows, TLibpngImage& image)
{
    TReadStructs structs;
    if (!structs.Info)
        return false;
    TMemorySource source{data, size, 0};
    png_set_read_fn(structs.Png, &source, ReadFromMemory);
    // Damage that the standard lets a decoder pass over is only a warning.
    png_set_benign_errors(structs.Png, 1);
    THeader header{};
    if (!ReadHeader(structs.Png, structs.Info, rows, &header))
        return false;
    image.Width = header.Width;
    image.Height = header.Height;
    image.BitDepth = header.BitDepth;
    image.ColorType = header.ColorType;
    image.RowBytes = header.RowBytes;
    image.Palette.clear();
    for (int i = 0; i < header.PaletteSize; ++i)
        image.Palette.insert(image.Palette.end(),
                             {header.Palette[i].red, header.Palette[i].green, header.Palette[i].blue});
    image.Pixels.resize(header.RowBytes * header.Height);
    std::vector<png_bytep> pointers(header.Height);
    for (png_uint_32 y = 0; y < header.Height; ++y)
        pointers[y] = image.Pixels.data() + std::size_t{y} * header.RowBytes;
    return ReadRows(structs.Png, pointers.data());
}
