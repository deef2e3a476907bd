// The image pipeline's format list, its start-up and shut-down hooks, and
// the picture loader that the list registers with.

#include "core/imaging/png/FileFormats.h"
#include "core/imaging/png/PngGraphic.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Jpeg.h"
#include "core/platform/Picture.h"

#include "tests/support/PngWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Graphic classes of the tests' own: B derives from A; none is ever created.
const TGraphicClass kClassA{"TClassA", &TBitmap::Class, nullptr};
// The only derived class here; the tests use it to show that IndexOfClass matches a class exactly
// and that unregistering kClassA from the loader also takes kClassB's extensions.
const TGraphicClass kClassB{"TClassB", &kClassA, nullptr};
const TGraphicClass kClassC{"TClassC", &TBitmap::Class, nullptr};

// Adds with empty common and individual descriptions and with replace set to false. It returns the
// EInvalidGraphic message, or an empty string when the add succeeds; any other exception leaves
// the helper.
std::string AddError(TFileFormatList& list, const std::string& extension, const TGraphicClass& graphicClass)
{
    try {
        list.AddFileFormat(extension, "", "", fkRaster, false, graphicClass);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return {};
}

// A file written into a folder of its own, removed with it.
struct TempFile {
    // Declared before Path because members are built in declaration order and Path's initializer
    // reads Folder.Path().
    TTempFolder Folder{"quillon-png"};
    std::filesystem::path Path;
    TempFile(const std::string& name, const pngwriter::Bytes& data) : Path(Folder.Path() / name)
    {
        pngwriter::WriteBytes(Path, data);
    }
};

// A 1 × 1 8-bit grey PNG (colour type 0) whose single unfiltered row holds the sample 77, enough
// for any test that only needs a loadable file.
const pngwriter::Bytes kPngFile = pngwriter::PngFile(
    pngwriter::IhdrData(1, 1, 8, 0), {pngwriter::Chunk("IDAT", pngwriter::Zlib(pngwriter::Unfiltered({{77}})))});

} // namespace

TEST(FileFormatListTest, LooksUpExtensionsWithoutCaseAndClassesExactly)
{
    TFileFormatList list;
    // Indices follow insertion order: tga 0, Png 1, the two-byte "éx" 2.
    list.AddFileFormat("tga", "Truevision images", "", fkRaster, false, kClassA);
    list.AddFileFormat("Png", "", "", fkRaster, false, kClassB);
    list.AddFileFormat("\xC3\xA9x", "", "", fkRaster, false, kClassB); // "éx"
    list.AddFileFormat("", "ignored", "", fkRaster, false, kClassC);    // empty: nothing happens

    struct Case { std::string extension; int index; };
    // The "\xC3\xA9X" case still finds index 2 because only its last letter differs in case, while
    // "\xC3\x89X" changes the non-ASCII bytes and misses.
    for (const Case& c : {Case{"PNG", 1}, Case{"png", 1}, Case{"pn", -1}, Case{"", -1}, Case{"TGA", 0},
                          Case{"\xC3\xA9X", 2}, Case{"\xC3\x89X", -1}}) // only a to z fold
        EXPECT_EQ(list.IndexOfExtension(c.extension), c.index) << c.extension;
    EXPECT_EQ(list.IndexOfClass(kClassA), 0);
    EXPECT_EQ(list.IndexOfClass(kClassB), 1);
    EXPECT_EQ(list.IndexOfClass(kClassC), -1);
    // kClassB's entry counts both extensions added for it; kClassC has no entry at all, since its
    // empty extension was dropped before anything was recorded.
    EXPECT_EQ(list.Classes()[1]->UseCount, 2);
    EXPECT_EQ(list.Extensions()[1]->Extension, "Png"); // kept as passed
    // Each add also registers the class with TPicture's global loader, so the static look-up sees
    // it while this list lives.
    EXPECT_EQ(TPicture::ClassForExtension("png"), &kClassB);

    TFileFormatList other;
    other.AddFileFormat("x1", "", "", fkRaster, false, kClassB);
    EXPECT_EQ(other.IndexOfClass(kClassA), -1); // B derives from A, but is not A
}

TEST(FileFormatListTest, DuplicateExtensionRaisesAndChangesNothing)
{
    TFileFormatList list;
    list.AddFileFormat("bmq", "Bitmaps", "", fkRaster, false, kClassA);
    // Duplicates are found without case, and the message quotes the extension as it was passed to
    // the failing call.
    EXPECT_EQ(AddError(list, "BMQ", kClassC), "Attempt to register BMQ twice.");
    EXPECT_EQ(list.Extensions().size(), 1u);
    EXPECT_EQ(list.IndexOfClass(kClassC), -1);
    // The refused add left the loader's registration of "bmq" with kClassA untouched.
    EXPECT_EQ(TPicture::ClassForExtension("bmq"), &kClassA);
}

TEST(FileFormatListTest, TheLoaderGetsTheIndividualOrTheCommonDescription)
{
    TFileFormatList list;
    list.AddFileFormat("d1", "First common", "", fkRaster, false, kClassA);
    list.AddFileFormat("d2", "", "Own text", fkRaster, false, kClassA);
    list.AddFileFormat("d3", "", "", fkRaster, false, kClassA);
    // The class entry holds the common description; only a non-empty one replaces it, as the d4
    // add shows.
    EXPECT_EQ(list.Classes()[0]->Description, "First common"); // an empty one leaves it
    list.AddFileFormat("d4", "Later common", "", fkRaster, false, kClassA);
    EXPECT_EQ(list.Classes()[0]->Description, "Later common");

    // The loader takes the individual description if there is one, otherwise the class entry's
    // description as it stands at that add, so d1 and d3 keep "First common" after d4 changed it.
    EXPECT_EQ(TPicture::DescriptionForExtension("d1"), "First common");
    EXPECT_EQ(TPicture::DescriptionForExtension("d2"), "Own text");
    EXPECT_EQ(TPicture::DescriptionForExtension("d3"), "First common");
    EXPECT_EQ(TPicture::DescriptionForExtension("d4"), "Later common");
    // Extension entries keep only their individual description, empty for d1.
    EXPECT_EQ(list.Extensions()[0]->Description, "");
    EXPECT_EQ(list.Extensions()[1]->Description, "Own text");
}

TEST(FileFormatListTest, RemovingAnExtension)
{
    TFileFormatList list;
    list.AddFileFormat("r1", "", "", fkRaster, false, kClassA);
    list.AddFileFormat("r2", "", "", fkRaster, false, kClassA);
    // Registered straight with the loader, so kClassB has no entry in this list.
    TPicture::RegisterFileFormat("rb", "", kClassB); // derived, registered elsewhere

    // Extensions are matched without case here too.
    list.RemoveFileFormat("R1", kClassC); // the class passed is not consulted
    EXPECT_EQ(list.IndexOfExtension("r1"), -1);
    EXPECT_EQ(list.Classes()[0]->UseCount, 1);
    // Dropping one extension only lowers UseCount from 2 to 1; the loader is left alone until the
    // class entry itself goes.
    EXPECT_EQ(TPicture::ClassForExtension("r1"), &kClassA); // the class keeps its registrations

    list.RemoveFileFormat("unlisted", kClassA); // nothing happens
    list.RemoveFileFormat("r2", kClassA);       // the class's last extension
    // At UseCount 0 the entry is removed and kClassA is unregistered from the loader.
    EXPECT_TRUE(list.Classes().empty());
    EXPECT_EQ(TPicture::ClassForExtension("r1"), nullptr);
    EXPECT_EQ(TPicture::ClassForExtension("rb"), nullptr); // derived classes go too
}

TEST(FileFormatListTest, RemovingAClass)
{
    TFileFormatList list;
    list.AddFileFormat("c1", "", "", fkRaster, false, kClassA);
    list.AddFileFormat("c2", "", "", fkRaster, false, kClassC);
    list.AddFileFormat("c3", "", "", fkRaster, false, kClassA);
    // An empty extension removes the class entry and every extension pointing to it, here c1 and
    // c3, leaving c2 of kClassC in place.
    list.RemoveFileFormat("", kClassA);
    ASSERT_EQ(list.Extensions().size(), 1u);
    EXPECT_EQ(list.Extensions()[0]->Extension, "c2");
    EXPECT_EQ(list.IndexOfClass(kClassA), -1);
    EXPECT_EQ(TPicture::ClassForExtension("c3"), nullptr);
    EXPECT_EQ(TPicture::ClassForExtension("c2"), &kClassC);

    try {
        list.RemoveFileFormat("", kClassB);
        FAIL() << "an unlisted class was removed";
    } catch (const EListError& e) {
        // The unlisted class is looked up as index -1 and that index reaches the list, which
        // raises before anything is changed.
        EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
    }
    EXPECT_EQ(list.Extensions().size(), 1u);
}

TEST(FileFormatListTest, ReplacingAnExtension)
{
    TFileFormatList list;
    list.AddFileFormat("p1", "", "First", fkRaster, false, kClassA);
    list.AddFileFormat("p2", "", "", fkRaster, false, kClassC);

    // Its own class: the list stays, the loader gets one more registration.
    list.AddFileFormat("P1", "", "Again", fkRaster, true, kClassA);
    // The same class with replace set keeps the existing entry and its description, yet registers
    // again, so the loader now reports "Again".
    EXPECT_EQ(list.Extensions().size(), 2u);
    EXPECT_EQ(list.Extensions()[0]->Description, "First");
    EXPECT_EQ(TPicture::DescriptionForExtension("p1"), "Again");

    // Another class: the entry moves, the former class entry goes with its
    // last use, its registration stays, and the new class wins look-ups.
    list.AddFileFormat("p1", "", "", fkRaster, true, kClassC);
    EXPECT_EQ(list.IndexOfClass(kClassA), -1);
    EXPECT_EQ(list.Extensions()[0]->ClassEntry->GraphicClass, &kClassC);
    // kClassC's entry moved to index 0 once kClassA's entry was removed, and it now counts p1 and
    // p2.
    EXPECT_EQ(list.Classes()[0]->UseCount, 2);
    EXPECT_EQ(list.Extensions()[0]->Extension, "p1");
    EXPECT_EQ(TPicture::ClassForExtension("p1"), &kClassC);
    // Only classes with entries are unregistered, so kClassA's loader registration, left behind by
    // the move, survives and is removed by hand below so it cannot leak into later tests.
    list.RemoveAllFormats();
    EXPECT_EQ(TPicture::ClassForExtension("p1"), &kClassA); // the former registration is still there
    TPicture::UnregisterGraphicClass(kClassA);
}

TEST(FileFormatListTest, DestroyingTheListUnregistersItsClasses)
{
    {
        TFileFormatList list;
        list.AddFileFormat("z1", "", "", fkRaster, false, kClassA);
        list.AddFileFormat("z2", "", "", fkRaster, false, kClassC);
    }
    // The list's destructor unregistered both classes when the block ended.
    EXPECT_EQ(TPicture::ClassForExtension("z1"), nullptr);
    EXPECT_EQ(TPicture::ClassForExtension("z2"), nullptr);
}

TEST(PictureLoaderTest, OpensByExtensionAndKeepsThePreviousGraphicOnFailure)
{
    // Registered directly, so it must be unregistered at the end; the extension matches without
    // case, as good.QPng shows.
    TPicture::RegisterFileFormat("qpng", "", TPNGGraphic::Class);
    // The bad file is three bytes that are no PNG; the other holds valid PNG data under an
    // extension nobody registered.
    const TempFile good("good.QPng", kPngFile), bad("bad.qpng", {1, 2, 3}), other("file.qxyz", kPngFile);
    TPicture picture;
    picture.LoadFromFile(good.Path.string());
    ASSERT_NE(dynamic_cast<TPNGGraphic*>(picture.Graphic()), nullptr);
    TGraphic* first = picture.Graphic();

    // The new graphic is adopted only after a successful read, so first stays current after each
    // failure below.
    EXPECT_THROW(picture.LoadFromFile(bad.Path.string()), EReadError);
    EXPECT_EQ(picture.Graphic(), first);
    try {
        picture.LoadFromFile(other.Path.string());
        FAIL();
    } catch (const EInvalidGraphic& e) {
        // The class is chosen from the extension alone, before the contents are looked at; the
        // message includes the dot.
        EXPECT_EQ(e.Message(), "Unknown picture file extension (.qxyz)");
    }
    const std::string missing = (std::filesystem::temp_directory_path() / "quillon-no-such-file.qpng").string();
    try {
        picture.LoadFromFile(missing);
        FAIL();
    } catch (const EFOpenError& e) {
        // The message carries the path as given, followed by the system's error text.
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    EXPECT_EQ(picture.Graphic(), first);
    TPicture::UnregisterGraphicClass(TPNGGraphic::Class);
}

// The process-wide hooks, in the order the program runs them.
TEST(ImageFormatsTest, StartUpRegistersTheReaderLastAndShutDownTakesItBack)
{
    FinalizeFormatUnit(); // before start-up: nothing to do
    const TGraphicClass buttonPng{"TVYPNGObj", &TBitmap::Class, nullptr};
    // A rival class registered for "PNG" before start-up; the PNG reader is registered after it,
    // so look-ups in any case find the reader, and shut-down brings the rival back.
    TPicture::RegisterFileFormat("PNG", "Button images", buttonPng);

    RegisterImageFormats();
    RegisterImageFormats(); // later calls do nothing
    for (const char* ext : {"png", "PNG", "Png"})
        EXPECT_EQ(TPicture::ClassForExtension(ext), &TPNGGraphic::Class) << ext;
    struct Row { const char* extension; const char* description; };
    // Start-up also registers four JPEG extensions with TJPEGImage, each with its own description.
    for (const Row r : {Row{"jfif", "JFIF images"}, Row{"jpg", "JPG images"}, Row{"jpe", "JPE images"},
                        Row{"jpeg", "JPEG images"}, Row{"png", "Portable network graphic images"}}) {
        EXPECT_EQ(TPicture::DescriptionForExtension(r.extension), r.description) << r.extension;
        if (std::string(r.extension) != "png") {
            EXPECT_EQ(TPicture::ClassForExtension(r.extension), &TJPEGImage::Class) << r.extension;
        }
    }
    const TempFile file("start-up.Png", kPngFile);
    TPicture picture;
    picture.LoadFromFile(file.Path.string());
    // A mixed-case ".Png" file reaches the PNG class through the start-up registration.
    EXPECT_EQ(&picture.Graphic()->ClassType(), &TPNGGraphic::Class);

    FinalizeFormatUnit();
    EXPECT_EQ(TPicture::ClassForExtension("png"), &buttonPng);
    // Shut-down unregisters the JPEG class as well.
    EXPECT_EQ(TPicture::ClassForExtension("jpg"), nullptr);
    FinalizeFormatUnit(); // runs once
    // buttonPng is a local, so its registration has to go before it is destroyed.
    TPicture::UnregisterGraphicClass(buttonPng);
}
