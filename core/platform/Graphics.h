#pragma once
// The platform's graphics: colours, palettes, the graphic base class with its
// progress notices and class identity, and the bitmap with its canvas.

#include "core/platform/Classes.h"
#include "core/platform/PixelMemory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A colour: red in the lowest byte, green in the next, blue in the third.
using TColor = std::uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

struct TRect {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};
void OffsetRect(TRect& rect, std::int32_t dx, std::int32_t dy);
// number × numerator / denominator with a 64-bit product, rounded to nearest;
// -1 when the denominator is 0.
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator);

// --- Palettes: the stand-in for the system's logical palettes. ---

struct TPaletteEntry {
    std::uint8_t peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
// A palette entry's colour.
inline TColor ColorOf(const TPaletteEntry& e)
{
    return TColor{e.peRed} | TColor{e.peGreen} << 8 | TColor{e.peBlue} << 16;
}
// Bytes of a pixel colour in a 24-bit row: blue, green, red.
inline void PutBGR(std::uint8_t* p, TColor c)
{
    p[0] = static_cast<std::uint8_t>(c >> 16);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c);
}

struct TMaxLogPalette {
    std::uint16_t palVersion = 0x300;
    std::uint16_t palNumEntries = 0;
    std::array<TPaletteEntry, 256> palPalEntry{};
};

struct TPaletteObject {
    std::vector<TPaletteEntry> Entries;
};
// A palette handle; a null handle is the platform's 0.
using HPALETTE = std::unique_ptr<TPaletteObject>;

// Makes a palette of the first palNumEntries entries; 0 or more than 256
// entries give the null handle.
HPALETTE CreatePalette(const TMaxLogPalette& logPalette);

// --- The graphic base class. ---

class TGraphic;

// The identity of a graphic class, with its base, for the picture loader's
// registry ("the class and every class derived from it").
struct TGraphicClass {
    const char* Name;
    const TGraphicClass* Parent;
    std::unique_ptr<TGraphic> (*Create)();
    bool InheritsFrom(const TGraphicClass& other) const;
};

enum TProgressStage { psStarting, psRunning, psEnding };

using TProgressEvent = std::function<void(TGraphic& sender, TProgressStage stage, std::uint8_t percentDone,
                                          bool redrawNow, const TRect& r, const std::string& msg)>;

class TBitmap;

class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual const TGraphicClass& ClassType() const = 0;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    bool Empty() const { return Width() == 0 || Height() == 0; }

    bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool value) { FTransparent = value; }

    virtual void LoadFromStream(TStream& stream) = 0;
    // Opens the file for reading, loads it through LoadFromStream and
    // closes it whatever happens.
    virtual void LoadFromFile(const std::string& fileName);

    // Copies what a graphic of another class can take; the base raises
    // EConvertError "Cannot assign a %s to a %s".
    virtual void Assign(const TGraphic& source);

    // Draws the graphic at its own size with its top-left corner at (x, y).
    virtual void DrawOn(TBitmap& target, int x, int y) const = 0;

    // Hands a progress notice to OnProgress when one is set.
    void Progress(TGraphic& sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                  const TRect& r, const std::string& msg);
    TProgressEvent OnProgress;

private:
    bool FTransparent = false;
};

// --- The bitmap. ---

// The order in which a reader's rows first write a bitmap: from the top
// down, or in interlaced passes, each spread over the whole image.
enum TRowOrder { roTopDown, roInterlaced };

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : FOwner(owner) {}
    void Lock() { ++FLocks; }
    void Unlock() { --FLocks; }
    int LockCount() const { return FLocks; }
    struct TBrush {
        TColor Color = clWhite;
    } Brush;
    // Fills the rectangle, clipped to the bitmap, with Brush.Color (in a
    // palette format: the nearest palette entry).
    void FillRect(const TRect& rect);
    // Draws a graphic at its own size with its top-left corner at (x, y).
    void Draw(int x, int y, const TGraphic& graphic);

private:
    TBitmap& FOwner;
    int FLocks = 0;
};

// A bitmap: rows from the top, each padded to a multiple of 4 bytes. A new
// bitmap has the device-dependent format (stored as 24 bits per pixel) and is
// white. Assign shares the pixels until either side changes them.
class TBitmap : public TGraphic {
public:
    static const TGraphicClass Class;
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    const TGraphicClass& ClassType() const override { return Class; }

    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int value) override { SetSize(value, FHeight); }
    void SetHeight(int value) override { SetSize(FWidth, value); }
    // Keeps the pixels that lie inside both sizes and makes the rest white.
    // A size whose pixels cannot be held raises EOutOfMemory "Out of memory".
    void SetSize(int width, int height) { SetSize(width, height, clWhite); }
    // The same with background in place of white (in a palette format: its
    // nearest entry), written in the same pass that makes the new pixels.
    void SetSize(int width, int height, TColor background);
    // Gives an empty bitmap its size without writing a pixel, for a reader
    // whose rows then write every pixel before any is read: memory is only
    // touched as the rows arrive, in the order given. The pixels are
    // whatever the allocator gave.
    void SetSizeUnfilled(int width, int height, TRowOrder order = roTopDown);

    TPixelFormat PixelFormat() const { return FFormat; }
    // Changes the format; the pixels of a non-empty bitmap are converted.
    void SetPixelFormat(TPixelFormat format);
    int BitsPerPixel() const;

    // The palette of a 1-, 4- or 8-bit bitmap; the bitmap takes the handle
    // over. Without one, a palette format has its default palette: black and
    // white for 1 bit, the 16 standard colours for 4 bits, a grey ramp for 8.
    void SetPalette(HPALETTE palette);
    const std::vector<TPaletteEntry>& PaletteEntries() const;
    bool HasOwnPalette() const { return FPalette != nullptr; }

    // The first byte of row y, counted from the top; a row the bitmap does
    // not hold raises EInvalidGraphicOperation. The writable form makes
    // shared pixels this bitmap's own first.
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;
    std::ptrdiff_t RowBytes() const { return FRowBytes; }

    TColor TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TColor color) { FTransparentColor = color; }

    TCanvas& Canvas() { return FCanvas; }

    // Frees the image: the bitmap is empty and has the device format again.
    void ReleaseImage();

    void Assign(const TGraphic& source) override;
    void LoadFromStream(TStream& stream) override;
    void DrawOn(TBitmap& target, int x, int y) const override;

    // The colour of one pixel, and its setting (palette formats take the
    // nearest entry). Slow: for tests and odd formats, not pixel loops.
    TColor PixelColor(int x, int y) const;
    void SetPixelColor(int x, int y, TColor color);

    // Whether two bitmaps hold the very same pixel memory.
    bool SharesPixelsWith(const TBitmap& other) const { return FPixels && FPixels == other.FPixels; }

private:
    void Resize(int width, int height, const TColor* background);
    void Detach();
    std::uint8_t NearestIndex(TColor color) const;

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FFormat = pfDevice;
    std::ptrdiff_t FRowBytes = 0;
    std::shared_ptr<TPixelBuffer> FPixels;
    std::shared_ptr<const TPaletteObject> FPalette;
    TColor FTransparentColor = clNone;
    TCanvas FCanvas;
};

// Bytes of one row of width pixels at bitsPerPixel, padded to 4; -1 when it
// does not fit in 31 bits.
std::int64_t BitmapRowBytes(std::int64_t width, int bitsPerPixel);
