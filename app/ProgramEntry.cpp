#include "app/ProgramEntry.h"

#include "app/AboutBox.h"
#include "app/FolderDialogs.h"
#include "app/MainWindow.h"
#include "app/Preview.h"
#include "imaging/png/FileFormats.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ImageButton.h"

#include <QApplication>

int ProgramEntry(int argc, char** argv)
{
    // The units start in their order: the button pack's PNG class registers
    // "png" first, then the image pipeline registers its reader, which so
    // becomes the class the picture loader opens ".png" files with.
    RegisterVYPNGObj();
    RegisterImageFormats();

    QApplication application(argc, argv);
    QApplication::setApplicationName("Quillon");
    SetApplicationTitle("Quillon");

    {
        // The five windows in their order; each lives until the program ends,
        // and the secondary ones go before the main window.
        TFrUtama frUtama;
        Tdlgfolder folderDialog;
        Tinfoform aboutBox;
        Tprev preview;
        Tdlgselfolder storeFolderDialog;
        frUtama.show();
        QApplication::exec();
    }
    FinalizeFormatUnit();
    return 0;
}
