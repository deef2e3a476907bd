// The secondary windows centred on the main window at their first showing,
// frame on frame, under a real X server with a window manager: only there
// does a window get a frame, and only after it is shown. The windows are
// built in this program, on one X session for the whole program, and shown
// without their modal loops.

#include "XApplication.h"

#include "gui/app/AboutBox.h"
#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "tests/support/QtTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>

namespace {

const bool Registered = [] {
    TXApplication::Register(true);
    return true;
}();

// The window's frame on the screen, once the window manager has framed it
// and it stands still; events are handled while it settles.
QRect ShownFrame(const QWidget& window)
{
    return TXApplication::X().Frame(WindowId(window), [] { QTest::qWait(ScaledMs(std::chrono::milliseconds(100))); });
}

// The form's frame once it stands centred on Main, at Size when one is
// given; the frame as it last stood when it never does. A window manager
// frames, sizes and places a new window in more than one step.
QRect CentredFrame(const QWidget& form, const QRect& main, std::optional<QSize> size = std::nullopt)
{
    QRect frame;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            frame = ShownFrame(form);
            return (frame.center() - main.center()).manhattanLength() <= 1 && (!size || frame.size() == *size);
        },
        ScaledMs(std::chrono::seconds(15))));
    return frame;
}

TEST(Centring, SecondaryWindowsAreCentredOnTheMainWindowFrameOnFrame)
{
    TDialogRecorder dialogs;
    TFrUtama window;
    window.show();
    const QRect main = ShownFrame(window);
    // The secondary windows, in the start-up's order (the preview has no frame).
    Tdlgfolder folderDialog;
    Tinfoform aboutBox;
    Tdlgselfolder storeDialog;
    for (QWidget* form : std::initializer_list<QWidget*>{&folderDialog, &aboutBox, &storeDialog}) {
        SCOPED_TRACE(form->windowTitle().toStdString());
        form->show();
        const std::optional<QSize> outer = form == &aboutBox ? std::nullopt : std::optional(QSize(350, 399));
        const QRect frame = CentredFrame(*form, main, outer);
        EXPECT_LE((frame.center() - main.center()).manhattanLength(), 1)
            << ::testing::PrintToString(frame) << " on " << ::testing::PrintToString(main);
        if (outer) {
            EXPECT_EQ(frame.size(), *outer);
        }
        form->hide();
    }
}

// The window manager may frame a window and report its size in more than
// one step, more so on a busy machine: every first showing of a folder dialog
// ends centred at its outer size all the same. Each dialog is new, so that
// each showing is a first one.
TEST(Centring, EveryFirstShowingOfAFolderDialogEndsCentred)
{
    TDialogRecorder dialogs;
    TFrUtama window;
    window.show();
    const QRect main = ShownFrame(window);
    for (int showing = 0; showing < 20; ++showing) {
        SCOPED_TRACE(showing);
        std::unique_ptr<TFolderDialog> form;
        if (showing % 2)
            form = std::make_unique<Tdlgselfolder>();
        else
            form = std::make_unique<Tdlgfolder>();
        form->show();
        const QRect frame = CentredFrame(*form, main, QSize(350, 399));
        EXPECT_LE((frame.center() - main.center()).manhattanLength(), 1)
            << ::testing::PrintToString(frame) << " on " << ::testing::PrintToString(main);
        EXPECT_EQ(frame.size(), QSize(350, 399));
        form->hide();
    }
}

// Once a first showing stands centred, the person may move the dialog and
// change its size while that showing lasts: it keeps both.
TEST(Centring, AFirstShowingKeepsThePlaceAndSizeThePersonGivesIt)
{
    TDialogRecorder dialogs;
    TFrUtama window;
    window.show();
    const QRect main = ShownFrame(window);
    Tdlgselfolder form;
    form.show();
    const QRect centred = CentredFrame(form, main, QSize(350, 399));
    const TXSession& x = TXApplication::X();
    QRect frame;
    const auto standsAt = [&](const QRect& expected) {
        return WaitFor([&] {
            frame = ShownFrame(form);
            return frame == expected;
        });
    };
    // By the size grip in the corner of the client area.
    x.DragFrom(form.mapToGlobal(QPoint(form.width() - 4, form.height() - 4)), QPoint(40, 30));
    const QRect larger(centred.topLeft(), centred.size() + QSize(40, 30));
    EXPECT_TRUE(standsAt(larger)) << ::testing::PrintToString(frame);
    const QRect moved = larger.translated(60, 40);
    x.Drag(larger, QPoint(60, 40));
    EXPECT_TRUE(standsAt(moved)) << ::testing::PrintToString(frame);
    EXPECT_EQ(ShownFrame(form), moved);
}

} // namespace
