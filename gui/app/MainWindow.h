#pragma once
// The main window: the tool bar, the list page, the options page and the
// status line. Its handlers live in the files of the work they belong to:
// MainWindow.cpp (start-up, frame, status), OptionsPage.cpp (the options
// page), SourceList.cpp (the list page), ConversionRun.cpp (the start button
// and the run).

#include "core/app/convert/ResizeRules.h"
#include "gui/app/instance/RunOnce.h"
#include "core/app/naming/OutputName.h"
#include "core/platform/IniFiles.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/ImageButton.h"
#include "gui/widgets/ShellDialogs.h"
#include "gui/widgets/WindowState.h"

#include <QLabel>
#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class TVyONekGrid;
class TPopupMenu;
class QAction;

// What the close handler does with the close request.
enum TCloseAction { caNone, caHide };

class TFrUtama : public QMainWindow {
    Q_OBJECT

public:
    explicit TFrUtama(QWidget* parent = nullptr);
    ~TFrUtama() override;
    // The first showing restores the placement before the window appears.
    void setVisible(bool visible) override;

    // ---- main-unit values ----
    std::string SettingsDir;  // the settings folder, ending in "/"
    std::string CurrentFile;  // the file of the selected row or of the row converted
    bool ReadyToConvert = false; // written only by UpdateStatus
    TResizeMode ResizeMode = rmNone; // written only by UpdateResizeMode
    TNamingMode NamingMode = nmTranslatePath; // written only by UpdateNamingMode
    std::unique_ptr<TIniFile> OptionsFile; // only while the options file is in use
    std::string AddFolderDir; // last folder handed to AddFolderFiles
    std::string StoreDir;     // the store folder as last set in edprfolder
    std::string OpenDir;      // folder of the last file added by the open dialog

    // ---- the frame ----
    TVyPanel* pnTool = nullptr;
    TVyPNGBttn* btnGotoList = nullptr;
    TVyPNGBttn* btnGotoConvert = nullptr;
    QFrame* lnToolSep = nullptr;
    TVyPNGBttn* btnbtclose = nullptr;
    TVyPNGBttn* btnvy = nullptr;
    TVyPageControl* step = nullptr;
    TVyTabSheet* pgaddsrc = nullptr;
    TVyTabSheet* pgoptions = nullptr;
    TVyStatusBar* SabarVy = nullptr;
    TVyStatusPane* sabar1 = nullptr;
    TVyStatusPane* sabar2 = nullptr;
    TVyProgressBar* pbaddproggress = nullptr;
    std::unique_ptr<TVyCCompRegWdwState> wcmprgwdwstdeformreg;
    TVyRunOnce* wrncOnlyOnceQln = nullptr; // the single-instance guard, owned by the window

    // ---- the options page (OptionsPage.cpp) ----
    TVyPanel* pnbt = nullptr;   // fills the page
    TVyPanel* pnsett = nullptr; // centred in pnbt by FormResize
    TVyGroupBox* gbmainimages = nullptr;
    TVyRadioButton* rbrzno = nullptr;
    TVyRadioButton* rbrzperc = nullptr;
    TVySpinEdit* edperc = nullptr;
    TVyRadioButton* rbrzpx = nullptr;
    TVyNumericEdit* edmaimwd = nullptr;
    TVyNumericEdit* edmaimht = nullptr;
    TVyGroupBox* gbfolders = nullptr;
    TVyPNGBttn* btn1 = nullptr;      // "Explore": its click is the run's btn1Click
    TVyEdit* edprfolder = nullptr;
    TVyPNGBttn* btnprjdir = nullptr; // "Browse": its click opens the store-folder dialog
    TVyGroupBox* gbnaming = nullptr;
    TVyRadioButton* rbnamedef = nullptr;
    TVyRadioButton* rbgroup = nullptr;
    TVyRadioButton* rbnameauto = nullptr;
    TVyEdit* edautopre = nullptr;
    TVyEdit* edautosuf = nullptr;
    TVyComboBox* cbcase = nullptr;
    TVyComboBox* cbspace = nullptr;
    TVyGroupBox* gbconv = nullptr;
    TVyTrackBar* tbrjpgq = nullptr;
    QLabel* lbqjpg = nullptr;
    QWidget* pnrun = nullptr; // where BuildRunPanel puts the start button and pnpg

    // ---- handlers of the frame (MainWindow.cpp) ----
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose(TCloseAction& action);
    // Refreshes the status line, the empty-list panel, the grid's popup,
    // ReadyToConvert and the start button.
    void UpdateStatus();
    void btnGotoListClick();
    void btnGotoConvertClick();
    void btnbtcloseClick();
    void btnvyClick();

    // ---- handlers of the options page (OptionsPage.cpp) ----
    void LoadOptions();
    // Raises EIniFileException "Unable to write to %s" when a key cannot be written.
    void SaveOptions();
    void UpdateResizeMode();
    void UpdateNamingMode();
    void rbrznoClick();
    void rbrzpercClick();
    void rbrzpxClick();
    void rbnamedefClick();
    void rbnameautoClick();
    void pgoptionsShow();
    void edprfolderChange();
    void tbrjpgqChange();

    // ---- list page (SourceList.cpp) ----
    // Builds the list page's controls on the page, assigns the members
    // below and sets pgaddsrc->OnShow. FormResize and UpdateStatus use
    // zbv1tab1, pntoolsorce, pncontainer, pnempty, filis (with its columns
    // "clmnNum" and "clmnPath") and pmgrid once they exist.
    void BuildListPage(QWidget* page);
    TVyPanel* zbv1tab1 = nullptr;
    TVyPanel* pntoolsorce = nullptr;
    TVyPanel* pncontainer = nullptr;
    TVyPanel* pnempty = nullptr;
    TVyONekGrid* filis = nullptr;
    TPopupMenu* pmgrid = nullptr;
    TVyPNGBttn* btaddfolder = nullptr;
    TVyPNGBttn* btaddfiles = nullptr;
    TVyPNGBttn* btdeletesel = nullptr;
    TVyPNGBttn* btdeleteall = nullptr;
    QAction* PreviewImage1 = nullptr;
    QAction* N1 = nullptr;
    QAction* RemovefromList1 = nullptr;
    TOpenDialog ofi;

    // Whether a row's path equals path exactly.
    bool IsInList(const std::string& path) const;
    // Adds the PNG files directly in the folder dir, then selects the last row.
    void AddFolderFiles(const std::string& dir);
    // The files dropped on the window, in the drop's order.
    void WMDropFiles(const std::vector<std::string>& names);
    void btaddfilesClick();
    void btaddfolderClick();
    void btdeleteselClick();
    void btdeleteallClick();
    void RemovefromList1Click();
    void PreviewImage1Click();
    void filisCellClick(int col, int row);
    void filisCellDblClick(int col, int row);
    void filisContextPopup(QPoint mousePos, bool& handled);
    void pgaddsrcShow();
    // The options page's "Browse": the store-folder dialog.
    void btnprjdirClick();

    // ---- conversion run (ConversionRun.cpp) ----
    // Builds the start button and the progress panel on the options page,
    // and assigns btngo. UpdateStatus enables btngo once it exists. Also
    // sets the clicks of btn1 and btnprjdir, which exist by then.
    void BuildRunPanel(QWidget* parent);
    TVyPNGBttn* btngo = nullptr;
    TVyPanel* pnpg = nullptr;        // shown during a run
    TVyProgressBar* pbgo = nullptr;
    QLabel* lbconverting = nullptr;  // "converting ..."

    void btngoClick();
    // Opens the store folder in the file browser.
    void btn1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildFrame();
    // The options page: pnbt, pnsett and the four group boxes, each built
    // with its controls on parent.
    void BuildOptionsPage(QWidget* page);
    TVyGroupBox* BuildResizeGroup(QWidget* parent);
    TVyGroupBox* BuildStoreFolderGroup(QWidget* parent);
    TVyGroupBox* BuildNamingGroup(QWidget* parent);
    TVyGroupBox* BuildConvertGroup(QWidget* parent);
    bool FShownOnce = false;
    bool FPlacementRestored = false;
    int FOuterWidth = -1; // the outer width the layout rules last used
};

// The main window, once it exists.
extern TFrUtama* FrUtama;
