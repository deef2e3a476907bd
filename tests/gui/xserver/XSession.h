#pragma once
// An X server of its own with the openbox window manager on it, for the
// tests of what only a window manager shows: window frames and where they
// stand. X tools (xdotool, xwininfo, xprop) look at and drive the windows.

#include "tests/support/ChildProcess.h"
#include "tests/support/SessionFolder.h"
#include "tests/support/Waits.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Points and rectangles in a failure's message.
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << point.x() << "," << point.y(); }
inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << "x" << size.height(); }
inline void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

// The first number in Text after Label; nothing when Label is not there.
inline std::optional<int> NumberAfter(const std::string& text, const std::string& label)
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

// An X server of its own with openbox on it, unless WithWindowManager is
// false; both end with the object.
class TXSession {
public:
    explicit TXSession(const std::filesystem::path& root, bool withWindowManager = true)
        : FRoot(root), FX("/usr/bin/Xvfb", {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"})
    {
        // Xvfb chooses a free display and says its number once it takes clients.
        const std::optional<std::string> number = FX.ReadLine(std::chrono::seconds(20));
        if (!number || number->empty())
            throw std::runtime_error("Xvfb did not start");
        FDisplay = ":" + *number;
        for (const char* folder : {"config", "run", "cache"})
            std::filesystem::create_directory(FRoot / folder);
        std::filesystem::permissions(FRoot / "run", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
        RequireOwnSessionFolder(FRoot / "run");
        // Qt's platform plugin leaves one block of the session-bus library
        // allocated at exit; it is not the program's.
        std::ofstream(FRoot / "lsan.supp") << "leak:libdbus-1.so\n";
        if (!withWindowManager)
            return;
        FWm = std::make_unique<TChildProcess>("/usr/bin/openbox",
                                              std::vector<std::string> {"openbox", "--sm-disable", "--startup", "echo ready"},
                                              Environment());
        if (FWm->WaitFor("ready", std::chrono::seconds(20)) != "ready")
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
    std::filesystem::path ConfigFolder() const { return FRoot / "config"; }

    // Runs an X tool to its end; answers what it printed.
    std::string Tool(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const
    {
        TChildProcess tool("/usr/bin/" + arguments[0], arguments, Environment());
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
        while (const std::optional<std::string> line = tool.ReadLineBefore(deadline))
            output += *line + "\n";
        if (tool.Wait(std::chrono::seconds(1)) != 0)
            throw std::runtime_error(arguments[0] + " " + arguments[1] + " failed");
        return output;
    }

    // The id of the shown top-level window of this title, once there is one.
    std::string WaitForWindow(const std::string& title) const
    {
        const std::string found = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
        return found.substr(0, found.find('\n'));
    }

    // The window's client area as the screen shows it now; nothing while the
    // X server does not know the window.
    std::optional<QRect> Client(const std::string& window) const
    {
        const std::string info = Tool({"xwininfo", "-id", window});
        const auto x = NumberAfter(info, "Absolute upper-left X:");
        const auto y = NumberAfter(info, "Absolute upper-left Y:");
        const auto width = NumberAfter(info, "Width:");
        const auto height = NumberAfter(info, "Height:");
        if (!x || !y || !width || !height)
            return std::nullopt;
        return QRect(*x, *y, *width, *height);
    }

    // The window's frame as the screen shows it, once the window manager has
    // framed it and it stands still: two looks a tenth of a second apart, by
    // default (Pause runs between them), find it alike. Waits for that at
    // most the scaled twenty seconds.
    QRect Frame(const std::string& window, const std::function<void()>& pause = {}) const
    {
        std::optional<QRect> last;
        const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(20));
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<QRect> client = Client(window);
            const std::string extents = Tool({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
            std::istringstream sides(extents.substr(extents.find('=') == std::string::npos ? extents.size()
                                                                                            : extents.find('=') + 1));
            int left = 0, right = 0, top = 0, bottom = 0;
            char comma;
            if (client && sides >> left >> comma >> right >> comma >> top >> comma >> bottom) {
                const QRect frame = client->marginsAdded(QMargins(left, top, right, bottom));
                if (last == frame)
                    return frame;
                last = frame;
            }
            if (pause)
                pause();
            else
                std::this_thread::sleep_for(Scaled(std::chrono::milliseconds(100)));
        }
        throw std::runtime_error("the window's frame did not settle");
    }

    // Drags the frame by its title bar, as a person moves a window.
    void Drag(const QRect& frame, QPoint by) const { DragFrom(frame.topLeft() + QPoint(frame.width() / 2, 8), by); }

    // Drags with the mouse from the point on the screen, by the distance.
    void DragFrom(QPoint grip, QPoint by) const
    {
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
    // A loaded machine can deliver the two clicks further apart than the
    // window manager's double-click time: two single clicks on the title bar
    // change nothing, and the double click is made again.
    void ToggleMaximised(const std::string& window) const
    {
        const bool was = Maximised(window);
        for (int tries = 0; tries < 5; ++tries) {
            const QRect before = Frame(window);
            const QPoint grip = before.topLeft() + QPoint(before.width() / 2, 8);
            Tool({"xdotool", "mousemove", std::to_string(grip.x()), std::to_string(grip.y()), "sleep", "0.2",
                  "click", "--repeat", "2", "--delay", "80", "1"});
            const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(2));
            while (std::chrono::steady_clock::now() < deadline) {
                if (Maximised(window) != was) {
                    Frame(window);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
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
    std::filesystem::path FRoot;
    TChildProcess FX;
    std::string FDisplay;
    std::unique_ptr<TChildProcess> FWm;
};
