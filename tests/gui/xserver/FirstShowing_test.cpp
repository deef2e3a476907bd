// A folder dialog's first showing on a busy machine, as a person sees it:
// each showing is the first of a fresh process (the host program), under a
// fresh X server with a window manager, while busy loops hold most of the
// processors. The window manager frames, sizes and places a new window in
// steps, and on a busy machine its reports reach the program late: the
// client area the screen shows must end as the dialog lays itself out, the
// frame at the dialog's outer size and centred on the main window's.

#include "XSession.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string Host = QUILLON_FOLDER_DIALOG_HOST;

// Threads that keep processors busy until the object ends, or at the latest
// until the bound passes.
class TBusyLoops {
public:
    TBusyLoops(unsigned count, std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (unsigned i = 0; i < count; ++i)
            FThreads.emplace_back([this, deadline] {
                while (!FStop.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline) {
                }
            });
    }
    ~TBusyLoops()
    {
        FStop = true;
        for (std::thread& thread : FThreads)
            thread.join();
    }
    TBusyLoops(const TBusyLoops&) = delete;
    TBusyLoops& operator=(const TBusyLoops&) = delete;

private:
    std::atomic<bool> FStop {false};
    std::vector<std::thread> FThreads;
};

// What the host's dialog lays itself out for.
struct TLayout {
    QSize Client;
    int ButtonsBottom = 0;
};

TLayout LayoutOf(TChildProcess& host)
{
    host.Send("layout");
    const std::optional<std::string> line = host.WaitFor("layout ");
    if (!line)
        throw std::runtime_error("the host did not answer");
    std::istringstream in(line->substr(7));
    int width = 0, height = 0;
    TLayout layout;
    in >> width >> height >> layout.ButtonsBottom;
    layout.Client = QSize(width, height);
    return layout;
}

TEST(FirstShowing, EveryFirstShowingOnABusyMachineEndsFittedAndCentred)
{
    // Six of the eight processors the project's machines have, or all but
    // two of this one's.
    const unsigned processors = std::max(2u, std::thread::hardware_concurrency());
    const TBusyLoops load(std::min(6u, processors - 1), Scaled(std::chrono::minutes(5)));
    const struct {
        const char* which; // the host's argument
        const char* title;
    } dialogs[] = {{"store", "Select Store Folder"}, {"add", "Select Folder Containing PNG Images"}};
    for (const auto& dialog : dialogs) {
        for (int start = 1; start <= 8; ++start) {
            SCOPED_TRACE(std::string(dialog.which) + " dialog, start " + std::to_string(start));
            // A window manager of its own too: its first dialog takes it longest.
            TTempFolder temp("quillon-xserver");
            const TXSession x(temp.Path());
            TChildProcess host(Host, {Host, dialog.which}, x.Environment());
            const std::optional<std::string> opener = host.WaitFor("opener ", std::chrono::seconds(60));
            ASSERT_TRUE(opener) << "the host's window did not come";
            std::istringstream at(opener->substr(7));
            std::string openerX, openerY;
            at >> openerX >> openerY;
            // Opened with a click on its button, as a person opens it.
            x.Tool({"xdotool", "mousemove", openerX, openerY, "click", "1"});
            const std::string mainId = x.WaitForWindow("Vondrel - Quillon 1.51");
            const std::string formId = x.WaitForWindow(dialog.title);
            const QRect main = x.Frame(mainId);
            // Until the dialog is fitted and centred, or the bound passes.
            QRect frame;
            std::optional<QRect> client;
            TLayout layout;
            bool fitted = false;
            const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(10));
            while (!fitted && std::chrono::steady_clock::now() < deadline) {
                frame = x.Frame(formId);
                client = x.Client(formId);
                layout = LayoutOf(host);
                fitted = client && client->size() == layout.Client && layout.ButtonsBottom == client->height() &&
                         frame.size() == QSize(350, 399) && (frame.center() - main.center()).manhattanLength() <= 1;
            }
            EXPECT_TRUE(fitted) << "frame " << ::testing::PrintToString(frame) << " on "
                                << ::testing::PrintToString(main) << ", client "
                                << ::testing::PrintToString(client.value_or(QRect())) << ", laid out for "
                                << ::testing::PrintToString(layout.Client) << " with the buttons ending at "
                                << layout.ButtonsBottom;
            host.Send("quit");
            EXPECT_EQ(host.Wait(std::chrono::seconds(30)), 0);
        }
    }
}

} // namespace
