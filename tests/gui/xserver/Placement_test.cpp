// The main window's placement as a person leaves and finds it, under a real
// X server with a window manager: the offscreen platform has no window
// frames. Each test starts Xvfb on a free display and openbox on it, runs the
// built program there with a settings and a session folder of its own, moves
// the window by dragging its title bar, ends the program with the window
// manager's close key and the exit question answered Yes, and starts it again.

#include "XSession.h"

#include "core/platform/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string Program = QUILLON_PROGRAM;
constexpr const char* PlacementKey = "Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window";

// Left, Top, Width and Height as the program stored them.
QRect StoredPlacement()
{
    TRegistry reg;
    if (!reg.OpenKey(PlacementKey, false))
        return {};
    return QRect(reg.ReadInteger("Left"), reg.ReadInteger("Top"), reg.ReadInteger("Width"), reg.ReadInteger("Height"));
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", FX.ConfigFolder().c_str(), 1); }

    // Starts the program and answers its main window's id.
    std::string Start()
    {
        FProgram = std::make_unique<TChildProcess>(Program, std::vector<std::string> {Program}, FX.Environment());
        return FX.WaitForWindow("Vondrel - Quillon 1.51");
    }
    // Ends the program as a person does; it must end well.
    void Exit(const std::string& window)
    {
        FX.CloseAnsweringYes(window);
        EXPECT_EQ(FProgram->Wait(30s), 0) << "the program did not end with exit code 0";
    }

    TSavedEnvironment FEnvironment {"XDG_CONFIG_HOME"};
    TTempFolder FTemp {"quillon-xserver"};
    TXSession FX {FTemp.Path()};
    std::unique_ptr<TChildProcess> FProgram;
};

} // namespace

TEST_F(PlacementTest, WindowComesBackWhereItWasLeft)
{
    std::string window = Start();
    const QRect first = FX.Frame(window);
    EXPECT_EQ(first.topLeft(), QPoint(198, 163)) << "the initial position is the frame's";

    FX.Drag(first, QPoint(150, -60));
    const QRect moved = FX.Frame(window);
    ASSERT_EQ(moved.topLeft(), first.topLeft() + QPoint(150, -60)) << "the window manager did not move the window";
    Exit(window);
    const QRect stored = StoredPlacement();
    EXPECT_EQ(stored.topLeft(), moved.topLeft()) << "Left and Top are the frame's corner";
    EXPECT_EQ(stored.size(), QSize(637, 453)) << "Width and Height are the client area's";

    // Each further start finds the frame where the last one left it, and
    // leaves the stored values as they were.
    for (int start = 1; start <= 3; ++start) {
        window = Start();
        EXPECT_EQ(FX.Frame(window), moved) << "start " << start;
        Exit(window);
        EXPECT_EQ(StoredPlacement(), stored) << "start " << start;
    }
}

// A window closed while maximised comes back in the normal state at its
// normal rectangle, exactly: openbox draws a maximised window without its
// border, and that must not shift the stored corner.
TEST_F(PlacementTest, WindowClosedMaximisedComesBackNormalWhereItWas)
{
    std::string window = Start();
    FX.Drag(FX.Frame(window), QPoint(200, 80));
    const QRect normal = FX.Frame(window);
    FX.ToggleMaximised(window);
    ASSERT_TRUE(FX.Maximised(window)) << "the window manager did not maximise the window";
    Exit(window);
    const QRect stored = StoredPlacement();
    EXPECT_EQ(stored.topLeft(), normal.topLeft()) << "Left and Top are the normal frame's corner";
    EXPECT_EQ(stored.size(), QSize(637, 453));

    for (int start = 1; start <= 3; ++start) {
        window = Start();
        EXPECT_EQ(FX.Frame(window), normal) << "start " << start;
        EXPECT_FALSE(FX.Maximised(window)) << "start " << start;
        FX.ToggleMaximised(window);
        ASSERT_TRUE(FX.Maximised(window)) << "start " << start;
        Exit(window);
        EXPECT_EQ(StoredPlacement(), stored) << "start " << start;
    }
}
