/*
 * Checks that message boxes, the open dialog, folder and address opening, and the exception
 * handler all pass their requests through the dialog hook. TDialogRecorder installs that hook,
 * records each TDialogRequest in order and answers as each test sets it, so call order decides the
 * index of every request. Guarded runs a handler and turns its exception into an error box, except
 * for EAbort. The later tests use real Qt dialogs: a modal box whose window is deleted, and Qt's
 * own file dialog shown without a modal loop so that keys can be typed into it and its result and
 * layout read.
 */
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ShellDialogs.h"

#include "tests/support/DesktopOpener.h"
#include "tests/support/QtTestSupport.h"
#include "core/platform/Exceptions.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

// The source list's open dialog with a title, folder and filter: the chosen
// files, none when cancelled.
std::vector<std::string> OpenFiles(const std::string& title, const std::string& initialDir, const std::string& filter)
{
    // Files is returned only when Execute reports success; a cancelled dialog gives an empty
    // vector.
    TOpenDialog dialog;
    dialog.Title = title;
    dialog.InitialDir = initialDir;
    dialog.Filter = filter;
    return dialog.Execute() ? dialog.Files : std::vector<std::string>{};
}

TEST(Dialogs, MessagesGoToTheHookCaptionedWithTheTitle)
{
    EnsureApplication();
    TDialogRecorder dialogs;
    dialogs.AnswerAll(mrNo);
    SetApplicationTitle("Quillon");
    // The answer mrNo comes from the recorder and is what MessageDlg returns; the caption comes
    // from SetApplicationTitle.
    EXPECT_EQ(MessageDlg("Exit the application now?", mtConfirmation, {mbYes, mbNo}), mrNo);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    const TDialogRequest& r = dialogs.Requests[0];
    EXPECT_EQ(r.Kind, TDialogRequest::dkMessage);
    EXPECT_EQ(r.Caption, "Quillon");
    EXPECT_EQ(r.Text, "Exit the application now?");
    EXPECT_EQ(r.Type, mtConfirmation);
    EXPECT_EQ(r.Buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
}

TEST(Dialogs, ExceptionHandlerShowsAnErrorBoxExceptForAbort)
{
    EnsureApplication();
    TDialogRecorder dialogs;
    dialogs.AnswerAll(mrOk);
    // The EInvalidGraphic and runtime_error exceptions each give an error box with an OK button
    // only. EAbort gives nothing, and the handler that throws nothing runs normally, so exactly
    // two requests are recorded.
    Guarded([] { throw EInvalidGraphic("Invalid PNG image"); });
    Guarded([] { throw EAbort("silent"); });
    Guarded([] { throw std::runtime_error("plain"); });
    bool ran = false;
    Guarded([&] { ran = true; });
    EXPECT_TRUE(ran);
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[0].Text, "Invalid PNG image");
    EXPECT_EQ(dialogs.Requests[0].Type, mtError);
    EXPECT_EQ(dialogs.Requests[0].Buttons, std::vector<TMsgDlgBtn>{mbOK});
    EXPECT_EQ(dialogs.Requests[1].Text, "plain");
}

TEST(Dialogs, OpenDialogExploreAndUrlGoToTheHook)
{
    EnsureApplication();
    TDialogRecorder dialogs;
    dialogs.AnswerAll(mrOk);
    // The files preset on the recorder are what the open dialog hands back.
    dialogs.Files = {"/p/a.png", "/p/b.png"};
    EXPECT_EQ(OpenFiles("Add PNG Images(s)", "/p", "Portable Network Graphics (.png)|*.png"), dialogs.Files);
    ExploreFolder("/out dir", nullptr);
    OpenUrl("https://example.invalid/", nullptr);
    ASSERT_EQ(dialogs.Requests.size(), 3u);
    EXPECT_EQ(dialogs.Requests[0].Kind, TDialogRequest::dkOpenFiles);
    EXPECT_EQ(dialogs.Requests[0].Title, "Add PNG Images(s)");
    EXPECT_EQ(dialogs.Requests[0].InitialDir, "/p");
    EXPECT_EQ(dialogs.Requests[0].Filter, "Portable Network Graphics (.png)|*.png");
    EXPECT_EQ(dialogs.Requests[1].Kind, TDialogRequest::dkExploreFolder);
    EXPECT_EQ(dialogs.Requests[1].Path, "/out dir");
    EXPECT_EQ(dialogs.Requests[2].Kind, TDialogRequest::dkOpenUrl);
}

// When no program takes the folder or the address, an error box names it.
TEST(Dialogs, AFolderOrAddressThatNoProgramOpensIsSaidInAnErrorBox)
{
    EnsureApplication();
    TDialogRecorder dialogs;
    // Here the hook answers each open request but opens nothing. Every call therefore records its
    // own request followed by an error box that names the path.
    dialogs.AnswerOkOpeningNothing();
    struct {
        std::function<void()> open;
        TDialogRequest::TKind kind;
        std::string message;
    } const cases[] = {
        {[] { ExploreFolder("/out dir", nullptr); }, TDialogRequest::dkExploreFolder,
         "Cannot open the folder \"/out dir\". No program could open it."},
        {[] { OpenUrl("https://example.invalid/", nullptr); }, TDialogRequest::dkOpenUrl,
         "Cannot open the address \"https://example.invalid/\". No program could open it."},
    };
    for (const auto& c : cases) {
        dialogs.Requests.clear();
        Guarded(c.open);
        ASSERT_EQ(dialogs.Requests.size(), 2u) << c.message;
        EXPECT_EQ(dialogs.Requests[0].Kind, c.kind);
        EXPECT_EQ(dialogs.Requests[1].Kind, TDialogRequest::dkMessage);
        EXPECT_EQ(dialogs.Requests[1].Type, mtError);
        EXPECT_EQ(dialogs.Requests[1].Text, c.message);
    }
}

// Without an answer from the hook, the desktop's opener runs on its own and
// is handed the URL alone; its failure is said once it has ended, in a box
// on the window that asked.
TEST(Dialogs, TheDesktopsOpenerIsHandedTheUrlAndAFailureIsSaid)
{
    EnsureApplication();
    QWidget owner;
    struct {
        std::function<void()> open;
        std::string handed, message;
    } const opens[] = {
        {[&] { ExploreFolder("/out dir/-x;y", &owner); }, "file:///out%20dir/-x%3By\n",
         "Cannot open the folder \"/out dir/-x;y\". No program could open it."},
        {[&] { OpenUrl("https://example.invalid/a b", &owner); }, "https://example.invalid/a%20b\n",
         "Cannot open the address \"https://example.invalid/a b\". No program could open it."},
    };
    // Exit status 0 counts as success and shows no box. Status 3 shows one error box, parented to
    // the window that asked.
    for (const int status : {0, 3})
        for (const auto& o : opens) {
            SCOPED_TRACE(o.message + " " + std::to_string(status));
            // Each round uses an opener that exits with the given status and records what it was
            // handed.
            TDesktopOpener opener(status);
            TDialogRecorder dialogs;
            dialogs.AnswerAllOpeningOnDesktop(mrOk);
            Guarded(o.open);
            // The check waits until no QProcess remains under the application, so the opener has
            // ended and any failure box has been raised.
            ASSERT_TRUE(WaitFor([] { return qApp->findChildren<QProcess*>().isEmpty(); }));
            // The path becomes a file URL, with a space encoded as %20 and ';' as %3B. The
            // recorded text ends with a newline.
            EXPECT_EQ(opener.Handed(), o.handed);
            if (status == 0) {
                EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{});
                continue;
            }
            ASSERT_EQ(dialogs.Messages(), std::vector<std::string>{o.message});
            EXPECT_EQ(dialogs.Requests.back().Type, mtError);
            EXPECT_EQ(dialogs.Requests.back().Parent, &owner);
        }
}

// A real message box or open dialog, parented to the active window, runs
// its own event loop; the window goes while it is open, and the dialog with
// it: the call answers as cancelled.
TEST(Dialogs, ADialogWhoseWindowGoesWhileItIsOpenAnswersCancelled)
{
    EnsureApplication();
    const std::function<bool()> runs[] = {
        [] { return MessageDlg("Exit the application now?", mtConfirmation, {mbYes, mbNo}) == mrCancel; },
        [] { return OpenFiles("Add PNG Images(s)", "", "Portable Network Graphics (.png)|*.png").empty(); },
    };
    for (const auto& run : runs) {
        auto* window = new QWidget;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(WaitForActive(window));
        // run blocks in the dialog's own event loop, so this timer fires inside it. It waits until
        // a modal widget is up, then deletes the window and the dialog with it.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
            delete window;
        });
        // Each run returns true when the call comes back as cancelled: mrCancel for the message
        // box, no files for the open dialog.
        EXPECT_TRUE(run());
    }
}

TEST(Dialogs, CancelledOpenDialogGivesNoFiles)
{
    EnsureApplication();
    TDialogRecorder dialogs;
    // Even with files preset, a cancelled answer gives none.
    dialogs.AnswerAll(mrCancel);
    dialogs.Files = {"/p/a.png"};
    EXPECT_TRUE(OpenFiles("t", "", "").empty());
}

} // namespace

namespace {

// Qt's own open dialog, shown without a modal loop: what a name typed into
// it and Enter give.
struct TTypedName {
    // The text typed into the name field, whether Enter accepts the dialog, and the expected names
    // relative to the temporary folder.
    const char* typed;
    bool accepted;
    std::vector<std::string> names; // below the dialog's folder
};

class OpenDialogTest : public ::testing::TestWithParam<TTypedName> {};

TEST_P(OpenDialogTest, TypedNamesAreReturnedWhetherOrNotTheyExist)
{
    EnsureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    QFile file(dir.filePath("a.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TOpenDialog options;
    options.Title = "Add PNG Images(s)";
    options.Filter = "Portable Network Graphics (.png)|*.png";
    options.DefaultExt = "*.png";
    options.InitialDir = dir.path().toStdString();
    options.Options = ofAllowMultiSelect | ofHideReadOnly | ofEnableSizing | ofDontAddToRecent;
    // The dialog is made directly and shown without exec, so keys can be sent to it and its result
    // read afterwards.
    TOpenFileDialog dialog(options, nullptr);
    dialog.show();
    ASSERT_TRUE(WaitForExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Add PNG Images(s)");
    EXPECT_EQ(dialog.directory(), QDir(dir.path()));
    // The filter "Name|*.png" appears in Qt's form, "Name (*.png)".
    EXPECT_EQ(dialog.selectedNameFilter(), "Portable Network Graphics (.png) (*.png)");

    // Qt's own, non-native dialog names its name field "fileNameEdit".
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, GetParam().typed);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result() == QDialog::Accepted, GetParam().accepted);
    // Typing a folder's name and pressing Enter opens that folder instead of accepting the dialog.
    if (!GetParam().accepted) {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.directory(), QDir(dir.filePath("sub"))); // a typed folder is opened
        return;
    }
    std::vector<std::string> expected;
    for (const std::string& name : GetParam().names)
        expected.push_back(dir.path().toStdString() + "/" + name);
    // Names gives full paths under the folder whether or not the files exist. A bare name gets the
    // default extension, so "b" becomes "b.png".
    EXPECT_EQ(dialog.Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, OpenDialogTest,
                         ::testing::Values(TTypedName{"missing.png", true, {"missing.png"}},
                                           TTypedName{"\"a.png\" \"gone.png\"", true, {"a.png", "gone.png"}},
                                           TTypedName{"b", true, {"b.png"}}, // the default extension
                                           TTypedName{"sub", false, {}}));

TEST(OpenDialog, OpensWideEnoughForItsDetailColumns)
{
    EnsureApplication();
    QTemporaryDir dir;
    QFile file(QDir(dir.path()).filePath("a picture with a long name.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 25000 bytes give the file a size, so the size column has text to fit.
    file.write(QByteArray(25000, 'x'));
    file.close();
    TOpenDialog options;
    options.Options = ofAllowMultiSelect | ofEnableSizing;
    options.Filter = "Portable Network Graphics (.png)|*.png";
    options.InitialDir = dir.path().toStdString();
    TOpenFileDialog dialog(options, nullptr);
    dialog.setViewMode(QFileDialog::Detail);
    auto* details = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(details, nullptr);
    // A name column as wide as long names (or a size kept from before) make it.
    details->header()->resizeSection(0, 500);
    dialog.show();
    ASSERT_TRUE(WaitForExposed(&dialog));
    const QHeaderView& header = *details->header();
    const QAbstractItemView& view = *details;
    // Every column after the name shows its texts whole, and every column
    // lies inside the view.
    const auto whole = [&](int column) { return column == 0 || header.sectionSize(column) >= view.sizeHintForColumn(column); };
    const auto inside = [&](int column) {
        return header.sectionViewportPosition(column) + header.sectionSize(column) <= details->viewport()->width();
    };
    // Column size hints depend on the listed rows, so the checks wait until the one file is
    // listed.
    ASSERT_TRUE(WaitFor([&] { return details->model()->rowCount(details->rootIndex()) == 1; }));
    (void)WaitFor([&] { // the checks below tell what is still wrong
        for (int column = 0; column < header.count(); ++column)
            if (!header.isSectionHidden(column) && !(whole(column) && inside(column)))
                return false;
        return true;
    });
    for (int column = 0; column < header.count(); ++column) {
        if (header.isSectionHidden(column))
            continue;
        const std::string name = header.model()->headerData(column, Qt::Horizontal).toString().toStdString();
        EXPECT_TRUE(whole(column)) << name << " is cut";
        EXPECT_TRUE(inside(column)) << name << " lies outside the view";
    }
}

} // namespace
