// A small program for the process tests of the single-instance guard: it
// starts the application and builds a main window with the guard exactly as
// the program does (the guard runs after the window's components exist and
// before its create handler) and reports on standard output what happens to
// it:
//   "created"              the create handler ran (a first copy);
//   "ready <window>"       the message loop runs; <window> is its socket;
//   "front"                the window was brought to the front;
//   "handover <n> <s>|..." a hand-over arrived (only with
//                          QUILLON_HOST_PRINT_HANDOVER set; the program
//                          itself assigns no handler);
//   "error <text>"         the error box would have shown <text>;
//   "startup error <text>" the window could not be made (exit code 1).
// Commands on standard input, one a line: "busy" (the GUI thread blocks,
// taking no messages, until the line "free" comes, as in a conversion run),
// "away" (another window takes the focus; answers "away"), "minimize",
// "state" (answers "state <minimized> <active>"), "ping"
// (answers "pong"), "quit" (closes the window; the program ends normally).

#include "gui/app/instance/RunOnce.h"
#include "gui/widgets/Dialogs.h"
#include "core/platform/Session.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string ReadLine()
{
    std::string line;
    char c;
    while (::read(0, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

class THostForm : public QMainWindow {
public:
    THostForm()
    {
        wrncOnlyOnceQln = new TVyRunOnce(this);
        if (std::getenv("QUILLON_HOST_PRINT_HANDOVER"))
            wrncOnlyOnceQln->SetOnOtherInstance([](TVyRunOnce*, std::uint32_t count, const std::vector<std::string>& strings) {
                std::string line = "handover " + std::to_string(count) + " ";
                for (std::size_t i = 0; i < strings.size(); ++i)
                    line += (i ? "|" : "") + strings[i];
                Say(line);
            });
        wrncOnlyOnceQln->Loaded();
        FormCreate();
    }

    bool ready = false;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate && ready)
            Say("front");
        return QMainWindow::event(e);
    }

private:
    void FormCreate() { Say("created"); }

    TVyRunOnce* wrncOnlyOnceQln;
};

}  // namespace

// Under the sanitizers, the first check of an object's dynamic type at a
// kind of call probes memory through a pipe, which fails once a test has used
// up this process's descriptors. The calls the guard's window makes on its
// notifiers and timers while it has none left are checked once here, first.
void CheckTheWindowsCallsOnce()
{
    auto* notifier = new QSocketNotifier(0, QSocketNotifier::Read);
    auto* timer = new QTimer(notifier);
    timer->setSingleShot(true);
    timer->stop();
    notifier->setEnabled(false);
    static_cast<QObject*>(notifier)->deleteLater();
}

int main(int argc, char** argv)
{
    TRuntimeFolderStandIn runtimeFolder;
    QApplication application(argc, argv);
    runtimeFolder.PutBack();
    CheckTheWindowsCallsOnce();
    SetDialogHook([](const TDialogRequest& request) {
        Say("error " + request.Text);
        return TDialogAnswer {mrOk, {}};
    });

    std::unique_ptr<THostForm> created;
    try {
        created = std::make_unique<THostForm>();
    } catch (const std::exception& e) {
        Say(std::string("startup error ") + e.what());
        return 1;
    }
    THostForm& form = *created;
    form.show();
    // Another window takes the focus, so that a request to the front shows.
    QWidget other;
    other.show();
    other.activateWindow();

    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 100 && QApplication::activeWindow() != &other; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        form.ready = true;
        Say("ready " + TSystemWindow::ForForm(&form)->Ref());
    });

    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        const std::string command = ReadLine();
        if (command == "busy") {
            Say("busy");
            while (ReadLine() != "free") {
            }
            Say("free");
        } else if (command == "away") {
            other.activateWindow();
            for (int i = 0; i < 100 && QApplication::activeWindow() != &other; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            Say("away");
        } else if (command == "minimize") {
            form.showMinimized();
        } else if (command == "state") {
            Say("state " + std::to_string(form.isMinimized()) + " " + std::to_string(form.isActiveWindow()));
        } else if (command == "ping") {
            Say("pong");
        } else if (command == "quit" || command.empty()) {
            commands.setEnabled(false);
            form.close();
            other.close();
        }
    });
    return QApplication::exec();
}
