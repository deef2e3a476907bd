/*
 * Checks the main window on a fresh temporary account. The areas covered are first and second
 * starts with options.ini, the status bar and Go button following the grid rows and the
 * store-folder edit, and the exit question and what it writes. The tests also cover the window
 * placement kept under a registry key, the resize rules, page switching and the toolbar captions.
 * Each test prepares the files it wants, then builds the window through the fixture's Create or
 * Start, while the dialog recorder stands in for message boxes. Two helpers fill the grid with
 * rows and run the message loop until the window's closing ends it.
 */
#include "MainWindowFixture.h"

#include "core/platform/IniFiles.h"
#include "gui/widgets/Grid.h"
#include "gui/widgets/PopupMenu.h"

#include <QFileInfo>
#include <QTabBar>
#include <QTimer>

namespace {

// True only for an existing directory, while Exists below is true for files and folders alike; the
// exit tests use Exists to prove the placement file was not written.
bool IsFolder(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); }
bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Appends count rows and fills only the path column, giving "/pictures/0.png", "/pictures/1.png"
// and so on; a count of 0 adds nothing.
void AddRows(TFrUtama& w, int count)
{
    // Looked up by name, so the helper does not depend on the order of the grid's columns.
    const int path = w.filis->ColumnIndex("clmnPath");
    for (int i = 0; i < count; ++i) {
        w.filis->AddRow();
        // RowCount() - 1 is the row AddRow has just appended.
        w.filis->SetText(path, w.filis->RowCount() - 1, QString("/pictures/%1.png").arg(i));
    }
}

// Closes the window from the message loop and runs the loop until the window
// ends it; true when it did. A loop still running after the longest wait for
// an event is ended and reported as false. The guard goes with the call, so
// it can end no later loop.
bool RunLoopUntilQuit(TFrUtama& w)
{
    // The close is posted with a zero timer so it runs inside exec below; a QCoreApplication exit
    // asked for before the loop is running does nothing and would be lost.
    QTimer::singleShot(0, &w, [&w] { w.close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 1 marks the timeout, so the comparison with 0 on return tells it apart from the
    // window's own quit.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(EventWaitMs());
    return QApplication::exec() == 0;
}

using TMainWindow = TMainWindowTest;

TEST_F(TMainWindow, FirstStartOnAFreshAccount)
{
    Start();
    EXPECT_TRUE(IsFolder(config.Path() + "/Vondrel"));
    EXPECT_TRUE(IsFolder(config.Path() + "/Vondrel/Freeware"));
    EXPECT_TRUE(IsFolder(config.SettingsDir()));
    EXPECT_EQ(window->SettingsDir, config.SettingsDir());
    TIniFile options(config.OptionsFile());
    // The default "missing" makes an absent key fail the check instead of reading as some other
    // value.
    EXPECT_EQ(options.ReadString("Init", "Val", "missing"), "TRUE");
    // Once start-up is over, the window holds no options file object.
    EXPECT_EQ(window->OptionsFile, nullptr);

    EXPECT_EQ(window->windowTitle(), "Vondrel - Quillon 1.51");
    // The placement used when the registry holds nothing; the placement test below falls back to
    // these same 163 and 637 for the values it does not supply.
    EXPECT_EQ(window->pos(), QPoint(198, 163));
    EXPECT_EQ(window->size(), QSize(637, 453));
    EXPECT_EQ(window->step->TabIndex(), 0);
    EXPECT_EQ(window->sabar1->Text(), " Added 0 items ");
    EXPECT_EQ(window->sabar2->Text(), "Nothings to convert & Store folder not set");
    ASSERT_NE(window->btngo, nullptr);
    EXPECT_FALSE(window->btngo->isEnabled());
    EXPECT_FALSE(window->ReadyToConvert);
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(TMainWindow, SecondStartKeepsTheFoldersAndWritesValAgain)
{
    // Val=FALSE must come back as TRUE, while the other sections survive untouched, and the
    // quality 70 reaches the slider.
    WriteOptions("[Init]\nVal=FALSE\n[Savejpg]\nQlt=70\n");
    Start();
    TIniFile options(config.OptionsFile());
    EXPECT_EQ(options.ReadString("Init", "Val", ""), "TRUE");
    EXPECT_EQ(options.ReadString("Savejpg", "Qlt", ""), "70");
    EXPECT_EQ(window->tbrjpgq->Position(), 70);
}

TEST_F(TMainWindow, StatusFollowsRowsAndTheStoreFolderEdit)
{
    // Each of the two missing conditions gives its own text: no rows gives "Nothings to convert"
    // and an empty edit gives "Store folder not set", joined with " & " when both apply. The
    // window is ready only when neither applies, e.g. 1 row with "" is not ready.
    struct {
        int rows;
        const char* store;
        const char* status;
        bool ready;
    } const cases[] = {
        {0, "", "Nothings to convert & Store folder not set", false},
        {0, "/out", "Nothings to convert", false},
        {1, "", "Store folder not set", false},
        {1, "/out", "Ready to convert", true},
        {3, "/out", "Ready to convert", true},
    };
    Start();
    ASSERT_NE(window->filis, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, store '" << c.store << "'");
        // Cleared first so each case counts only its own rows.
        window->filis->ClearRows();
        AddRows(*window, c.rows);
        window->edprfolder->SetText(c.store);
        // Set to 40 beforehand, so the later expectation of 0 proves UpdateStatus resets the
        // progress bar.
        window->pbaddproggress->SetPosition(40);
        window->UpdateStatus();
        EXPECT_EQ(window->sabar1->Text(), " Added " + std::to_string(c.rows) + " items ");
        EXPECT_EQ(window->sabar2->Text(), c.status);
        EXPECT_EQ(window->ReadyToConvert, c.ready);
        EXPECT_EQ(window->btngo->isEnabled(), c.ready);
        EXPECT_EQ(window->pnempty->isVisibleTo(window.get()), c.rows == 0);
        EXPECT_EQ(window->pmgrid->AutoPopup, c.rows > 0);
        EXPECT_EQ(window->pbaddproggress->Position(), 0);
    }
}

TEST_F(TMainWindow, ReadinessReadsTheEditNotStoreDir)
{
    WriteOptions("[InitDir]\nStore=/restored/out\n");
    Start();
    EXPECT_EQ(window->edprfolder->Text(), "/restored/out");
    EXPECT_EQ(window->sabar2->Text(), "Nothings to convert");
    ASSERT_NE(window->filis, nullptr);
    AddRows(*window, 1);
    window->UpdateStatus();
    EXPECT_EQ(window->sabar2->Text(), "Ready to convert");
    EXPECT_TRUE(window->btngo->isEnabled());

    // A store folder known only to StoreDir does not make the window ready.
    window->edprfolder->clear();
    // Clearing the edit leaves StoreDir as it was, so the status that follows can only come from
    // the edit.
    EXPECT_EQ(window->StoreDir, "/restored/out");
    window->UpdateStatus();
    EXPECT_EQ(window->sabar2->Text(), "Store folder not set");
}

TEST_F(TMainWindow, ExitAnsweredNoKeepsTheWindowAndWritesNothing)
{
    Start();
    const std::string before = ReadWholeFile(config.OptionsFile());
    // Every recorded question is answered No, so the exit question returns at once without a real
    // message box.
    dialogs.AnswerAll(mrNo);
    window->btnbtclose->click();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    const TDialogRequest& question = dialogs.Requests[0];
    EXPECT_EQ(question.Text, "Exit the application now?");
    EXPECT_EQ(question.Caption, "Quillon");
    EXPECT_EQ(question.Type, mtConfirmation);
    EXPECT_EQ(question.Buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
    EXPECT_TRUE(window->isVisible());
    // Comparing the whole file with its earlier content proves nothing was written, not merely
    // that the keys agree.
    EXPECT_EQ(ReadWholeFile(config.OptionsFile()), before);
    EXPECT_FALSE(Exists(config.PlacementFile()));
}

TEST_F(TMainWindow, ExitAnsweredYesSavesTheOptionsThenThePlacement)
{
    Start();
    window->tbrjpgq->SetPosition(75);
    dialogs.AnswerAll(mrYes);
    // True only when the window's own exit ended the loop with code 0 before the guard fired.
    ASSERT_TRUE(RunLoopUntilQuit(*window));
    EXPECT_TRUE(window->isVisible()); // not hidden before it is destroyed
    TIniFile options(config.OptionsFile());
    EXPECT_EQ(options.ReadInteger("Savejpg", "Qlt", 0), 75);
    // The placement is not on disk while the window lives; it is read back below through TRegistry
    // after the window is destroyed.
    EXPECT_FALSE(Exists(config.PlacementFile()));

    window.reset();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window", false));
    // The saved values equal the start-up defaults, because the window was never moved or resized.
    EXPECT_EQ(reg.ReadInteger("Left"), 198);
    EXPECT_EQ(reg.ReadInteger("Top"), 163);
    EXPECT_EQ(reg.ReadInteger("Width"), 637);
    EXPECT_EQ(reg.ReadInteger("Height"), 453);
    EXPECT_EQ(reg.ReadInteger("State"), 0);
}

// The settings folder cannot be written: options.ini is a folder.
TEST_F(TMainWindow, UnwritableOptionsFileAtStartIsShownAndTheStartGoesOn)
{
    // A folder at options.ini's path makes every write of that file fail.
    QDir().mkpath(QString::fromStdString(config.OptionsFile()));
    Start();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Unable to write to " + config.OptionsFile()});
    EXPECT_EQ(dialogs.Requests[0].Type, mtError);
    EXPECT_EQ(dialogs.Requests[0].Buttons, std::vector<TMsgDlgBtn>{mbOK});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->OptionsFile, nullptr);
    // With nothing read, the slider keeps its starting value of 90.
    EXPECT_EQ(window->tbrjpgq->Position(), 90);
}

TEST_F(TMainWindow, UnwritableOptionsFileAtExitIsShownAndTheProgramStillEnds)
{
    Start();
    // The file written at start is removed first, so the folder can be made at its path.
    std::remove(config.OptionsFile().c_str());
    QDir().mkpath(QString::fromStdString(config.OptionsFile()));
    dialogs.AnswerAll(mrYes);
    EXPECT_TRUE(RunLoopUntilQuit(*window));
    // The order matters: the exit question comes first, and the write error follows on the way
    // out.
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{"Exit the application now?", "Unable to write to " + config.OptionsFile()}));
    EXPECT_EQ(window->OptionsFile, nullptr);
}

TEST_F(TMainWindow, MaximizedAtExitComesBackNormalInItsLastNormalRectangle)
{
    Start();
    // The normal rectangle is set and its events processed before maximizing, so it is the last
    // normal one when the window is destroyed.
    window->move(120, 90);
    window->resize(500, 380);
    QCoreApplication::processEvents();
    window->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMaximized());
    window.reset();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window", false));
    // A window destroyed while maximized writes 2, yet the next start below comes back normal in
    // the rectangle set above.
    EXPECT_EQ(reg.ReadInteger("State"), 2);

    Start();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->pos(), QPoint(120, 90));
    EXPECT_EQ(window->size(), QSize(500, 380));
}

TEST_F(TMainWindow, PlacementTakesThePresentIntegerValuesOnly)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window", true));
    reg.WriteInteger("Left", 50);
    reg.WriteString("Top", "70"); // another type: passed over
    reg.WriteInteger("Height", 300);
    reg.WriteInteger("State", 2);  // the window always comes back normal
    reg.CloseKey();                // "Width" is missing
    Start();
    // Left 50 is taken, Top is a string and so passes over to 163, Width is missing and stays 637,
    // and Height 300 is taken.
    EXPECT_EQ(window->pos(), QPoint(50, 163));
    EXPECT_EQ(window->size(), QSize(637, 300));
    EXPECT_FALSE(window->isMaximized());
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(TMainWindow, ResizeRulesKeepTheirDistancesAndCentres)
{
    Start();
    ASSERT_NE(window->filis, nullptr);
    // The sizes run from the start size down to 120 x 90, where the subtractions go negative;
    // atLeast0 mirrors the clamp to 0, e.g. btnvy's x = frame width - button width - 17, which
    // falls below 0 only at the smallest size.
    for (const QSize size : {QSize(637, 453), QSize(1000, 700), QSize(400, 300), QSize(120, 90)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        window->resize(size);
        QCoreApplication::processEvents();
        TFrUtama& w = *window;
        EXPECT_EQ(w.size(), size); // no minimum size
        auto atLeast0 = [](int v) { return std::max(v, 0); };
        EXPECT_EQ(w.btnvy->x(), atLeast0(w.frameGeometry().width() - w.btnvy->width() - 17));
        EXPECT_EQ(w.pntoolsorce->x(), atLeast0(w.zbv1tab1->contentsRect().width() - w.pntoolsorce->width() - 25));
        // Integer halves, so an odd width or height places the panel a pixel toward the left or
        // top.
        EXPECT_EQ(w.pnempty->x(), atLeast0(w.pncontainer->contentsRect().width() / 2 - w.pnempty->width() / 2));
        EXPECT_EQ(w.pnempty->y(), atLeast0(w.pncontainer->contentsRect().height() / 2 - w.pnempty->height() / 2));
        EXPECT_EQ(w.filis->columnWidth(w.filis->ColumnIndex("clmnPath")),
                  atLeast0(w.filis->viewport()->width() - w.filis->columnWidth(w.filis->ColumnIndex("clmnNum")) - 25));
        // The options page is hidden, and still follows the window.
        EXPECT_EQ(w.pnbt->size(), w.pgoptions->size());
        EXPECT_EQ(w.pnsett->x(), atLeast0(w.pnbt->width() / 2 - 601 / 2));
        EXPECT_EQ(w.pnsett->y(), atLeast0(w.pnbt->height() / 2 - 333 / 2));
    }
    window->resize(1000, 700);
    QCoreApplication::processEvents();
    // At 1000 x 700 nothing is clamped, so the right-edge rule holds exactly: btnvy ends 17 pixels
    // inside the frame.
    EXPECT_GT(window->pnsett->x(), 0);
    EXPECT_EQ(window->btnvy->geometry().right() + 1, window->frameGeometry().width() - 17);
}

TEST_F(TMainWindow, PageButtonsAndTabsLeadToTheSamePages)
{
    Start();
    window->rbrzperc->SetChecked(true);
    window->rbrzno->SetChecked(true); // the list page is current: edits disabled, no focus
    window->edperc->setEnabled(true);
    window->setAcceptDrops(true);

    window->btnGotoConvert->click();
    EXPECT_EQ(window->step->TabIndex(), 1);
    EXPECT_FALSE(window->acceptDrops());   // the options page's show handler ran
    EXPECT_FALSE(window->edperc->isEnabled());

    window->btnGotoList->click();
    EXPECT_EQ(window->step->TabIndex(), 0);
    EXPECT_TRUE(window->pgaddsrc->isVisible());

    window->edperc->setEnabled(true);
    window->setAcceptDrops(true);
    // Changing the tab bar directly must run the same page handlers as the toolbar buttons do.
    window->step->TabBar()->setCurrentIndex(1);
    EXPECT_EQ(window->step->TabIndex(), 1);
    EXPECT_TRUE(window->pgoptions->isVisible());
    EXPECT_FALSE(window->pgaddsrc->isVisible());
    EXPECT_FALSE(window->acceptDrops());
    EXPECT_FALSE(window->edperc->isEnabled());
}

TEST_F(TMainWindow, ToolBarCaptionsAndHints)
{
    // Created without showing, so the captions, hints and images are set when the window is built.
    Create();
    struct {
        TVyPNGBttn* button;
        const char* caption;
        const char* hint;
    } const cases[] = {
        {window->btnGotoList, "List", "Create List"},
        {window->btnGotoConvert, "Convert", "Options & Convert"},
        {window->btnbtclose, "Exit", "Exit Application"},
        {window->btnvy, "", "Info"},
        {window->btn1, "", "Explore"},
        {window->btnprjdir, "Browse", "Select Folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.button->Caption(), c.caption);
        EXPECT_EQ(c.button->Hint(), c.hint);
        EXPECT_FALSE(c.button->NormalImage().isNull());
    }
    EXPECT_EQ(window->step->TabBar()->tabText(0), "&Add PNG");
    EXPECT_EQ(window->step->TabBar()->tabText(1), "&Options && Convert"); // shows "Options & Convert"
    // The first tab's width is fixed at 150 whatever its text.
    EXPECT_EQ(window->step->TabBar()->tabRect(0).width(), 150);
}

} // namespace
