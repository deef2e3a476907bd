#include "SourceListFixture.h"

#include "gui/widgets/ShellTree.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

using FolderDialogsTest = TListWindowTest;

TEST_F(FolderDialogsTest, CaptionsSizesAndFirstButtonStates)
{
    EXPECT_EQ(folderDialog->windowTitle(), "Select Folder Containing PNG Images");
    EXPECT_EQ(storeDialog->windowTitle(), "Select Store Folder");
    for (TFolderDialog* d : {static_cast<TFolderDialog*>(folderDialog.get()),
                             static_cast<TFolderDialog*>(storeDialog.get())}) {
        EXPECT_EQ(d->size(), QSize(350, 399));
        EXPECT_EQ(d->btOk->text(), "&Ok");
        EXPECT_EQ(d->btCanc->text(), "&Cancel");
        EXPECT_EQ(d->btOk->size(), QSize(75, 25));
    }
    EXPECT_TRUE(folderDialog->btOk->isEnabled());
    EXPECT_FALSE(storeDialog->btOk->isEnabled());
    EXPECT_EQ(storeDialog->btnNew->text(), "&New Folder");
    EXPECT_FALSE(storeDialog->btnNew->isEnabled());
    EXPECT_EQ(storeDialog->btnNew->geometry(), QRect(5, 9, 81, 25));
}

TEST_F(FolderDialogsTest, ButtonsKeepTheirDistancesFromTheRightEdge)
{
    for (int width : {350, 520}) {
        folderDialog->resize(width, 399);
        storeDialog->resize(width, 399);
        folderDialog->show();
        storeDialog->show();
        const int w4 = folderDialog->pn4->width();
        EXPECT_EQ(w4, width);
        EXPECT_EQ(folderDialog->btCanc->x(), w4 - 75 - 25);
        EXPECT_EQ(folderDialog->btOk->x(), w4 - 75 - 75 - 55);
        EXPECT_EQ(folderDialog->lbseleted->width(), folderDialog->pn1->width() - 20);
        EXPECT_EQ(storeDialog->btCanc->x(), w4 - 75 - 5);
        EXPECT_EQ(storeDialog->btOk->x(), w4 - 75 - 75 - 25);
        EXPECT_EQ(storeDialog->btnNew->x(), 5);
        EXPECT_EQ(storeDialog->lbseleted->width(), width - 20);
    }
}

TEST_F(FolderDialogsTest, SelectionChangesShowThePathAndRuleTheButtons)
{
    std::filesystem::create_directory(Path("pics"));
    folderDialog->dlgtreew->SetSelectedPath(Path("pics"));
    EXPECT_EQ(folderDialog->lbseleted->text().toStdString(), Path("pics"));
    EXPECT_TRUE(folderDialog->btOk->isEnabled());
    folderDialog->dlgtreew->SelectComputer();
    EXPECT_EQ(folderDialog->lbseleted->text(), "");
    EXPECT_FALSE(folderDialog->btOk->isEnabled());

    storeDialog->dlgtree->SetSelectedPath(Path("pics"));
    EXPECT_TRUE(storeDialog->btOk->isEnabled());
    EXPECT_TRUE(storeDialog->btnNew->isEnabled());
    storeDialog->dlgtree->SelectComputer();
    EXPECT_FALSE(storeDialog->btOk->isEnabled());
    EXPECT_FALSE(storeDialog->btnNew->isEnabled());
}

TEST_F(FolderDialogsTest, AddFolderOkAddsTheFolderAndCancelAddsNothing)
{
    MakeFile("pics/a.png");
    MakeFile("pics/b.png");
    window->AddFolderDir = Path("pics");
    bool wasModal = false;
    std::string selected;
    // Inside the dialog's modal loop: look at it, then press OK.
    QTimer::singleShot(0, [&] {
        wasModal = folderDialog->isModal() && folderDialog->isVisible();
        selected = folderDialog->dlgtreew->GetSelectedPath();
        folderDialog->btOk->click();
    });
    QTimer::singleShot(5000, [&] { folderDialog->done(QDialog::Rejected); }); // never hang
    window->btaddfolder->click();
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(selected, Path("pics"));
    EXPECT_FALSE(folderDialog->isVisible());
    EXPECT_EQ(Rows(), std::vector<std::string>({Path("pics/a.png"), Path("pics/b.png")}));
    EXPECT_EQ(window->CurrentFile, Path("pics/b.png"));

    MakeFile("more/c.png");
    folderDialog->show();
    folderDialog->dlgtreew->SetSelectedPath(Path("more"));
    folderDialog->btCanc->click();
    EXPECT_FALSE(folderDialog->isVisible());
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(window->AddFolderDir, Path("pics"));
}

TEST_F(FolderDialogsTest, StoreFolderOkSetsTheStoreFolderAndCancelKeepsIt)
{
    std::filesystem::create_directory(Path("out"));
    std::filesystem::create_directory(Path("other"));
    window->WMDropFiles({Path("a.png")});
    EXPECT_EQ(window->sabar2->Text(), "Store folder not set");

    // With no store folder the program selects nothing.
    std::string selected = "?";
    QTimer::singleShot(0, [&] {
        selected = storeDialog->dlgtree->GetSelectedPath();
        storeDialog->dlgtree->SetSelectedPath(Path("out"));
        storeDialog->btOk->click();
    });
    QTimer::singleShot(5000, [&] { storeDialog->done(QDialog::Rejected); });
    window->btnprjdir->click();
    EXPECT_EQ(selected, "");
    EXPECT_EQ(window->edprfolder->Text(), Path("out"));
    EXPECT_EQ(window->StoreDir, Path("out"));
    EXPECT_EQ(window->sabar2->Text(), "Ready to convert");
    EXPECT_TRUE(window->btngo->isEnabled());

    storeDialog->show();
    storeDialog->dlgtree->SetSelectedPath(Path("other"));
    storeDialog->btCanc->click();
    EXPECT_FALSE(storeDialog->isVisible());
    EXPECT_EQ(window->edprfolder->Text(), Path("out"));
    EXPECT_EQ(window->StoreDir, Path("out"));
}

TEST_F(FolderDialogsTest, NewFolderButtonCreatesASubFolderOfTheSelectedOne)
{
    std::filesystem::create_directory(Path("out"));
    storeDialog->show();
    storeDialog->dlgtree->SetSelectedPath(Path("out"));
    storeDialog->btnNew->click();
    EXPECT_TRUE(std::filesystem::is_directory(Path("out/New Folder")));
    EXPECT_EQ(storeDialog->dlgtree->GetSelectedPath(), Path("out/New Folder"));
    storeDialog->close();
}

TEST_F(FolderDialogsTest, CentredOnTheMainWindowAtTheFirstShowingOnly)
{
    window->move(100, 80);
    storeDialog->show();
    const QPoint first = storeDialog->pos();
    const QPoint offset = storeDialog->frameGeometry().center() - window->frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);
    storeDialog->close();
    window->move(300, 200);
    storeDialog->show();
    EXPECT_EQ(storeDialog->pos(), first);
    storeDialog->close();
}

} // namespace
