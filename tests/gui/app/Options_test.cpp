// The options page on the real main window: what LoadOptions makes of a file,
// the mode rules, and the file SaveOptions writes.

#include "MainWindowFixture.h"

#include "core/platform/IniFiles.h"

#include <QTest>

#include <sstream>

namespace {

using TOptionsPage = TMainWindowTest;

// The section and key names of an INI text, in file order ("[S]" and "S/K").
std::vector<std::string> Names(const std::string& text)
{
    // Collects one entry per section header or key line; lines that are neither, such as blanks or
    // comments, add nothing. For "[RezOpt]\nMode=1\n" the result is "[RezOpt]", "RezOpt/Mode".
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return so that a file with CRLF line ends gives the same names
        // as one with LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A section name runs from after '[' to the first ']'. If there is no ']', find gives
        // npos, the length wraps to the largest value, and the rest of the line is taken.
        if (line.size() > 1 && line.front() == '[') {
            section = line.substr(1, line.find(']') - 1);
            names.push_back("[" + section + "]");
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            // The key is the text before the first '='. A key line above any header gets an empty
            // section, as "/K".
            names.push_back(section + "/" + line.substr(0, eq));
        }
    }
    return names;
}

TEST_F(TOptionsPage, FirstStartShowsTheStartValues)
{
    Start();
    TFrUtama& w = *window;
    // Tab 0 is the list page, so the window opens on the list and not on the options page.
    EXPECT_EQ(w.step->TabIndex(), 0);
    EXPECT_TRUE(w.rbrzno->Checked());
    EXPECT_TRUE(w.rbnamedef->Checked());
    EXPECT_EQ(w.edperc->Text(), "75");
    EXPECT_EQ(w.edmaimwd->Text(), "1024");
    EXPECT_EQ(w.edmaimht->Text(), "768");
    EXPECT_EQ(w.edautopre->Text(), "Image");
    EXPECT_EQ(w.edautosuf->Text(), "");
    EXPECT_EQ(w.cbcase->ItemIndex(), 0);
    EXPECT_EQ(w.cbcase->currentText(), "No Change");
    EXPECT_EQ(w.cbspace->ItemIndex(), 0);
    EXPECT_EQ(w.tbrjpgq->Position(), 90);
    EXPECT_EQ(w.lbqjpg->text(), "90");
    EXPECT_EQ(w.edprfolder->Text(), "");
    // The mode fields agree with the checked radios: no resize, and the default naming.
    EXPECT_EQ(w.ResizeMode, rmNone);
    EXPECT_EQ(w.NamingMode, nmTranslatePath);
    // Mode 0 checks a radio that is checked already: the edits stay enabled
    // until the options page is first shown.
    EXPECT_TRUE(w.edperc->isEnabled());
    // Showing the options page is what runs the mode handlers, so only now do the edits of the
    // inactive modes turn disabled.
    w.btnGotoConvert->click();
    EXPECT_FALSE(w.edperc->isEnabled());
    EXPECT_FALSE(w.edmaimwd->isEnabled());
    EXPECT_FALSE(w.edautopre->isEnabled());
}

// The store folder's edit spans its group box, Explore and Browse below it,
// so that an ordinary path can be read.
TEST_F(TOptionsPage, TheStoreFolderEditSpansItsGroupBox)
{
    Start();
    window->btnGotoConvert->click();
    // The edit sits above the two buttons and shares their outer edges: its left edge matches btn1
    // and its right edge matches btnprjdir.
    const QRect edit = window->edprfolder->geometry();
    EXPECT_EQ(edit.left(), window->btn1->geometry().left());
    EXPECT_EQ(edit.right(), window->btnprjdir->geometry().right());
    EXPECT_GT(window->btn1->y(), edit.bottom());
    const QString path = "/home/someone/Pictures/converted";
    // The edit must be at least as wide as the sample path's text plus 12 pixels.
    EXPECT_GE(edit.width(), window->edprfolder->fontMetrics().horizontalAdvance(path) + 12) << edit.width();
}

TEST_F(TOptionsPage, PercentModeReadsPercOnly)
{
    // Pxwd and Pxht are present, yet percent mode reads only Perc: the pixel edits keep their
    // start values, 1024 and 768.
    WriteOptions("[RezOpt]\nMode=1\nPerc=50\nPxwd=11\nPxht=22\n");
    Start();
    EXPECT_TRUE(window->rbrzperc->Checked());
    EXPECT_EQ(window->ResizeMode, rmPercent);
    EXPECT_EQ(window->edperc->Text(), "50");
    EXPECT_TRUE(window->edperc->isEnabled());
    EXPECT_FALSE(window->edmaimwd->isEnabled());
    EXPECT_FALSE(window->edmaimht->isEnabled());
    EXPECT_EQ(window->edmaimwd->Text(), "1024");
    EXPECT_EQ(window->edmaimht->Text(), "768");
    EXPECT_NE(window->focusWidget(), window->edperc); // the list page is current
}

TEST_F(TOptionsPage, PixelModeLeavesPercUnread)
{
    // In pixel mode Pxwd is read and Pxht, being absent, keeps 768. Perc is skipped, so the
    // percent edit stays at 75 although the file holds 50.
    WriteOptions("[RezOpt]\nMode=2\nPerc=50\nPxwd=800\n");
    Start();
    EXPECT_TRUE(window->rbrzpx->Checked());
    EXPECT_EQ(window->ResizeMode, rmPixels);
    EXPECT_EQ(window->edperc->Text(), "75");
    EXPECT_EQ(window->edmaimwd->Text(), "800");
    EXPECT_EQ(window->edmaimht->Text(), "768");
    EXPECT_FALSE(window->edperc->isEnabled());
    EXPECT_TRUE(window->edmaimwd->isEnabled());
}

TEST_F(TOptionsPage, NamingModes)
{
    // Group mode does not read Autpref, so the prefix keeps its start value "Image".
    WriteOptions("[NamingOpt]\nMode=2\nAutpref=P\n");
    Start();
    EXPECT_TRUE(window->rbgroup->Checked());
    EXPECT_EQ(window->NamingMode, nmGroupByPath);
    EXPECT_FALSE(window->edautopre->isEnabled());
    EXPECT_FALSE(window->edautosuf->isEnabled());
    EXPECT_EQ(window->edautopre->Text(), "Image");

    // Destroying the window lets the next Start build a new one that reads the file just written.
    window.reset();
    // A value with a space is read whole, and Autsuff is read as well.
    WriteOptions("[NamingOpt]\nMode=1\nAutpref=My Pics\nAutsuff=_x\n");
    Start();
    EXPECT_TRUE(window->rbnameauto->Checked());
    EXPECT_EQ(window->NamingMode, nmAutonumber);
    EXPECT_EQ(window->edautopre->Text(), "My Pics");
    EXPECT_EQ(window->edautosuf->Text(), "_x");
    EXPECT_TRUE(window->edautopre->isEnabled());
}

TEST_F(TOptionsPage, EmptyModeKeys)
{
    // Both Mode keys are present but empty.
    WriteOptions("[RezOpt]\nMode=\n[NamingOpt]\nMode=\n");
    Start();
    // An empty resize mode counts as mode 0, and its handler runs here. At a plain first start it
    // does not, and edperc stays enabled.
    EXPECT_TRUE(window->rbrzno->Checked());
    EXPECT_EQ(window->ResizeMode, rmNone);
    // The resize radios' handler ran: the resize edits are disabled at once.
    EXPECT_FALSE(window->edperc->isEnabled());
    EXPECT_FALSE(window->edmaimwd->isEnabled());
    EXPECT_TRUE(window->rbnamedef->Checked());
    // The naming radio is the default one, yet its handler has not run, so the prefix edit stays
    // enabled.
    EXPECT_TRUE(window->edautopre->isEnabled()); // no handler ran for naming
}

TEST_F(TOptionsPage, ModesOutsideTheirRangeCheckNothing)
{
    // Neither 7 nor -1 matches a radio, so each group and each mode field keeps its start state.
    WriteOptions("[RezOpt]\nMode=7\n[NamingOpt]\nMode=-1\n");
    Start();
    EXPECT_TRUE(window->rbrzno->Checked());
    EXPECT_TRUE(window->rbnamedef->Checked());
    EXPECT_EQ(window->ResizeMode, rmNone);
    EXPECT_EQ(window->NamingMode, nmTranslatePath);
}

TEST_F(TOptionsPage, QualityAndListIndexes)
{
    struct {
        const char* file;
        int quality, caseIndex, spaceIndex;
    } const cases[] = {
        {"[Savejpg]\nQlt=0x5A\n", 90, 0, 0},
        {"[Savejpg]\nQlt=150\n", 100, 0, 0},
        {"[Savejpg]\nQlt=10\n", 60, 0, 0},
        {"[Savejpg]\nQlt=abc\n", 90, 0, 0},
        {"[Savejpg]\nQlt=64\n[NamingOpt]\nCaseOpt=2\nSpaceOpt=1\n", 64, 2, 1},
        {"[NamingOpt]\nCaseOpt=3\nSpaceOpt=-1\n", 90, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        window.reset();
        WriteOptions(c.file);
        Start();
        EXPECT_EQ(window->tbrjpgq->Position(), c.quality);
        // The label beside the track bar shows the same number as the bar's position.
        EXPECT_EQ(window->lbqjpg->text().toInt(), c.quality);
        EXPECT_EQ(window->cbcase->ItemIndex(), c.caseIndex);
        EXPECT_EQ(window->cbspace->ItemIndex(), c.spaceIndex);
    }
}

TEST_F(TOptionsPage, FoldersAreRestoredWhenNotEmpty)
{
    // Add is present but empty.
    WriteOptions("[InitDir]\nOpen=/pictures/open\nAdd=\nStore=/pictures/out\n");
    // The window is created but not yet shown. The options are read once it is shown, so the
    // folder set before then is the value that an empty Add leaves untouched.
    Create();
    window->AddFolderDir = "/before";
    window->show();
    ASSERT_TRUE(WaitForExposed(window.get()));
    EXPECT_EQ(window->OpenDir, "/pictures/open");
    EXPECT_EQ(window->AddFolderDir, "/before");
    EXPECT_EQ(window->StoreDir, "/pictures/out");
    EXPECT_EQ(window->edprfolder->Text(), "/pictures/out");
}

// Folders whose names are no UTF-8 come from the file, and go back to it,
// as their bytes; the store folder's edit shows its path and keeps its bytes.
TEST_F(TOptionsPage, FoldersThatAreNotUtf8KeepTheirBytes)
{
    WriteOptions("[InitDir]\nOpen=/open\xff\nAdd=/add\xfe\nStore=/out\xff\n");
    Start();
    EXPECT_EQ(window->OpenDir, "/open\xff");
    EXPECT_EQ(window->AddFolderDir, "/add\xfe");
    EXPECT_EQ(window->StoreDir, "/out\xff");
    // Text() returns the stored bytes, while text() returns the QString the edit displays, in
    // which each invalid byte appears as U+FFFD.
    EXPECT_EQ(window->edprfolder->Text(), "/out\xff");
    EXPECT_EQ(window->edprfolder->text(), "/out\uFFFD");
    window->edprfolder->SetText("/out\xfe"); // shows alike, other bytes
    // Setting the edit's text updates StoreDir at once, with the exact bytes given.
    EXPECT_EQ(window->StoreDir, "/out\xfe");
    window->SaveOptions();
    // All three folders are written back with their bytes unchanged.
    TIniFile file(config.OptionsFile());
    EXPECT_EQ(file.ReadString("InitDir", "Store", ""), "/out\xfe");
    EXPECT_EQ(file.ReadString("InitDir", "Open", ""), "/open\xff");
    EXPECT_EQ(file.ReadString("InitDir", "Add", ""), "/add\xfe");
}

TEST_F(TOptionsPage, StoreDirTakesOnlyNonEmptyTexts)
{
    Start();
    window->edprfolder->SetText("/first");
    // Clearing the edit leaves StoreDir at the last non-empty text.
    window->edprfolder->clear();
    EXPECT_EQ(window->StoreDir, "/first");
    window->edprfolder->SetText("/second");
    EXPECT_EQ(window->StoreDir, "/second");
}

TEST_F(TOptionsPage, SwitchingToTheOptionsPageFocusesTheActiveModesEdits)
{
    WriteOptions("[RezOpt]\nMode=1\n[NamingOpt]\nMode=1\n");
    Start();
    // Focus is only given out inside an active window, so activation is awaited before the page
    // switch.
    window->activateWindow();
    ASSERT_TRUE(WaitForActive(window.get()));
    window->btnGotoConvert->click();
    // The resize edit had the focus first, then the prefix edit took it.
    EXPECT_EQ(window->focusWidget(), window->edautopre);
}

TEST_F(TOptionsPage, ATypedPercentageReachesTheRunUnchecked)
{
    WriteOptions("[RezOpt]\nMode=1\n");
    Start();
    window->activateWindow();
    ASSERT_TRUE(WaitForActive(window.get()));
    window->btnGotoConvert->click();
    ASSERT_EQ(window->focusWidget(), window->edperc);
    // Ctrl+A selects the "75" already in the edit, so the typed digit replaces it.
    QTest::keyClick(window->edperc, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(window->edperc, "5");
    // While the edit still has focus, Value() reports the typed 5 as it is.
    EXPECT_EQ(window->edperc->Value(), 5); // the edit has not been left yet
    window->cbcase->setFocus();
    // Processing events delivers the focus change. After that, the edit shows 10 in place of the
    // typed 5.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->edperc->Text(), "10");
}

TEST_F(TOptionsPage, SaveWritesTheKeysInTheirOrder)
{
    Start();
    TFrUtama& w = *window;
    w.AddFolderDir = "/add";
    w.OpenDir = "/open";
    w.edprfolder->SetText("/store");
    // Each setter below changes the control in the same way a user would, so SaveOptions reads
    // ordinary control states.
    w.rbrzpx->SetChecked(true);
    w.edmaimwd->SetText("12x");
    w.rbnameauto->SetChecked(true);
    w.edautosuf->SetText("S");
    w.cbcase->SetItemIndex(-1);
    w.cbspace->SetItemIndex(2);
    w.tbrjpgq->SetPosition(65);
    w.SaveOptions();
    // SaveOptions leaves OptionsFile null once it has written the file.
    EXPECT_EQ(w.OptionsFile, nullptr);

    const std::string text = ReadWholeFile(config.OptionsFile());
    // The file gets an Init section ahead of the others, and each section's keys appear in this
    // fixed order. In InitDir, for example, Store comes between Add and Open.
    EXPECT_EQ(Names(text), (std::vector<std::string>{
                               "[Init]", "Init/Val",
                               "[InitDir]", "InitDir/Add", "InitDir/Store", "InitDir/Open",
                               "[RezOpt]", "RezOpt/Perc", "RezOpt/Pxwd", "RezOpt/Pxht", "RezOpt/Mode",
                               "[NamingOpt]", "NamingOpt/Mode", "NamingOpt/Autpref", "NamingOpt/Autsuff",
                               "NamingOpt/CaseOpt", "NamingOpt/SpaceOpt",
                               "[Savejpg]", "Savejpg/Qlt"}));
    TIniFile file(config.OptionsFile());
    EXPECT_EQ(file.ReadString("InitDir", "Add", ""), "/add");
    EXPECT_EQ(file.ReadString("InitDir", "Store", ""), "/store");
    EXPECT_EQ(file.ReadString("InitDir", "Open", ""), "/open");
    // "12x" is not a number, yet it is saved as the edit holds it.
    EXPECT_EQ(file.ReadString("RezOpt", "Pxwd", ""), "12x"); // as the edit holds it
    EXPECT_EQ(file.ReadString("RezOpt", "Mode", ""), "2");
    EXPECT_EQ(file.ReadString("NamingOpt", "Mode", ""), "1");
    EXPECT_EQ(file.ReadString("NamingOpt", "Autsuff", ""), "S");
    // The empty selection of the case list is saved as -1.
    EXPECT_EQ(file.ReadString("NamingOpt", "CaseOpt", ""), "-1");
    EXPECT_EQ(file.ReadString("NamingOpt", "SpaceOpt", ""), "2");
    EXPECT_EQ(file.ReadString("Savejpg", "Qlt", ""), "65");

    // What was saved comes back at the next start.
    window.reset();
    // A new start reads back the pixel mode, the non-numeric width, the naming mode, the -1 index
    // and the quality.
    Start();
    EXPECT_TRUE(window->rbrzpx->Checked());
    EXPECT_EQ(window->edmaimwd->Text(), "12x");
    EXPECT_TRUE(window->rbnameauto->Checked());
    EXPECT_EQ(window->cbcase->ItemIndex(), -1);
    EXPECT_EQ(window->tbrjpgq->Position(), 65);
}

} // namespace
