#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ShellDialogs.h"

#include "WidgetsTestSupport.h"
#include "core/platform/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The source list's open dialog with a title, folder and filter: the chosen
// files, none when cancelled.
std::vector<std::string> OpenFiles(const std::string& title, const std::string& initialDir, const std::string& filter)
{
    TOpenDialog dialog;
    dialog.Title = title;
    dialog.InitialDir = initialDir;
    dialog.Filter = filter;
    return dialog.Execute() ? dialog.Files : std::vector<std::string>{};
}

TEST(Dialogs, MessagesGoToTheHookCaptionedWithTheTitle)
{
    EnsureWidgetsApplication();
    TRecordedDialogs dialogs(mrNo);
    SetApplicationTitle("Quillon");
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
    EnsureWidgetsApplication();
    TRecordedDialogs dialogs;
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
    EnsureWidgetsApplication();
    TRecordedDialogs dialogs;
    dialogs.Files = {"/p/a.png", "/p/b.png"};
    EXPECT_EQ(OpenFiles("Add PNG Images(s)", "/p", "Portable Network Graphics (.png)|*.png"), dialogs.Files);
    ExploreFolder("/out dir");
    OpenUrl("https://example.invalid/");
    ASSERT_EQ(dialogs.Requests.size(), 3u);
    EXPECT_EQ(dialogs.Requests[0].Kind, TDialogRequest::dkOpenFiles);
    EXPECT_EQ(dialogs.Requests[0].Title, "Add PNG Images(s)");
    EXPECT_EQ(dialogs.Requests[0].InitialDir, "/p");
    EXPECT_EQ(dialogs.Requests[0].Filter, "Portable Network Graphics (.png)|*.png");
    EXPECT_EQ(dialogs.Requests[1].Kind, TDialogRequest::dkExploreFolder);
    EXPECT_EQ(dialogs.Requests[1].Path, "/out dir");
    EXPECT_EQ(dialogs.Requests[2].Kind, TDialogRequest::dkOpenUrl);
}

TEST(Dialogs, CancelledOpenDialogGivesNoFiles)
{
    EnsureWidgetsApplication();
    TRecordedDialogs dialogs(mrCancel);
    dialogs.Files = {"/p/a.png"};
    EXPECT_TRUE(OpenFiles("t", "", "").empty());
}

} // namespace
