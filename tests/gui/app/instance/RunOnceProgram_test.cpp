// The single-instance guard in the program itself: real processes of the
// built program, each test in a session and a settings folder of its own.
//
// Disabled until the program's start-up runs the guard; then the prefix
// goes.

#include "tests/support/ChildProcess.h"
#include "gui/app/instance/RunOnce.h"
#include "core/platform/Session.h"
#include "tests/support/Environment.h"
#include "tests/support/SessionFolder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Waits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string Program = QUILLON_PROGRAM;

class RunOnceProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(FRoot / "run");
        fs::permissions(FRoot / "run", fs::perms::owner_all);
        fs::create_directory(FRoot / "config");
        RequireOwnSessionFolder(FRoot / "run");
        ::setenv("XDG_RUNTIME_DIR", (FRoot / "run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (FRoot / "config").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Starts Program and waits until it runs as a first copy: its window
    // carries the mark and its create handler wrote the options file (the
    // file's name appears only when it is whole, by its rename, so a file
    // of another inode than before the start is this copy's, also where an
    // earlier copy left one).
    std::unique_ptr<TChildProcess> StartFirst(const std::string& program,
                                              TChildErrors errors = TChildErrors::Inherited)
    {
        const fs::path options = FRoot / "config" / "Vondrel" / "Freeware" / "Quillon 1.51" / "options.ini";
        const auto inode = [&] {
            struct stat info {};
            return ::stat(options.c_str(), &info) == 0 ? info.st_ino : ino_t{0};
        };
        const ino_t before = inode();
        auto process = std::make_unique<TChildProcess>(program, std::vector<std::string> {program},
                                                       std::vector<std::string> {}, errors);
        const std::string own = "window-" + std::to_string(process->Pid()) + "-";
        const auto deadline = std::chrono::steady_clock::now() + Scaled(20s);
        bool marked = false;
        const auto written = [&] {
            const ino_t now = inode();
            return now != 0 && now != before;
        };
        while (!(marked && written()) && std::chrono::steady_clock::now() < deadline) {
            EnumSessionWindows([&](const TWindowRef& window) {
                marked = window.find(own) != std::string::npos &&
                         GetSessionWindowUserData(window) == TVyRunOnce::WindowMark;
                return !marked;
            });
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(marked) << program << " did not start as a first copy";
        return process;
    }

    // Every settings file and its content.
    std::map<std::string, std::string> Settings() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(FRoot / "config"))
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::ostringstream text;
                text << in.rdbuf();
                files[entry.path()] = text.str();
            }
        return files;
    }

    // Runs a copy that must end as a later copy: exit code 0, nothing shown,
    // no settings written.
    void RunLater(const std::string& program, std::vector<std::string> arguments = {})
    {
        const auto before = Settings();
        arguments.insert(arguments.begin(), program);
        TChildProcess later(program, arguments);
        EXPECT_EQ(later.Wait(20s), 0) << program << " did not end as a later copy";
        EXPECT_EQ(later.ReadLine(100ms), std::nullopt);
        EXPECT_EQ(Settings(), before) << "a later copy wrote settings";
    }

    TSavedEnvironment FSaved {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_QPA_PLATFORM"};
    TTempFolder FTemp {"quillon-program"};
    const fs::path FRoot = FTemp.Path();
};

}  // namespace

TEST_F(RunOnceProgramTest, SecondStartsEndAndTheFirstCopyRunsOn)
{
    const std::unique_ptr<TChildProcess> first = StartFirst(Program);
    RunLater(Program);
    RunLater(Program, {"photo.png", "--quality=70", "two words"});
    EXPECT_EQ(first->Wait(0ms), -1) << "the first copy ended";

    // A copy under another file name is a first copy of its own; one of the
    // same name in another folder is a later copy.
    fs::create_directories(FRoot / "a" / "b");
    fs::copy_file(Program, FRoot / "a" / "quillon-copy");
    fs::copy_file(Program, FRoot / "a" / "b" / fs::path(Program).filename());
    const std::unique_ptr<TChildProcess> other = StartFirst(FRoot / "a" / "quillon-copy");
    RunLater(FRoot / "a" / "b" / fs::path(Program).filename());
    RunLater(FRoot / "a" / "quillon-copy");
}

TEST_F(RunOnceProgramTest, KilledFirstCopyLeavesTheNextStartFirst)
{
    StartFirst(Program)->Kill();
    const std::unique_ptr<TChildProcess> next = StartFirst(Program);
    RunLater(Program);
}

// With a runtime folder that cannot be used (here a plain file) the program
// says why in one line, the only one on its standard error, and runs with
// the session folder in the user's own data folder.
TEST_F(RunOnceProgramTest, RuntimeFolderThatCannotBeUsedIsSaidInOneLine)
{
    const fs::path file = FRoot / "file";
    std::ofstream {file};
    ::setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FRoot / "data").c_str(), 1);
    const std::unique_ptr<TChildProcess> first = StartFirst(Program, TChildErrors::WithOutput);
    first->Stop();
    std::vector<std::string> said;
    while (const std::optional<std::string> line = first->ReadLine(100ms))
        said.push_back(*line);
    EXPECT_EQ(said, std::vector<std::string> {"The runtime folder " + file.string() + " is not used: it is not a folder."});
}
