#include "gui/widgets/ShellTree.h"

#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "shelltree_test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

class ShellTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(dir.isValid());
        root = QFile::encodeName(dir.path()).toStdString();
        tree = std::make_unique<TVyShellTree>();
        tree->OnChange = [this] { changes.push_back(tree->GetSelectedPath()); };
        SetDialogHook([this](const TDialogRequest& r) {
            requests.push_back(r);
            return TDialogAnswer{mrOk, {}};
        });
    }
    void TearDown() override { SetDialogHook({}); }

    QTemporaryDir dir;
    std::string root;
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

TEST_F(ShellTreeTest, PathsThatNameNoFolderSelectNothing)
{
    tree->SetSelectedPath(root);
    QFile file(dir.filePath("f.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::size_t before = changes.size();
    for (const std::string& path : {std::string(), root + "/missing", root + "/f.png"}) {
        tree->SetSelectedPath(path);
        EXPECT_EQ(tree->GetSelectedPath(), root) << path;
    }
    EXPECT_EQ(changes.size(), before);
}

TEST_F(ShellTreeTest, TheComputerItemHasNoPath)
{
    tree->SetSelectedPath(root);
    tree->SelectComputer();
    EXPECT_EQ(tree->GetSelectedPath(), "");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "");
    EXPECT_EQ(tree->model()->index(0, 0).data().toString(), "Computer");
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

TEST_F(ShellTreeTest, TheSelectionOutlivesTheTreeFillingItself)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
    tree->SetSelectedPath(root + "/a");
    tree->show();
    QTest::qWait(300);
    EXPECT_EQ(tree->GetSelectedPath(), root + "/a");
}

} // namespace
