/*
 * Keeps a process-wide list of registrations that map a file extension to a graphic class, and
 * picks a class for a file from it. Look-ups scan from the newest registration backwards, so a
 * later registration of an extension shadows an earlier one until it is unregistered. LoadFromFile
 * chooses the class by the file's extension, creates a graphic of it, relays its progress notices
 * to the picture's own handler, and installs it only after it has loaded.
 */
#include "core/platform/Picture.h"

#include "core/platform/Exceptions.h"
#include "core/platform/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

// One registration. GraphicClass points at the object passed to RegisterFileFormat, so that object
// must outlive its registration.
struct TFileFormat {
    std::string Extension;
    std::string Description;
    const TGraphicClass* GraphicClass;
};

// The registry lives until the process ends: graphic units that unregister
// from it in their own static clean-up must still find it, whatever the
// order of destruction. It has no lock: registrations are made at start-up
// and shutdown and every look-up runs on the one thread of the program.
std::vector<TFileFormat>& FileFormats()
{
    static auto* formats = new std::vector<TFileFormat>;
    return *formats;
}

} // namespace

void TPicture::RegisterFileFormat(const std::string& extension, const std::string& description,
                                  const TGraphicClass& graphicClass)
{
    // Duplicates are kept: a second registration of "jpg" is appended after the first and wins
    // look-ups.
    FileFormats().push_back({LowerCase(extension), description, &graphicClass});
}

void TPicture::UnregisterGraphicClass(const TGraphicClass& graphicClass)
{
    auto& formats = FileFormats();
    // Registrations of other classes for the same extension stay, so an earlier one becomes the
    // newest again: register "jpg" for A, then B, and unregister B, and "jpg" gives A.
    std::erase_if(formats, [&](const TFileFormat& f) { return f.GraphicClass->InheritsFrom(graphicClass); });
}

namespace {

const TFileFormat* NewestFormat(const std::string& extension)
{
    const std::string wanted = LowerCase(extension);
    const auto& formats = FileFormats();
    // Scanned from the end, so the last registration of the extension is found first.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it)
        if (it->Extension == wanted)
            return &*it;
    return nullptr;
}

} // namespace

const TGraphicClass* TPicture::ClassForExtension(const std::string& extension)
{
    const TFileFormat* format = NewestFormat(extension);
    return format ? format->GraphicClass : nullptr;
}

std::string TPicture::DescriptionForExtension(const std::string& extension)
{
    const TFileFormat* format = NewestFormat(extension);
    return format ? format->Description : std::string();
}

void TPicture::CheckPictureSize(std::int64_t width, std::int64_t height)
{
    // The product is taken in 64 bits: 16384 x 16384 is exactly 2^28 and passes, while 16385 x
    // 16384 raises.
    if (width * height > MaxPicturePixels)
        throw EInvalidGraphic(
            Format("Cannot load image. The picture of %d x %d pixels is too large.", {width, height}));
}

const TGraphicClass& TPicture::ClassForFile(const std::string& fileName)
{
    std::string extension = ExtractFileExt(fileName);
    // Drops the leading dot; a file with no extension looks up the empty extension and usually
    // raises with an empty name.
    if (!extension.empty())
        extension.erase(0, 1);
    extension = LowerCase(extension);
    const TGraphicClass* graphicClass = ClassForExtension(extension);
    if (!graphicClass)
        throw EInvalidGraphic(Format(SUnknownExtension, {extension}));
    return *graphicClass;
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    // Until the assignment below, the new graphic is held only here: if its load raises, it is
    // destroyed and FGraphic is untouched.
    std::unique_ptr<TGraphic> graphic = ClassForFile(fileName).Create();
    graphic->OnProgress = [this](TGraphic& sender, TProgressStage stage, std::uint8_t percent, bool redraw,
                                 const TRect& r, const std::string& msg) {
        // OnProgress is read at each notice, so a handler set while loading is still called.
        if (OnProgress)
            OnProgress(sender, stage, percent, redraw, r, msg);
    };
    graphic->LoadFromFile(fileName);
    FGraphic = std::move(graphic);
}
