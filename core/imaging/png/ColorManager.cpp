// The colour manager's settings, gamma table, component converters and
// palette builders. The row converters live in RowConverters.cpp.

#include "core/imaging/png/ColorManager.h"

#include <cmath>

namespace {

template <typename T>
void StoreSetting(T& field, T value, bool& dirty)
{
    if (field == value)
        return;
    field = value;
    dirty = true;
}

// The rule of the bits and sample-count settings: 1 to high, else message
// is raised before anything is stored.
void StoreInRange(std::uint8_t& field, std::uint8_t value, std::uint8_t high, const char* message, bool& dirty)
{
    if (value < 1 || value > high)
        TColorManager::RaiseColorError(message);
    StoreSetting(field, value, dirty);
}

constexpr std::uint8_t kMaxSampleBits = 16;
constexpr std::uint8_t kMaxSampleCount = 4;

} // namespace

TColorManager::TColorManager()
    : FDirty(true), FSourceBits(8), FTargetBits(8), FSourceSamples(3), FTargetSamples(3), FSourceLayout(plRGB),
      FTargetLayout(plBGR)
{
    UpdateGamma(1.0f, 2.2f);
}

void TColorManager::RaiseColorError(const std::string& message) { throw EColorConversionError(message); }

void TColorManager::SetSourceSampleBits(std::uint8_t value)
{
    StoreInRange(FSourceBits, value, kMaxSampleBits, SInvalidColorDepth, FDirty);
}

void TColorManager::SetTargetSampleBits(std::uint8_t value)
{
    StoreInRange(FTargetBits, value, kMaxSampleBits, SInvalidColorDepth, FDirty);
}

void TColorManager::SetSourceSampleCount(std::uint8_t value)
{
    StoreInRange(FSourceSamples, value, kMaxSampleCount, SInvalidSampleCount, FDirty);
}

void TColorManager::SetTargetSampleCount(std::uint8_t value)
{
    StoreInRange(FTargetSamples, value, kMaxSampleCount, SInvalidSampleCount, FDirty);
}

void TColorManager::SetSourceLayout(TPixelLayout value) { StoreSetting(FSourceLayout, value, FDirty); }

void TColorManager::SetTargetLayout(TPixelLayout value) { StoreSetting(FTargetLayout, value, FDirty); }

TPixelFormat TColorManager::PixelFormatFor(int side) const
{
    const int samples = side == 0 ? FSourceSamples : FTargetSamples;
    const int bits = side == 0 ? FSourceBits : FTargetBits;
    switch (samples) {
    case 1:
        if (bits == 1)
            return pf1bit;
        if (bits <= 4)
            return pf4bit;
        return bits >= 8 ? pf8bit : pfCustom;
    case 3:
        return bits <= 5 ? pf15bit : pf24bit;
    case 4:
        return bits >= 8 ? pf32bit : pfCustom;
    default:
        return pfCustom;
    }
}

void TColorManager::UpdateGamma(float imageGamma, float screenGamma)
{
    // "> 0" is false for NaN, so a NaN gamma falls back like a negative one.
    FImageGamma = imageGamma > 0 ? imageGamma : 1.0f;
    FScreenGamma = screenGamma > 0 ? screenGamma : 2.2f;
    const double g = static_cast<float>(1.0 / (static_cast<double>(FImageGamma) * FScreenGamma));

    // Every reader indexes the table with an 8-bit value (PLTE bytes, grey
    // palette levels, 8-bit samples), whatever the source depth, so the
    // whole table is always built.
    const double srcHigh = 255;
    const double dstHigh = FTargetBits >= 8 ? 255 : (1 << FTargetBits) - 1;
    FGammaMap[0] = 0;
    for (int i = 1; i < 256; ++i)
        FGammaMap[i] = static_cast<std::uint8_t>(std::nearbyint(std::pow(i / srcHigh, g) * dstHigh));
}

HPALETTE TColorManager::BuildColorPalette(std::span<const void* const> data, TPaletteDataFormat format,
                                          std::uint32_t count, bool swapFirstAndThird)
{
    if (format != pdfInterlaced8Triple || data.empty())
        RaiseColorError(SConversionUnsupported);

    TMaxLogPalette log;
    std::uint32_t entries = count < 256 ? count : 256;
    const bool gamma = FTargetFlags.Contains(roGamma);
    const auto* triple = static_cast<const std::uint8_t*>(data[0]);
    for (std::uint32_t i = 0; i < entries; ++i, triple += 3) {
        TPaletteEntry& entry = log.palPalEntry[i];
        const auto first = static_cast<std::uint8_t>(gamma ? GammaComponent(triple[0]) : triple[0]);
        const auto second = static_cast<std::uint8_t>(gamma ? GammaComponent(triple[1]) : triple[1]);
        const auto third = static_cast<std::uint8_t>(gamma ? GammaComponent(triple[2]) : triple[2]);
        entry.peRed = swapFirstAndThird ? third : first;
        entry.peGreen = second;
        entry.peBlue = swapFirstAndThird ? first : third;
    }

    // Spread the colours over the target's index range, so that index v of
    // the source, rescaled to the target depth, finds colour v. Walking
    // towards the side the reads come from keeps every entry read unwritten.
    // A source above 8 bits would read past the 256 entries: not spread.
    if (FTargetBits <= 8 && FSourceBits <= 8) {
        const auto srcHigh = static_cast<std::uint16_t>((1u << FSourceBits) - 1);
        const auto tgtHigh = static_cast<std::uint16_t>((1u << FTargetBits) - 1);
        if (srcHigh != tgtHigh) {
            auto spread = [&](int i) {
                const TPaletteEntry& from = log.palPalEntry[WordMulDiv(static_cast<std::uint16_t>(i), srcHigh, tgtHigh)];
                TPaletteEntry& to = log.palPalEntry[i];
                to.peRed = from.peRed;
                to.peGreen = from.peGreen;
                to.peBlue = from.peBlue;
            };
            if (srcHigh < tgtHigh)
                for (int i = tgtHigh; i >= 0; --i)
                    spread(i);
            else
                for (int i = 0; i <= tgtHigh; ++i)
                    spread(i);
            entries = tgtHigh + 1u;
        }
    }

    log.palNumEntries = static_cast<std::uint16_t>(entries);
    return CreatePalette(log);
}

HPALETTE TColorManager::BuildGrayPalette(bool reverse) const
{
    int bits = FTargetBits * FTargetSamples;
    if (bits > 8)
        bits = 8;
    const int n = 1 << bits;
    const int step = 255 / (n - 1);
    const bool gamma = FTargetFlags.Contains(roGamma);

    TMaxLogPalette log;
    for (int i = 0; i < n; ++i) {
        const auto grey = static_cast<std::uint8_t>(gamma ? FGammaMap[i * step] : i * step);
        TPaletteEntry& entry = log.palPalEntry[reverse ? n - 1 - i : i];
        entry.peRed = entry.peGreen = entry.peBlue = grey;
    }
    log.palNumEntries = static_cast<std::uint16_t>(n);
    return CreatePalette(log);
}
