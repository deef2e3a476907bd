// A window manager frames a window by reparenting it into a frame window that
// it sizes and describes afterwards, and takes the window's requests to move
// or change its size when it gets to them. The test plays that window manager
// itself, on an X server with no other, so that its steps come in the order
// the test makes every time.

#include "PlayedFrame.h"
#include "XApplication.h"

#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "tests/support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>

namespace {

const bool Registered = [] {
    TXApplication::Register(false);
    return true;
}();

// The main window, and each folder dialog new, so that each showing is a
// first one.
class FrameUnderWay : public ::testing::Test {
protected:
    void SetUp() override
    {
        FWindow.show();
        ASSERT_TRUE(WaitForExposed(&FWindow));
    }
    // Shows each folder dialog in turn, unframed and centred on the main
    // window, runs Body with it and hides it.
    void ForEachDialog(const std::function<void(TFolderDialog& form, const QRect& placed)>& body)
    {
        std::unique_ptr<TFolderDialog> forms[] = {std::make_unique<Tdlgfolder>(), std::make_unique<Tdlgselfolder>()};
        for (const std::unique_ptr<TFolderDialog>& form : forms) {
            SCOPED_TRACE(form->windowTitle().toStdString());
            form->show();
            ASSERT_TRUE(WaitForExposed(form.get()));
            // Unframed, the dialog is its own frame, centred on the main window's.
            const QRect placed = form->geometry();
            EXPECT_EQ(placed.size(), QSize(350, 399));
            EXPECT_LE((placed.center() - FWindow.geometry().center()).manhattanLength(), 1);
            body(*form, placed);
            form->hide();
        }
    }

    TDialogRecorder FDialogs;
    TFrUtama FWindow;
};

// A look at the frame while the window is in a frame window not yet sized
// measures a frame with sides below zero: the dialog keeps its size and place.
TEST_F(FrameUnderWay, AFolderDialogTakesNoFrameWithASideBelowZero)
{
    // Made before the dialogs, so that it ends after them: a window that
    // ends takes the windows inside it along.
    QWidget frame;
    frame.setGeometry(0, 0, 2, 2);
    frame.show();
    ASSERT_TRUE(WaitForExposed(&frame));
    ForEachDialog([&](TFolderDialog& form, const QRect& placed) {
        // Into the frame window, which stands at the screen's corner so that
        // places in it are places on the screen, and a step aside there: the
        // dialog learns of the move and looks at its frame.
        const TXSession& x = TXApplication::X();
        x.Tool({"xdotool", "windowreparent", WindowId(form), WindowId(frame)});
        x.Tool({"xdotool", "windowmove", WindowId(form), std::to_string(placed.x() + 10),
                std::to_string(placed.y() + 10)});
        ASSERT_TRUE(WaitFor([&] { return form.geometry().topLeft() != placed.topLeft(); }));
        // Still unframed, it goes back to its place, its size unchanged.
        EXPECT_TRUE(WaitFor([&] { return form.geometry() == placed; })) << ::testing::PrintToString(form.geometry());
    });
}

// A window manager frames a window in steps: it puts the window into its
// frame and tells it where it stands, then moves it to its place in the
// frame. A dialog that looks at the frame in between fits its client area
// into it; the report of the move that follows still gives the size the
// window had before, as the window manager has not yet taken the request.
// When the window manager then carries out what is queued, the last request
// counts: the dialog ends at the size it lays itself out for, at its outer
// size and centred.
TEST_F(FrameUnderWay, AFolderDialogEndsFittedAfterAReportOfItsOldSize)
{
    const QPoint offset(1, 20); // the client's place in the frame
    const QSize margins(2, 25); // how much wider and taller the frame is
    ForEachDialog([&](TFolderDialog& form, const QRect& placed) {
        const auto client = static_cast<xcb_window_t>(form.winId());
        TPlayedFrame frame(QRect(placed.topLeft() - offset, placed.size() + margins));
        frame.Reparent(client, QPoint(0, 0));
        ASSERT_TRUE(WaitFor([&] { return !frame.Requests().empty(); })) << "the dialog asked for nothing";
        frame.Configure(client, QRect(offset, placed.size()));
        const std::size_t asked = frame.Requests().size();
        ASSERT_TRUE(WaitFor([&] { return frame.Requests().size() > asked; })) << "the dialog did not answer";
        ASSERT_TRUE(frame.CarryOut(offset, margins));
        // From here on every request is carried out as it comes.
        QRect shown;
        const bool fitted = WaitFor([&] {
            frame.CarryOut(offset, margins);
            shown = frame.Geometry(client);
            const QRect outer = frame.Frame();
            return shown.size() == form.size() && form.pn4->geometry().bottom() + 1 == shown.height() &&
                   outer.size() == QSize(350, 399) &&
                   (outer.center() - FWindow.geometry().center()).manhattanLength() <= 1;
        });
        EXPECT_TRUE(fitted) << "client " << ::testing::PrintToString(shown) << ", laid out for "
                            << ::testing::PrintToString(form.size()) << ", frame "
                            << ::testing::PrintToString(frame.Frame());
    });
}

} // namespace
