#pragma once
// The JPEG image class over libjpeg-turbo. It holds a 24-bit bitmap; saving
// compresses it as a baseline JFIF file with the library's defaults but the
// quality and the floating-point DCT; loading decompresses into a 24-bit
// bitmap, reading the stream as the library asks for it. Library errors
// become EJPEG "JPEG error #%d", also data that ends early or is corrupt
// where pixels would be made up, and arithmetic coding; a picture above the
// loader's pixel bound is EInvalidGraphic (TPicture::CheckPictureSize), as
// are a side above kMaxJpegSide (SJpegFileTooLarge), more scans than
// kMaxJpegScans, a component or a band of coefficients that no scan brought
// and the CMYK and YCCK colour spaces (the messages below); a failed
// allocation is EOutOfMemory "Out of memory".

#include "core/platform/Exceptions.h"
#include "core/platform/Graphics.h"

#include <cstdint>
#include <string>
#include <vector>

QUILLON_EXCEPTION_CLASS(EJPEG, Exception);

// The largest side of a JPEG file.
inline constexpr std::int64_t kMaxJpegSide = 65500;
// "%d x %d": the size the picture would be saved at.
inline constexpr const char* SJpegTooLarge =
    "Cannot save image of %d x %d pixels as JPEG: a side may have at most 65500 pixels.";
// Raises EInvalidGraphic SJpegTooLarge when a side is above kMaxJpegSide.
void CheckJpegSize(std::int64_t width, std::int64_t height);

// The loads the reader refuses of its own. "%d x %d": the file's size, a
// side of it longer than the library reads.
inline constexpr const char* SJpegFileTooLarge =
    "Cannot load image. The JPEG file is %d x %d pixels: a side may have at most 65500 pixels.";
// "%d": the limit.
inline constexpr const char* SJpegTooManyScans = "Cannot load image. The JPEG file has more than %d scans.";
// "%d of %d": the component's number from 1, and the frame's count.
inline constexpr const char* SJpegComponentMissing =
    "Cannot load image. No scan of the JPEG file holds its component %d of %d.";
// "%s": "coefficient 63" or "coefficients 6 to 63", of a component as above.
inline constexpr const char* SJpegBandMissing =
    "Cannot load image. No scan of the JPEG file holds %s of its component %d of %d.";
// "%s": "CMYK" or "YCCK".
inline constexpr const char* SJpegColorSpace = "Cannot load image. The %s color space is not supported for JPEG files.";

class TJPEGImage : public TGraphic {
public:
    static const TGraphicClass Class;
    TJPEGImage();
    const TGraphicClass& ClassType() const override { return Class; }

    int Width() const override { return FBitmap.Width(); }
    int Height() const override { return FBitmap.Height(); }
    void SetWidth(int) override;
    void SetHeight(int) override;

    // 1 to 100; 90 for a new image.
    int CompressionQuality = 90;

    // Takes the pixels of a bitmap (shared until either side changes).
    void Assign(const TGraphic& source) override;
    const TBitmap& Bitmap() const { return FBitmap; }

    // The whole JPEG file, compressed in memory.
    TPixelBuffer Compress() const;
    // Compresses into memory, writes a temporary file in the target's folder
    // and renames it over the target: a failure leaves an existing file as it
    // was and no temporary file behind. Errors: EJPEG, or EFCreateError
    // "Cannot create file "%s". %s" with the target and the system's reason.
    void SaveToFile(const std::string& fileName) const;

    void LoadFromStream(TStream& stream) override;
    // The width and height in the header of the JPEG file at the stream's
    // position, found without decompressing it; the position is kept. A
    // header that cannot be read raises as LoadFromStream does.
    static void ReadHeaderSize(TStream& stream, int& width, int& height);
    void DrawOn(TBitmap& target, int x, int y) const override;

private:
    TBitmap FBitmap;
};
