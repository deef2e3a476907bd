/*
 * Tests folder look-ups by kind and the creation of the settings folder. XDG_CONFIG_HOME and HOME
 * point at folders inside a temporary folder, and the tests create those folders only when they
 * need them. GetSystemFolder maps sfAppData, sfTemp and sfProfile to those variables and to
 * TempFolder(). MakeSettingsFolder appends three levels to a base, first creating any missing base
 * folders with mode 0700.
 */
#include "core/app/settings/SettingsFolder.h"

#include "core/platform/Shell.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// XDG_CONFIG_HOME and HOME point into a folder of the test's own.
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", Config().c_str(), 1);
        ::setenv("HOME", Home().c_str(), 1);
    }
    std::string Config() const { return (FTemp.Path() / "config").string(); }
    std::string Home() const { return (FTemp.Path() / "home").string(); }

    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Read(const std::string& path)
    {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
    // Only permission bits are compared. A failed stat gives 0, so a folder that was never made
    // fails a check against 0700.
    static unsigned Mode(const std::string& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    TSavedEnvironment FEnvironment {"XDG_CONFIG_HOME", "HOME"};
    TTempFolder FTemp {"quillon-settings"};
};

} // namespace

TEST_F(SettingsFolderTest, KindsFollowTheUsersFolders)
{
    EXPECT_EQ(GetSystemFolder(sfAppData), Config());
    EXPECT_EQ(GetSystemFolder(0x80 | sfAppData), Config()); // only the low 7 bits count
    EXPECT_EQ(GetSystemFolder(sfTemp), TempFolder());
    EXPECT_EQ(GetSystemFolder(sfTemp).back(), '/');
    EXPECT_EQ(GetSystemFolder(sfProfile), Home());
    // Kinds without a mapping, such as 8 and 0x7F, give an empty string.
    EXPECT_EQ(GetSystemFolder(8), "");
    EXPECT_EQ(GetSystemFolder(0x7F), "");
    EXPECT_EQ(GetSpecialFolderPath(0x7777), "");
    EXPECT_FALSE(fs::exists(Config())) << "a look-up creates nothing";
}

TEST_F(SettingsFolderTest, LevelsAreCreatedOnceAndFailuresStayQuiet)
{
    // Config already exists here, so only the three levels below it are new.
    fs::create_directory(Config());
    const std::string dir = MakeSettingsFolder(Config());
    EXPECT_EQ(dir, Config() + "/Vondrel/Freeware/Quillon 1.51/");
    EXPECT_TRUE(fs::is_directory(dir));
    Write(dir + "keep.txt", "x");
    EXPECT_EQ(MakeSettingsFolder(Config()), dir); // a second run leaves them as they are
    EXPECT_EQ(Read(dir + "keep.txt"), "x");

    // A base that is a file: no level can be created, and nothing is reported.
    const std::string file = Config() + "/plain";
    Write(file, "");
    // The path is still returned as though the levels had been made.
    EXPECT_EQ(MakeSettingsFolder(file), file + "/Vondrel/Freeware/Quillon 1.51/");
    EXPECT_FALSE(fs::exists(file + "/Vondrel"));
}

// A fresh account: neither $XDG_CONFIG_HOME nor ~/.config exists yet.
TEST_F(SettingsFolderTest, MissingConfigFolderIsMadeForTheUserAloneThenTheLevels)
{
    struct Case {
        const char* what;
        std::string base;
        std::string made; // the first folder that was missing
    };
    const Case cases[] = {
        {"~/.config in an existing home", Home() + "/.config", Home() + "/.config"},
        {"XDG_CONFIG_HOME below missing folders", Config() + "/a/b", Config()},
    };
    // HOME exists but .config does not, and Config is not created beforehand in either case.
    fs::create_directory(Home());
    for (const Case& c : cases) {
        const std::string dir = MakeSettingsFolder(c.base);
        EXPECT_EQ(dir, c.base + "/Vondrel/Freeware/Quillon 1.51/") << c.what;
        EXPECT_TRUE(fs::is_directory(dir)) << c.what;
        // Walks from the base up through its parents while the path is at least as long as the
        // first missing folder. For Config/a/b it checks b, a and Config, and never the temporary
        // folder above them.
        for (std::string folder = c.base; folder.size() >= c.made.size(); folder = fs::path(folder).parent_path())
            EXPECT_EQ(Mode(folder), 0700u) << c.what << ": " << folder;
    }
}
