// A small program for the tests of a folder dialog's first showing in a
// process of its own, as at a fresh start of the program: it shows the main
// window and, once that is active, the folder dialog its argument
// names ("add" or "store"), modally, and reports on standard output:
//   "windows <main> <dialog>"  both windows' ids, as the X tools take them.
// Commands on standard input, one a line: "layout" (answers "layout <width>
// <height> <bottom>": the dialog's client area as the dialog lays itself out
// for it, and the bottom of its button strip in it), "quit" (the dialog
// closes and the program ends normally).

#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "gui/widgets/Controls.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <memory>
#include <string>

namespace {

std::string Id(const QWidget& window) { return "0x" + QString::number(window.winId(), 16).toStdString(); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QApplication application(argc, argv);
    TDialogRecorder dialogs;
    TFrUtama window;
    std::unique_ptr<TFolderDialog> form;
    if (std::string(argv[1]) == "store")
        form = std::make_unique<Tdlgselfolder>();
    else
        form = std::make_unique<Tdlgfolder>();
    window.show();
    // Opened as a person opens it: once the main window is active, modally.
    if (!QTest::qWaitForWindowActive(&window, ScaledMs(std::chrono::seconds(20))))
        return 1;
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        // The test sends a command only once the last one was answered, so
        // no line waits in the stream's buffer unseen.
        std::string command;
        std::getline(std::cin, command);
        if (command == "layout")
            std::cout << "layout " << form->width() << " " << form->height() << " "
                      << form->pn4->geometry().bottom() + 1 << std::endl;
        else
            form->done(QDialog::Rejected);
    });
    QTimer::singleShot(0, [&] { std::cout << "windows " << Id(window) << " " << Id(*form) << std::endl; });
    form->ShowModal();
    return 0;
}
