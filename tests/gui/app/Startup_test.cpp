// The whole program run from its entry to its end in a process of its own.

#include "GuiTestSupport.h"

#include "gui/app/AboutBox.h"
#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Preview.h"
#include "gui/app/ProgramEntry.h"
#include "core/imaging/png/PngGraphic.h"
#include "core/platform/IniFiles.h"
#include "core/platform/Picture.h"
#include "core/platform/Registry.h"
#include "gui/widgets/Application.h"

#include <QCoreApplication>
#include <QTimer>
#include <QToolTip>

#include <sys/stat.h>

#include <cstdio>

namespace {

// Everything the program's run is checked for, gathered while it runs.
struct TRunSeen {
    bool pngIsTheReader = false;
    bool windowsInOrder = false;
    bool mainWindowShown = false;
    bool hintSettings = false;
    std::string title;
    std::vector<std::string> messages;
};
TRunSeen* Seen = nullptr;

// Runs in the program's own application object, once it exists.
void InspectThenClose()
{
    QTimer::singleShot(0, [] {
        Seen->pngIsTheReader = TPicture::ClassForExtension("png") == &TPNGGraphic::Class;
        Seen->windowsInOrder = FrUtama && dlgfolder && infoform && prev && dlgselfolder;
        Seen->mainWindowShown = FrUtama && FrUtama->isVisible() && !dlgfolder->isVisible();
        Seen->hintSettings = QToolTip::palette().color(QPalette::ToolTipBase) == QColor(255, 248, 153) &&
                             HintPause() == 200;
        Seen->title = ApplicationTitle();
        FrUtama->close(); // answered Yes below: the loop ends
    });
}

// The checks of a run, made in the process that ran the program: each one
// that fails is written to the error output, which the death test shows.
class TChecks {
public:
    void operator()(bool ok, const std::string& what)
    {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what.c_str());
            ++FFailures;
        }
    }
    int ExitCode() const { return FFailures == 0 ? 0 : 1; }

private:
    int FFailures = 0;
};

// The program from its entry to its end, in the environment this process
// has, and what it must have shown on the way.
void RunTheProgram(TChecks& check)
{
    TRunSeen seen;
    Seen = &seen;
    SetDialogHook([](const TDialogRequest& r) {
        Seen->messages.push_back(r.Text);
        TDialogAnswer a;
        a.ModalResult = mrYes;
        return a;
    });
    qAddPreRoutine(InspectThenClose);
    static int argc = 1;
    static char name[] = "quillon";
    static char* argv[] = {name, nullptr};
    const int exitCode = ProgramEntry(argc, argv);

    check(exitCode == 0, "the program ends with exit code 0, not " + std::to_string(exitCode));
    check(seen.pngIsTheReader, "the image pipeline's reader opens \".png\" files");
    check(seen.windowsInOrder, "the five windows exist");
    check(seen.mainWindowShown, "the main window is shown, the folder dialog is not");
    check(seen.hintSettings, "the hint colour and pause are set");
    check(seen.title == "Quillon", "the application title is \"Quillon\", not \"" + seen.title + "\"");
    std::string messages;
    for (const std::string& m : seen.messages)
        messages += " \"" + m + "\"";
    check(seen.messages == std::vector<std::string>{"Exit the application now?"},
          "the only message is the exit question; shown were:" + messages);
}

unsigned Mode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The program makes its own application object, so each run is a fresh
// process of this test program, which runs the test from its start.
TEST(StartupDeathTest, TheProgramRunsFromItsEntryToItsEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child makes its folders and removes them before it exits: its
    // std::exit runs no destructor of this test's scope.
    const auto run = [] {
        TTempConfig config;
        TChecks check;
        RunTheProgram(check);
        check(TIniFile(config.OptionsFile()).ReadInteger("Savejpg", "Qlt", 0) == 90,
              "the options are saved at exit");
        TRegistry reg;
        check(reg.OpenKey("Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window", false) &&
                  reg.ReadInteger("Width") == 637,
              "the placement is saved at exit");
        return check.ExitCode();
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "");
}

// A fresh account: no ~/.config yet, and no XDG_CONFIG_HOME.
TEST(StartupDeathTest, FreshAccountWithoutAConfigFolderKeepsItsOptions)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        TTempConfig config; // for the session folder
        TChecks check;
        const std::string home = config.Path() + "/home";
        check(::mkdir(home.c_str(), 0755) == 0, "the test's home folder is made");
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", home.c_str(), 1);
        RunTheProgram(check);
        check(Mode(home + "/.config") == 0700, "~/.config is made for the user alone");
        const std::string options = ReadWholeFile(home + "/.config/Vondrel/Freeware/Quillon 1.51/options.ini");
        check(options.find("[Init]\nVal=TRUE\n") == 0, "options.ini begins with the start's key; it holds: " + options);
        return check.ExitCode();
    };
    EXPECT_EXIT(std::exit(run()), ::testing::ExitedWithCode(0), "");
}

} // namespace
