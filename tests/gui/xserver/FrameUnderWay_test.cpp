// A window manager frames a window by reparenting it into a frame window that
// it sizes and describes afterwards. A look at the frame in between measures
// it from that frame window, which may still be a pixel or two wide: a frame
// with sides below zero. The test plays that window manager itself, on an X
// server with no other, so that the look falls in between every time.

#include "XApplication.h"

#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "tests/support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

const bool Registered = [] {
    TXApplication::Register(false);
    return true;
}();

TEST(FrameUnderWay, AFolderDialogTakesNoFrameWithASideBelowZero)
{
    TDialogRecorder dialogs;
    TFrUtama window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Made before the dialogs, so that it ends after them: a window that
    // ends takes the windows inside it along.
    QWidget frame;
    frame.setGeometry(0, 0, 2, 2);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    std::unique_ptr<TFolderDialog> forms[] = {std::make_unique<Tdlgfolder>(), std::make_unique<Tdlgselfolder>()};
    for (const std::unique_ptr<TFolderDialog>& form : forms) {
        SCOPED_TRACE(form->windowTitle().toStdString());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Unframed, the dialog is its own frame, centred on the main window's.
        const QRect placed = form->geometry();
        EXPECT_EQ(placed.size(), QSize(350, 399));
        EXPECT_LE((placed.center() - window.geometry().center()).manhattanLength(), 1);
        // Into the frame window, which stands at the screen's corner so that
        // places in it are places on the screen, and a step aside there: the
        // dialog learns of the move and looks at its frame.
        const TXSession& x = TXApplication::X();
        x.Tool({"xdotool", "windowreparent", WindowId(*form), WindowId(frame)});
        x.Tool({"xdotool", "windowmove", WindowId(*form), std::to_string(placed.x() + 10),
                std::to_string(placed.y() + 10)});
        ASSERT_TRUE(WaitFor([&] { return form->geometry().topLeft() != placed.topLeft(); }));
        // Still unframed, it goes back to its place, its size unchanged.
        EXPECT_TRUE(WaitFor([&] { return form->geometry() == placed; }))
            << ::testing::PrintToString(form->geometry());
        form->hide();
    }
}

} // namespace
