#include "gui/app/ProgramEntry.h"

#include "gui/app/AboutBox.h"
#include "gui/app/FolderDialogs.h"
#include "gui/app/MainWindow.h"
#include "gui/app/Preview.h"
#include "core/imaging/png/FileFormats.h"
#include "core/platform/Session.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ImageButton.h"

#include <QApplication>

#include <memory>

int ProgramEntry(int argc, char** argv)
{
    // The units start in their order: the button pack's PNG class registers
    // "png" first, then the image pipeline registers its reader, which so
    // becomes the class the picture loader opens ".png" files with.
    RegisterVYPNGObj();
    RegisterImageFormats();

    // Qt is shown the session folder in place of a runtime folder that the
    // program passes over (and says why): it would warn about it again.
    TRuntimeFolderStandIn runtimeFolder;
    QApplication application(argc, argv);
    runtimeFolder.PutBack();
    QApplication::setApplicationName("Quillon");
    SetApplicationTitle("Quillon");

    // A later copy of the program ends inside the main window's
    // construction; one that cannot even hand over (its session folder is
    // not the user's own, say) reports why and ends with 1.
    std::unique_ptr<TFrUtama> frUtama;
    try {
        frUtama = std::make_unique<TFrUtama>();
    } catch (const std::exception& e) {
        ShowException(e);
        FinalizeFormatUnit();
        return 1;
    }
    {
        // The other four windows in their order; each lives until the
        // program ends, and the secondary ones go before the main window.
        Tdlgfolder folderDialog;
        Tinfoform aboutBox;
        Tprev preview;
        Tdlgselfolder storeFolderDialog;
        frUtama->show();
        QApplication::exec();
    }
    frUtama.reset();
    FinalizeFormatUnit();
    return 0;
}
