/*
 * Checks the Unix answers of the shell helpers. SHGetSpecialFolderPathA maps folder ids onto paths
 * under HOME, the XDG variables and user-dirs.dirs, and can create the folder. TempFolder answers
 * TMPDIR with a single trailing slash. FindFiles lists the regular files in a folder that match a
 * wildcard, ignoring case. The ShellTest fixture clears every variable these helpers read and
 * points HOME at a fresh empty folder, so each answer depends only on what the test itself sets.
 */
#include "core/platform/Shell.h"
#include "tests/support/ChildUser.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test its own home folder and an environment without the XDG
// variables and TMPDIR; puts the caller's environment back afterwards.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Unsetting these first stops a value left by the caller's shell from steering the
        // answers; FEnvironment restores the caller's values when the fixture is destroyed.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
            ::unsetenv(name);
        // HOME is a new sub-folder of the temporary folder, so it starts empty, which lets the
        // first test prove that nothing was created in it.
        FHome = (FRoot / "home").string();
        fs::create_directory(FHome);
        ::setenv("HOME", FHome.c_str(), 1);
    }
    // The output starts as "stale" so a failing call is seen to clear it; a failure then returns
    // the marker "(failed)" for the tests to compare against.
    static std::string Folder(int csidl, bool create = false)
    {
        std::string path = "stale";
        if (!SHGetSpecialFolderPathA(path, csidl, create)) {
            EXPECT_EQ(path, "");
            return "(failed)";
        }
        return path;
    }
    // One byte is written so the path exists as a non-empty regular file.
    static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

    // Declared first, so it is built before SetUp touches the environment and destroyed after the
    // temporary folder.
    TSavedEnvironment FEnvironment {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};
    TTempFolder FTemp {"quillon-shell"};
    // FRoot reads FTemp, and members are initialised in declaration order, so FTemp must stay
    // above it.
    const fs::path FRoot = FTemp.Path();
    std::string FHome;
};

TEST_F(ShellTest, SpecialFoldersFromTheHomeFolderAreAnsweredButNotCreated)
{
    // With no XDG variables set, both data folders fall back to their defaults under HOME.
    EXPECT_EQ(Folder(CSIDL_APPDATA), FHome + "/.config");
    EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), FHome + "/.local/share");
    EXPECT_EQ(Folder(CSIDL_PROFILE), FHome);
    EXPECT_EQ(Folder(CSIDL_PERSONAL), FHome + "/Documents");
    EXPECT_EQ(Folder(CSIDL_MYPICTURES), FHome + "/Pictures");
    // These two answers are fixed and do not depend on HOME.
    EXPECT_EQ(Folder(CSIDL_SYSTEM), "/usr/lib");
    EXPECT_EQ(Folder(CSIDL_WINDOWS), "/usr");
    EXPECT_EQ(Folder(0x0010), "(failed)"); // the desktop: not one of ours
    // Without create, none of these calls makes a folder, so HOME is still empty.
    EXPECT_TRUE(fs::is_empty(FHome));

    ::setenv("HOME", (FHome + "//").c_str(), 1);
    // Repeated trailing slashes on HOME are dropped from the answer.
    EXPECT_EQ(Folder(CSIDL_PROFILE), FHome);
}

TEST_F(ShellTest, XdgVariablesWinWhenAbsolute)
{
    ::setenv("XDG_CONFIG_HOME", (FRoot / "conf/").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FRoot / "data").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA), (FRoot / "conf").string());
    EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), (FRoot / "data").string());

    ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);
    ::setenv("XDG_DATA_HOME", "", 1);
    // A relative or empty XDG value is ignored, and the default under HOME is used.
    EXPECT_EQ(Folder(CSIDL_APPDATA), FHome + "/.config");
    EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), FHome + "/.local/share");
}

TEST_F(ShellTest, DocumentsAndPicturesComeFromUserDirs)
{
    const fs::path config = FRoot / "conf";
    fs::create_directory(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Comment lines and other keys are skipped, and leading blanks are allowed. A later line for
    // the same key replaces an earlier one, and \" becomes a quote. Only quoted values starting
    // with "$HOME/" or "/" are accepted, so the pictures folder stays "/srv/pictures".
    std::ofstream(config / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\n"
           "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
           "  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"/\"\n" // a later line wins; escapes
           "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
           "XDG_PICTURES_DIR=\"$(touch hacked)\"\n" // neither $HOME/ nor absolute: ignored
           "XDG_PICTURES_DIR=unquoted\n";
    EXPECT_EQ(Folder(CSIDL_PERSONAL), FHome + "/My \"Docs\"");
    EXPECT_EQ(Folder(CSIDL_MYPICTURES), "/srv/pictures");

    // "$HOME" alone gives HOME itself; documents, now absent from the file, falls back to
    // HOME/Documents.
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME\"\n";
    EXPECT_EQ(Folder(CSIDL_MYPICTURES), FHome);
    EXPECT_EQ(Folder(CSIDL_PERSONAL), FHome + "/Documents");
}

TEST_F(ShellTest, CreateMakesTheFolderWithItsParents)
{
    ::setenv("XDG_CONFIG_HOME", (FRoot / "a/b/c").c_str(), 1);
    // The missing parents a and b are made as well as c.
    EXPECT_EQ(Folder(CSIDL_APPDATA, true), (FRoot / "a/b/c").string());
    EXPECT_TRUE(fs::is_directory(FRoot / "a/b/c"));

    // A regular file inside the path makes creation fail, while the same path without create is
    // still answered unchecked.
    Touch(FRoot / "file");
    ::setenv("XDG_CONFIG_HOME", (FRoot / "file/sub").c_str(), 1);
    EXPECT_EQ(Folder(CSIDL_APPDATA, true), "(failed)");
    EXPECT_EQ(Folder(CSIDL_APPDATA, false), (FRoot / "file/sub").string());
}

TEST_F(ShellTest, TempFolderEndsInOneSlash)
{
    // With TMPDIR unset or empty the answer is /tmp/; "/" stays a single slash.
    EXPECT_EQ(TempFolder(), "/tmp/");
    const struct { const char* tmpdir; const char* expected; } cases[] = {
        {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/var/tmp//", "/var/tmp/"}, {"/", "/"}};
    for (const auto& c : cases) {
        ::setenv("TMPDIR", c.tmpdir, 1);
        EXPECT_EQ(TempFolder(), c.expected) << '"' << c.tmpdir << '"';
    }
}

TEST_F(ShellTest, FindFilesTakesRegularFilesAndLinksToThemOnly)
{
    const fs::path dir = FRoot / "pics";
    fs::create_directory(dir);
    // The extension matches whatever its case, but the hidden file, the backup name and the bare
    // "png" are all left out.
    for (const char* name : {"b.png", "A.PNG", "c.Png", ".hidden.png", "d.png.bak", "e.txt", "png", "r.png"})
        Touch(dir / name);
    ::chmod((dir / "r.png").c_str(), 0444); // read-only files are taken
    // The folder, the link to it, the dangling link and the FIFO are not regular files, so none is
    // listed; link.png is listed because it leads to a regular file.
    fs::create_directory(dir / "Shots.png");
    fs::create_symlink(dir / "b.png", dir / "link.png");
    fs::create_symlink(dir / "missing", dir / "dangling.png");
    fs::create_symlink(dir / "Shots.png", dir / "folderlink.png");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

    // Names come back without the folder, ordered without regard to case.
    const std::vector<std::string> expected = {"A.PNG", "b.png", "c.Png", "link.png", "r.png"};
    EXPECT_EQ(FindFiles(dir.string(), "*.png"), expected);
    EXPECT_EQ(FindFiles(dir.string() + "/", "*.png"), expected);
}

TEST_F(ShellTest, FindFilesPatterns)
{
    const fs::path dir = FRoot / "names";
    fs::create_directory(dir);
    for (const char* name : {"a.png", "ab.png", "abc.PNG", "x.png.png", "b.pngx", "café.png"})
        Touch(dir / name);
    // Matching ignores case in both directions, '?' stands for one character, a plain name matches
    // only itself, and an empty pattern finds nothing.
    const struct { const char* pattern; std::vector<std::string> names; } cases[] = {
        {"*.png", {"a.png", "ab.png", "abc.PNG", "café.png", "x.png.png"}},
        {"?.png", {"a.png"}},
        {"A*.PNG", {"a.png", "ab.png", "abc.PNG"}},
        {"*b*", {"ab.png", "abc.PNG", "b.pngx"}},
        {"*", {"a.png", "ab.png", "abc.PNG", "b.pngx", "café.png", "x.png.png"}},
        {"*.png*x", {"b.pngx"}},
        {"a.png", {"a.png"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFiles(dir.string(), c.pattern), c.names) << '"' << c.pattern << '"';
}

TEST_F(ShellTest, FindFilesWithoutAFolderFindsNothing)
{
    Touch(FRoot / "plain");
    // A missing folder, a plain file and an empty path each give an empty list rather than an
    // error.
    EXPECT_TRUE(FindFiles((FRoot / "missing").string(), "*.png").empty());
    EXPECT_TRUE(FindFiles((FRoot / "plain").string(), "*.png").empty());
    EXPECT_TRUE(FindFiles("", "*.png").empty());
}

// Root ignores permissions: the search runs in a child as an unprivileged
// user, who owns the folder but has taken away its own rights on it.
TEST_F(ShellTest, FindFilesInAFolderThatCannotBeReadFindsNothing)
{
    const fs::path locked = FRoot / "locked";
    fs::create_directory(locked);
    Touch(locked / "a.png");
    ::chmod(locked.c_str(), 0);
    // As root, FRoot and locked are handed to NobodyUid, so the child can reach locked and owns
    // it, yet still cannot read it because mode 0 removes the owner's rights too.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(FRoot.c_str(), NobodyUid, NobodyUid), 0);
        ASSERT_EQ(::chown(locked.c_str(), NobodyUid, NobodyUid), 0);
    }
    // The child's exit code carries the result: 0 for an empty search, 1 if files were found,
    // CannotChangeUser if it stayed root.
    const int code = RunUnprivileged([&] { return FindFiles(locked.string(), "*.png").empty() ? 0 : 1; });
    EXPECT_EQ(code, 0) << "1: found files, " << CannotChangeUser << ": still root";
    ::chmod(locked.c_str(), 0700);
}

} // namespace
