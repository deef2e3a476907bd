#include "SourceListFixture.h"

#include "gui/widgets/ShellTree.h"
#include "tests/support/Waits.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

using FolderDialogsTest = TListWindowTest;

// The tree's item of the folder's sub-folder named name, in view once the
// folder is open and loaded (the folder is opened by selecting it, as a
// person's click on its arrow would).
QModelIndex ShownItem(TVyShellTree& tree, const std::string& folder, const QString& name)
{
    tree.SetSelectedPath(folder);
    const QModelIndex parent = tree.currentIndex();
    tree.expand(parent);
    auto child = [&] {
        for (int row = 0; row < tree.model()->rowCount(parent); ++row)
            if (tree.model()->index(row, 0, parent).data().toString() == name)
                return tree.model()->index(row, 0, parent);
        return QModelIndex();
    };
    EXPECT_TRUE(WaitFor([&] { return child().isValid(); })) << name.toStdString();
    tree.scrollTo(child());
    return child();
}

void ClickItem(TVyShellTree& tree, const QModelIndex& item)
{
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(item).center());
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Opens a folder dialog with a click on opener; inside its modal loop, clicks
// the item of the folder's sub-folder name and then the button. Answers the
// path that was selected when the dialog opened.
std::string ChooseWithTheMouse(QWidget* opener, QDialog& dialog, TVyShellTree& tree, const std::string& folder,
                               const QString& name, QPushButton* button)
{
    std::string selected = "?";
    QTimer::singleShot(0, [&] {
        selected = tree.GetSelectedPath();
        ClickItem(tree, ShownItem(tree, folder, name));
        Click(button);
    });
    // Never hang; the timer goes with this call, so it cannot fire later on
    // a dialog that is gone.
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, &dialog, [&] { dialog.done(QDialog::Rejected); });
    hang.start(ScaledMs(std::chrono::seconds(10)));
    Click(opener);
    return selected;
}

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
    // 350 x 399 is the whole window, also where a window manager frames it.
    storeDialog->show();
    ASSERT_TRUE(WaitForExposed(storeDialog.get()));
    EXPECT_TRUE(WaitFor([&] { return storeDialog->frameGeometry().size() == QSize(350, 399); }))
        << storeDialog->frameGeometry().width() << " x " << storeDialog->frameGeometry().height();
    storeDialog->close();
}

TEST_F(FolderDialogsTest, ButtonsKeepTheirDistancesFromTheRightEdge)
{
    folderDialog->show();
    storeDialog->show();
    for (int width : {340, 520}) {
        folderDialog->resize(width, 399);
        storeDialog->resize(width, 399);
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

// Whatever changes the tree's selection, a click or a key, the path label
// and the buttons follow it.
TEST_F(FolderDialogsTest, ClicksAndKeysShowThePathAndRuleTheButtons)
{
    std::filesystem::create_directories(Path("pics"));
    struct {
        TFolderDialog* dialog;
        TVyShellTree* tree;
        std::vector<QPushButton*> buttons; // enabled exactly when a path is shown
    } const cases[] = {
        {folderDialog.get(), folderDialog->dlgtreew, {folderDialog->btOk}},
        {storeDialog.get(), storeDialog->dlgtree, {storeDialog->btOk, storeDialog->btnNew}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog->windowTitle().toStdString());
        auto expectShown = [&](const std::string& path) {
            EXPECT_EQ(c.dialog->lbseleted->text().toStdString(), path);
            for (QPushButton* button : c.buttons)
                EXPECT_EQ(button->isEnabled(), !path.empty()) << button->text().toStdString();
        };
        c.dialog->show();
        ASSERT_TRUE(WaitForExposed(c.dialog));
        ClickItem(*c.tree, ShownItem(*c.tree, FilesDir(), "pics"));
        expectShown(Path("pics"));
        c.tree->scrollToTop();
        ClickItem(*c.tree, c.tree->model()->index(0, 0)); // the computer
        expectShown("");
        QTest::keyClick(c.tree, Qt::Key_Down); // "/"
        expectShown("/");
        QTest::keyClick(c.tree, Qt::Key_Up);
        expectShown("");
        c.dialog->close();
    }
}

TEST_F(FolderDialogsTest, AddFolderOkAddsTheFolderAndCancelAddsNothing)
{
    MakeFile("pics/a.png");
    MakeFile("pics/b.png");
    MakeFile("more/c.png");
    window->AddFolderDir = Path("more");
    const std::string temp = FilesDir();
    TVyShellTree& tree = *folderDialog->dlgtreew;
    EXPECT_EQ(ChooseWithTheMouse(window->btaddfolder, *folderDialog, tree, temp, "pics", folderDialog->btOk),
              Path("more"));
    EXPECT_FALSE(folderDialog->isVisible());
    EXPECT_EQ(Rows(), std::vector<std::string>({Path("pics/a.png"), Path("pics/b.png")}));
    EXPECT_EQ(window->AddFolderDir, Path("pics"));
    EXPECT_EQ(window->CurrentFile, Path("pics/b.png"));

    ChooseWithTheMouse(window->btaddfolder, *folderDialog, tree, temp, "more", folderDialog->btCanc);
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
    Click(window->btnGotoConvert);
    const std::string temp = FilesDir();
    TVyShellTree& tree = *storeDialog->dlgtree;

    // With no store folder the program selects nothing.
    EXPECT_EQ(ChooseWithTheMouse(window->btnprjdir, *storeDialog, tree, temp, "out", storeDialog->btOk), "");
    EXPECT_EQ(window->edprfolder->Text(), Path("out"));
    EXPECT_EQ(window->StoreDir, Path("out"));
    EXPECT_EQ(window->sabar2->Text(), "Ready to convert");
    EXPECT_TRUE(window->btngo->isEnabled());

    EXPECT_EQ(ChooseWithTheMouse(window->btnprjdir, *storeDialog, tree, temp, "other", storeDialog->btCanc),
              Path("out"));
    EXPECT_FALSE(storeDialog->isVisible());
    EXPECT_EQ(window->edprfolder->Text(), Path("out"));
    EXPECT_EQ(window->StoreDir, Path("out"));
}

// The remembered store folder removed or renamed outside the program: Browse
// opens with nothing selected, not with the folder that took its place.
TEST_F(FolderDialogsTest, AStoreFolderThatIsGoneLeavesNothingSelected)
{
    Click(window->btnGotoConvert);
    const std::string temp = FilesDir();
    TVyShellTree& tree = *storeDialog->dlgtree;
    std::filesystem::create_directory(Path("a"));
    std::filesystem::create_directory(Path("z"));
    const std::function<void()> goAway[] = {[&] { std::filesystem::remove(Path("out")); },
                                            [&] { std::filesystem::rename(Path("out"), Path("moved")); }};
    for (const auto& away : goAway) {
        std::filesystem::create_directory(Path("out"));
        ChooseWithTheMouse(window->btnprjdir, *storeDialog, tree, temp, "out", storeDialog->btOk);
        ASSERT_EQ(window->StoreDir, Path("out"));
        away();
        ASSERT_TRUE(WaitFor([&] { return tree.GetSelectedPath() != Path("out"); })) << "the tree did not notice";
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(tree.GetSelectedPath(), "");
            EXPECT_EQ(storeDialog->lbseleted->text().toStdString(), "");
            EXPECT_FALSE(storeDialog->btOk->isEnabled());
            EXPECT_FALSE(storeDialog->btnNew->isEnabled());
            Click(storeDialog->btOk);
            Click(storeDialog->btCanc);
        });
        Click(window->btnprjdir);
        EXPECT_FALSE(storeDialog->isVisible());
        EXPECT_EQ(window->StoreDir, Path("out"));
        std::filesystem::remove(Path("moved"));
    }
}

// The selected folder removed while the dialog is shown: nothing stays
// selected, OK does nothing, and a folder picked afterwards is taken as
// usual. "bbb" is the neighbour the tree would otherwise hand the selection
// to.
TEST_F(FolderDialogsTest, AFolderRemovedWhileSelectedLeavesNothingSelected)
{
    MakeFile("bbb/b.png");
    const std::string temp = FilesDir();
    struct {
        TFolderDialog* dialog;
        TVyShellTree* tree;
        QWidget* page;
        QWidget* opener;
        std::vector<QPushButton*> buttons; // disabled once the folder is gone
    } const cases[] = {
        {folderDialog.get(), folderDialog->dlgtreew, window->btnGotoList, window->btaddfolder, {folderDialog->btOk}},
        {storeDialog.get(), storeDialog->dlgtree, window->btnGotoConvert, window->btnprjdir,
         {storeDialog->btOk, storeDialog->btnNew}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog->windowTitle().toStdString());
        Click(c.page);
        std::filesystem::create_directory(Path("aaa"));
        const std::size_t rows = Rows().size();
        const std::string store = window->StoreDir;
        QTimer::singleShot(0, [&] {
            const QPersistentModelIndex aaa = ShownItem(*c.tree, temp, "aaa");
            ClickItem(*c.tree, aaa);
            ASSERT_EQ(c.dialog->lbseleted->text().toStdString(), Path("aaa"));
            std::filesystem::remove(Path("aaa"));
            ASSERT_TRUE(WaitFor([&] { return !aaa.isValid(); })) << "the model did not notice";
            EXPECT_EQ(c.tree->GetSelectedPath(), "");
            EXPECT_EQ(c.dialog->lbseleted->text().toStdString(), "");
            for (QPushButton* button : c.buttons)
                EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
            Click(c.dialog->btOk);
            EXPECT_TRUE(c.dialog->isVisible());
            EXPECT_EQ(Rows().size(), rows);
            EXPECT_EQ(window->StoreDir, store);
            ClickItem(*c.tree, ShownItem(*c.tree, temp, "bbb"));
            EXPECT_EQ(c.dialog->lbseleted->text().toStdString(), Path("bbb"));
            Click(c.dialog->btOk);
        });
        QTimer hang;
        hang.setSingleShot(true);
        QObject::connect(&hang, &QTimer::timeout, c.dialog, [&] { c.dialog->done(QDialog::Rejected); });
        hang.start(ScaledMs(std::chrono::seconds(10)));
        Click(c.opener);
        EXPECT_FALSE(c.dialog->isVisible());
    }
    EXPECT_EQ(Rows(), std::vector<std::string>{Path("bbb/b.png")});
    EXPECT_EQ(window->StoreDir, Path("bbb"));
}

// A new store folder, named in place: the label shows its path as it is
// now, and OK takes that path.
TEST_F(FolderDialogsTest, ANewFolderRenamedInPlaceBecomesTheStoreFolder)
{
    std::filesystem::create_directory(Path("out"));
    Click(window->btnGotoConvert);
    QTimer::singleShot(0, [&] {
        TVyShellTree& tree = *storeDialog->dlgtree;
        ClickItem(tree, ShownItem(tree, FilesDir(), "out"));
        Click(storeDialog->btnNew);
        EXPECT_EQ(storeDialog->lbseleted->text().toStdString(), Path("out/New Folder"));
        auto* editor = tree.viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "Shots 2026");
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return std::filesystem::is_directory(Path("out/Shots 2026")); }));
        EXPECT_EQ(storeDialog->lbseleted->text().toStdString(), Path("out/Shots 2026"));
        EXPECT_TRUE(storeDialog->btOk->isEnabled());
        EXPECT_TRUE(storeDialog->btnNew->isEnabled());
        Click(storeDialog->btOk);
    });
    QTimer::singleShot(ScaledMs(std::chrono::seconds(10)), [&] { storeDialog->done(QDialog::Rejected); });
    Click(window->btnprjdir);
    EXPECT_FALSE(std::filesystem::exists(Path("out/New Folder")));
    EXPECT_EQ(window->edprfolder->Text(), Path("out/Shots 2026"));
    EXPECT_EQ(window->StoreDir, Path("out/Shots 2026"));
}

// From the keyboard alone: the tree has the focus when a dialog opens, so
// the arrow keys move its selection at once; Tab goes on to the buttons, and
// Enter (Return or the keypad's) presses the one in the focus. The keys go
// to the dialog's window, as a keyboard's do.
TEST_F(FolderDialogsTest, TheKeysAloneChooseAFolderAndPressTheButtons)
{
    MakeFile("a/1.png");
    MakeFile("b/2.png");
    MakeFile("c/3.png");
    window->AddFolderDir = Path("a");
    window->edprfolder->SetText(Path("a"));
    struct {
        TFolderDialog* dialog;
        TVyShellTree* tree;
        QWidget* page;
        QWidget* opener;
        int tabsToOk; // New Folder comes first in the store-folder dialog
    } const cases[] = {
        {folderDialog.get(), folderDialog->dlgtreew, window->btnGotoList, window->btaddfolder, 1},
        {storeDialog.get(), storeDialog->dlgtree, window->btnGotoConvert, window->btnprjdir, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog->windowTitle().toStdString());
        Click(c.page);
        ShownItem(*c.tree, FilesDir(), "c"); // the folders loaded, as after a first look
        // Opens the dialog; in its modal loop, moves the selection one folder
        // down, tabs to Button and presses it with Enter. Answers whether the
        // dialog was accepted.
        auto choose = [&](const std::string& down, int tabs, QPushButton* button, Qt::Key enter) {
            QTimer::singleShot(0, [&] {
                QWindow* keyboard = c.dialog->windowHandle();
                EXPECT_TRUE(WaitFor([&] { return c.dialog->isActiveWindow() && c.dialog->focusWidget() == c.tree; }))
                    << "the tree has not the focus";
                // Once the tree has sorted the folders it loaded.
                EXPECT_TRUE(WaitFor([&] {
                    return c.tree->indexBelow(c.tree->currentIndex()).data().toString().toStdString() == down;
                }));
                QTest::keyClick(keyboard, Qt::Key_Down);
                EXPECT_EQ(c.dialog->lbseleted->text().toStdString(), Path(down));
                for (int tab = 0; tab < tabs; ++tab)
                    QTest::keyClick(keyboard, Qt::Key_Tab);
                EXPECT_EQ(c.dialog->focusWidget(), button) << "Tab did not come to " << button->text().toStdString();
                QTest::keyClick(keyboard, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            });
            QTimer hang;
            hang.setSingleShot(true);
            QObject::connect(&hang, &QTimer::timeout, c.dialog, [&] { c.dialog->done(-1); });
            hang.start(ScaledMs(std::chrono::seconds(10)));
            Click(c.opener);
            EXPECT_FALSE(c.dialog->isVisible());
            return c.dialog->result();
        };
        EXPECT_EQ(choose("b", c.tabsToOk, c.dialog->btOk, Qt::Key_Return), QDialog::Accepted);
        EXPECT_EQ(choose("c", c.tabsToOk + 1, c.dialog->btCanc, Qt::Key_Enter), QDialog::Rejected);
    }
    // OK took "b" in each, Cancel took nothing.
    EXPECT_EQ(Rows(), std::vector<std::string>{Path("b/2.png")});
    EXPECT_EQ(window->StoreDir, Path("b"));
    EXPECT_EQ(window->edprfolder->Text(), Path("b"));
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
