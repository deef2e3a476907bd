/*
 * Keeps the process's list of image file extensions and the graphic classes that read them, and
 * copies each addition into TPicture's registry. Extension entries point at shared class entries,
 * and each class entry's UseCount counts the extensions that refer to it; a class entry is dropped
 * when that count reaches zero. RegisterImageFormats fills the list once from a table.
 * FinalizeFormatUnit then removes the PNG class and destroys the list, and the list's destructor
 * unregisters the classes that remain.
 */
#include "core/imaging/png/FileFormats.h"

#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "core/platform/Picture.h"
#include "core/platform/SysUtils.h"

namespace {

// The process's format list, from RegisterImageFormats to FinalizeFormatUnit.
std::unique_ptr<TFileFormatList> FormatList;
// Set by the first RegisterImageFormats call, so later calls return at once and FinalizeFormatUnit
// knows a list exists.
bool FormatsRegistered = false;
// Keeps FinalizeFormatUnit from acting a second time after the list has been reset.
bool FormatsFinalized = false;

} // namespace

TFileFormatList::~TFileFormatList()
{
    RemoveAllFormats();
}

int TFileFormatList::IndexOfExtension(const std::string& extension) const
{
    if (extension.empty())
        return -1;
    // Linear scan in order of addition; the first case-insensitive match wins, so "PNG" finds an
    // entry listed as "png".
    for (std::size_t i = 0; i < FExtensions.size(); ++i)
        if (SameText(FExtensions[i]->Extension, extension))
            return static_cast<int>(i);
    return -1;
}

int TFileFormatList::IndexOfClass(const TGraphicClass& graphicClass) const
{
    // Compares addresses, so two distinct class objects never share an entry.
    for (std::size_t i = 0; i < FClasses.size(); ++i)
        if (FClasses[i]->GraphicClass == &graphicClass)
            return static_cast<int>(i);
    return -1;
}

TClassEntry& TFileFormatList::UseClassEntry(const TGraphicClass& graphicClass, const std::string& commonDescription)
{
    const int index = IndexOfClass(graphicClass);
    TClassEntry* entry;
    if (index >= 0) {
        entry = FClasses[static_cast<std::size_t>(index)].get();
    } else {
        FClasses.push_back(std::make_unique<TClassEntry>());
        entry = FClasses.back().get();
        entry->GraphicClass = &graphicClass;
    }
    // An empty common description keeps the earlier one: the "jpg" row passes "" and keeps "JPG
    // images" from "jfif".
    if (!commonDescription.empty())
        entry->Description = commonDescription;
    // Counts one more referring extension; the caller must point an extension entry at the
    // returned entry, or the count stays too high.
    ++entry->UseCount;
    return *entry;
}

void TFileFormatList::DisposeClassEntry(int index)
{
    // Destroys the entry, so no extension entry may still point at it afterwards.
    FClasses.erase(FClasses.begin() + index);
}

void TFileFormatList::AddFileFormat(const std::string& extension, const std::string& commonDescription,
                                    const std::string& individualDescription, TFormatKinds formatKinds, bool replace,
                                    const TGraphicClass& graphicClass)
{
    if (extension.empty())
        return;
    const int extensionIndex = IndexOfExtension(extension);
    if (extensionIndex < 0) {
        auto entry = std::make_unique<TExtensionEntry>();
        entry->Extension = extension;
        entry->Description = individualDescription;
        entry->FormatKinds = formatKinds;
        FExtensions.push_back(std::move(entry));
        FExtensions.back()->ClassEntry = &UseClassEntry(graphicClass, commonDescription);
    } else if (!replace) {
        RaiseInvalidGraphicFmt("Attempt to register %s twice.", {extension});
    } else {
        TExtensionEntry& entry = *FExtensions[static_cast<std::size_t>(extensionIndex)];
        TClassEntry* former = entry.ClassEntry;
        // Re-registering an extension to the class it already has changes no count.
        if (former->GraphicClass != &graphicClass) {
            entry.ClassEntry = &UseClassEntry(graphicClass, commonDescription);
            // The former class stays registered with the picture loader.
            if (--former->UseCount == 0)
                DisposeClassEntry(IndexOfClass(*former->GraphicClass));
        }
    }

    // Whatever branch ran, graphicClass is listed by now, so the index is never -1 here.
    const TClassEntry& classEntry = *FClasses[static_cast<std::size_t>(IndexOfClass(graphicClass))];
    // The extension's own description is preferred: "png" has none and registers with "Portable
    // network graphic images".
    TPicture::RegisterFileFormat(extension, individualDescription.empty() ? classEntry.Description : individualDescription,
                                 graphicClass);
}

void TFileFormatList::RemoveFileFormat(const std::string& extension, const TGraphicClass& graphicClass)
{
    if (!extension.empty()) {
        const int index = IndexOfExtension(extension);
        if (index < 0)
            return;
        TClassEntry* classEntry = FExtensions[static_cast<std::size_t>(index)]->ClassEntry;
        // On the extension's last reference, the class is unregistered and its entry freed before
        // the extension itself is erased.
        if (--classEntry->UseCount == 0) {
            TPicture::UnregisterGraphicClass(*classEntry->GraphicClass);
            DisposeClassEntry(IndexOfClass(*classEntry->GraphicClass));
        }
        FExtensions.erase(FExtensions.begin() + index);
        return;
    }

    const int classIndex = IndexOfClass(graphicClass);
    if (classIndex < 0)
        throw EListError(Format("List index out of bounds (%d)", {std::int64_t{classIndex}}));
    TClassEntry* classEntry = FClasses[static_cast<std::size_t>(classIndex)].get();
    // Walks backwards so each erase shifts only entries already visited, and stops as soon as no
    // referring extension is left.
    for (std::size_t i = FExtensions.size(); i-- > 0 && classEntry->UseCount > 0;) {
        if (FExtensions[i]->ClassEntry == classEntry) {
            FExtensions.erase(FExtensions.begin() + static_cast<std::ptrdiff_t>(i));
            --classEntry->UseCount;
        }
    }
    DisposeClassEntry(classIndex);
    // Uses the parameter, because the class entry was destroyed on the line before.
    TPicture::UnregisterGraphicClass(graphicClass);
}

void TFileFormatList::RemoveAllFormats()
{
    for (const auto& entry : FClasses)
        TPicture::UnregisterGraphicClass(*entry->GraphicClass);
    FClasses.clear();
    FExtensions.clear();
}

void RegisterImageFormats()
{
    if (FormatsRegistered)
        return;
    FormatsRegistered = true;
    FormatList = std::make_unique<TFileFormatList>();

    // The formats this program reads, in the order of the full registration
    // table; the rows of readers it does not have are left out. "png" comes
    // last so that TPNGGraphic wins over any earlier registration of it.
    struct TRow {
        const char* Extension;
        const char* CommonDescription;
        const char* IndividualDescription;
        TFormatKinds FormatKinds;
        const TGraphicClass& GraphicClass;
    };
    // The four JPEG rows share one class entry, whose UseCount ends at 4; with replace false, a
    // repeated extension in this table would raise.
    const TRow rows[] = {
        {"jfif", "JPG images", "JFIF images", fkRaster, TJPEGImage::Class},
        {"jpg", "", "JPG images", fkRaster, TJPEGImage::Class},
        {"jpe", "", "JPE images", fkRaster, TJPEGImage::Class},
        {"jpeg", "", "JPEG images", fkRaster, TJPEGImage::Class},
        {"png", "Portable network graphic images", "", fkRaster, TPNGGraphic::Class},
    };
    for (const TRow& row : rows)
        FormatList->AddFileFormat(row.Extension, row.CommonDescription, row.IndividualDescription, row.FormatKinds,
                                  false, row.GraphicClass);
}

void FinalizeFormatUnit()
{
    if (!FormatsRegistered || FormatsFinalized)
        return;
    FormatsFinalized = true;
    // The full shut-down order first removes the classes of the readers this
    // program does not have and two bitmap extensions it never listed; of
    // that order only the PNG reader remains. The list's destruction then
    // unregisters TJPEGImage.
    FormatList->RemoveFileFormat("", TPNGGraphic::Class);
    // Resetting runs the destructor, whose RemoveAllFormats unregisters TJPEGImage.
    FormatList.reset();
}
