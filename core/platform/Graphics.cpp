/*
 * Implements the platform's bitmap, canvas and graphic classes. A bitmap holds its rows, each
 * padded to a multiple of 4 bytes, in one pixel buffer. Bitmaps that Assign copies share that
 * buffer, and the writable ScanLine makes a private copy before the first write. Resize allocates
 * the new buffer, fills its first row through the canvas and copies that row into every other row.
 * SetPixelFormat converts by drawing the old image onto a new buffer. FillRect and DrawOn work on
 * whole rows for 24- and 32-bit and palette pixels, and go pixel by pixel through colours for the
 * other cases.
 */
#include "core/platform/Graphics.h"

#include "core/platform/Exceptions.h"
#include "core/platform/PaletteRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

void OffsetRect(TRect& rect, std::int32_t dx, std::int32_t dy)
{
    rect.Left += dx;
    rect.Right += dx;
    rect.Top += dy;
    rect.Bottom += dy;
}

// Rounds the 64-bit product half away from zero: MulDiv(7, 1, 2) gives (7 + 1) / 2 = 4, and
// MulDiv(-7, 1, 2) gives -4. A zero denominator, or a result outside 32 bits, answers -1.
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = std::int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::llabs(product) + std::llabs(denominator) / 2) / std::llabs(denominator);
    const std::int64_t result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<std::int32_t>::max() || result < std::numeric_limits<std::int32_t>::min())
        return -1;
    return static_cast<std::int32_t>(result);
}

HPALETTE CreatePalette(const TMaxLogPalette& logPalette)
{
    // Only 1 to 256 entries make a palette; any other count answers null.
    if (logPalette.palNumEntries == 0 || logPalette.palNumEntries > 256)
        return nullptr;
    auto palette = std::make_unique<TPaletteObject>();
    palette->Entries.assign(logPalette.palPalEntry.begin(), logPalette.palPalEntry.begin() + logPalette.palNumEntries);
    return palette;
}

bool TGraphicClass::InheritsFrom(const TGraphicClass& other) const
{
    // Walks the Parent chain starting at this class, so every class inherits from itself.
    for (const TGraphicClass* c = this; c; c = c->Parent)
        if (c == &other)
            return true;
    return false;
}

// The file is open only for the load: the stream's destructor closes it whether the load returns
// or throws.
void TGraphic::LoadFromFile(const std::string& fileName)
{
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

void TGraphic::Assign(const TGraphic& source)
{
    // This base refuses every source, and the message names both classes.
    throw EConvertError(Format("Cannot assign a %s to a %s", {source.ClassType().Name, ClassType().Name}));
}

void TGraphic::Progress(TGraphic& sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                        const TRect& r, const std::string& msg)
{
    // With no OnProgress handler set, a progress report does nothing.
    if (OnProgress)
        OnProgress(sender, stage, percentDone, redrawNow, r, msg);
}

// --- Bitmap ---

namespace {

// Builds the palette that a bitmap without one of its own reports: 2 entries for 1 bit, 16 for 4
// bits, and 256 greys for any other bit count.
std::vector<TPaletteEntry> MakeDefaultPalette(int bits)
{
    std::vector<TPaletteEntry> entries;
    if (bits == 1) {
        entries = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    } else if (bits == 4) {
        // The 16 standard colours in their customary order.
        entries = {{0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
                   {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
                   {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
                   {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0}};
    } else {
        for (int i = 0; i < 256; ++i)
            entries.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0});
    }
    return entries;
}

// Each palette is built on first use and kept for the program's life, so callers may hold the
// returned reference.
const std::vector<TPaletteEntry>& DefaultPalette(int bits)
{
    static const std::vector<TPaletteEntry> one = MakeDefaultPalette(1);
    static const std::vector<TPaletteEntry> four = MakeDefaultPalette(4);
    static const std::vector<TPaletteEntry> eight = MakeDefaultPalette(8);
    return bits == 1 ? one : bits == 4 ? four : eight;
}

// PaletteEntries reports this empty palette for formats above 8 bits.
const std::vector<TPaletteEntry> kNoPalette;

std::unique_ptr<TGraphic> CreateBitmap() { return std::make_unique<TBitmap>(); }

} // namespace

// The class record: the name, no parent, and the factory that makes an empty TBitmap.
const TGraphicClass TBitmap::Class{"TBitmap", nullptr, &CreateBitmap};

// Rows are padded to a multiple of 4 bytes: a width of 5 at 24 bits takes (120 + 31) / 32 * 4 = 16
// bytes. A negative width, or a width or row size beyond 32 bits, answers -1.
std::int64_t BitmapRowBytes(std::int64_t width, int bitsPerPixel)
{
    if (width < 0 || width > std::numeric_limits<std::int32_t>::max())
        return -1;
    const std::int64_t bytes = (width * bitsPerPixel + 31) / 32 * 4;
    return bytes > std::numeric_limits<std::int32_t>::max() ? -1 : bytes;
}

// The canvas draws on this bitmap, so FCanvas is bound to *this when the bitmap is built.
TBitmap::TBitmap() : FCanvas(*this) {}

int TBitmap::BitsPerPixel() const
{
    switch (FFormat) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    // 15-bit pixels take two bytes, like 16-bit ones; PixelColor and SetPixelColor tell the two
    // apart by FFormat.
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24; // the device format and 24 bits
    }
}

void TBitmap::SetSize(int width, int height, TColor background) { Resize(width, height, &background); }

// The new pixels are left as allocated, so the caller must write every row. Without a background
// Resize copies no old pixels, and only an empty bitmap is accepted here.
void TBitmap::SetSizeUnfilled(int width, int height, TRowOrder order)
{
    if (!Empty())
        throw EInvalidGraphicOperation("SetSizeUnfilled needs an empty bitmap");
    Resize(width, height, nullptr);
    // The first pass alone writes rows all over the image.
    if (FPixels && order == roInterlaced)
        AdviseScatteredWrites(FPixels->data(), FPixels->size());
}

// The new pixels are filled with *background, or left as allocated when
// background is null.
void TBitmap::Resize(int width, int height, const TColor* background)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // At the same size nothing is reallocated and the pixels stay as they are, even when a
    // background is given.
    if (width == FWidth && height == FHeight)
        return;
    const std::int64_t rowBytes = BitmapRowBytes(width, BitsPerPixel());
    // 4 GiB of pixels is the most a bitmap holds; a larger request is refused
    // before anything is allocated.
    constexpr std::int64_t kMaxImageBytes = std::int64_t{1} << 32;
    // For example, 65536 x 65536 at 24 bits needs 196608 bytes a row, more than 2^32 / 65536 =
    // 65536, so the request is refused.
    if (rowBytes < 0 || (height > 0 && rowBytes > kMaxImageBytes / height))
        throw EOutOfMemory(SOutOfMemory);

    std::shared_ptr<TPixelBuffer> pixels;
    // A side of zero gives no buffer: FPixels stays null and FRowBytes 0, and ScanLine then raises
    // for every row.
    if (width > 0 && height > 0) {
        try {
            pixels = std::make_shared<TPixelBuffer>(static_cast<std::size_t>(rowBytes * height));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(SOutOfMemory);
        }
    }
    // The old buffer is held until the end so that its overlap can be copied into the new one; a
    // null background drops it without copying.
    auto old = std::move(FPixels);
    const int oldWidth = FWidth, oldHeight = FHeight;
    const std::ptrdiff_t oldRowBytes = FRowBytes;
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
    FRowBytes = FPixels ? rowBytes : 0;
    if (!FPixels || !background)
        return;

    // One pass over the new pixels: the first row is filled (its padding
    // zero), and every other row is a copy of it.
    std::uint8_t* const first = FPixels->data();
    std::memset(first, 0, static_cast<std::size_t>(FRowBytes));
    // The first row is filled through FillRect, which converts the colour for every format; the
    // brush colour is restored afterwards for the caller.
    const TColor brush = FCanvas.Brush.Color;
    FCanvas.Brush.Color = *background;
    FCanvas.FillRect({0, 0, FWidth, 1});
    FCanvas.Brush.Color = brush;
    for (int y = 1; y < FHeight; ++y)
        std::memcpy(first + y * FRowBytes, first, static_cast<std::size_t>(FRowBytes));
    if (old) {
        // The overlap is the smaller height in rows and the smaller width in bytes, rounded up and
        // kept within a row: 10 pixels at 4 bits copy (40 + 7) / 8 = 5 bytes.
        const int rows = std::min(oldHeight, FHeight);
        const std::size_t bytes = static_cast<std::size_t>(
            std::min<std::int64_t>((std::int64_t{std::min(oldWidth, FWidth)} * BitsPerPixel() + 7) / 8, FRowBytes));
        for (int y = 0; y < rows; ++y)
            std::memcpy(FPixels->data() + y * FRowBytes, old->data() + y * oldRowBytes, bytes);
    }
}

void TBitmap::SetPixelFormat(TPixelFormat format)
{
    if (format == pfCustom)
        throw EInvalidGraphicOperation("Invalid pixel format");
    if (format == FFormat)
        return;
    // An empty bitmap just takes the new format, since there are no pixels to convert.
    if (Empty()) {
        FFormat = format;
        FRowBytes = 0;
        FPixels.reset();
        return;
    }
    // old shares the current pixels through Assign; the bitmap then gets a fresh buffer of the
    // same size in the new format, and old is drawn onto it colour by colour.
    TBitmap old;
    old.Assign(*this);
    // Transparency is turned off so that DrawOn copies every pixel, including those of the key
    // colour.
    old.SetTransparent(false);
    const int w = FWidth, h = FHeight;
    FPixels.reset();
    // The sizes are zeroed first so that Resize does not take its same-size shortcut and does
    // allocate for the new format.
    FWidth = FHeight = 0;
    FRowBytes = 0;
    FFormat = format;
    SetSize(w, h);
    old.DrawOn(*this, 0, 0);
}

void TBitmap::SetPalette(HPALETTE palette)
{
    // The palette is shared, not copied, by bitmaps that Assign copies.
    FPalette = std::shared_ptr<const TPaletteObject>(std::move(palette));
}

const std::vector<TPaletteEntry>& TBitmap::PaletteEntries() const
{
    const int bits = BitsPerPixel();
    if (bits > 8)
        return kNoPalette;
    // A bitmap without its own palette reports the default one for its bit count.
    return FPalette ? FPalette->Entries : DefaultPalette(bits);
}

std::uint8_t* TBitmap::ScanLine(int y)
{
    if (!FPixels || y < 0 || y >= FHeight)
        throw EInvalidGraphicOperation("Scan line index out of range");
    // Detach runs before the pointer is handed out, so a write through it never reaches another
    // bitmap that shared these pixels.
    Detach();
    return FPixels->data() + y * FRowBytes;
}

const std::uint8_t* TBitmap::ScanLine(int y) const
{
    if (!FPixels || y < 0 || y >= FHeight)
        throw EInvalidGraphicOperation("Scan line index out of range");
    // Reading needs no copy, so the const form never detaches.
    return FPixels->data() + y * FRowBytes;
}

void TBitmap::Detach()
{
    // use_count is a true count of the sharers only while no other thread
    // copies or drops this bitmap's pixels meanwhile: bitmaps belong to the
    // one thread that works with pictures.
    if (FPixels && FPixels.use_count() > 1) {
        try {
            // The copy holds the same bytes; the other sharers keep the old buffer.
            FPixels = std::make_shared<TPixelBuffer>(*FPixels);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(SOutOfMemory);
        }
    }
}

void TBitmap::ReleaseImage()
{
    // Goes back to an empty device-format bitmap with no palette; the transparency settings are
    // left as they are.
    FPixels.reset();
    FPalette.reset();
    FWidth = FHeight = 0;
    FRowBytes = 0;
    FFormat = pfDevice;
}

void TBitmap::Assign(const TGraphic& source)
{
    if (&source == this)
        return;
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        FWidth = bitmap->FWidth;
        FHeight = bitmap->FHeight;
        FFormat = bitmap->FFormat;
        FRowBytes = bitmap->FRowBytes;
        // The pixels are shared by reference; the first writable ScanLine on either bitmap then
        // detaches.
        FPixels = bitmap->FPixels;
        FPalette = bitmap->FPalette;
        FTransparentColor = bitmap->FTransparentColor;
        SetTransparent(bitmap->Transparent());
        return;
    }
    // Any other graphic is drawn onto a white 24-bit image of its size.
    ReleaseImage();
    // ReleaseImage leaves the device format, so this only changes the format of the empty bitmap
    // before SetSize allocates.
    SetPixelFormat(pf24bit);
    SetSize(source.Width(), source.Height());
    source.DrawOn(*this, 0, 0);
}

void TBitmap::LoadFromStream(TStream&)
{
    // The plain bitmap reads no file format and refuses every stream.
    throw EInvalidGraphic("Bitmap image is not valid");
}

std::uint8_t TBitmap::NearestIndex(TColor color) const
{
    const auto& entries = PaletteEntries();
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    // TColor holds red in its low byte and blue in bits 16 to 23.
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const long dr = entries[i].peRed - r, dg = entries[i].peGreen - g, db = entries[i].peBlue - b;
        const long distance = dr * dr + dg * dg + db * db;
        // The distance is squared RGB; the first entry wins a tie, and an empty palette answers
        // index 0.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return static_cast<std::uint8_t>(best);
}

TColor TBitmap::PixelColor(int x, int y) const
{
    const std::uint8_t* row = ScanLine(y);
    const int bits = BitsPerPixel();
    if (bits <= 8) {
        const int perByte = 8 / bits;
        // Palette pixels are packed most significant first: at 4 bits, x = 3 lies in byte 1 with
        // shift 8 - 4 * 2 = 0, the low nibble.
        const int shift = 8 - bits * (x % perByte + 1);
        const unsigned index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        const auto& entries = PaletteEntries();
        // An index past the end of the palette reads as black.
        return index < entries.size() ? ColorOf(entries[index]) : clBlack;
    }
    if (bits == 16) {
        const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
        unsigned r, g, b;
        if (FFormat == pf16bit) { // 5-6-5
            r = (v >> 11) & 31; g = (v >> 5) & 63; b = v & 31;
            // The 5-6-5 fields are widened to 0-255 by scaling: a green of 63 gives 255, and 32
            // gives 8160 / 63 = 129.
            return TColor{r * 255 / 31} | TColor{g * 255 / 63} << 8 | TColor{b * 255 / 31} << 16;
        }
        // The 15-bit format is 5-5-5, and its top bit is not read.
        r = (v >> 10) & 31; g = (v >> 5) & 31; b = v & 31;
        return TColor{r * 255 / 31} | TColor{g * 255 / 31} << 8 | TColor{b * 255 / 31} << 16;
    }
    const std::uint8_t* p = row + x * (bits / 8);
    // 24- and 32-bit pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is not
    // read.
    return TColor{p[2]} | TColor{p[1]} << 8 | TColor{p[0]} << 16;
}

void TBitmap::SetPixelColor(int x, int y, TColor color)
{
    std::uint8_t* row = ScanLine(y);
    const int bits = BitsPerPixel();
    if (bits <= 8) {
        const int perByte = 8 / bits;
        const int shift = 8 - bits * (x % perByte + 1);
        const unsigned mask = ((1u << bits) - 1) << shift;
        std::uint8_t& byte = row[x / perByte];
        // Only this pixel's bits change; the other pixels that share the byte keep theirs.
        byte = static_cast<std::uint8_t>((byte & ~mask) | ((unsigned{NearestIndex(color)} << shift) & mask));
        return;
    }
    const unsigned r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    if (bits == 16) {
        // Each field is truncated by dropping its low bits: a red of 255 becomes 31, and 128
        // becomes 16.
        const unsigned v = FFormat == pf16bit ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                              : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        row[2 * x] = static_cast<std::uint8_t>(v);
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        return;
    }
    std::uint8_t* p = row + x * (bits / 8);
    PutBGR(p, color);
    if (bits == 32)
        p[3] = 0;
}

void TCanvas::FillRect(const TRect& rect)
{
    TBitmap& bmp = FOwner;
    // The rectangle is clipped to the bitmap, with Right and Bottom exclusive, so an empty
    // rectangle or one lying outside fills nothing.
    const int left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
    const int right = std::min(rect.Right, bmp.Width()), bottom = std::min(rect.Bottom, bmp.Height());
    if (left >= right || top >= bottom)
        return;
    // Only the RGB bytes of the brush colour count.
    const TColor color = Brush.Color & 0xFFFFFF;
    const int bits = bmp.BitsPerPixel();
    if (bits == 24 || bits == 32) {
        const int step = bits / 8;
        std::uint8_t pixel[4];
        PutBGR(pixel, color);
        pixel[3] = 0;
        // The first row is filled pixel by pixel (white at once), the
        // others are copies of it.
        const std::size_t bytes = static_cast<std::size_t>(right - left) * step;
        std::uint8_t* first = bmp.ScanLine(top) + left * step;
        if (color == clWhite && step == 3) {
            std::memset(first, 0xFF, bytes);
        } else {
            std::uint8_t* p = first;
            for (int x = left; x < right; ++x, p += step)
                std::memcpy(p, pixel, static_cast<std::size_t>(step));
        }
        for (int y = top + 1; y < bottom; ++y)
            std::memcpy(bmp.ScanLine(y) + left * step, first, bytes);
        return;
    }
    if (bits <= 8) {
        // The nearest palette entry is looked up once, by setting the first
        // pixel; its index then fills whole bytes, and the bits of the
        // pixels at either end that share a byte with pixels outside.
        bmp.SetPixelColor(left, top, color);
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        const auto shiftOf = [&](int x) { return 8 - bits * (x % perByte + 1); };
        const unsigned index = (bmp.ScanLine(top)[left / perByte] >> shiftOf(left)) & mask;
        // 255 / mask repeats the index in every pixel of a byte: at 4 bits, 255 / 15 = 17, so
        // index 5 gives 85, two nibbles of 5.
        const int pattern = static_cast<int>(index * (0xFFu / mask)); // the index in every pixel of a byte
        const auto setIndex = [&](std::uint8_t* row, int x) {
            std::uint8_t& byte = row[x / perByte];
            const int shift = shiftOf(x);
            byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | (index << shift));
        };
        for (int y = top; y < bottom; ++y) {
            std::uint8_t* row = bmp.ScanLine(y);
            int x = left;
            // Leading pixels up to a byte boundary, then whole bytes, then the trailing pixels: at
            // 4 bits from x = 1 to 6, pixel 1 alone, then bytes 1 and 2 for pixels 2 to 5.
            for (; x < right && x % perByte != 0; ++x)
                setIndex(row, x);
            const int wholeBytes = (right - x) / perByte;
            std::memset(row + x / perByte, pattern, static_cast<std::size_t>(wholeBytes));
            for (x += wholeBytes * perByte; x < right; ++x)
                setIndex(row, x);
        }
        return;
    }
    // Only 16-bit pixels are left for this path; each goes through SetPixelColor.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            bmp.SetPixelColor(x, y, color);
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic)
{
    graphic.DrawOn(FOwner, x, y);
}

void TBitmap::DrawOn(TBitmap& target, int x, int y) const
{
    // Clips to both bitmaps: the source columns [left, right) and rows [top, bottom) whose place
    // sx + x, sy + y lies inside the target.
    const int left = std::max(0, -x), top = std::max(0, -y);
    const int right = std::min(FWidth, target.Width() - x), bottom = std::min(FHeight, target.Height() - y);
    if (left >= right || top >= bottom)
        return;
    // The key colour is skipped only when Transparent is set and a colour other than clNone is
    // chosen.
    const bool keyed = Transparent() && FTransparentColor != clNone;
    const TColor key = FTransparentColor & 0xFFFFFF;
    const int bits = BitsPerPixel();

    // Targets that are not 24-bit, and 16-bit sources, go pixel by pixel through colours, so the
    // target's SetPixelColor converts, down to the nearest palette entry.
    if (target.BitsPerPixel() != 24 || bits == 16) {
        for (int sy = top; sy < bottom; ++sy)
            for (int sx = left; sx < right; ++sx) {
                const TColor c = PixelColor(sx, sy);
                if (!keyed || c != key)
                    target.SetPixelColor(sx + x, sy + y, c);
            }
        return;
    }

    // 24-bit target: whole rows, palette formats through their colours.
    if (bits <= 8) {
        const TPaletteRowColours colours = PaletteRowColours(PaletteEntries(), keyed ? FTransparentColor : clNone);
        for (int sy = top; sy < bottom; ++sy)
            DrawPaletteRow(ScanLine(sy), bits, left, right - left, 0xFF, colours,
                           target.ScanLine(sy + y) + static_cast<std::ptrdiff_t>(x + left) * 3);
        return;
    }
    const int step = bits / 8;
    for (int sy = top; sy < bottom; ++sy) {
        const std::uint8_t* src = ScanLine(sy) + static_cast<std::ptrdiff_t>(left) * step;
        std::uint8_t* dst = target.ScanLine(sy + y) + static_cast<std::ptrdiff_t>(x + left) * 3;
        // An unkeyed 24-bit row is one copy; 32-bit sources drop their fourth byte, and keyed rows
        // skip the pixels of the key colour.
        if (bits == 24 && !keyed) {
            std::memcpy(dst, src, static_cast<std::size_t>(right - left) * 3);
            continue;
        }
        for (int sx = left; sx < right; ++sx, src += step, dst += 3) {
            // The comparison rebuilds the TColor from the stored blue, green, red order.
            if (keyed && (TColor{src[2]} | TColor{src[1]} << 8 | TColor{src[0]} << 16) == key)
                continue;
            std::memcpy(dst, src, 3);
        }
    }
}
