#include "core/platform/IniFiles.h"
#include "tests/support/ChildUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        FPath = (FFolder / "options.ini").string();
    }

    void Put(const std::string& text) const { std::ofstream(FPath, std::ios::binary) << text; }
    std::string Text() const
    {
        std::ifstream in(FPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in the folder, to see that no temporary file stays behind.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFolder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TTempFolder FTemp {"quillon-ini"};
    const fs::path FFolder = FTemp.Path();
    std::string FPath;
};

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndFirstWriteCreatesIt)
{
    TIniFile ini(FPath);
    EXPECT_EQ(ini.FileName(), FPath);
    EXPECT_EQ(ini.ReadString("Init", "Val", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Savejpg", "Qlt", 90), 90);
    EXPECT_FALSE(fs::exists(FPath)) << "reading creates nothing";

    ini.WriteString("Init", "Val", "TRUE");
    EXPECT_EQ(Text(), "[Init]\nVal=TRUE\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"options.ini"});
}

TEST_F(IniFileTest, NamesIgnoreCaseAndWritesKeepOrderAndAppend)
{
    Put("; settings\n"
        "[InitDir]\n"
        "Add=/a\n"
        "Store = /s\n"
        "\n"
        "; next section\n"
        "[RezOpt]\n"
        "Mode=0\n");
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("initdir", "STORE", ""), "/s");
    EXPECT_EQ(ini.ReadInteger("REZOPT", "mode", -1), 0);

    ini.WriteString("INITDIR", "add", "/b");   // changed in place, its spelling kept
    ini.WriteString("InitDir", "Open", "/o");  // appended after the section's last key
    ini.WriteInteger("NamingOpt", "Mode", 2);  // a new section at the end
    ini.WriteInteger("rezopt", "Perc", 50);
    EXPECT_EQ(Text(), "; settings\n"
                      "[InitDir]\n"
                      "Add=/b\n"
                      "Store = /s\n"
                      "Open=/o\n"
                      "\n"
                      "; next section\n"
                      "[RezOpt]\n"
                      "Mode=0\n"
                      "Perc=50\n"
                      "[NamingOpt]\n"
                      "Mode=2\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"options.ini"});
}

TEST_F(IniFileTest, FirstOfDuplicateSectionsAndKeysCounts)
{
    Put("[A]\r\nk=1\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n");
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadInteger("A", "k", 0), 1);
    EXPECT_EQ(ini.ReadInteger("A", "j", 0), 0);
    ini.WriteInteger("a", "K", 9);
    EXPECT_EQ(Text(), "[A]\r\nk=9\r\nk=2\r\n[a]\r\nk=3\r\nj=4\r\n");
}

TEST_F(IniFileTest, EmptyValueReadsAsEmptyNotAsDefault)
{
    Put("[RezOpt]\nMode=\n");
    TIniFile ini(FPath);
    EXPECT_EQ(ini.ReadString("RezOpt", "Mode", "0"), "");
    EXPECT_EQ(ini.ReadInteger("RezOpt", "Mode", 7), 7);
    ini.WriteString("InitDir", "Open", "");
    EXPECT_EQ(ini.ReadString("InitDir", "Open", "x"), "");
}

TEST_F(IniFileTest, ReadsAreCutTo2047Characters)
{
    TIniFile ini(FPath);
    ini.WriteString("S", "long", std::string(3000, 'x'));
    EXPECT_EQ(ini.ReadString("S", "long", ""), std::string(2047, 'x'));
    ini.WriteString("S", "fits", std::string(2047, 'y'));
    EXPECT_EQ(ini.ReadString("S", "fits", ""), std::string(2047, 'y'));
}

TEST_F(IniFileTest, ValuesReadBackAsWritten)
{
    // Blanks at the ends and quotes around a value would be lost by the
    // read's trimming; the write quotes such values.
    const std::string values[] = {"plain", " lead", "trail  ", "  both  ", "\"quoted\"", "'single'",
                                  "in \"the\" middle", "\"", "a=b;c", "\t"};
    TIniFile ini(FPath);
    for (const std::string& value : values) {
        ini.WriteString("NamingOpt", "Autsuff", value);
        EXPECT_EQ(ini.ReadString("NamingOpt", "Autsuff", "def"), value);
    }
}

// What a file written by hand (or by another program) means, one rule a
// row: the key [S] k read with the default "def".
TEST_F(IniFileTest, HandWrittenFilesRead)
{
    const struct { const char* rule; const char* file; const char* expected; } cases[] = {
        {"blanks and tabs around name and value go", "[S]\n \t k \t= \t v  w \t\n", "v  w"},
        {"one pair of double quotes goes", "[S]\nk= \"  v  \" \n", "  v  "},
        {"one pair of single quotes goes", "[S]\nk='v'\n", "v"},
        {"only the outer pair goes", "[S]\nk=\"\"v\"\"\n", "\"v\""},
        {"mismatched quotes stay", "[S]\nk='v\"\n", "'v\""},
        {"a lone quote stays", "[S]\nk=\"v\n", "\"v"},
        {"the first \"=\" ends the name", "[S]\nk=a=b\n", "a=b"},
        {"CR LF lines", "[S]\r\nk=v\r\n", "v"},
        {"section and key names ignore letter case", "[s]\nK=v\n", "v"},
        {"blanks around a section line and its name go", " \t[ \tS\t ] \nk=v\n", "v"},
        {"a section name ends at its first \"]\"", "[S] ]x\nk=v\n", "v"},
        {"an unclosed \"[\" line is no section", "[S]\n[T\nk=v\n", "v"},
        {"a key before any section belongs to none", "k=v\n[S]\n", "def"},
        {"a line without \"=\" is no key", "[S]\nk\n", "def"},
        {"the first key of a name counts", "[S]\nk=1\nk=2\n", "1"},
        {"a section's later copy is not read", "[S]\nj=1\n[T]\n[S]\nk=v\n", "def"},
    };
    TIniFile ini(FPath);
    for (const auto& c : cases) {
        Put(c.file);
        EXPECT_EQ(ini.ReadString("S", "k", "def"), c.expected) << c.rule;
    }
}

TEST_F(IniFileTest, ReadIntegerDecimalOrHexElseDefault)
{
    const struct { const char* text; int expected; } cases[] = {
        {"90", 90},          {"-3", -3},          {"+7", 7},          {" 42 ", 42},
        {"0x5A", 90},        {"0X10", 16},        {"0xffffffff", -1}, {"2147483647", 2147483647},
        {"abc", -1},         {"", -1},            {"0x", -1},         {"12abc", -1},
        {"1.5", -1},         {"0x1G", -1},        {"0x100000000", -1}, {"2147483648", -1},
        {"+-1", -1},         {"+", -1},           {"0x-1", -1},
    };
    TIniFile ini(FPath);
    for (const auto& c : cases) {
        ini.WriteString("Savejpg", "Qlt", c.text);
        EXPECT_EQ(ini.ReadInteger("Savejpg", "Qlt", -1), c.expected) << '"' << c.text << '"';
    }
}

TEST_F(IniFileTest, RefusedWritesRaiseWithThePathAndChangeNothing)
{
    const auto expectRefused = [](TIniFile& ini, const std::string& section,
                                  const std::string& ident, const std::string& value) {
        try {
            ini.WriteString(section, ident, value);
            ADD_FAILURE() << "no exception for [" << section << "] " << ident << "=" << value;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Unable to write to " + ini.FileName());
            EXPECT_STREQ(e.ClassName(), "EIniFileException");
        }
    };

    // The folder is missing: the program creates it first.
    TIniFile missingFolder((FFolder / "no such folder" / "options.ini").string());
    expectRefused(missingFolder, "Init", "Val", "TRUE");
    EXPECT_FALSE(fs::exists(FFolder / "no such folder"));

    // Names and values that cannot be one line of the file.
    Put("[S]\nk=1\n");
    TIniFile ini(FPath);
    expectRefused(ini, "S", "k", "two\nlines");
    expectRefused(ini, "S", "k", "cr\r");
    expectRefused(ini, "S", "a=b", "1");
    expectRefused(ini, "S", "", "1");
    expectRefused(ini, "S", "[T]", "1");
    expectRefused(ini, "S]x", "k", "1");
    EXPECT_EQ(Text(), "[S]\nk=1\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"options.ini"});

    // A file that exists but cannot be read would be lost by a rewrite.
    TIniFile directory(FFolder.string());
    expectRefused(directory, "S", "k", "1");
}

// Root ignores permissions: the write runs in a child as an unprivileged
// user, in a folder of that user's that would allow replacing the file.
TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced)
{
    Put("[S]\nk=1\n");
    ASSERT_EQ(::chmod(FPath.c_str(), 0444), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(FFolder.c_str(), NobodyUid, NobodyUid), 0);
        ASSERT_EQ(::chown(FPath.c_str(), NobodyUid, NobodyUid), 0);
    }
    const int code = RunUnprivileged([&] {
        TIniFile ini(FPath);
        try {
            ini.WriteString("S", "k", "2");
        } catch (const EIniFileException& e) {
            return e.Message() == "Unable to write to " + FPath ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(code, 0) << "1: written, 2: another message, " << CannotChangeUser << ": still root";
    EXPECT_EQ(Text(), "[S]\nk=1\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"options.ini"});
}

// The file is replaced by a new one at every write: a replaced file keeps
// its permissions (a private options file stays private), and a new one
// gets 0666 less the umask. A symbolic link is replaced, not written
// through, and its target's permissions are not taken over: in a folder
// that others may write to, a link planted to a world-writable file of
// theirs must not make the new file world-writable.
TEST_F(IniFileTest, WritesKeepTheFilesPermissions)
{
    struct Case { const char* what; int existing; bool link; mode_t umask; int expected; };
    const Case cases[] = {
        {"private file", 0600, false, 022, 0600},
        {"group-readable file", 0640, false, 077, 0640},
        {"file readable by others only", 0604, false, 022, 0604},
        {"new file, umask 022", -1, false, 022, 0644},
        {"new file, umask 077", -1, false, 077, 0600},
        {"link to a world-writable file", 0777, true, 022, 0644},
        {"link to a private file, umask 002", 0600, true, 002, 0664},
    };
    const fs::path target = FFolder / "theirs.ini";
    for (const Case& c : cases) {
        fs::remove(FPath);
        fs::remove(target);
        if (c.existing >= 0) {
            std::ofstream(c.link ? target : fs::path(FPath)) << "[S]\nk=1\n";
            ASSERT_EQ(::chmod((c.link ? target : fs::path(FPath)).c_str(), static_cast<mode_t>(c.existing)), 0);
            if (c.link)
                fs::create_symlink(target.filename(), FPath);
        }
        const mode_t saved = ::umask(c.umask);
        TIniFile ini(FPath);
        ini.WriteString("S", "k", "2");
        ::umask(saved);
        struct stat info {};
        ASSERT_EQ(::lstat(FPath.c_str(), &info), 0) << c.what;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
        EXPECT_EQ(static_cast<int>(info.st_mode & 0777), c.expected) << c.what;
        EXPECT_EQ(ini.ReadString("S", "k", ""), "2") << c.what;
        if (c.link) {
            EXPECT_EQ(static_cast<int>(fs::status(target).permissions()), c.existing) << c.what;
            std::ifstream in(target);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[S]\nk=1\n") << c.what;
        }
    }
    fs::remove(target);
    EXPECT_EQ(Entries(), std::vector<std::string>{"options.ini"});
}

} // namespace
