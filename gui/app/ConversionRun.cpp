// The start button and the conversion run: every row of the source list, in
// list order, becomes one JPEG file in the store folder. The run takes place
// inside the button's click handler and processes no events; only the
// progress bar, which repaints itself, and the busy cursor show that it works.

#include "gui/app/MainWindow.h"

#include "core/app/convert/ConversionRow.h"
#include "gui/widgets/ButtonImages.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Grid.h"

#include <QApplication>
#include <QVBoxLayout>

#include <string>
#include <utility>
#include <vector>

void TFrUtama::BuildRunPanel(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    btngo = new TVyPNGBttn(parent);
    btngo->SetCaption("Start");
    btngo->SetHint("Start Conversion");
    SetButtonImages(*btngo, bgStart);
    btngo->setEnabled(false);
    layout->addWidget(btngo, 0, Qt::AlignCenter);

    pnpg = new TVyPanel(parent);
    auto* progress = new QVBoxLayout(pnpg);
    progress->setContentsMargins(2, 2, 2, 2);
    lbconverting = new QLabel("converting ...", pnpg);
    pbgo = new TVyProgressBar(pnpg);
    pbgo->setFixedHeight(17);
    progress->addWidget(lbconverting);
    progress->addWidget(pbgo);
    pnpg->hide();
    layout->addWidget(pnpg);

    btngo->OnClick = [this] { btngoClick(); };
    btn1->OnClick = [this] { btn1Click(); };
    btnprjdir->OnClick = [this] { btnprjdirClick(); };
}

void TFrUtama::btngoClick()
{
    TConversionSettings settings;
    settings.StoreFolder = edprfolder->Text();
    settings.Prefix = edautopre->Text();
    settings.Suffix = edautosuf->Text();
    settings.Quality = tbrjpgq->Position();
    const int n = filis->RowCount();

    btngo->hide();
    pnpg->show();
    gbconv->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Back to idle after the question, or at once when a row fails; the
    // error then reaches the application's handler.
    struct TIdle {
        TFrUtama& Window;
        ~TIdle()
        {
            Window.repaint();
            Window.pnpg->hide();
            Window.btngo->show();
            QApplication::restoreOverrideCursor();
        }
    } idle{*this};

    const int path = filis->ColumnIndex("clmnPath");
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back(filis->Path(path, i));
    const TRunSources sources(std::move(paths));
    for (int i = 0; i < n; ++i) {
        CurrentFile = sources.Path(i);
        settings.Resize = {ResizeMode, edperc->Value(), edmaimwd->Value(), edmaimht->Value()};
        settings.NamingMode = NamingMode;
        settings.CaseOption = cbcase->ItemIndex();
        settings.SpaceOption = cbspace->ItemIndex();
        ConvertRow(settings, sources, i);
        pbgo->SetPosition(RowProgress(i, n));
    }

    if (MessageDlg("Job finished!\rDo you want to explore the store folder now?", mtConfirmation, {mbYes, mbNo}) ==
        mrYes)
        ExploreFolder(edprfolder->Text(), this);
}

void TFrUtama::btn1Click()
{
    if (!edprfolder->Text().empty())
        ExploreFolder(edprfolder->Text(), this);
}
