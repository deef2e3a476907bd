#include "app/ProgramEntry.h"

#include "app/MainWindow.h"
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
        TFrUtama frUtama;
        // ---- the secondary windows are created here, in this order once they
        // exist: dlgfolder (Tdlgfolder), infoform (Tinfoform), prev (Tprev),
        // dlgselfolder (Tdlgselfolder).
        frUtama.show();
        QApplication::exec();
    }
    FinalizeFormatUnit();
    return 0;
}
