#pragma once
// The two folder dialogs: the add-folder dialog, whose OK adds the PNG files
// of the chosen folder to the source list, and the store-folder dialog, whose
// OK sets the store folder. Both are created once and then only shown
// (modally) and hidden; each keeps its tree from one showing to the next.

#include "gui/app/CentredForm.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TVyPanel;
class TVyShellTree;

// What both dialogs share: the panels, the path label, the tree and the
// button strip. rightGap and buttonGap place OK and Cancel from the right.
class TFolderDialog : public QDialog {
    Q_OBJECT

public:
    TVyPanel* pn1 = nullptr;   // top, holds lbseleted
    QLabel* lbseleted = nullptr;
    TVyPanel* pn2 = nullptr;   // strip below pn1
    TVyPanel* pn5 = nullptr;   // left strip
    TVyPanel* pn3 = nullptr;   // right strip
    TVyPanel* pn4 = nullptr;   // bottom, holds the buttons
    QPushButton* btOk = nullptr;
    QPushButton* btCanc = nullptr;

    // Keeps the buttons at their distances from the right edge and the path
    // label at the width of its panel.
    void FormResize();
    // Shows the dialog modally; answers when it is closed.
    int ShowModal() { return exec(); }

protected:
    TFolderDialog(const char* caption, int rightGap, int buttonGap);
    // Puts the tree into its place between the strips.
    void PlaceTree(TVyShellTree* tree);

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int FRightGap, FButtonGap;
    TVyShellTree* FTree = nullptr;
    // The dialog's size is that of the whole window, frame included.
    TCentredOnce FPlacement;
};

class Tdlgfolder : public TFolderDialog {
    Q_OBJECT

public:
    Tdlgfolder();
    ~Tdlgfolder() override;

    TVyShellTree* dlgtreew = nullptr;

    void dlgtreewChange();
    void btOkClick();
    void btCancClick();
};

class Tdlgselfolder : public TFolderDialog {
    Q_OBJECT

public:
    Tdlgselfolder();
    ~Tdlgselfolder() override;

    TVyShellTree* dlgtree = nullptr;
    QPushButton* btnNew = nullptr;

    void FormShow();
    void dlgtreeChange();
    void btnNewClick();
    void btOkClick();
    void btCancClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// The dialogs, once they exist.
extern Tdlgfolder* dlgfolder;
extern Tdlgselfolder* dlgselfolder;
