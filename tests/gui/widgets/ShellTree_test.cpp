#include "gui/widgets/ShellTree.h"

#include "core/platform/Exceptions.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ShellTreeModel.h"
#include "tests/support/QtTestSupport.h"
#include "tests/support/Environment.h"
#include "tests/support/Waits.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

// The child item shown under parent with that name, or an invalid index.
QModelIndex Child(const QAbstractItemModel& model, const QModelIndex& parent, const QString& name)
{
    for (int row = 0; row < model.rowCount(parent); ++row)
        if (model.index(row, 0, parent).data().toString() == name)
            return model.index(row, 0, parent);
    return {};
}

// Every test's tree has a home folder of its own inside the temporary folder.
class ShellTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(dir.isValid());
        root = QFile::encodeName(dir.path()).toStdString();
        ASSERT_TRUE(QDir(dir.path()).mkdir("home"));
        ::setenv("HOME", (root + "/home").c_str(), 1);
        tree = std::make_unique<TVyShellTree>();
        tree->OnChange = [this] { changes.push_back(tree->GetSelectedPath()); };
        SetDialogHook([this](const TDialogRequest& r) {
            requests.push_back(r);
            return TDialogAnswer{mrOk, {}};
        });
    }
    void TearDown() override
    {
        SetDialogHook({});
        tree.reset();
    }

    // Shows the tree with the folder's item in view, once its folder is
    // loaded, and answers the item.
    QModelIndex ShownItem(const std::string& folder, const QString& name)
    {
        tree->SetSelectedPath(folder);
        tree->show();
        EXPECT_TRUE(WaitForExposed(tree.get()));
        const QModelIndex parent = tree->currentIndex();
        tree->expand(parent);
        EXPECT_TRUE(WaitFor([&] { return Child(*tree->model(), parent, name).isValid(); })) << name.toStdString();
        const QModelIndex item = Child(*tree->model(), parent, name);
        tree->scrollTo(item);
        return item;
    }

    void Click(const QModelIndex& item)
    {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(item).center());
    }

    QTemporaryDir dir;
    std::string root;
    TSavedEnvironment savedHome {"HOME"};
    std::unique_ptr<TVyShellTree> tree;
    std::vector<std::string> changes;
    std::vector<TDialogRequest> requests;
};

TEST_F(ShellTreeTest, SelectsAFolderByPathAndReportsTheChange)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b c"));
    EXPECT_EQ(tree->GetSelectedPath(), "");
    tree->SetSelectedPath(root + "/a/b c");
    EXPECT_EQ(tree->GetSelectedPath(), root + "/a/b c");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), root + "/a/b c");
    tree->SetSelectedPath(root + "/a/");
    EXPECT_EQ(tree->GetSelectedPath(), root + "/a");
    tree->SetSelectedPath("/");
    EXPECT_EQ(tree->GetSelectedPath(), "/");
}

// An empty path leaves the selection as it is; a path that names no folder
// leaves nothing selected and says so.
TEST_F(ShellTreeTest, PathsThatNameNoFolderSelectNothing)
{
    QFile file(dir.filePath("f.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct {
        std::string path, selected;
    } const cases[] = {{"", root}, {root + "/missing", ""}, {root + "/f.png", ""}};
    for (const auto& c : cases) {
        tree->SetSelectedPath(root);
        changes.clear();
        tree->SetSelectedPath(c.path);
        EXPECT_EQ(tree->GetSelectedPath(), c.selected) << c.path;
        EXPECT_EQ(changes, c.selected.empty() ? std::vector<std::string>{""} : std::vector<std::string>{})
            << c.path;
    }
}

TEST_F(ShellTreeTest, TheComputerHoldsTheRootAndTheHomeFolderWithTheirIcons)
{
    const QAbstractItemModel& model = *tree->model();
    const QModelIndex computer = model.index(0, 0);
    EXPECT_EQ(computer.data().toString(), "Computer");
    ASSERT_EQ(model.rowCount(computer), 2);
    tree->SetSelectedPath(root);
    tree->SelectComputer();
    EXPECT_EQ(tree->GetSelectedPath(), "");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "");

    tree->setCurrentIndex(model.index(0, 0, computer));
    EXPECT_EQ(tree->GetSelectedPath(), "/");
    const QModelIndex home = model.index(1, 0, computer);
    tree->setCurrentIndex(home);
    EXPECT_EQ(tree->GetSelectedPath(), root + "/home");

    // A folder of the home folder is selected in the home branch.
    ASSERT_TRUE(QDir(dir.path()).mkpath("home/pics"));
    tree->SetSelectedPath(root + "/home/pics");
    EXPECT_EQ(tree->currentIndex().parent(), home);
    EXPECT_EQ(tree->GetSelectedPath(), root + "/home/pics");

    for (const QModelIndex& item : {computer, model.index(0, 0, computer), home, tree->currentIndex()})
        EXPECT_FALSE(item.data(Qt::DecorationRole).value<QIcon>().isNull()) << item.data().toString().toStdString();
}

// The two branches show the folders of the home folder twice: both copies
// follow the file system.
TEST_F(ShellTreeTest, BothCopiesOfAHomeFolderFollowTheFileSystem)
{
    const QAbstractItemModel& model = *tree->model();
    ASSERT_TRUE(QDir(dir.path()).mkpath("home/pics"));
    tree->show();
    // The folder in the home branch, and the same folder reached from "/".
    auto shownIn = [&](const QModelIndex& parent, const QString& name) {
        tree->expand(parent);
        EXPECT_TRUE(WaitFor([&] { return Child(model, parent, name).isValid(); })) << name.toStdString();
        return QPersistentModelIndex(Child(model, parent, name));
    };
    const QPersistentModelIndex inHome = shownIn(model.index(1, 0, model.index(0, 0)), "pics");
    tree->SetSelectedPath(root); // not in the home folder: the "/" branch
    const QPersistentModelIndex viaRoot = shownIn(shownIn(tree->currentIndex(), "home"), "pics");
    ASSERT_TRUE(inHome.isValid() && viaRoot.isValid());
    EXPECT_NE(inHome.parent(), viaRoot.parent());
    tree->expand(inHome);
    tree->expand(viaRoot);

    ASSERT_TRUE(QDir(dir.path()).mkpath("home/pics/new"));
    for (const QPersistentModelIndex& copy : {inHome, viaRoot})
        EXPECT_TRUE(WaitFor([&] { return Child(model, copy, "new").isValid(); }));
    ASSERT_TRUE(QDir(dir.path()).rmdir("home/pics/new"));
    for (const QPersistentModelIndex& copy : {inHome, viaRoot})
        EXPECT_TRUE(WaitFor([&] { return !Child(model, copy, "new").isValid(); }));
}

TEST_F(ShellTreeTest, AClickOrAKeySelectsTheFolderAndReportsIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
    const QModelIndex a = ShownItem(root, "a");
    changes.clear();
    Click(a);
    EXPECT_EQ(tree->GetSelectedPath(), root + "/a");
    EXPECT_EQ(changes, std::vector<std::string>{root + "/a"});
    // The arrow keys move the selection to the item above.
    const std::string above = tree->indexAbove(tree->currentIndex()).data(Qt::ToolTipRole).toString().toStdString();
    ASSERT_FALSE(above.empty());
    QTest::keyClick(tree.get(), Qt::Key_Up);
    EXPECT_EQ(tree->GetSelectedPath(), above);
    EXPECT_EQ(changes.back(), above);
    tree->scrollToTop();
    Click(tree->model()->index(0, 0)); // the computer
    EXPECT_EQ(tree->GetSelectedPath(), "");
    EXPECT_EQ(changes.back(), "");
}

TEST_F(ShellTreeTest, NewFoldersAreNumberedWhenTheNameIsTaken)
{
    tree->SetSelectedPath(root);
    tree->CreateNewFolder();
    EXPECT_TRUE(QFileInfo(dir.filePath("New Folder")).isDir());
    EXPECT_EQ(tree->GetSelectedPath(), root + "/New Folder");
    tree->SetSelectedPath(root);
    tree->CreateNewFolder();
    EXPECT_TRUE(QFileInfo(dir.filePath("New Folder (2)")).isDir());
    EXPECT_EQ(tree->GetSelectedPath(), root + "/New Folder (2)");
    EXPECT_TRUE(requests.empty());
}

TEST_F(ShellTreeTest, RenamingTheNewFolderInPlaceReportsItsNewPath)
{
    tree->SetReadOnly(false);
    ShownItem(root, "home");
    tree->CreateNewFolder();
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "Shots");
    QTest::keyClick(editor, Qt::Key_Return); // the view takes the name on its next round
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(dir.filePath("Shots")).isDir(); }));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("New Folder")));
    EXPECT_EQ(tree->GetSelectedPath(), root + "/Shots");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), root + "/Shots");
}

// A name the file system refuses, typed in place: a warning gives the
// reason and the folder keeps its name; an empty name just keeps it.
TEST_F(ShellTreeTest, AFailedRenameIsReportedAndKeepsTheName)
{
    tree->SetReadOnly(false);
    ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken"));
    const std::string tooLong(300, 'n');
    auto refused = [&](const std::string& name, int error) {
        return "Unable to rename the folder \"" + root + "/a\" to \"" + name + "\". " + SysErrorMessage(error);
    };
    struct {
        std::string typed, message;
    } const cases[] = {
        {"taken", refused("taken", EEXIST)},
        {tooLong, refused(tooLong, ENAMETOOLONG)},
        {"taken/b", refused("taken/b", EINVAL)},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 20));
        requests.clear();
        Click(ShownItem(root, "a"));
        QTest::keyClick(tree->viewport(), Qt::Key_F2);
        auto* editor = tree->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace); // the old name goes, whatever is typed
        QTest::keyClicks(editor, QString::fromStdString(c.typed));
        // The view commits the name on its next round and then closes the
        // editor; a warning is queued by the commit and said on a later
        // round. Once a round queued after the closing has run, everything
        // the commit had to say has been said.
        bool settled = false;
        QObject round; // its connection and call end with the case
        QObject::connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, &round, [&] {
            QMetaObject::invokeMethod(&round, [&] { settled = true; }, Qt::QueuedConnection);
        });
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return settled; })) << "the editor did not close";
        if (c.message.empty()) {
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].Type, mtWarning);
            EXPECT_EQ(requests[0].Text, c.message);
        }
        EXPECT_TRUE(QFileInfo(dir.filePath("a")).isDir());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"a", "home", "taken"}));
        EXPECT_TRUE(QDir(dir.filePath("taken")).isEmpty());
        EXPECT_EQ(tree->GetSelectedPath(), root + "/a");
    }
    // Names that are read only are not renamed by any road.
    tree->SetReadOnly(true);
    EXPECT_FALSE(tree->model()->setData(ShownItem(root, "a"), "b", Qt::EditRole));
    EXPECT_TRUE(QFileInfo(dir.filePath("a")).isDir());
}

TEST_F(ShellTreeTest, AFailedNewFolderIsReportedAndChangesNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("gone"));
    tree->SetSelectedPath(root + "/gone");
    ASSERT_TRUE(QDir(dir.path()).rmdir("gone"));
    tree->CreateNewFolder();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Type, mtWarning);
    EXPECT_NE(requests[0].Text.find(root + "/gone/New Folder"), std::string::npos);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
}

// The folder menu runs its own event loop: the folder it was opened on can
// vanish while it is open, and neither item may act on it afterwards (nor
// on the neighbour that took its place).
TEST_F(ShellTreeTest, AFolderThatVanishesWhileItsMenuIsOpenIsLeftAlone)
{
    tree->SetReadOnly(false);
    tree->SetShellContextMenu(true);
    ASSERT_TRUE(QDir(dir.path()).mkpath("next"));
    for (const QString chosen : {"&Rename", "&New Folder"}) {
        SCOPED_TRACE(chosen.toStdString());
        ASSERT_TRUE(QDir(dir.path()).mkdir("gone"));
        const QPersistentModelIndex gone = ShownItem(root, "gone");
        ASSERT_TRUE(gone.isValid());
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(WaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(QDir(dir.path()).rmdir("gone"));
            EXPECT_TRUE(WaitFor([&] { return !gone.isValid(); })) << "the model did not notice";
            for (QAction* action : menu->actions())
                if (action->text() == chosen && action->isEnabled()) {
                    clicked = true;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                }
            if (menu->isVisible())
                menu->close();
        });
        const QPoint at = tree->viewport()->mapTo(tree.get(), tree->visualRect(gone).center());
        QTest::mouseClick(tree->windowHandle(), Qt::RightButton, {}, at);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(tree->GetSelectedPath(), "");
        EXPECT_EQ(changes.back(), "");
        EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("gone")));
        EXPECT_TRUE(QDir(dir.path()).entryList({"New Folder*"}, QDir::Dirs).isEmpty());
        EXPECT_TRUE(QDir(dir.filePath("next")).isEmpty());
        EXPECT_TRUE(QDir(dir.filePath("home")).isEmpty());
    }
}

TEST_F(ShellTreeTest, TheSelectionOutlivesTheTreeFillingItself)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("z"));
    // The temporary folder fills in with "a", "home" and "z" and is sorted.
    ShownItem(root + "/a", "b");
    const QModelIndex parent = tree->currentIndex().parent();
    ASSERT_TRUE(WaitFor([&] { return tree->model()->rowCount(parent) == 3; }));
    EXPECT_EQ(tree->GetSelectedPath(), root + "/a");
}

} // namespace
