#include "gui/app/MainWindow.h"

#include "gui/app/AboutBox.h"
#include "gui/app/ProgramIcon.h"
#include "core/app/settings/SettingsFolder.h"
#include "core/app/options/OptionsFile.h"
#include "gui/widgets/Application.h"
#include "gui/widgets/ButtonImages.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Grid.h"
#include "gui/widgets/PopupMenu.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

TFrUtama* FrUtama = nullptr;

namespace {

constexpr int ToolBarHeight = 41;

constexpr const char* PlacementKey = "Software\\Vondrel\\Freeware\\Quillon 1.5\\Main Window";

// Verdana where it is installed, else the system's sans-serif font.
QFont WindowFont()
{
    QFont font("Verdana", 8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

TFrUtama::TFrUtama(QWidget* parent) : QMainWindow(parent)
{
    FrUtama = this;
    setWindowTitle("Vondrel - Quillon 1.51");
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    BuildFrame();
    wcmprgwdwstdeformreg = std::make_unique<TVyCCompRegWdwState>(*this);
    wcmprgwdwstdeformreg->AutoSaveRestore = true;
    wcmprgwdwstdeformreg->IgnoreState = true;
    wcmprgwdwstdeformreg->SubKey = PlacementKey;
    move(198, 163);
    resize(637, 453);

    // The single-instance guard runs here: the components exist, and
    // FormCreate has not run yet. A later copy of the program ends inside it.
    wrncOnlyOnceQln = new TVyRunOnce(this);
    wrncOnlyOnceQln->Loaded();

    // The window's first sizing, then its create handler.
    Guarded([this] { FormResize(); });
    Guarded([this] { FormCreate(); });
}

TFrUtama::~TFrUtama()
{
    // The placement is saved as the window is destroyed; a window that was
    // never shown has no placement of its own to keep.
    if (FShownOnce && wcmprgwdwstdeformreg->AutoSaveRestore)
        wcmprgwdwstdeformreg->Save();
    if (FrUtama == this)
        FrUtama = nullptr;
}

void TFrUtama::BuildFrame()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnTool = new TVyPanel(central);
    pnTool->setFixedHeight(ToolBarHeight);
    pnTool->SetGradient(QColor(250, 252, 255), QColor(205, 218, 238));
    btnGotoList = MakeImageButton(pnTool, "List", "Create List", bgList);
    btnGotoConvert = MakeImageButton(pnTool, "Convert", "Options & Convert", bgConvert);
    lnToolSep = new QFrame(pnTool);
    lnToolSep->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    btnbtclose = MakeImageButton(pnTool, "Exit", "Exit Application", bgExit);
    btnvy = MakeImageButton(pnTool, "", "Info", bgInfo);
    btnvy->setCursor(Qt::PointingHandCursor);
    int x = 4;
    for (QWidget* w : {static_cast<QWidget*>(btnGotoList), static_cast<QWidget*>(btnGotoConvert)}) {
        w->move(x, (ToolBarHeight - w->height()) / 2);
        x += w->width() + 2;
    }
    lnToolSep->setGeometry(x + 4, 6, 2, 29);
    x += 12;
    btnbtclose->move(x, (ToolBarHeight - btnbtclose->height()) / 2);
    btnvy->move(0, (ToolBarHeight - btnvy->height()) / 2);
    layout->addWidget(pnTool);

    // Border strips below the tool bar, left, right and bottom.
    auto* body = new QWidget(central);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(5, 4, 5, 4);
    step = new TVyPageControl(body);
    step->SetTabWidth(150);
    pgaddsrc = new TVyTabSheet;
    step->AddPage(pgaddsrc, "&Add PNG", "Create List");
    pgoptions = new TVyTabSheet;
    step->AddPage(pgoptions, "&Options & Convert", "Options & Convert");
    bodyLayout->addWidget(step);
    layout->addWidget(body, 1);

    SabarVy = new TVyStatusBar(central);
    SabarVy->setFixedHeight(19);
    sabar1 = SabarVy->AddPane(185);
    sabar2 = SabarVy->AddPane(-1);
    pbaddproggress = new TVyProgressBar(SabarVy);
    pbaddproggress->setGeometry(8, 2, 345, 17);
    pbaddproggress->hide();
    layout->addWidget(SabarVy);

    setCentralWidget(central);
    this->layout()->setSizeConstraint(QLayout::SetNoConstraint); // no minimum size

    btnGotoList->OnClick = [this] { btnGotoListClick(); };
    btnGotoConvert->OnClick = [this] { btnGotoConvertClick(); };
    btnbtclose->OnClick = [this] { btnbtcloseClick(); };
    btnvy->OnClick = [this] { btnvyClick(); };

    BuildListPage(pgaddsrc);
    BuildOptionsPage(pgoptions);
}

void TFrUtama::FormCreate()
{
    SetHintColor(QColor(255, 248, 153));
    SetHintPause(200);
    UpdateStatus();
    SettingsDir = MakeSettingsFolder(GetSystemFolder(sfAppData));
    OptionsFile = std::make_unique<TIniFile>(SettingsDir + OptionsFileName);
    struct TRelease {
        std::unique_ptr<TIniFile>& File;
        ~TRelease() { File.reset(); }
    } release{OptionsFile};
    WriteInitKey(*OptionsFile);
}

void TFrUtama::FormShow()
{
    LoadOptions();
    UpdateStatus();
}

void TFrUtama::FormResize()
{
    AlignControls(this);
    auto atLeast0 = [](int value) { return std::max(value, 0); };

    FOuterWidth = frameGeometry().width();
    btnvy->move(atLeast0(FOuterWidth - btnvy->width() - 17), btnvy->y());
    if (zbv1tab1 && pntoolsorce)
        pntoolsorce->move(atLeast0(zbv1tab1->contentsRect().width() - pntoolsorce->width() - 25), pntoolsorce->y());
    if (pncontainer && pnempty)
        pnempty->move(atLeast0(pncontainer->contentsRect().width() / 2 - pnempty->width() / 2),
                      atLeast0(pncontainer->contentsRect().height() / 2 - pnempty->height() / 2));
    if (filis) {
        const int num = filis->ColumnIndex("clmnNum");
        const int path = filis->ColumnIndex("clmnPath");
        filis->setColumnWidth(path, atLeast0(filis->viewport()->width() - filis->columnWidth(num) - 25));
    }
    pnsett->move(atLeast0(pnbt->contentsRect().width() / 2 - pnsett->width() / 2),
                 atLeast0(pnbt->contentsRect().height() / 2 - pnsett->height() / 2));
    tbrjpgqChange();
}

void TFrUtama::FormClose(TCloseAction& action)
{
    if (MessageDlg("Exit the application now?", mtConfirmation, {mbYes, mbNo}) != mrYes) {
        action = caNone;
        return;
    }
    // A failed save is shown, and the program ends all the same: it must
    // always be possible to end it.
    Guarded([this] { SaveOptions(); });
    QCoreApplication::quit();
}

void TFrUtama::UpdateStatus()
{
    const int rows = filis ? filis->RowCount() : 0;
    const bool storeSet = !edprfolder->text().isEmpty();
    sabar1->SetText(" Added " + std::to_string(rows) + " items ");
    if (pnempty)
        pnempty->setVisible(rows == 0);
    if (pmgrid)
        pmgrid->AutoPopup = rows > 0;
    if (rows == 0)
        sabar2->SetText(storeSet ? "Nothings to convert" : "Nothings to convert & Store folder not set");
    else
        sabar2->SetText(storeSet ? "Ready to convert" : "Store folder not set");
    ReadyToConvert = rows > 0 && storeSet;
    if (btngo)
        btngo->setEnabled(ReadyToConvert);
    pbaddproggress->SetPosition(0);
}

void TFrUtama::btnGotoListClick() { step->SetActivePageIndex(0); }

void TFrUtama::btnGotoConvertClick() { step->SetActivePageIndex(1); }

void TFrUtama::btnbtcloseClick() { close(); }

void TFrUtama::btnvyClick()
{
    if (infoform)
        infoform->ShowModal();
}

void TFrUtama::setVisible(bool visible)
{
    // The first showing: the list page's show handler has run while the
    // controls were built; the placement is restored before the system
    // window appears, then showEvent runs FormShow.
    if (visible && !FPlacementRestored) {
        FPlacementRestored = true;
        if (wcmprgwdwstdeformreg->AutoSaveRestore)
            Guarded([this] { wcmprgwdwstdeformreg->Restore(); });
    }
    QMainWindow::setVisible(visible);
}

void TFrUtama::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    FShownOnce = true;
    Guarded([this] { FormShow(); });
}

void TFrUtama::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window manager's frame becomes known only once the window is
    // shown; the outer width then changes without a resize.
    if (frameGeometry().width() != FOuterWidth)
        Guarded([this] { FormResize(); });
}

void TFrUtama::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Guarded([this] { FormResize(); });
}

void TFrUtama::closeEvent(QCloseEvent* event)
{
    TCloseAction action = caHide;
    Guarded([&] { FormClose(action); });
    // The window is never hidden here: on Yes the message loop ends and the
    // window is destroyed with the program; otherwise it stays open.
    event->ignore();
}
