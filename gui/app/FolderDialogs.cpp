/*
 * Builds the two folder dialogs on one base that stacks a label strip, a thin strip, a row with
 * the tree between two side strips, and a button strip. Each derived constructor creates its tree,
 * hands it to PlaceTree, and wires the tree's change and the button clicks through Guarded. On
 * each resize the layout is activated before FormResize pins OK and Cancel to the right edge. Each
 * showing made by the program passes the window to FPlacement and puts the focus in the tree. The
 * two globals are set by the constructors and cleared by the destructors only while they still
 * point at that dialog.
 */
#include "gui/app/FolderDialogs.h"

#include "gui/app/MainWindow.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ShellTree.h"
#include "gui/widgets/TextAndPaths.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Each is set by its dialog's constructor and reset by its destructor.
Tdlgfolder* dlgfolder = nullptr;
Tdlgselfolder* dlgselfolder = nullptr;

namespace {

// The y offset of every button inside pn4.
constexpr int ButtonTop = 9;
// Used for the first resize and for FPlacement alike.
constexpr QSize OuterSize(350, 399);

// A button of the dialogs: Enter (Return or the keypad's Enter) presses it
// while it has the focus, as Space does. No button is a default one, so
// Enter elsewhere in a dialog presses none.
class TDialogButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            click();
        else
            QPushButton::keyPressEvent(event);
    }
};

// Buttons are 25 pixels high.
QPushButton* Button(QWidget* parent, const char* caption, int width)
{
    auto* button = new TDialogButton(caption, parent);
    button->resize(width, 25);
    // Off, a button does not become the dialog's default when it gets the focus, so Enter presses
    // only the focused button through keyPressEvent.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFolderDialog::TFolderDialog(const char* caption, int rightGap, int buttonGap)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      FRightGap(rightGap), FButtonGap(buttonGap), FPlacement(OuterSize)
{
    setWindowTitle(caption);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pn1 = new TVyPanel(this);
    pn1->setFixedHeight(33);
    lbseleted = new QLabel(pn1);
    lbseleted->setGeometry(10, 9, 100, 17);
    pn2 = new TVyPanel(this);
    pn2->setFixedHeight(10);
    pn5 = new TVyPanel(this);
    pn5->setFixedWidth(5);
    pn3 = new TVyPanel(this);
    pn3->setFixedWidth(5);
    pn4 = new TVyPanel(this);
    pn4->setFixedHeight(41);
    btOk = Button(pn4, "&Ok", 75);
    btCanc = Button(pn4, "&Cancel", 75);
    btOk->move(0, ButtonTop);
    btCanc->move(0, ButtonTop);
    layout->addWidget(pn1);
    layout->addWidget(pn2);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(pn5);
    middle->addWidget(pn3);
    // The middle row is the layout's item 2; PlaceTree finds it by that index, so the order of
    // these add calls must stay. Its stretch of 1 gives the tree row all extra height.
    layout->addLayout(middle, 1);
    layout->addWidget(pn4);
    // Until the window system frames the window, the whole window is its
    // client area; its first showing fits the client area into the frame.
    resize(OuterSize);
}

void TFolderDialog::PlaceTree(TVyShellTree* tree)
{
    // Index 1 puts the tree between pn5 and pn3, with stretch 1 so that it takes the row's width.
    auto* middle = static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(2)->layout());
    middle->insertWidget(1, tree, 1);
    FTree = tree;
}

void TFolderDialog::FormResize()
{
    // Example for the add-folder dialog (rightGap 25, buttonGap 30) with pn4 350 wide and 75-wide
    // buttons: Cancel at x = 350 - 75 - 25 = 250.
    btCanc->move(pn4->width() - btCanc->width() - FRightGap, btCanc->y());
    // Same example: OK at x = 350 - 75 - 75 - 25 - 30 = 145, which leaves 30 pixels between OK and
    // Cancel.
    btOk->move(pn4->width() - btCanc->width() - btOk->width() - FRightGap - FButtonGap, btOk->y());
    // Keeps 10 pixels free on each side of the label, which starts at x = 10.
    lbseleted->resize(pn1->width() - 20, lbseleted->height());
}

void TFolderDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Activating first gives pn1 and pn4 their new widths before FormResize reads them.
    if (QLayout* l = layout())
        l->activate();
    Guarded([this] { FormResize(); });
}

void TFolderDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events from the window system, such as restoring the window, skip placement and focus.
    if (!event->spontaneous()) {
        FPlacement.Place(*this);
        // Each showing opens with the tree in the focus, so that the arrow
        // keys move its selection at once.
        FTree->setFocus(Qt::OtherFocusReason);
    }
}

// ---- the add-folder dialog ----

Tdlgfolder::Tdlgfolder() : TFolderDialog("Select Folder Containing PNG Images", 25, 30)
{
    dlgfolder = this;
    dlgtreew = new TVyShellTree(this);
    dlgtreew->SetReadOnly(true);
    dlgtreew->SetShellContextMenu(false);
    PlaceTree(dlgtreew);
    // Unlike the store-folder dialog, OK starts enabled here.
    btOk->setEnabled(true);
    dlgtreew->OnChange = [this] { Guarded([this] { dlgtreewChange(); }); };
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCanc, &QPushButton::clicked, this, [this] { Guarded([this] { btCancClick(); }); });
}

Tdlgfolder::~Tdlgfolder()
{
    if (dlgfolder == this)
        dlgfolder = nullptr;
}

void Tdlgfolder::dlgtreewChange()
{
    const std::string path = dlgtreew->GetSelectedPath();
    lbseleted->setText(PathToQt(path));
    // An empty selection disables OK.
    btOk->setEnabled(!path.empty());
}

void Tdlgfolder::btOkClick()
{
    // Hiding first and repainting the main window clears the dialog's area before the scan, which
    // may take a while.
    hide();
    // The area the dialog covered is redrawn before the folder is scanned.
    FrUtama->repaint();
    // The dialog closes also when the scan fails; the error is shown after.
    struct TClose {
        QDialog& Dialog;
        // The destructor ends the modal loop with Accepted even when AddFolderFiles throws; the
        // error then leaves this handler and reaches Guarded after the dialog has closed.
        ~TClose() { Dialog.done(QDialog::Accepted); }
    } closeAfter{*this};
    FrUtama->AddFolderFiles(dlgtreew->GetSelectedPath());
}

void Tdlgfolder::btCancClick() { done(QDialog::Rejected); }

// ---- the store-folder dialog ----

Tdlgselfolder::Tdlgselfolder() : TFolderDialog("Select Store Folder", 5, 20)
{
    dlgselfolder = this;
    dlgtree = new TVyShellTree(this);
    // This tree can be edited and has the shell's context menu, so that folders can be made here.
    dlgtree->SetReadOnly(false);
    dlgtree->SetShellContextMenu(true);
    PlaceTree(dlgtree);
    btnNew = Button(pn4, "&New Folder", 81);
    btnNew->move(5, ButtonTop);
    // OK and New Folder stay disabled until the tree reports a selection.
    btOk->setEnabled(false);
    btnNew->setEnabled(false);
    dlgtree->OnChange = [this] { Guarded([this] { dlgtreeChange(); }); };
    connect(btnNew, &QPushButton::clicked, this, [this] { Guarded([this] { btnNewClick(); }); });
    connect(btOk, &QPushButton::clicked, this, [this] { Guarded([this] { btOkClick(); }); });
    connect(btCanc, &QPushButton::clicked, this, [this] { Guarded([this] { btCancClick(); }); });
}

Tdlgselfolder::~Tdlgselfolder()
{
    if (dlgselfolder == this)
        dlgselfolder = nullptr;
}

void Tdlgselfolder::showEvent(QShowEvent* event)
{
    TFolderDialog::showEvent(event);
    // FormShow runs after the base has placed the dialog and focused the tree.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void Tdlgselfolder::FormShow() { dlgtree->repaint(); }

void Tdlgselfolder::dlgtreeChange()
{
    const std::string path = dlgtree->GetSelectedPath();
    lbseleted->setText(PathToQt(path));
    btOk->setEnabled(!path.empty());
    // New Folder needs a selected folder, just as OK does.
    btnNew->setEnabled(!path.empty());
}

void Tdlgselfolder::btnNewClick() { dlgtree->CreateNewFolder(); }

void Tdlgselfolder::btOkClick()
{
    // Clearing first means the second SetText changes the text even when the same folder is picked
    // again.
    FrUtama->edprfolder->SetText("");
    FrUtama->edprfolder->SetText(dlgtree->GetSelectedPath());
    // Recomputes ReadyToConvert and the start button for the new store folder.
    FrUtama->UpdateStatus();
    done(QDialog::Accepted);
}

void Tdlgselfolder::btCancClick() { done(QDialog::Rejected); }
