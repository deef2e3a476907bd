#pragma once
// The base class of the program's image readers: a bitmap that owns a colour
// manager and states what a file's header says of its image.

#include "core/imaging/png/ColorManager.h"
#include "core/platform/Classes.h"
#include "core/platform/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>

// One image flag; its value is its bit number in TImageProperties::Flags.
enum TImageFlag : std::uint8_t {
    ifBigEndian = 1, // multi-byte samples are stored most significant byte first
    ifGammaSet = 4,  // a gamma value from the file has been applied
};

struct TImageProperties {
    std::uint8_t Flags = 0; // bit set of TImageFlag
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TPixelLayout Layout = plUnknown;
    std::uint8_t SampleBits = 0;
    std::uint8_t SampleCount = 0;
    std::uint8_t PixelBits = 0;
    std::uint8_t CompressionKind = 0; // 9: deflate; 0: no recognised scheme
    float Gamma = 0;
    bool Interlaced = false;
    bool HasAlpha = false;
    std::uint8_t FilterMethod = 0;

    bool HasFlag(TImageFlag flag) const { return (Flags >> flag) & 1; }
    void SetFlag(TImageFlag flag) { Flags = static_cast<std::uint8_t>(Flags | 1u << flag); }
};

inline constexpr std::uint8_t ckDeflate = 9;

class TVyGraexGraphic : public TBitmap {
public:
    static const TGraphicClass Class;
    TVyGraexGraphic();
    const TGraphicClass& ClassType() const override { return Class; }

    // Copies a reader's image properties along with the bitmap.
    void Assign(const TGraphic& source) override;

    // Whether the reader class can load the file or stream (class
    // operations: no instance needed). The base can load nothing.
    static bool CanLoadFile(const std::string& fileName) { return CanLoadFileWith(fileName, &CanLoadStream); }
    static bool CanLoadStream(TStream& stream);

    // The header pass: fills ImageProperties() from the stream and answers
    // whether the image can be read. The base clears the record and answers
    // false. index picks an image in formats that hold several.
    virtual bool FillImageProperties(TStream& stream, int index);

    const TImageProperties& ImageProperties() const { return FProperties; }
    TColorManager& ColorManager() { return *FConverter; }

protected:
    // Opens the file for reading and asks canLoadStream about it; the file
    // is closed in every case.
    static bool CanLoadFileWith(const std::string& fileName, bool (*canLoadStream)(TStream&));

    std::unique_ptr<TColorManager> FConverter;
    TImageProperties FProperties;
    std::int64_t FStartPos = 0;
    TStream* FSource = nullptr; // not owned
    TRect FProgressArea;
};
