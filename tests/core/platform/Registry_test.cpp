/*
 * Checks TRegistry, which keeps each key below "Software\" as a text file under XDG_CONFIG_HOME,
 * with one "Name=type:value" line per value. The fixture gives each test a fresh config folder.
 * Tests open a key first, then either compare the file's bytes through Text or seed the file with
 * PutPlacement, so the expected text pins down the on-disk form.
 */
#include "core/platform/Registry.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kPlacementKey = "Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window";

// Gives each test its own application-data folder through XDG_CONFIG_HOME
// and puts the caller's value back afterwards.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        FConfig = FRoot / "config";
        fs::create_directory(FConfig);
        ::setenv("XDG_CONFIG_HOME", FConfig.c_str(), 1);
        // The "Software\" level is dropped, each further level becomes a folder, and the last
        // level becomes a file ending in ".reg".
        FPlacementFile = FConfig / "Vondrel/Freeware/Quillon 1.5/Main Window.reg";
    }
    static std::string Text(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Writes the key's file directly, bypassing TRegistry, so reads can be tried on lines it would
    // never write.
    void PutPlacement(const std::string& text) const
    {
        fs::create_directories(FPlacementFile.parent_path());
        std::ofstream(FPlacementFile, std::ios::binary) << text;
    }

    TSavedEnvironment FSaved {"XDG_CONFIG_HOME"};
    TTempFolder FTemp {"quillon-reg"};
    // Members start in declaration order, so FTemp exists before FRoot takes its path. FSaved is
    // made first and destroyed last, so it puts XDG_CONFIG_HOME back after FTemp is destroyed.
    const fs::path FRoot = FTemp.Path();
    fs::path FConfig, FPlacementFile;
};

TEST_F(RegistryTest, KeyIsCreatedOnlyWhenAskedAndHoldsTypedLines)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(kPlacementKey, false));
    EXPECT_TRUE(fs::is_empty(FConfig)) << "opening without creating creates nothing";

    ASSERT_TRUE(reg.OpenKey(kPlacementKey, true));
    EXPECT_TRUE(fs::is_regular_file(FPlacementFile));
    // Integers are stored as eight lower-case hex digits: 163 becomes 000000a3 and 653 becomes
    // 0000028d.
    reg.WriteInteger("Left", -8);
    reg.WriteInteger("Top", 163);
    reg.WriteInteger("Width", 653);
    reg.WriteInteger("Height", 0x7fffffff);
    reg.WriteInteger("State", 0);
    reg.WriteString("Note", "a=b:c");
    reg.WriteInteger("left", 42); // the same value, its first spelling kept
    reg.CloseKey();
    // Lines keep first-write order, and Left keeps its place and spelling while its value becomes
    // 42, hex 2a.
    EXPECT_EQ(Text(FPlacementFile), "Left=dword:0000002a\n"
                                    "Top=dword:000000a3\n"
                                    "Width=dword:0000028d\n"
                                    "Height=dword:7fffffff\n"
                                    "State=dword:00000000\n"
                                    "Note=sz:a=b:c\n");
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(FPlacementFile.parent_path()), {}),
              std::vector<fs::path>{FPlacementFile})
        << "no temporary file stays behind";

    TRegistry again;
    // Key matching ignores case and leading or trailing backslashes. Value names below are matched
    // case-blind too.
    ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\Vondrel\\Freeware\\Quillon 1.5\\Main Window\\", false));
    EXPECT_EQ(again.ReadInteger("LEFT"), 42);
    EXPECT_EQ(again.ReadInteger("Height"), 0x7fffffff);
    EXPECT_EQ(again.ReadString("note"), "a=b:c");
    EXPECT_TRUE(again.ValueExists("State"));
    EXPECT_FALSE(again.ValueExists("Maximized"));
}

TEST_F(RegistryTest, ValuesOfAnotherTypeAreToldApart)
{
    // Only Left reads as an integer and Top as a string. FFFFFFF8 is -8 in 32-bit two's
    // complement, while non-hex digits, nine digits, the binary type and an empty value all give
    // rdUnknown.
    PutPlacement("Left=dword:FFFFFFF8\n"
                 "Top=sz:163\n"
                 "Width=dword:zz\n"
                 "Height=dword:123456789\n"
                 "State=binary:00\n"
                 "Empty=dword:\n"
                 "a line of its own\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kPlacementKey, false));
    const struct { const char* name; TRegDataType type; } types[] = {
        {"Left", rdInteger}, {"Top", rdString},  {"Width", rdUnknown}, {"Height", rdUnknown},
        {"State", rdUnknown}, {"Empty", rdUnknown}, {"Absent", rdUnknown},
    };
    for (const auto& t : types)
        EXPECT_EQ(reg.GetDataType(t.name), t.type) << t.name;
    EXPECT_EQ(reg.ReadInteger("Left"), -8);
    EXPECT_EQ(reg.ReadString("Top"), "163");

    // Runs Read and returns the ERegistryException message, or "(no exception)", so each failure's
    // wording can be checked.
    const auto message = [&](auto read) -> std::string {
        try {
            read();
        } catch (const ERegistryException& e) {
            return e.Message();
        }
        return "(no exception)";
    };
    // A value of the wrong or an unknown type gives "Invalid data type"; a missing value gives
    // "Failed to get data".
    EXPECT_EQ(message([&] { reg.ReadInteger("Top"); }), "Invalid data type for 'Top'");
    EXPECT_EQ(message([&] { reg.ReadInteger("Width"); }), "Invalid data type for 'Width'");
    EXPECT_EQ(message([&] { reg.ReadString("Left"); }), "Invalid data type for 'Left'");
    EXPECT_EQ(message([&] { reg.ReadInteger("Absent"); }), "Failed to get data for 'Absent'");
    EXPECT_EQ(message([&] { reg.ReadString("Absent"); }), "Failed to get data for 'Absent'");

    // Rewriting keeps the lines it does not understand.
    reg.WriteInteger("Top", 5);
    // Only Top's line changes. The other lines, the upper-case FFFFFFF8 included, are kept byte
    // for byte.
    EXPECT_EQ(Text(FPlacementFile), "Left=dword:FFFFFFF8\n"
                                    "Top=dword:00000005\n"
                                    "Width=dword:zz\n"
                                    "Height=dword:123456789\n"
                                    "State=binary:00\n"
                                    "Empty=dword:\n"
                                    "a line of its own\n");
}

TEST_F(RegistryTest, KeysOutsideSoftwareOrLeavingTheFolderCannotBeOpened)
{
    // Each key here is refused even with create set: keys not strictly below Software, and keys
    // with empty, "." or ".." levels, a forward slash or a newline.
    const char* keys[] = {"",          "Software",           "\\Software\\",     "Control Panel\\Desktop",
                          "Software\\..\\x", "Software\\a\\.\\b", "Software\\a\\\\b", "Software\\a/b",
                          "Software\\..", "Software\\a\nb"};
    for (const char* key : keys) {
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey(key, true)) << '"' << key << '"';
    }
    EXPECT_TRUE(fs::is_empty(FConfig));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(FRoot), {}), std::vector<fs::path>{FConfig});
}

TEST_F(RegistryTest, KeysThatCannotBeReadOrCreatedAnswerFalse)
{
    // Both cases block the key's path with an entry of the wrong kind, and OpenKey answers false
    // rather than throwing.
    TRegistry reg;
    // The key's file is a folder.
    fs::create_directories(FConfig / "A/B.reg");
    EXPECT_FALSE(reg.OpenKey("Software\\A\\B", true));
    // A folder level of the key is a file.
    std::ofstream(FConfig / "C") << "x";
    EXPECT_FALSE(reg.OpenKey("Software\\C\\D", true));
}

TEST_F(RegistryTest, RefusedWritesRaiseAndChangeNothing)
{
    TRegistry reg;
    EXPECT_THROW(reg.WriteInteger("Left", 1), ERegistryException) << "no key is open";

    ASSERT_TRUE(reg.OpenKey(kPlacementKey, true));
    reg.WriteInteger("Left", 1);
    const std::string before = Text(FPlacementFile);
    // Expects Write to throw "Failed to set data for" with the value's name. Returning normally
    // counts as a failure.
    const auto refused = [&](auto write, const std::string& name) {
        try {
            write();
            ADD_FAILURE() << "no exception for " << name;
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), "Failed to set data for '" + name + "'");
        }
    };
    // An "=" in a name, or a newline in a name or string, would not fit the one-line
    // "Name=type:value" form, so these writes throw and the file stays as before.
    refused([&] { reg.WriteInteger("a=b", 1); }, "a=b");
    refused([&] { reg.WriteInteger("two\nlines", 1); }, "two\nlines");
    refused([&] { reg.WriteString("Text", "two\nlines"); }, "Text");
    EXPECT_EQ(Text(FPlacementFile), before);

    // The key's folder went away after it was opened.
    fs::remove_all(FConfig / "Vondrel");
    // A write does not recreate the key's folders once they are removed; it throws instead.
    refused([&] { reg.WriteInteger("Left", 2); }, "Left");
    EXPECT_FALSE(fs::exists(FConfig / "Vondrel"));
}

TEST_F(RegistryTest, EveryCallSeesTheFileAsItIsNow)
{
    // Two objects on one key see each other's writes at once, since each call goes back to the
    // file.
    TRegistry a, b;
    ASSERT_TRUE(a.OpenKey(kPlacementKey, true));
    ASSERT_TRUE(b.OpenKey(kPlacementKey, false));
    a.WriteInteger("Left", 1);
    b.WriteInteger("Top", 2);
    EXPECT_EQ(a.ReadInteger("Top"), 2);
    EXPECT_EQ(b.ReadInteger("Left"), 1);
    a.CloseKey();
    // After CloseKey the value still sits in the file, yet with no key open it is reported
    // missing.
    EXPECT_FALSE(a.ValueExists("Left"));
    EXPECT_EQ(a.GetDataType("Left"), rdUnknown);
}

} // namespace
