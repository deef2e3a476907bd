#include "app/ProgramEntry.h"

#include "app/MainWindow.h"

#include <QApplication>

int ProgramEntry(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillon");
    TFrUtama window;
    window.show();
    return QApplication::exec();
}
