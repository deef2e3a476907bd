// The main window's placement as a person leaves and finds it, under a real
// X server with a window manager: the offscreen platform has no window
// frames. Each test starts Xvfb on a free display and openbox on it, runs the
// built program there with a settings and a session folder of its own, moves
// the window by dragging its title bar, ends the program with the window
// manager's close key and the exit question answered Yes, and starts it again.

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

// Points and rectangles in a failure's message.
void PrintTo(const QPoint& point, std::ostream* out) { *out << point.x() << "," << point.y(); }
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string Program = QUILLON_PROGRAM;
constexpr const char* PlacementKey = "Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window";

// The first number in Text after Label; nothing when Label is not there.
std::optional<int> NumberAfter(const std::string& text, const std::string& label)
{
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream in(text.substr(at + label.size()));
    int value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

// An X server of its own with openbox on it, for one test; both end with it.
class TXSession {
public:
    explicit TXSession(const fs::path& root)
        : FRoot(root), FX("/usr/bin/Xvfb", {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"})
    {
        // Xvfb chooses a free display and says its number once it takes clients.
        const std::optional<std::string> number = FX.ReadLine(20s);
        if (!number || number->empty())
            throw std::runtime_error("Xvfb did not start");
        FDisplay = ":" + *number;
        for (const char* folder : {"config", "run", "cache"})
            fs::create_directory(FRoot / folder);
        fs::permissions(FRoot / "run", fs::perms::owner_all, fs::perm_options::replace);
        // Qt's platform plugin leaves one block of the session-bus library
        // allocated at exit; it is not the program's.
        std::ofstream(FRoot / "lsan.supp") << "leak:libdbus-1.so\n";
        FWm = std::make_unique<TChildProcess>("/usr/bin/openbox",
                                              std::vector<std::string> {"openbox", "--sm-disable", "--startup", "echo ready"},
                                              Environment());
        if (FWm->WaitFor("ready", 20s) != "ready")
            throw std::runtime_error("openbox did not start on " + FDisplay);
    }
    ~TXSession()
    {
        FWm.reset(); // killed before its server goes
        FX.Stop();
    }

    // What the program and the X tools run with.
    std::vector<std::string> Environment() const
    {
        return {"DISPLAY=" + FDisplay,
                "QT_QPA_PLATFORM=xcb",
                "XDG_CONFIG_HOME=" + (FRoot / "config").string(),
                "XDG_RUNTIME_DIR=" + (FRoot / "run").string(),
                "XDG_CACHE_HOME=" + (FRoot / "cache").string(),
                "LSAN_OPTIONS=suppressions=" + (FRoot / "lsan.supp").string()};
    }
    fs::path ConfigFolder() const { return FRoot / "config"; }

    // Runs an X tool to its end; answers what it printed.
    std::string Tool(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = 20s) const
    {
        TChildProcess tool("/usr/bin/" + arguments[0], arguments, Environment());
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (const std::optional<std::string> line = tool.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                   deadline - std::chrono::steady_clock::now())))
            output += *line + "\n";
        if (tool.Wait(1s) != 0)
            throw std::runtime_error(arguments[0] + " " + arguments[1] + " failed");
        return output;
    }

    // The id of the shown top-level window of this title, once there is one.
    std::string WaitForWindow(const std::string& title) const
    {
        const std::string found = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return found.substr(0, found.find('\n'));
    }

    // The window's frame as the screen shows it, once the window manager has
    // framed it and it stands still.
    QRect Frame(const std::string& window) const
    {
        std::optional<QRect> last;
        for (int tries = 0; tries < 100; ++tries) {
            const std::string info = Tool({"xwininfo", "-id", window});
            const std::string extents = Tool({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
            const auto x = NumberAfter(info, "Absolute upper-left X:");
            const auto y = NumberAfter(info, "Absolute upper-left Y:");
            const auto width = NumberAfter(info, "Width:");
            const auto height = NumberAfter(info, "Height:");
            std::istringstream sides(extents.substr(extents.find('=') == std::string::npos ? extents.size()
                                                                                            : extents.find('=') + 1));
            int left = 0, right = 0, top = 0, bottom = 0;
            char comma;
            if (x && y && width && height && sides >> left >> comma >> right >> comma >> top >> comma >> bottom) {
                const QRect frame(*x - left, *y - top, *width + left + right, *height + top + bottom);
                if (last == frame)
                    return frame;
                last = frame;
            }
            std::this_thread::sleep_for(100ms);
        }
        throw std::runtime_error("the window's frame did not settle");
    }

    // Drags the frame by its title bar, as a person moves a window.
    void Drag(const QRect& frame, QPoint by) const
    {
        const QPoint grip = frame.topLeft() + QPoint(frame.width() / 2, 8);
        const QPoint half = grip + by / 2;
        const QPoint end = grip + by;
        // With a pause at each step, as a hand makes: the window manager
        // starts a move on a press followed by motion.
        Tool({"xdotool", "mousemove", std::to_string(grip.x()), std::to_string(grip.y()), "sleep", "0.2",
              "mousedown", "1", "sleep", "0.1", "mousemove", std::to_string(half.x()), std::to_string(half.y()),
              "sleep", "0.1", "mousemove", std::to_string(end.x()), std::to_string(end.y()), "sleep", "0.1",
              "mouseup", "1"});
    }

    // Maximises or restores the window with a double click on its title
    // bar, as openbox does by default, and waits until the frame settles.
    void ToggleMaximised(const std::string& window) const
    {
        const QRect before = Frame(window);
        const QPoint grip = before.topLeft() + QPoint(before.width() / 2, 8);
        Tool({"xdotool", "mousemove", std::to_string(grip.x()), std::to_string(grip.y()), "sleep", "0.2", "click",
              "--repeat", "2", "--delay", "80", "1"});
        for (int tries = 0; tries < 50 && Frame(window) == before; ++tries)
            std::this_thread::sleep_for(100ms);
    }
    bool Maximised(const std::string& window) const
    {
        return Tool({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_MAXIMIZED") != std::string::npos;
    }

    // Closes the window with the window manager's key and answers the exit
    // question with Yes (its key Y).
    void CloseAnsweringYes(const std::string& window) const
    {
        Tool({"xdotool", "windowactivate", "--sync", window, "key", "--clearmodifiers", "alt+F4"});
        const std::string question = WaitForWindow("Quillon");
        Tool({"xdotool", "windowactivate", "--sync", question, "key", "y"});
    }

private:
    fs::path FRoot;
    TChildProcess FX;
    std::string FDisplay;
    std::unique_ptr<TChildProcess> FWm;
};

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
