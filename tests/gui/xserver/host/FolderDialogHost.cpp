// A small program for the tests of a folder dialog's first showing in a
// process of its own, as at a fresh start of the program: it shows the main
// window, on the page of the button that opens the folder dialog its
// argument names ("add": Add Folder, "store": Browse), and once the window is
// active reports on standard output:
//   "opener <x> <y>"  the middle of that button on the screen, for a click.
// The click opens the dialog modally, as in the program. Commands on standard
// input, one a line: "layout" (answers "layout <width> <height> <bottom>":
// the dialog's client area as the dialog lays itself out for it, and the
// bottom of its button strip in it), "quit" (the dialog closes and the
// program ends normally).

#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "gui/widgets/Controls.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>

#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QApplication application(argc, argv);
    TDialogRecorder dialogs;
    TFrUtama window;
    const bool store = std::string(argv[1]) == "store";
    Tdlgfolder folderDialog;
    Tdlgselfolder storeDialog;
    TFolderDialog& form = store ? static_cast<TFolderDialog&>(storeDialog) : folderDialog;
    window.show();
    if (!QTest::qWaitForWindowActive(&window, ScaledMs(std::chrono::seconds(20))))
        return 1;
    if (store)
        QTest::mouseClick(window.btnGotoConvert, Qt::LeftButton);
    QWidget* opener = store ? static_cast<QWidget*>(window.btnprjdir) : window.btaddfolder;
    const QPoint middle = opener->mapToGlobal(opener->rect().center());
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        // The test sends a command only once the last one was answered, so
        // no line waits in the stream's buffer unseen.
        std::string command;
        std::getline(std::cin, command);
        if (command == "layout") {
            std::cout << "layout " << form.width() << " " << form.height() << " " << form.pn4->geometry().bottom() + 1
                      << std::endl;
        } else {
            form.done(QDialog::Rejected);
            application.quit();
        }
    });
    std::cout << "opener " << middle.x() << " " << middle.y() << std::endl;
    return application.exec();
}
