#pragma once
// The image pipeline's list of the file extensions it registers with the
// picture loader, and the start-up and shut-down hooks that fill and empty it.

#include "core/platform/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kinds of format a registration describes, as a bit set. The program never
// reads them back; they are kept with each extension as registered.
using TFormatKinds = std::uint8_t;
inline constexpr TFormatKinds fkRaster = 0x08;

// One graphic class, shared by every extension entry of that class.
struct TClassEntry {
    const TGraphicClass* GraphicClass = nullptr;
    std::string Description; // common description of the class's formats
    int UseCount = 0;        // extension entries that refer to this entry
};

// One extension, without its dot, in the letter case the caller passed.
struct TExtensionEntry {
    std::string Extension;
    std::string Description; // this extension's own description; may be empty
    TFormatKinds FormatKinds = 0;
    TClassEntry* ClassEntry = nullptr; // not owned
};

// Extensions and their classes, in the order of addition. Every addition is
// forwarded to TPicture's registry; removals take classes out of it again.
class TFileFormatList {
public:
    TFileFormatList() = default;
    ~TFileFormatList();
    TFileFormatList(const TFileFormatList&) = delete;
    TFileFormatList& operator=(const TFileFormatList&) = delete;

    // Lists the extension (an empty one is ignored) and registers it with the
    // picture loader. An extension already listed raises EInvalidGraphic
    // "Attempt to register %s twice." unless replace is set, which moves it
    // to graphicClass.
    void AddFileFormat(const std::string& extension, const std::string& commonDescription,
                       const std::string& individualDescription, TFormatKinds formatKinds, bool replace,
                       const TGraphicClass& graphicClass);
    // With an extension: removes that extension (graphicClass is not
    // consulted). With an empty one: removes the class and all its
    // extensions; a class not listed raises EListError.
    void RemoveFileFormat(const std::string& extension, const TGraphicClass& graphicClass);
    // Unregisters every listed class from the picture loader; empties both lists.
    void RemoveAllFormats();

    // Position of the extension, ASCII letters compared without case; -1
    // when it is not listed or empty.
    int IndexOfExtension(const std::string& extension) const;
    // Position of exactly this class (not of one derived from it); -1 when
    // it is not listed.
    int IndexOfClass(const TGraphicClass& graphicClass) const;

    const std::vector<std::unique_ptr<TClassEntry>>& Classes() const { return FClasses; }
    const std::vector<std::unique_ptr<TExtensionEntry>>& Extensions() const { return FExtensions; }

private:
    TClassEntry& UseClassEntry(const TGraphicClass& graphicClass, const std::string& commonDescription);
    void DisposeClassEntry(int index);

    std::vector<std::unique_ptr<TClassEntry>> FClasses;
    std::vector<std::unique_ptr<TExtensionEntry>> FExtensions;
};

// Start-up: creates the process's format list and registers the JPEG
// extensions and, last, "png" for TPNGGraphic. Only the first call acts.
void RegisterImageFormats();
// Shut-down: takes the registrations back out of the picture loader and
// destroys the list. Acts once, and only after RegisterImageFormats.
void FinalizeFormatUnit();
