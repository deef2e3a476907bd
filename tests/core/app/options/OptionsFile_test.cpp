/*
 * Tests reading and writing the options ini file in a fresh temporary folder. The fixture's Read
 * overwrites the options file with the given text and parses it with ReadOptionsFile, so each case
 * states the file's content and the values it yields. A missing file gives defaults, values of
 * inactive resize and naming modes stay unset, and a write followed by a read gives the same
 * values back.
 */
#include "core/app/options/OptionsFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class OptionsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // dir is already set here because temp is declared before it, and members are built in
        // declaration order.
        path = (dir / OptionsFileName).string();
    }

    TStoredOptions Read(const std::string& text)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(path, std::ios::trunc) << text;
        return ReadOptionsFile(TIniFile(path));
    }

    TTempFolder temp {"quillon-options"};
    const fs::path dir = temp.Path();
    std::string path;
};

TEST_F(OptionsFileTest, MissingFileGivesTheDefaults)
{
    const TStoredOptions o = ReadOptionsFile(TIniFile((dir / "none.ini").string()));
    EXPECT_EQ(o.Open, "");
    EXPECT_EQ(o.Add, "");
    EXPECT_EQ(o.Store, "");
    EXPECT_EQ(o.ResizeMode, 0);
    EXPECT_EQ(o.NamingMode, 0);
    // Perc, Pxwd, Pxht, Autpref and Autsuff are optional: with no file none of them holds a value,
    // while Qlt still gets 90.
    EXPECT_FALSE(o.Perc || o.Pxwd || o.Pxht || o.Autpref || o.Autsuff);
    EXPECT_EQ(o.CaseOpt, 0);
    EXPECT_EQ(o.SpaceOpt, 0);
    EXPECT_EQ(o.Qlt, 90);
}

TEST_F(OptionsFileTest, ValuesOfInactiveModesAreNotRead)
{
    // Mode 2 reads the pixel sizes, falling back to 1024 and 768, and skips Perc although it is
    // present. Naming mode 0 skips Autpref.
    TStoredOptions o = Read("[RezOpt]\nMode=2\nPerc=50\n[NamingOpt]\nMode=0\nAutpref=P\n");
    EXPECT_EQ(o.ResizeMode, 2);
    EXPECT_FALSE(o.Perc);
    EXPECT_EQ(o.Pxwd, "1024");
    EXPECT_EQ(o.Pxht, "768");
    EXPECT_FALSE(o.Autpref);

    // Mode 1 reads Perc with 75 as its fallback, and naming mode 1 reads Autpref with "Image" as
    // its fallback.
    o = Read("[RezOpt]\nMode=1\n[NamingOpt]\nMode=1\nAutsuff=s\n");
    EXPECT_EQ(o.Perc, "75");
    EXPECT_FALSE(o.Pxwd);
    EXPECT_EQ(o.Autpref, "Image");
    EXPECT_EQ(o.Autsuff, "s");
}

TEST_F(OptionsFileTest, ModeKeys)
{
    struct {
        const char* value;
        std::optional<int> mode;
    } const cases[] = {
        {"Mode=\n", std::nullopt}, // present but empty
        {"Mode=abc\n", 0},         // no integer: the default
        {"Mode=0x2\n", 2},
        {"Mode=9\n", 9},           // out of range: the window checks nothing
        {"", 0},                   // absent: read as "0"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The same line under both sections shows that both Mode keys follow one parsing rule: hex
        // is accepted and no range check is made.
        const TStoredOptions o = Read(std::string("[RezOpt]\n") + c.value + "[NamingOpt]\n" + c.value);
        EXPECT_EQ(o.ResizeMode, c.mode);
        EXPECT_EQ(o.NamingMode, c.mode);
    }
}

TEST_F(OptionsFileTest, WriteThenReadRoundTrips)
{
    TIniFile file(path);
    WriteInitKey(file);
    TOptionValues v;
    v.AddFolderDir = "/a";
    v.StoreDir = "/s";
    v.OpenDir = "";
    v.Perc = "33";
    v.Pxwd = "640";
    v.Pxht = "480";
    v.ResizeMode = 1;
    v.NamingMode = 1;
    v.Autpref = "pre";
    v.Autsuff = "";
    v.CaseOpt = -1;
    v.SpaceOpt = 2;
    v.Qlt = 61;
    WriteOptionsFile(file, v);

    EXPECT_EQ(file.ReadString("Init", "Val", ""), "TRUE");
    // The "absent" default tells a written empty value apart from a missing key.
    EXPECT_EQ(file.ReadString("InitDir", "Open", "absent"), ""); // empty values are written
    const TStoredOptions o = ReadOptionsFile(file);
    EXPECT_EQ(o.Add, "/a");
    EXPECT_EQ(o.Store, "/s");
    EXPECT_EQ(o.ResizeMode, 1);
    EXPECT_EQ(o.Perc, "33");
    EXPECT_EQ(o.NamingMode, 1);
    EXPECT_EQ(o.Autpref, "pre");
    EXPECT_EQ(o.Autsuff, "");
    EXPECT_EQ(o.CaseOpt, -1);
    EXPECT_EQ(o.SpaceOpt, 2);
    EXPECT_EQ(o.Qlt, 61);
}

TEST_F(OptionsFileTest, ARefusedWriteRaisesWithThePath)
{
    const std::string blocked = (dir / "blocked" / OptionsFileName).string();
    // A folder at the file's path makes the write fail.
    fs::create_directories(blocked); // a folder where the file should be
    TIniFile file(blocked);
    try {
        WriteOptionsFile(file, TOptionValues{});
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + blocked);
    }
}

} // namespace
