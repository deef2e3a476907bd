// The colour manager's row path: the choice of a row converter from the
// settings, and the three row converters that PNG images reach.
//
// Each converter picks its component converters once per call and hands
// them to a loop template as compile-time arguments, so the pixel loop makes
// no option tests and no indirect call per sample.

#include "core/imaging/png/ColorManager.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLON_SHUFFLE_KERNEL 1
#endif

namespace {

using TComponent = std::uint32_t (TColorManager::*)(std::uint32_t) const;

// One sample from memory: a byte, or two bytes with the first as the low one.
template <typename Sample>
std::uint32_t LoadSample(const std::uint8_t* p)
{
    if constexpr (sizeof(Sample) == 1)
        return p[0];
    else
        return p[0] | (std::uint32_t{p[1]} << 8);
}

// Calls visit(i) for every pixel i below count that mask selects: pixel i is
// selected when bit 7 - (i mod 8) of mask is set.
template <typename Visit>
void ForSelectedPixels(std::uint32_t count, std::uint8_t mask, Visit&& visit)
{
    if (mask == 0xFF) {
        for (std::uint32_t i = 0; i < count; ++i)
            visit(i);
        return;
    }
    std::uint8_t bit = 0x80;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (mask & bit)
            visit(i);
        bit = std::rotr(bit, 1);
    }
}

bool IsPackedDepth(int bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

#ifdef QUILLON_SHUFFLE_KERNEL
// 8-bit RGB or RGBA pixels kept as they are but with red and blue exchanged:
// one byte shuffle per 16 bytes (5 RGB or 4 RGBA pixels). Each step stores
// 16 bytes, the last of which the next step overwrites for 3-byte pixels, so
// it stops while a whole 16 bytes remain on both sides. Returns the number
// of pixels done; the caller converts the rest.
template <int PixelBytes>
__attribute__((target("ssse3"))) std::uint32_t ShuffleRedBlue(const std::uint8_t* source, std::uint8_t* target,
                                                               std::uint32_t count)
{
    constexpr int perStep = 16 / PixelBytes;
    constexpr int stepBytes = perStep * PixelBytes;
    alignas(16) std::uint8_t order[16];
    for (int i = 0; i < 16; ++i) {
        const int pixel = i / PixelBytes, byte = i % PixelBytes;
        order[i] = static_cast<std::uint8_t>(i < stepBytes && byte < 3 ? pixel * PixelBytes + 2 - byte : i);
    }
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
    const std::size_t rowBytes = std::size_t{count} * PixelBytes;
    if (rowBytes < 16)
        return 0;
    const std::size_t steps = (rowBytes - 16) / stepBytes + 1;
#pragma GCC unroll 4
    for (std::size_t offset = 0; offset < steps * stepBytes; offset += stepBytes) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + offset), _mm_shuffle_epi8(pixels, shuffle));
    }
    return static_cast<std::uint32_t>(steps * perStep);
}

// 16-bit RGB or RGBA samples stored high byte first, narrowed to bytes and
// with red and blue exchanged: four pixels per step. The narrowed sample
// v * 255 / 65535, truncated, is v / 257 = (256 high + low) / 257, which is
// high, less one where low < high. Each step reads two 16-byte blocks (the
// second starts at the third pixel) and stores 16 bytes, of which the next
// step overwrites those past the fourth pixel for 3-sample pixels, so it
// stops while all of them remain in both rows. Returns the number of pixels
// done; the caller converts the rest.
template <int Samples>
__attribute__((target("ssse3"))) std::uint32_t NarrowSwappedWords(const std::uint8_t* source, std::uint8_t* target,
                                                                   std::uint32_t count)
{
    constexpr int readBytes = 4 * Samples + 16, pixelsPerStep = 4;
    if (std::size_t{count} * Samples < 16)
        return 0;
    // Where each target byte's high byte lies in the first block and in the
    // second (0x80 for none); its low byte follows it.
    alignas(16) std::uint8_t fromFirst[16], fromSecond[16], lowFirst[16], lowSecond[16];
    for (int i = 0; i < 16; ++i) {
        const int pixel = i / Samples, byte = i % Samples;
        const int sample = byte < 3 ? 2 - byte : 3;
        const int at = ((pixel % 2) * Samples + sample) * 2;
        const bool first = pixel < 2, second = pixel >= 2 && pixel < 4;
        fromFirst[i] = static_cast<std::uint8_t>(first ? at : 0x80);
        lowFirst[i] = static_cast<std::uint8_t>(first ? at + 1 : 0x80);
        fromSecond[i] = static_cast<std::uint8_t>(second ? at : 0x80);
        lowSecond[i] = static_cast<std::uint8_t>(second ? at + 1 : 0x80);
    }
    const auto mask = [](const std::uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); };
    const __m128i highA = mask(fromFirst), highB = mask(fromSecond), lowA = mask(lowFirst), lowB = mask(lowSecond);
    const __m128i one = _mm_set1_epi8(1);
    std::uint32_t done = 0;
    for (; std::size_t{done} * 2 * Samples + readBytes <= std::size_t{count} * 2 * Samples &&
           std::size_t{done} * Samples + 16 <= std::size_t{count} * Samples;
         done += pixelsPerStep) {
        const std::uint8_t* in = source + std::size_t{done} * 2 * Samples;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * Samples));
        const __m128i high = _mm_or_si128(_mm_shuffle_epi8(a, highA), _mm_shuffle_epi8(b, highB));
        const __m128i low = _mm_or_si128(_mm_shuffle_epi8(a, lowA), _mm_shuffle_epi8(b, lowB));
        const __m128i narrowed = _mm_sub_epi8(high, _mm_min_epu8(_mm_subs_epu8(high, low), one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + std::size_t{done} * Samples), narrowed);
    }
    return done;
}

// Whether a component converter returns its sample unchanged.
template <TComponent Component>
constexpr bool KeepsBytes = false;
template <>
constexpr bool KeepsBytes<&TColorManager::KeepByteComponent> = true;

// Whether a component converter narrows a 16-bit sample stored high byte
// first, without gamma.
template <TComponent Component>
constexpr bool NarrowsSwappedWords = false;
template <>
constexpr bool NarrowsSwappedWords<&TColorManager::SwapScaleComponent> = true;

bool HasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Interleaved colour rows. SourceSamples is 3 or 4 (with alpha), TargetBytes
// 3 or 4 (with an alpha byte); alpha is copied only when both have it.
template <typename Sample, TComponent Colour, TComponent Alpha, int SourceSamples, int TargetBytes>
void InterleavedToBGR(const TColorManager& manager, const std::uint8_t* source, std::uint8_t* target,
                      std::uint32_t count, std::uint8_t mask)
{
    constexpr int S = sizeof(Sample);
#ifdef QUILLON_SHUFFLE_KERNEL
    constexpr bool keepsBytes = S == 1 && KeepsBytes<Colour>;
    constexpr bool narrowsSwapped = S == 2 && NarrowsSwappedWords<Colour> && NarrowsSwappedWords<Alpha>;
    if constexpr ((keepsBytes || narrowsSwapped) && SourceSamples == TargetBytes) {
        if (mask == 0xFF && HasByteShuffle()) {
            std::uint32_t done;
            if constexpr (keepsBytes)
                done = ShuffleRedBlue<TargetBytes>(source, target, count);
            else
                done = NarrowSwappedWords<TargetBytes>(source, target, count);
            source += std::size_t{done} * TargetBytes * S;
            target += std::size_t{done} * TargetBytes;
            count -= done;
        }
    }
#endif
    ForSelectedPixels(count, mask, [&](std::uint32_t i) {
        std::uint8_t* pixel = target + std::size_t{i} * TargetBytes;
        pixel[0] = static_cast<std::uint8_t>((manager.*Colour)(LoadSample<Sample>(source + 2 * S)));
        pixel[1] = static_cast<std::uint8_t>((manager.*Colour)(LoadSample<Sample>(source + S)));
        pixel[2] = static_cast<std::uint8_t>((manager.*Colour)(LoadSample<Sample>(source)));
        if constexpr (SourceSamples == 4 && TargetBytes == 4)
            pixel[3] = static_cast<std::uint8_t>((manager.*Alpha)(LoadSample<Sample>(source + 3 * S)));
        source += SourceSamples * S;
    });
}

// Planar colour rows: red, green and blue planes, and an alpha plane read
// only when both sides carry alpha.
template <typename Sample, TComponent Colour, TComponent Alpha, bool CopyAlpha>
void PlanarToBGR(const TColorManager& manager, std::span<const void* const> planes, std::uint8_t* target,
                 int targetBytes, std::uint32_t count, std::uint8_t mask)
{
    constexpr int S = sizeof(Sample);
    const auto* red = static_cast<const std::uint8_t*>(planes[0]);
    const auto* green = static_cast<const std::uint8_t*>(planes[1]);
    const auto* blue = static_cast<const std::uint8_t*>(planes[2]);
    const auto* alpha = CopyAlpha ? static_cast<const std::uint8_t*>(planes[3]) : nullptr;
    ForSelectedPixels(count, mask, [&](std::uint32_t i) {
        std::uint8_t* pixel = target + std::size_t{i} * targetBytes;
        pixel[0] = static_cast<std::uint8_t>((manager.*Colour)(LoadSample<Sample>(blue)));
        pixel[1] = static_cast<std::uint8_t>((manager.*Colour)(LoadSample<Sample>(green)));
        pixel[2] = static_cast<std::uint8_t>((manager.*Colour)(LoadSample<Sample>(red)));
        red += S;
        green += S;
        blue += S;
        if constexpr (CopyAlpha) {
            pixel[3] = static_cast<std::uint8_t>((manager.*Alpha)(LoadSample<Sample>(alpha)));
            alpha += S;
        }
    });
}

// Picks the loop for the row's shape, once per row.
template <typename Sample, TComponent Colour, TComponent Alpha>
void ConvertColourRow(const TColorManager& manager, std::span<const void* const> source, void* target,
                      bool sourceAlpha, bool targetAlpha, std::uint32_t count, std::uint8_t mask)
{
    auto* out = static_cast<std::uint8_t*>(target);
    if (source.size() >= 3) {
        const int targetBytes = targetAlpha ? 4 : 3;
        if (sourceAlpha && targetAlpha && source.size() > 3)
            PlanarToBGR<Sample, Colour, Alpha, true>(manager, source, out, targetBytes, count, mask);
        else
            PlanarToBGR<Sample, Colour, Alpha, false>(manager, source, out, targetBytes, count, mask);
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(source[0]);
    if (sourceAlpha) {
        if (targetAlpha)
            InterleavedToBGR<Sample, Colour, Alpha, 4, 4>(manager, in, out, count, mask);
        else
            InterleavedToBGR<Sample, Colour, Alpha, 4, 3>(manager, in, out, count, mask);
    } else {
        if (targetAlpha)
            InterleavedToBGR<Sample, Colour, Alpha, 3, 4>(manager, in, out, count, mask);
        else
            InterleavedToBGR<Sample, Colour, Alpha, 3, 3>(manager, in, out, count, mask);
    }
}

// Grey rows to one byte per pixel; Samples is 2 when an alpha sample follows
// each grey sample (it is skipped).
template <typename Sample, TComponent Grey, int Samples>
void GrayToBytes(const TColorManager& manager, const std::uint8_t* source, std::uint8_t* target,
                 std::uint32_t count, std::uint8_t mask)
{
    ForSelectedPixels(count, mask, [&](std::uint32_t i) {
        target[i] = static_cast<std::uint8_t>((manager.*Grey)(LoadSample<Sample>(source)));
        source += Samples * sizeof(Sample);
    });
}

template <typename Sample, TComponent Grey>
void ConvertGreyRow(const TColorManager& manager, const std::uint8_t* source, std::uint8_t* target, bool alpha,
                    std::uint32_t count, std::uint8_t mask)
{
    if (alpha)
        GrayToBytes<Sample, Grey, 2>(manager, source, target, count, mask);
    else
        GrayToBytes<Sample, Grey, 1>(manager, source, target, count, mask);
}

} // namespace

void TColorManager::TranslateRow(std::span<const void* const> source, void* target, std::uint32_t count,
                                 std::uint8_t mask)
{
    if (FDirty)
        ChooseRowConverter();
    if (!FRowConverter)
        RaiseColorError(SConversionUnsupported);
    (this->*FRowConverter)(source, target, count, mask);
}

void TColorManager::ChooseRowConverter()
{
    FRowConverter = nullptr;

    const bool sourceIndexed = FSourceLayout == plIndexed || FSourceLayout == plGray || FSourceLayout == plGrayAlpha;
    const bool targetIndexed = FTargetLayout == plIndexed || FTargetLayout == plGray;
    if (sourceIndexed != targetIndexed)
        RaiseColorError(SIndexedNotSupported);

    auto deriveAlpha = [](TRowOptions& flags, TPixelLayout layout) {
        if (layout == plGrayAlpha || layout == plRGBA || layout == plBGRA)
            flags.Include(roAlpha);
        else
            flags.Exclude(roAlpha);
    };
    deriveAlpha(FSourceFlags, FSourceLayout);
    deriveAlpha(FTargetFlags, FTargetLayout);

    // Only the depths a converter serves get it: packed 1, 2, 4 or 8 bits on
    // both sides for indexed rows, 8- or 16-bit sources onto 8-bit targets
    // for the others. Any other depth, 16-bit palette indices and 16-bit
    // targets included, leaves the converter empty.
    const int s = FSourceBits;
    const int t = FTargetBits;
    const bool packed = IsPackedDepth(s) && IsPackedDepth(t);
    const bool toBytes = (s == 8 || s == 16) && t == 8;
    switch (FSourceLayout) {
    case plIndexed:
        if (s != 16 && t != 16 && packed)
            FRowConverter = &TColorManager::ConvertIndexedRow;
        break;
    case plGray:
        if (s != 16 && t != 16) {
            if (packed)
                FRowConverter = &TColorManager::ConvertIndexedRow;
        } else if (toBytes) {
            FRowConverter = &TColorManager::ConvertGrayRow;
        }
        break;
    case plGrayAlpha:
        if (toBytes)
            FRowConverter = &TColorManager::ConvertGrayRow;
        break;
    case plRGB:
    case plRGBA:
        if ((FTargetLayout == plBGR || FTargetLayout == plBGRA) && toBytes)
            FRowConverter = &TColorManager::ConvertRGBToBGRRow;
        break;
    default:
        break;
    }

    FDirty = false;
}

void TColorManager::ConvertGrayRow(std::span<const void* const> source, void* target, std::uint32_t count,
                                   std::uint8_t mask)
{
    const auto* in = static_cast<const std::uint8_t*>(source[0]);
    auto* out = static_cast<std::uint8_t*>(target);
    const bool alpha = FSourceFlags.Contains(roAlpha);
    // Grey levels are written as numbers: the grey palette carries the gamma.
    if (FSourceBits == 8)
        ConvertGreyRow<std::uint8_t, &TColorManager::KeepByteComponent>(*this, in, out, alpha, count, mask);
    else if (FSourceFlags.Contains(roSwapBytes))
        ConvertGreyRow<std::uint16_t, &TColorManager::SwapScaleComponent>(*this, in, out, alpha, count, mask);
    else
        ConvertGreyRow<std::uint16_t, &TColorManager::ScaleComponent>(*this, in, out, alpha, count, mask);
}

void TColorManager::ConvertIndexedRow(std::span<const void* const> source, void* target, std::uint32_t count,
                                      std::uint8_t mask)
{
    const auto* in = static_cast<const std::uint8_t*>(source[0]);
    auto* out = static_cast<std::uint8_t*>(target);
    const unsigned s = FSourceBits;
    const unsigned t = FTargetBits;
    if (s == t && mask == 0xFF) {
        if (count > 0)
            std::memcpy(out, in, (std::size_t{count} * s + 7) / 8);
        return;
    }

    const auto sourceHigh = static_cast<std::uint16_t>((1u << s) - 1);
    const auto targetHigh = static_cast<std::uint16_t>((1u << t) - 1);
    const unsigned targetPerByte = 8 / t;
    std::size_t taken = 0; // source pixels read so far
    ForSelectedPixels(count, mask, [&](std::uint32_t i) {
        const std::size_t sourceBit = taken++ * s;
        const unsigned sourceShift = 8 - s - sourceBit % 8;
        const auto value = static_cast<std::uint16_t>((in[sourceBit / 8] >> sourceShift) & sourceHigh);
        const unsigned scaled = s == t ? value : WordMulDiv(value, targetHigh, sourceHigh);
        const unsigned targetShift = 8 - t - (i % targetPerByte) * t;
        std::uint8_t& byte = out[i / targetPerByte];
        byte = static_cast<std::uint8_t>((byte & ~(targetHigh << targetShift)) | (scaled << targetShift));
    });
}

void TColorManager::ConvertRGBToBGRRow(std::span<const void* const> source, void* target, std::uint32_t count,
                                       std::uint8_t mask)
{
    const bool sourceAlpha = FSourceFlags.Contains(roAlpha);
    const bool targetAlpha = FTargetFlags.Contains(roAlpha);
    const bool gamma = FTargetFlags.Contains(roGamma);
    // Alpha never passes through the gamma table.
    if (FSourceBits == 8) {
        if (gamma)
            ConvertColourRow<std::uint8_t, &TColorManager::GammaComponent, &TColorManager::KeepByteComponent>(
                *this, source, target, sourceAlpha, targetAlpha, count, mask);
        else
            ConvertColourRow<std::uint8_t, &TColorManager::KeepByteComponent, &TColorManager::KeepByteComponent>(
                *this, source, target, sourceAlpha, targetAlpha, count, mask);
    } else if (FSourceFlags.Contains(roSwapBytes)) {
        if (gamma)
            ConvertColourRow<std::uint16_t, &TColorManager::SwapScaleGammaComponent,
                             &TColorManager::SwapScaleComponent>(*this, source, target, sourceAlpha, targetAlpha,
                                                                 count, mask);
        else
            ConvertColourRow<std::uint16_t, &TColorManager::SwapScaleComponent, &TColorManager::SwapScaleComponent>(
                *this, source, target, sourceAlpha, targetAlpha, count, mask);
    } else {
        if (gamma)
            ConvertColourRow<std::uint16_t, &TColorManager::ScaleGammaComponent, &TColorManager::ScaleComponent>(
                *this, source, target, sourceAlpha, targetAlpha, count, mask);
        else
            ConvertColourRow<std::uint16_t, &TColorManager::ScaleComponent, &TColorManager::ScaleComponent>(
                *this, source, target, sourceAlpha, targetAlpha, count, mask);
    }
}
