// The start-up: the settings-folder look-up, and the whole program run from
// its entry to its end in a process of its own.

#include "GuiTestSupport.h"

#include "gui/app/AboutBox.h"
#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Preview.h"
#include "gui/app/ProgramEntry.h"
#include "core/app/settings/SettingsFolder.h"
#include "core/imaging/png/PngGraphic.h"
#include "core/platform/IniFiles.h"
#include "core/platform/Picture.h"
#include "core/platform/Registry.h"
#include "core/platform/Shell.h"
#include "gui/widgets/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QToolTip>

#include <cstdio>

namespace {

bool IsFolder(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); }

TEST(SettingsFolder, KindsFollowTheUsersFolders)
{
    TTempConfig config;
    EXPECT_EQ(GetSystemFolder(sfAppData), config.Path());
    EXPECT_EQ(GetSystemFolder(0x80 | sfAppData), config.Path()); // only the low 7 bits count
    EXPECT_EQ(GetSystemFolder(sfTemp), TempFolder());
    EXPECT_EQ(GetSystemFolder(sfTemp).back(), '/');
    std::string home;
    ASSERT_TRUE(SHGetSpecialFolderPathA(home, CSIDL_PROFILE, false));
    EXPECT_EQ(GetSystemFolder(sfProfile), home);
    EXPECT_EQ(GetSystemFolder(8), "");
    EXPECT_EQ(GetSystemFolder(0x7F), "");
    EXPECT_EQ(GetSpecialFolderPath(0x7777), "");
}

TEST(SettingsFolder, LevelsAreCreatedOnceAndFailuresStayQuiet)
{
    TTempConfig config;
    const std::string dir = MakeSettingsFolder(config.Path());
    EXPECT_EQ(dir, config.Path() + "/Vondrel/Freeware/Quillon 1.51/");
    EXPECT_TRUE(IsFolder(dir));
    WriteWholeFile(dir + "keep.txt", "x");
    EXPECT_EQ(MakeSettingsFolder(config.Path()), dir); // a second run leaves them as they are
    EXPECT_EQ(ReadWholeFile(dir + "keep.txt"), "x");

    // A base that is a file: no level can be created, and nothing is reported.
    const std::string file = config.Path() + "/plain";
    WriteWholeFile(file, "");
    EXPECT_EQ(MakeSettingsFolder(file), file + "/Vondrel/Freeware/Quillon 1.51/");
    EXPECT_FALSE(IsFolder(file + "/Vondrel"));
}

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

// The program from its entry to its end; the exit code tells which check failed.
int RunTheProgram(const std::string& configHome)
{
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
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
    if (ProgramEntry(argc, argv) != 0)
        return 10;
    if (!seen.pngIsTheReader)
        return 11;
    if (!seen.windowsInOrder)
        return 12;
    if (!seen.mainWindowShown)
        return 13;
    if (!seen.hintSettings)
        return 14;
    if (seen.title != "Quillon")
        return 15;
    if (seen.messages != std::vector<std::string>{"Exit the application now?"})
        return 16;
    const std::string settings = configHome + "/Vondrel/Freeware/Quillon 1.51/options.ini";
    if (TIniFile(settings).ReadInteger("Savejpg", "Qlt", 0) != 90)
        return 17;
    TRegistry reg;
    if (!reg.OpenKey("Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window", false) ||
        reg.ReadInteger("Width") != 637)
        return 18;
    return 0;
}

TEST(StartupDeathTest, TheProgramRunsFromItsEntryToItsEnd)
{
    // The program makes its own application object, so it runs in a fresh
    // process of this test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TTempConfig config;
    EXPECT_EXIT(std::exit(RunTheProgram(config.Path())), ::testing::ExitedWithCode(0), "");
}

} // namespace
