#pragma once
// The picture loader: a registry of file extensions to graphic classes and a
// picture that opens a file with the class registered last for its extension.

#include "core/platform/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>

class TPicture {
public:
    // Appends a registration; the extension is kept lower-cased, without dot.
    static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                   const TGraphicClass& graphicClass);
    // Removes the registrations of the class and of every class derived from it.
    static void UnregisterGraphicClass(const TGraphicClass& graphicClass);
    // The class of the newest registration of the extension (any case, no
    // dot); null when there is none.
    static const TGraphicClass* ClassForExtension(const std::string& extension);
    // The class of the newest registration for the file's lower-cased
    // extension; raises "Unknown picture file extension (.%s)" when there is
    // none.
    static const TGraphicClass& ClassForFile(const std::string& fileName);
    // The description of the newest registration of the extension; empty
    // when there is none.
    static std::string DescriptionForExtension(const std::string& extension);

    // Opens the file with the class registered last for its lower-cased
    // extension: "Unknown picture file extension (.%s)" when there is none,
    // EFOpenError "Cannot open file "%s". It is not a regular file." for a
    // FIFO, a folder or a device.
    // When the load raises, the new graphic is destroyed and the previous one
    // kept; otherwise the new one replaces it.
    void LoadFromFile(const std::string& fileName);

    TGraphic* Graphic() const { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { FGraphic = std::move(graphic); }
    int Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int Height() const { return FGraphic ? FGraphic->Height() : 0; }

    // Receives the progress notices of a loading graphic.
    TProgressEvent OnProgress;

    // The largest picture a reader makes a bitmap for: 2^28 pixels (16384 x
    // 16384, the largest picture the resampler makes). A larger one is valid
    // but too large for this program; its header alone would otherwise have
    // a reader ask for gigabytes before the first row shows what the file
    // holds.
    static constexpr std::int64_t MaxPicturePixels = std::int64_t{1} << 28;
    // Raises EInvalidGraphic "Cannot load image. The picture of %d x %d pixels
    // is too large." when a header's width x height is above MaxPicturePixels;
    // readers call it before they allocate anything for the picture.
    static void CheckPictureSize(std::int64_t width, std::int64_t height);

private:
    std::unique_ptr<TGraphic> FGraphic;
};
