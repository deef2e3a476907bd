/*
 * Tests window placement in two layers. FitOnScreens is checked as a pure function against a fixed
 * two-screen layout with a panel. Then the registry-backed state component restores a real window
 * from values the test writes into a settings folder of its own. Stored sizes that are invalid or
 * too large fall back to a given size, and frames that would leave too little of the window on any
 * screen are moved back onto one.
 */
#include "gui/widgets/WindowState.h"

#include "tests/support/QtTestSupport.h"
#include "core/platform/Registry.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Written by Store and read by the component through SubKey.
constexpr const char* Key = "Software\\Vondrel\\Test\\Placement";

// One screen of 1280 x 1024 with a panel at its top, and a second one of
// 800 x 600 to its right.
const TScreenArea TwoScreens {{QRect(0, 30, 1280, 994), QRect(1280, 0, 800, 600)}, QRect(0, 30, 1280, 994), 20};
// The fallback: whenever a stored size is rejected, the result takes this 637 x 453 and keeps the
// frame.
const TWindowPlacement Initial {198, 163, 637, 453, 0};

struct FitCase {
    const char* what;
    TWindowPlacement stored;
    QPoint frame;
    QSize size;
};

// The positions follow the first screen's available area, 0..1280 by 30..1024. For example, 65536
// to the right becomes 1280 - 500 = 780, and 65536 below becomes 1024 - 400 = 624. At INT_MAX the
// size falls back too, so the frame is 1280 - 637 = 643 and 1024 - 453 = 571. Twenty pixels may
// stay visible, the last value of TwoScreens: -480 + 500 leaves 20 and is kept, -481 leaves 19 and
// is moved to 0. At the top, -350 + 400 ends 20 below the panel at 30, while -351 ends 19 below
// and moves to 30.
TEST(WindowPlacementFit, SizesAndFramesThatWouldHideTheWindowAreReplaced)
{
    const QSize minimum(100, 80);
    const FitCase cases[] = {
        {"a placement on the first screen", {300, 120, 500, 400}, {300, 120}, {500, 400}},
        {"a placement on the second screen", {1400, 50, 700, 500}, {1400, 50}, {700, 500}},
        {"the size of a whole available area", {0, 30, 1280, 994}, {0, 30}, {1280, 994}},
        {"the minimum size", {300, 120, 100, 80}, {300, 120}, {100, 80}},
        {"no width", {300, 120, 0, 400}, {300, 120}, {637, 453}},
        {"no height", {300, 120, 500, 0}, {300, 120}, {637, 453}},
        {"a negative size", {300, 120, -5, -1}, {300, 120}, {637, 453}},
        {"below the minimum width", {300, 120, 99, 400}, {300, 120}, {637, 453}},
        {"wider than every screen", {300, 120, 1281, 400}, {300, 120}, {637, 453}},
        {"higher than every screen", {300, 120, 500, 995}, {300, 120}, {637, 453}},
        {"the largest size there is", {300, 120, INT_MAX, INT_MAX}, {300, 120}, {637, 453}},
        {"far to the left", {INT_MIN, 120, 500, 400}, {0, 120}, {500, 400}},
        {"far to the right", {65536, 120, 500, 400}, {780, 120}, {500, 400}},
        {"far below", {300, 65536, 500, 400}, {300, 624}, {500, 400}},
        {"far above and left", {INT_MIN, INT_MIN, 500, 400}, {0, 30}, {500, 400}},
        {"at the largest corner there is", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {643, 571}, {637, 453}},
        {"a title bar's width still on the left", {-480, 120, 500, 400}, {-480, 120}, {500, 400}},
        {"less than that on the left", {-481, 120, 500, 400}, {0, 120}, {500, 400}},
        {"a title bar's height still at the top", {300, -350, 500, 400}, {300, -350}, {500, 400}},
        {"less than that at the top", {300, -351, 500, 400}, {300, 30}, {500, 400}},
        {"below the second screen, beside the first", {1500, 700, 500, 400}, {780, 624}, {500, 400}},
    };
    for (const FitCase& c : cases) {
        const TWindowPlacement fit = FitOnScreens(c.stored, Initial, minimum, TwoScreens);
        EXPECT_EQ(QPoint(fit.Left, fit.Top), c.frame) << c.what;
        EXPECT_EQ(QSize(fit.Width, fit.Height), c.size) << c.what;
    }
}

// The component on a real window: the registry lives in a settings folder of
// the test's own.
class WindowStateTest : public ::testing::Test {
protected:
    // Points the settings folder at the test's own, so the registry that Store and the component
    // use is written there.
    void SetUp() override
    {
        EnsureApplication();
        ::setenv("XDG_CONFIG_HOME", FConfig.Path().c_str(), 1);
    }

    // Writes all five values under Key before each Restore.
    void Store(int left, int top, int width, int height)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteInteger("Left", left);
        reg.WriteInteger("Top", top);
        reg.WriteInteger("Width", width);
        reg.WriteInteger("Height", height);
        reg.WriteInteger("State", 0);
    }

    TSavedEnvironment FEnvironment {"XDG_CONFIG_HOME"};
    TTempFolder FConfig {"quillon-placement"};
};

// With a real window, a rejected size keeps the window's own 250 x 150 rather than a constant. A
// frame off every screen goes to the primary screen's left edge, 200 above the bottom of its
// available area.
TEST_F(WindowStateTest, RestoreKeepsTheWindowShownAndOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        int left, top, width, height;
        QPoint frame;
        QSize size;
    };
    const Case cases[] = {
        {"a placement on the screen", 40, 30, 300, 200, {40, 30}, {300, 200}},
        {"no width", 40, 30, 0, 200, {40, 30}, {250, 150}},
        {"a negative height", 40, 30, 300, -7, {40, 30}, {250, 150}},
        {"a size of 32767 x 32767 and more", 40, 30, INT_MAX, INT_MAX, {40, 30}, {250, 150}},
        {"off every screen", INT_MIN, 65536, 300, 200,
         {screen.x(), screen.y() + screen.height() - 200}, {300, 200}},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.move(10, 20);
        window.resize(250, 150);
        // winId creates the native window now, so Restore places an existing native window.
        window.winId(); // its native window exists before it is placed, as the main window's does
        TVyCCompRegWdwState state(window);
        state.SubKey = Key;
        Store(c.left, c.top, c.width, c.height);
        // Restore runs before show, and the position and size are checked on the window once
        // shown.
        state.Restore();
        window.show();
        EXPECT_EQ(window.pos(), c.frame) << c.what;
        EXPECT_EQ(window.size(), c.size) << c.what;
    }
}

} // namespace
