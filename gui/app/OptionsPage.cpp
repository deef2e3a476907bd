// The options page: its controls, the rules that tie the radio buttons to
// the modes and the edits, and the options file.

#include "gui/app/MainWindow.h"

#include "core/app/options/OptionsFile.h"
#include "gui/widgets/ButtonImages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Takes the text as UTF-8.
QLabel* Label(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

// Releases the options-file object whatever happens while it is in use.
struct TOptionsFileScope {
    // Refers to the window's OptionsFile, so that member is non-null only while a scope exists.
    std::unique_ptr<TIniFile>& File;
    TOptionsFileScope(std::unique_ptr<TIniFile>& file, const std::string& fileName) : File(file)
    {
        File = std::make_unique<TIniFile>(fileName);
    }
    // Resets the file object even when reading or writing throws.
    ~TOptionsFileScope() { File.reset(); }
};

} // namespace

// The four groups are built first: BuildConvertGroup creates pnrun and BuildStoreFolderGroup
// creates btn1 and btnprjdir. BuildRunPanel needs all three, so it must come after them.
void TFrUtama::BuildOptionsPage(QWidget* page)
{
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pnbt = new TVyPanel(page);
    pageLayout->addWidget(pnbt);
    pnsett = new TVyPanel(pnbt);
    // FormResize centres this fixed 601x333 panel inside pnbt.
    pnsett->setFixedSize(601, 333);
    auto* sett = new QGridLayout(pnsett);
    sett->setContentsMargins(4, 4, 4, 4);
    sett->setSpacing(6);
    // Two columns of equal stretch: Resize above Store Folder on the left, File Naming above
    // Convert on the right.
    sett->addWidget(BuildResizeGroup(pnsett), 0, 0);
    sett->addWidget(BuildStoreFolderGroup(pnsett), 1, 0);
    sett->addWidget(BuildNamingGroup(pnsett), 0, 1);
    sett->addWidget(BuildConvertGroup(pnsett), 1, 1);
    sett->setColumnStretch(0, 1);
    sett->setColumnStretch(1, 1);

    BuildRunPanel(pnrun);

    // The handlers are set after the start values, which fire no events.
    rbrzno->OnClick = [this] { rbrznoClick(); };
    rbrzperc->OnClick = [this] { rbrzpercClick(); };
    rbrzpx->OnClick = [this] { rbrzpxClick(); };
    rbnamedef->OnClick = [this] { rbnamedefClick(); };
    // rbgroup shares rbnamedef's handler; UpdateNamingMode checks all three radios, so any of them
    // gives the right mode.
    rbgroup->OnClick = [this] { rbnamedefClick(); };
    rbnameauto->OnClick = [this] { rbnameautoClick(); };
    edprfolder->OnChange = [this] { edprfolderChange(); };
    tbrjpgq->OnChange = [this] { tbrjpgqChange(); };
    pgoptions->OnShow = [this] { pgoptionsShow(); };
}

TVyGroupBox* TFrUtama::BuildResizeGroup(QWidget* parent)
{
    gbmainimages = new TVyGroupBox("  Resize  ", parent);
    auto* rz = new QGridLayout(gbmainimages);
    rbrzno = new TVyRadioButton("Do not resize converted image", gbmainimages);
    rbrzno->SetChecked(true);
    rbrzperc = new TVyRadioButton("Resize by percentage of original:", gbmainimages);
    edperc = new TVySpinEdit(gbmainimages);
    // Percent from 10 to 999, starting at 75.
    edperc->SetRange(10, 999);
    edperc->SetIncrement(1);
    edperc->SetPageIncrement(5);
    edperc->SetValue(75);
    edperc->setFixedWidth(58);
    rbrzpx = new TVyRadioButton("Resize in pixels (aspect ratio preserved):", gbmainimages);
    edmaimwd = new TVyNumericEdit(gbmainimages);
    edmaimht = new TVyNumericEdit(gbmainimages);
    for (TVyNumericEdit* e : {edmaimwd, edmaimht}) {
        // A maximum length of 4 matches the upper bound of 9999.
        e->SetRange(10, 9999);
        e->setMaxLength(4);
        e->setFixedWidth(58);
    }
    edmaimwd->SetValue(1024);
    edmaimht->SetValue(768);
    rz->addWidget(rbrzno, 0, 0, 1, 4);
    rz->addWidget(rbrzperc, 1, 0, 1, 2);
    rz->addWidget(edperc, 1, 2);
    rz->addWidget(Label("%", gbmainimages), 1, 3);
    rz->addWidget(rbrzpx, 2, 0, 1, 4);
    rz->addWidget(Label("max width:", gbmainimages), 3, 1, Qt::AlignRight);
    rz->addWidget(edmaimwd, 3, 2);
    rz->addWidget(Label("px", gbmainimages), 3, 3);
    rz->addWidget(Label("max height:", gbmainimages), 4, 1, Qt::AlignRight);
    rz->addWidget(edmaimht, 4, 2);
    rz->addWidget(Label("px", gbmainimages), 4, 3);
    // Column 0 is only a 16-pixel indent, which sets the labels and edits in from their radio
    // button.
    rz->setColumnMinimumWidth(0, 16);
    rz->setColumnStretch(1, 1);
    return gbmainimages;
}

// The edit has the group box's whole width, so that a path can be read;
// Explore and Browse stand below it, at its ends.
TVyGroupBox* TFrUtama::BuildStoreFolderGroup(QWidget* parent)
{
    gbfolders = new TVyGroupBox("  Store Folder ", parent);
    auto* sf = new QGridLayout(gbfolders);
    btn1 = new TVyPNGBttn(gbfolders);
    btn1->SetHint("Explore");
    SetButtonImages(*btn1, bgExplore);
    edprfolder = new TVyEdit(gbfolders);
    edprfolder->setReadOnly(true);
    btnprjdir = new TVyPNGBttn(gbfolders);
    btnprjdir->SetCaption("Browse");
    btnprjdir->SetHint("Select Folder");
    SetButtonImages(*btnprjdir, bgBrowse);
    sf->addWidget(edprfolder, 0, 0, 1, 2);
    sf->addWidget(btn1, 1, 0, Qt::AlignLeft);
    sf->addWidget(btnprjdir, 1, 1, Qt::AlignRight);
    return gbfolders;
}

// The radios stand in the order 0, 2, 1.
TVyGroupBox* TFrUtama::BuildNamingGroup(QWidget* parent)
{
    gbnaming = new TVyGroupBox("  File Naming  ", parent);
    auto* nm = new QGridLayout(gbnaming);
    rbnamedef = new TVyRadioButton("Translate File Path (default)", gbnaming);
    rbnamedef->SetChecked(true);
    rbgroup = new TVyRadioButton("Place in Sub-folder (Group by Path)", gbnaming);
    rbnameauto = new TVyRadioButton("Autonumber with:", gbnaming);
    edautopre = new TVyEdit(gbnaming);
    edautopre->setMaxLength(112);
    edautopre->SetText("Image");
    edautosuf = new TVyEdit(gbnaming);
    edautosuf->setMaxLength(112);
    cbcase = new TVyComboBox(gbnaming);
    // The item order matters: ItemIndex goes into the run's CaseOption and into the options file
    // as CaseOpt.
    cbcase->SetItems({"No Change", "lowercase", "UPPERCASE"});
    cbcase->SetItemIndex(0);
    cbspace = new TVyComboBox(gbnaming);
    // The same holds for SpaceOption and SpaceOpt.
    cbspace->SetItems({"No Change", "Replace with  -", "Replace with _ "});
    cbspace->SetItemIndex(0);
    nm->addWidget(rbnamedef, 0, 0, 1, 3);
    nm->addWidget(rbgroup, 1, 0, 1, 3);
    nm->addWidget(rbnameauto, 2, 0, 1, 3);
    nm->addWidget(Label("prefix:", gbnaming), 3, 1, Qt::AlignRight);
    nm->addWidget(edautopre, 3, 2);
    nm->addWidget(Label("suffix:", gbnaming), 4, 1, Qt::AlignRight);
    nm->addWidget(edautosuf, 4, 2);
    nm->addWidget(Label("Char Case:", gbnaming), 5, 0, 1, 2, Qt::AlignRight);
    nm->addWidget(cbcase, 5, 2);
    nm->addWidget(Label("Spaces:", gbnaming), 6, 0, 1, 2, Qt::AlignRight);
    nm->addWidget(cbspace, 6, 2);
    nm->setColumnMinimumWidth(0, 16);
    nm->setColumnStretch(2, 1);
    return gbnaming;
}

// The track bar with its words; pnrun is where BuildRunPanel puts the start
// button and the progress panel.
TVyGroupBox* TFrUtama::BuildConvertGroup(QWidget* parent)
{
    gbconv = new TVyGroupBox("  Convert to JPG  ", parent);
    auto* cv = new QGridLayout(gbconv);
    tbrjpgq = new TVyTrackBar(gbconv);
    // Quality ranges from 60 to 100 and starts at 90; tbrjpgqChange writes the number into lbqjpg.
    tbrjpgq->setRange(60, 100);
    tbrjpgq->setSingleStep(1);
    tbrjpgq->setPageStep(5);
    tbrjpgq->setTickInterval(5);
    tbrjpgq->SetPosition(90);
    lbqjpg = new QLabel(gbconv);
    auto* quality = new QHBoxLayout;
    quality->addWidget(Label("JPEG quality:", gbconv));
    quality->addWidget(lbqjpg);
    quality->addStretch(1);
    auto* words = new QHBoxLayout;
    words->addWidget(Label("Low", gbconv));
    words->addStretch(1);
    words->addWidget(Label("Medium", gbconv));
    words->addStretch(1);
    words->addWidget(Label("Best", gbconv));
    pnrun = new QWidget(gbconv);
    pnrun->setMinimumSize(120, 44);
    cv->addLayout(quality, 0, 0);
    cv->addWidget(tbrjpgq, 1, 0);
    cv->addLayout(words, 2, 0);
    // pnrun fills column 1 over all three rows, beside the quality controls.
    cv->addWidget(pnrun, 0, 1, 3, 1);
    cv->setColumnStretch(0, 1);
    return gbconv;
}

void TFrUtama::UpdateResizeMode()
{
    // Tab 1 is the options page, added second in BuildFrame; the focus moves only while it is
    // shown.
    const bool optionsShown = step->TabIndex() == 1;
    // The three tests are separate ifs. If no radio is checked, ResizeMode keeps its value.
    if (rbrzno->Checked()) {
        edperc->setEnabled(false);
        edmaimwd->setEnabled(false);
        edmaimht->setEnabled(false);
        ResizeMode = rmNone;
    }
    if (rbrzperc->Checked()) {
        edperc->setEnabled(true);
        edmaimwd->setEnabled(false);
        edmaimht->setEnabled(false);
        if (optionsShown)
            edperc->setFocus();
        ResizeMode = rmPercent;
    }
    if (rbrzpx->Checked()) {
        edperc->setEnabled(false);
        edmaimwd->setEnabled(true);
        edmaimht->setEnabled(true);
        if (optionsShown)
            edmaimwd->setFocus();
        ResizeMode = rmPixels;
    }
}

void TFrUtama::UpdateNamingMode()
{
    if (rbnamedef->Checked()) {
        edautopre->setEnabled(false);
        edautosuf->setEnabled(false);
        NamingMode = nmTranslatePath;
    }
    if (rbnameauto->Checked()) {
        edautopre->setEnabled(true);
        edautosuf->setEnabled(true);
        if (step->TabIndex() == 1)
            edautopre->setFocus();
        NamingMode = nmAutonumber;
    }
    // Checked last; rbgroup disables the autonumber edits just as rbnamedef does.
    if (rbgroup->Checked()) {
        edautopre->setEnabled(false);
        edautosuf->setEnabled(false);
        NamingMode = nmGroupByPath;
    }
}

void TFrUtama::rbrznoClick() { UpdateResizeMode(); }
void TFrUtama::rbrzpercClick() { UpdateResizeMode(); }
void TFrUtama::rbrzpxClick() { UpdateResizeMode(); }
void TFrUtama::rbnamedefClick() { UpdateNamingMode(); }
void TFrUtama::rbnameautoClick() { UpdateNamingMode(); }

void TFrUtama::pgoptionsShow()
{
    UpdateResizeMode();
    UpdateNamingMode();
    // Dropped files are refused while this page is shown.
    setAcceptDrops(false); // the list page turns dropped files on again
}

void TFrUtama::edprfolderChange()
{
    // An empty text leaves StoreDir as it was, so a clear followed by a new path, as in the
    // store-folder dialog's OK, keeps the last real folder.
    if (!edprfolder->text().isEmpty())
        StoreDir = edprfolder->Text();
}

void TFrUtama::tbrjpgqChange() { lbqjpg->setNum(tbrjpgq->Position()); }

void TFrUtama::LoadOptions()
{
    TOptionsFileScope scope(OptionsFile, SettingsDir + OptionsFileName);
    const TStoredOptions stored = ReadOptionsFile(*OptionsFile);

    // Empty stored folders leave the current values in place.
    if (!stored.Open.empty())
        OpenDir = stored.Open;
    if (!stored.Add.empty())
        AddFolderDir = stored.Add;
    if (!stored.Store.empty()) {
        StoreDir = stored.Store;
        edprfolder->SetText(StoreDir);
    }

    // No stored mode: rbrznoClick runs UpdateResizeMode with the radios as they stand, rbrzno
    // checked by default.
    if (!stored.ResizeMode) {
        rbrznoClick();
    } else if (*stored.ResizeMode == 0) {
        rbrzno->SetChecked(true);
    } else if (*stored.ResizeMode == 1) {
        // The edit is enabled directly, since no UpdateResizeMode runs on this path.
        edperc->setEnabled(true);
        edperc->SetText(*stored.Perc);
        rbrzperc->SetChecked(true);
    } else if (*stored.ResizeMode == 2) {
        edmaimwd->setEnabled(true);
        edmaimht->setEnabled(true);
        edmaimwd->SetText(*stored.Pxwd);
        edmaimht->SetText(*stored.Pxht);
        rbrzpx->SetChecked(true);
    }

    // A missing mode and mode 0 both select Translate File Path.
    if (!stored.NamingMode) {
        rbnamedef->SetChecked(true);
    } else if (*stored.NamingMode == 0) {
        rbnamedef->SetChecked(true);
    } else if (*stored.NamingMode == 1) {
        edautopre->setEnabled(true);
        edautosuf->setEnabled(true);
        edautopre->SetText(*stored.Autpref);
        edautosuf->SetText(*stored.Autsuff);
        rbnameauto->SetChecked(true);
    } else if (*stored.NamingMode == 2) {
        rbgroup->SetChecked(true);
    }

    // Indexes and quality are passed on as read.
    cbcase->SetItemIndex(stored.CaseOpt);
    cbspace->SetItemIndex(stored.SpaceOpt);
    tbrjpgq->SetPosition(stored.Qlt);
}

void TFrUtama::SaveOptions()
{
    // Opens the file afresh; the scope releases it after the write, or when the write throws.
    TOptionsFileScope scope(OptionsFile, SettingsDir + OptionsFileName);
    TOptionValues values;
    values.AddFolderDir = AddFolderDir;
    values.StoreDir = StoreDir;
    values.OpenDir = OpenDir;
    values.Perc = edperc->Text();
    values.Pxwd = edmaimwd->Text();
    values.Pxht = edmaimht->Text();
    // The stored modes are the members as UpdateResizeMode and UpdateNamingMode last set them, not
    // read from the radios.
    values.ResizeMode = ResizeMode;
    values.NamingMode = NamingMode;
    values.Autpref = edautopre->Text();
    values.Autsuff = edautosuf->Text();
    values.CaseOpt = cbcase->ItemIndex();
    values.SpaceOpt = cbspace->ItemIndex();
    values.Qlt = tbrjpgq->Position();
    WriteOptionsFile(*OptionsFile, values);
}
