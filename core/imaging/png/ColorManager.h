#pragma once
// The colour manager: how an image's samples are stored in its file (the
// source side) and how the receiving bitmap's pixels are laid out (the target
// side), and the conversion of whole rows from one to the other.

#include "core/platform/Exceptions.h"
#include "core/platform/Graphics.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

QUILLON_EXCEPTION_CLASS(EColorConversionError, Exception);

// The colour manager's message texts.
inline constexpr const char* SInvalidColorDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
inline constexpr const char* SInvalidSampleCount =
    "Sample count per pixel does not correspond to the given color scheme.";
inline constexpr const char* SIndexedNotSupported =
    "Conversion between indexed and non-indexed pixel formats is not supported.";
inline constexpr const char* SConversionUnsupported = "Color conversion failed. Could not find a proper method.";

// How the samples of one side are arranged.
enum TPixelLayout : std::uint8_t {
    plUnknown = 0,   // no layout
    plIndexed = 1,   // palette indices
    plGray = 2,      // grey levels
    plGrayAlpha = 3, // grey and alpha samples, interleaved
    plRGB = 4,       // red, green, blue samples
    plRGBA = 5,      // red, green, blue, alpha samples
    plBGR = 6,       // blue, green, red bytes: a 24-bit bitmap
    plBGRA = 7,      // blue, green, red, alpha bytes: a 32-bit bitmap
};

// One row option; its value is its bit number in TRowOptions.
enum TRowOption : std::uint8_t {
    roAlpha = 0,     // the side's layout carries an alpha sample (derived by the converter choice)
    roGamma = 1,     // target side: colour samples pass through the gamma table
    roSwapBytes = 2, // source side: 16-bit samples are stored most significant byte first
};

// A set of row options held in one byte.
class TRowOptions {
public:
    constexpr TRowOptions() = default;
    constexpr TRowOptions(std::initializer_list<TRowOption> options)
    {
        for (TRowOption option : options)
            Include(option);
    }
    constexpr bool Contains(TRowOption option) const { return (FBits & Bit(option)) != 0; }
    constexpr void Include(TRowOption option) { FBits = static_cast<std::uint8_t>(FBits | Bit(option)); }
    constexpr void Exclude(TRowOption option) { FBits = static_cast<std::uint8_t>(FBits & ~Bit(option)); }
    constexpr std::uint8_t Bits() const { return FBits; }
    friend constexpr bool operator==(TRowOptions, TRowOptions) = default;

private:
    static constexpr std::uint8_t Bit(TRowOption option) { return static_cast<std::uint8_t>(1u << option); }
    std::uint8_t FBits = 0;
};

// How BuildColorPalette reads its colour data. Only byte triples are built:
// the PNG reader's PLTE chunk is the one palette source of this program.
enum TPaletteDataFormat : std::uint8_t {
    pdfInterlaced8Triple = 0, // one pointer to triples of bytes: red, green, blue
};

// (a × b) div c over a 32-bit product, truncated to 16 bits. c must be above
// 0 and the quotient must fit in 16 bits, as it does whenever a ≤ c or b ≤ c.
inline std::uint16_t WordMulDiv(std::uint16_t a, std::uint16_t b, std::uint16_t c)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) * b / c);
}

class TColorManager {
public:
    // Source and target: 8 bits and 3 samples per pixel, RGB to BGR; the
    // gamma table built for an image gamma of 1.0 on a 2.2 screen.
    TColorManager();

    // Bits per sample: 1 to 16; anything else raises EColorConversionError
    // "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."
    void SetSourceSampleBits(std::uint8_t value);
    void SetTargetSampleBits(std::uint8_t value);
    // Samples per pixel: 1 to 4; anything else raises EColorConversionError
    // "Sample count per pixel does not correspond to the given color scheme."
    void SetSourceSampleCount(std::uint8_t value);
    void SetTargetSampleCount(std::uint8_t value);
    void SetSourceLayout(TPixelLayout value);
    void SetTargetLayout(TPixelLayout value);

    std::uint8_t SourceSampleBits() const { return FSourceBits; }
    std::uint8_t TargetSampleBits() const { return FTargetBits; }
    std::uint8_t SourceSampleCount() const { return FSourceSamples; }
    std::uint8_t TargetSampleCount() const { return FTargetSamples; }
    TPixelLayout SourceLayout() const { return FSourceLayout; }
    TPixelLayout TargetLayout() const { return FTargetLayout; }
    // Whether a setting changed since the last converter choice.
    bool Dirty() const { return FDirty; }

    // The bitmap format for the source settings (side 0) or the target
    // settings (any other side).
    TPixelFormat PixelFormatFor(int side) const;

    // Stores both gammas (a value not above 0 falls back to 1.0 for the
    // image and 2.2 for the screen) and rebuilds the gamma table.
    void UpdateGamma(float imageGamma, float screenGamma);
    float ImageGamma() const { return FImageGamma; }
    float ScreenGamma() const { return FScreenGamma; }
    const std::array<std::uint8_t, 256>& GammaMap() const { return FGammaMap; }

    // A palette of min(count, 256) colours from data, spread over the target
    // depth's indices when source and target depths differ. A format that is
    // not built raises EColorConversionError. The caller owns the handle.
    HPALETTE BuildColorPalette(std::span<const void* const> data, TPaletteDataFormat format, std::uint32_t count,
                               bool swapFirstAndThird);
    // A grey ramp over the target depth, white first when reverse is set.
    HPALETTE BuildGrayPalette(bool reverse) const;

    // Converts one row of count target pixels. source holds one pointer for
    // an interleaved row, or the red, green, blue (and alpha) planes of a
    // planar one; mask selects pixel i when bit 7 - (i mod 8) is set, and
    // only selected pixels consume source samples or change target bits.
    // The caller sizes both rows. Raises EColorConversionError when the
    // settings mix indexed and non-indexed sides or no converter fits them.
    //     const void* row[] = {rowData};
    //     manager.TranslateRow(row, bitmap.ScanLine(y), width, 0xFF);
    void TranslateRow(std::span<const void* const> source, void* target, std::uint32_t count, std::uint8_t mask);

    [[noreturn]] static void RaiseColorError(const std::string& message);

    // The single-sample converters: one 8- or 16-bit sample in, the
    // converted sample out. A 16-bit value's low byte is its first byte in
    // memory, so the swapping forms read big-endian samples.
    std::uint32_t KeepByteComponent(std::uint32_t value) const { return value; }
    std::uint32_t GammaComponent(std::uint32_t value) const { return FGammaMap[value & 0xFF]; }
    // WordMulDiv(v, 255, 65535), which is v div 257, in shifts: the same
    // result for every 16-bit v, and cheap enough to vectorise.
    std::uint32_t ScaleComponent(std::uint32_t value) const
    {
        const std::uint32_t v = value & 0xFFFF;
        return (v - (v >> 8)) >> 8;
    }
    std::uint32_t ScaleGammaComponent(std::uint32_t value) const { return FGammaMap[ScaleComponent(value)]; }
    std::uint32_t SwapScaleComponent(std::uint32_t value) const { return ScaleComponent(SwapBytes(value)); }
    std::uint32_t SwapScaleGammaComponent(std::uint32_t value) const
    {
        return FGammaMap[SwapScaleComponent(value)];
    }

    // Options of the two sides; readers write them directly. roAlpha is
    // derived from the layouts whenever the converter is chosen.
    TRowOptions FSourceFlags;
    TRowOptions FTargetFlags;

private:
    // Exchanges the two low bytes: a big-endian 16-bit sample becomes its value.
    static std::uint32_t SwapBytes(std::uint32_t value) { return ((value & 0xFF) << 8) | ((value >> 8) & 0xFF); }

    using TRowConverter = void (TColorManager::*)(std::span<const void* const> source, void* target,
                                                  std::uint32_t count, std::uint8_t mask);

    void ChooseRowConverter();
    void ConvertGrayRow(std::span<const void* const> source, void* target, std::uint32_t count, std::uint8_t mask);
    void ConvertIndexedRow(std::span<const void* const> source, void* target, std::uint32_t count,
                           std::uint8_t mask);
    void ConvertRGBToBGRRow(std::span<const void* const> source, void* target, std::uint32_t count,
                            std::uint8_t mask);

    bool FDirty = false;
    std::uint8_t FSourceBits = 0;
    std::uint8_t FTargetBits = 0;
    std::uint8_t FSourceSamples = 0;
    std::uint8_t FTargetSamples = 0;
    float FImageGamma = 0;
    float FScreenGamma = 0;
    std::array<std::uint8_t, 256> FGammaMap{};
    TPixelLayout FSourceLayout = plUnknown;
    TPixelLayout FTargetLayout = plUnknown;
    TRowConverter FRowConverter = nullptr;
};
