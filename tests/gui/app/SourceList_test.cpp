/*
 * Exercises the main window's source list. Rows arrive through the open dialog, whole folders and
 * drops, and are refused as duplicates only when the bytes are equal. The tests check the progress
 * values recorded while rows are added, the selection and CurrentFile that follow, and names that
 * are not UTF-8. They also cover the Tab focus, removal after a confirmation, previewing from
 * cells and the grid's popup menu. The fixture's AddFiles answers the open dialog with the given
 * paths, Drop sends drag and drop events carrying a URI list, Rows reads each row's bytes, and
 * addProgress records every value the progress bar takes.
 */
#include "SourceListFixture.h"

#include "gui/widgets/PopupMenu.h"

#include <QContextMenuEvent>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using SourceListTest = TListWindowTest;
using Strings = std::vector<std::string>;

TEST_F(SourceListTest, AddFilesSkipsListedPathsAndSelectsTheLastRow)
{
    const std::string a = Path("pics/a.png"), b = Path("pics/b.png"), c = Path("pics/c.png");
    window->OpenDir = Path("start");
    // The first dialog opens in OpenDir and shows the PNG filter and the title.
    AddFiles({b});
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Title, "Add PNG Images(s)");
    EXPECT_EQ(dialogs.Requests[0].Filter, "Portable Network Graphics (.png)|*.png");
    EXPECT_EQ(dialogs.Requests[0].InitialDir, Path("start"));

    addProgress.clear();
    AddFiles({a, b, c});
    // b is already listed, so it keeps its row, and only a and c are appended after it.
    EXPECT_EQ(Rows(), Strings({b, a, c}));
    // Progress counts every chosen file, listed or not: 1 of 3 gives 33, 2 of 3 gives 67, then
    // 100. The bar is reset to 0 at the end.
    EXPECT_EQ(addProgress, std::vector<int>({33, 67, 100, 0}));
    EXPECT_EQ(window->OpenDir, Path("pics"));
    // The second dialog opened in the folder that the first run had stored in OpenDir.
    EXPECT_EQ(dialogs.Requests[1].InitialDir, Path("pics"));
    EXPECT_EQ(window->filis->SelectedRow(), 2);
    EXPECT_TRUE(window->filis->CellSelected(2, 2));
    EXPECT_EQ(window->focusWidget(), window->filis);
    EXPECT_EQ(window->CurrentFile, c);
    // The status counts the rows in the list, not the files added in this run.
    EXPECT_EQ(window->sabar1->Text(), " Added 3 items ");
    EXPECT_FALSE(window->pbaddproggress->isVisible());
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SourceListTest, AddFilesOfListedFilesOnlyStillSelectsTheLastRow)
{
    const std::string a = Path("a.png"), b = Path("b.png");
    AddFiles({a, b});
    ClickCell(PathColumn(), 0);
    addProgress.clear();
    // Nothing is added, yet progress still runs over all three choices, and the last row is
    // selected again.
    AddFiles({b, b, a}); // the same file twice in one run, and all listed
    EXPECT_EQ(Rows(), Strings({a, b}));
    EXPECT_EQ(addProgress, std::vector<int>({33, 67, 100, 0}));
    EXPECT_EQ(window->filis->SelectedRow(), 1);
    EXPECT_EQ(window->CurrentFile, b);
}

TEST_F(SourceListTest, PathsThatDifferInLetterCaseAreDifferentRows)
{
    AddFiles({"/pics/A.png", "/pics/a.png", "/Pics/A.png", "/pics/a.png"});
    EXPECT_EQ(Rows(), Strings({"/pics/A.png", "/pics/a.png", "/Pics/A.png"}));
    EXPECT_TRUE(window->IsInList("/pics/a.png"));
    EXPECT_FALSE(window->IsInList("/pics/a.PNG"));
    // OpenDir is the folder of /Pics/A.png, the last file that became a row; the repeated
    // /pics/a.png after it leaves OpenDir alone.
    EXPECT_EQ(window->OpenDir, "/Pics");
    AddFiles({"/top.png"});
    // A file in the root folder gives "/", not an empty string.
    EXPECT_EQ(window->OpenDir, "/");
}

TEST_F(SourceListTest, CancelledOpenDialogChangesNothing)
{
    window->btaddfiles->click(); // the recorder cancels open dialogs
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(addProgress.empty());
    // A cancelled dialog leaves OpenDir at its empty start value.
    EXPECT_EQ(window->OpenDir, "");
}

TEST_F(SourceListTest, AddFolderTakesThePngFilesDirectlyInTheFolder)
{
    for (const char* name : {"b.png", "A.PNG", "c.Png", ".hidden.png", "readme", "z.png.bak", "sub/d.png"})
        MakeFile(name);
    // A folder whose name ends in .png must not be listed.
    std::filesystem::create_directory(Path("shots.png")); // a folder
    MakeFile("ro.png");
    ::chmod(Path("ro.png").c_str(), 0444);
    // A symlink to a file becomes its own row, and a dangling symlink is left out.
    ASSERT_EQ(::symlink(Path("b.png").c_str(), Path("link.png").c_str()), 0);
    ASSERT_EQ(::symlink(Path("nowhere").c_str(), Path("dangling.png").c_str()), 0);

    window->AddFolderFiles(FilesDir());
    // Only the non-hidden files directly in the folder whose names end in .png, in any case, are
    // listed. They come in ascending byte order, so A.PNG precedes b.png. Five files give progress
    // steps of 20.
    EXPECT_EQ(Rows(), Strings({Path("A.PNG"), Path("b.png"), Path("c.Png"), Path("link.png"), Path("ro.png")}));
    EXPECT_EQ(addProgress, std::vector<int>({20, 40, 60, 80, 100, 0}));
    EXPECT_EQ(window->AddFolderDir, FilesDir());
    EXPECT_EQ(window->filis->SelectedRow(), 4);
    EXPECT_EQ(window->CurrentFile, Path("ro.png"));
    EXPECT_EQ(window->focusWidget(), window->filis);

    // Given with a trailing "/": kept as given, no doubled separator. All
    // listed already: nothing added, yet the last row is selected again.
    ClickCell(PathColumn(), 0);
    addProgress.clear();
    window->AddFolderFiles(FilesDir() + "/");
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_EQ(window->AddFolderDir, FilesDir() + "/");
    EXPECT_EQ(window->filis->SelectedRow(), 4);
    EXPECT_EQ(window->CurrentFile, Path("ro.png"));
    // Unlike AddFiles, a folder run emits no progress when every file in it is listed already.
    EXPECT_EQ(addProgress, std::vector<int>({}));
}

TEST_F(SourceListTest, AddFolderWithoutPngFilesOnAnEmptyListClearsCurrentFile)
{
    std::filesystem::create_directory(Path("empty"));
    window->CurrentFile = "/old.png";
    window->AddFolderFiles(Path("empty"));
    EXPECT_TRUE(Rows().empty());
    // After a run that adds nothing to an empty list, CurrentFile is cleared, the empty panel
    // shows, and the status notes that no store folder is set.
    EXPECT_EQ(window->CurrentFile, "");
    EXPECT_FALSE(window->pnempty->isHidden());
    EXPECT_EQ(window->sabar2->Text(), "Nothings to convert & Store folder not set");

    window->AddFolderFiles(""); // finds nothing
    EXPECT_EQ(window->AddFolderDir, "");
    EXPECT_TRUE(Rows().empty());
}

TEST_F(SourceListTest, DropsTakeNamesEndingInPngInAnyCase)
{
    // Shots.png is a folder, yet a drop only looks at the name, so it is taken. Pics and readme
    // are not.
    std::filesystem::create_directory(Path("Shots.png"));
    std::filesystem::create_directory(Path("Pics"));
    Drop({Path("x.PNG"), Path("readme"), Path("y.Png"), Path("z.png.bak"), Path("Pics"), Path("Shots.png"),
          Path("x.PNG")});
    // The repeated x.PNG in the same drop gives only one row.
    EXPECT_EQ(Rows(), Strings({Path("x.PNG"), Path("y.Png"), Path("Shots.png")}));
    EXPECT_EQ(window->sabar1->Text(), " Added 3 items ");
    // A drop selects no row.
    EXPECT_FALSE(window->filis->HasSelection());
}

TEST_F(SourceListTest, ProgressOfADropAdvancesOnlyForAddedItems)
{
    Drop({Path("1.png"), Path("2.txt"), Path("3.png"), Path("4")});
    // Progress is an added item's place among all the dropped items: 1.png is 1 of 4 and gives 25,
    // and 3.png is 3 of 4 and gives 75. Skipped items emit nothing, and the bar ends at 0.
    EXPECT_EQ(addProgress, std::vector<int>({25, 75, 0}));
}

TEST_F(SourceListTest, DropKeepsTheSelectionAndCurrentFile)
{
    AddFiles({Path("a.png"), Path("b.png")});
    ClickCell(PathColumn(), 0);
    ASSERT_EQ(window->CurrentFile, Path("a.png"));
    Drop({Path("c.png")});
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_EQ(window->filis->SelectedRow(), 0);
    EXPECT_FALSE(window->filis->CellSelected(2, 2));
    EXPECT_EQ(window->CurrentFile, Path("a.png"));
}

TEST_F(SourceListTest, DropsAreRefusedWhileTheOptionsPageIsShown)
{
    EXPECT_TRUE(window->acceptDrops());
    // While the options page is shown the window refuses drops, and it accepts them again after
    // going back to the list.
    window->btnGotoConvert->click();
    EXPECT_FALSE(window->acceptDrops());
    Drop({Path("x.png")});
    EXPECT_TRUE(Rows().empty());
    window->btnGotoList->click();
    EXPECT_TRUE(window->acceptDrops());
    Drop({Path("x.png")});
    EXPECT_EQ(Rows().size(), 1u);
}

// Two names that are no UTF-8 and show alike ("bad\uFFFD\uFFFDname.png"),
// and others: every way in keeps the bytes, and only the same bytes are
// refused as listed.
TEST_F(SourceListTest, NamesThatAreNotUtf8KeepTheirBytesOnEveryWayIn)
{
    const std::string badA = "bad\xfe\xffname.png", badB = "bad\xff\xfename.png";
    for (const std::string& name : {badA, badB, std::string("ok.png")})
        MakeFile("in/" + name);
    window->AddFolderFiles(Path("in"));
    // Both odd names are listed under their own bytes and in byte order.
    EXPECT_EQ(Rows(), Strings({Path("in/" + badA), Path("in/" + badB), Path("in/ok.png")}));
    EXPECT_EQ(window->filis->Text(PathColumn(), 0), window->filis->Text(PathColumn(), 1)); // shown alike
    // Each invalid byte is shown as U+FFFD, so the two rows display the same text.
    EXPECT_EQ(window->filis->Text(PathColumn(), 0), QString::fromStdString(Path("in/")) + "bad\uFFFD\uFFFDname.png");

    const std::string dropped = Path("dr\xe9/x\x80.png");
    // Both odd names are listed already and are refused; only the new dropped path is added.
    Drop({Path("in/" + badB), dropped, Path("in/" + badA)});
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(Rows().back(), dropped);

    const std::string chosen = Path("op\xff/y.png");
    // The dropped path chosen again is refused, so the chosen path is the last row. OpenDir takes
    // its folder's bytes.
    AddFiles({chosen, dropped});
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_EQ(Rows().back(), chosen);
    EXPECT_EQ(window->OpenDir, Path("op\xff"));
    EXPECT_EQ(window->CurrentFile, chosen);
    ClickCell(PathColumn(), 1);
    // Clicking the second row gives the bytes of badB, not those of badA, which looks the same.
    EXPECT_EQ(window->CurrentFile, Path("in/" + badB));
}

TEST_F(SourceListTest, PreviewOpensARowWhoseNameIsNotUtf8)
{
    const std::string bad = Path("pic\xff.png");
    // The PNG is written under a UTF-8 name and then renamed to bytes that Qt's writer could not
    // name.
    std::filesystem::rename(MakePng("pic.png", 8, 8), bad);
    Drop({bad});
    // A click in the number column opens the preview, which must read the file under its bytes.
    ClickCell(0, 0);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(dialogs.Requests.empty()); // no "Cannot open file"
    preview->close();
}

// Tab and Shift+Tab take the focus out of the grid; the rows chosen for
// "Del Selected" stay the ones removed.
TEST_F(SourceListTest, TabAndShiftTabMoveTheFocusAndKeepTheSelection)
{
    Drop({Path("1.png"), Path("2.png"), Path("3.png"), Path("4.png"), Path("5.png")});
    ClickCell(PathColumn(), 1);
    // Ctrl+click adds row 3 to row 1, so the rows holding 2.png and 4.png are selected.
    ClickCell(PathColumn(), 3, Qt::ControlModifier);
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        window->filis->setFocus();
        ASSERT_EQ(window->focusWidget(), window->filis);
        // Tab and Shift+Tab each move the focus out of the grid rather than along its cells.
        QTest::keyClick(window->filis, Qt::Key_Tab, mods);
        EXPECT_NE(window->focusWidget(), window->filis) << "modifiers " << mods.toInt();
    }
    // The selection survived both keys, so deletion removes 2.png and 4.png.
    dialogs.AnswerAll(mrYes);
    window->btdeletesel->click();
    EXPECT_EQ(Rows(), Strings({Path("1.png"), Path("3.png"), Path("5.png")}));
}

TEST_F(SourceListTest, DeleteSelectedRemovesTheSelectedRowsOnYes)
{
    Drop({Path("1.png"), Path("2.png"), Path("3.png"), Path("4.png"), Path("5.png")});
    ClickCell(PathColumn(), 1);
    ClickCell(PathColumn(), 3, Qt::ControlModifier);
    window->CurrentFile = "kept";

    dialogs.AnswerAll(mrNo);
    window->btdeletesel->click();
    // After No the list is unchanged, and exactly one question was asked.
    EXPECT_EQ(Rows().size(), 5u);
    ASSERT_EQ(dialogs.Messages(), Strings({"Are you sure want to remove selected items from list?"}));

    dialogs.AnswerAll(mrYes);
    window->btdeletesel->click();
    EXPECT_EQ(Rows(), Strings({Path("1.png"), Path("3.png"), Path("5.png")}));
    const auto* model = window->filis->model();
    // The number column is renumbered: the third remaining row shows "3".
    EXPECT_EQ(model->index(2, 0).data().toString(), "3");
    // Removing rows leaves CurrentFile as it was.
    EXPECT_EQ(window->CurrentFile, "kept");
    EXPECT_EQ(window->sabar1->Text(), " Added 3 items ");
}

TEST_F(SourceListTest, DeleteSelectedWithNoSelectionAsksAndRemovesNothing)
{
    Drop({Path("1.png"), Path("2.png")});
    dialogs.AnswerAll(mrYes);
    window->RemovefromList1->trigger(); // the popup's item does the same
    // With rows but none selected, the question is still asked, and Yes removes nothing.
    EXPECT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(SourceListTest, RemovalsOnAnEmptyListAskNothing)
{
    // With no rows, neither button asks anything.
    window->btdeletesel->click();
    window->btdeleteall->click();
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(SourceListTest, ClearListEmptiesTheListOnYesOnly)
{
    // With a store folder set, the empty-list status mentions only that there is nothing to
    // convert.
    window->edprfolder->SetText("/store");
    Drop({Path("1.png"), Path("2.png")});
    dialogs.AnswerAll(mrNo);
    window->btdeleteall->click();
    EXPECT_EQ(Rows().size(), 2u);
    dialogs.AnswerAll(mrYes);
    window->btdeleteall->click();
    EXPECT_EQ(dialogs.Messages(), Strings(2, "Are you sure want to delete all items ?"));
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(window->pnempty->isHidden());
    EXPECT_EQ(window->sabar2->Text(), "Nothings to convert");
    // With no rows, the convert button is disabled.
    EXPECT_FALSE(window->btngo->isEnabled());
}

TEST_F(SourceListTest, NumberCellClickAndDoubleClickShowThePreviewPathCellClickDoesNot)
{
    const std::string a = MakePng("a.png", 8, 8), b = MakePng("b.png", 8, 8);
    Drop({a, b});
    // A click in the path column sets CurrentFile but opens no preview.
    ClickCell(PathColumn(), 1);
    EXPECT_EQ(window->CurrentFile, b);
    EXPECT_FALSE(preview->isVisible());

    // A click in the number column sets CurrentFile and opens the preview.
    ClickCell(0, 0);
    EXPECT_EQ(window->CurrentFile, a);
    EXPECT_TRUE(preview->isVisible());
    preview->close();

    // A double click opens the preview from a path cell too.
    window->filisCellDblClick(1, 1);
    EXPECT_TRUE(preview->isVisible());
    preview->close();
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(SourceListTest, PreviewItemWithoutASelectedRowDoesNothing)
{
    Drop({MakePng("a.png", 8, 8)});
    // A drop selects no row, so the action finds nothing to preview.
    window->PreviewImage1->trigger();
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(SourceListTest, PopupOpensOnlyWhileTheListHasRows)
{
    TVyONekGrid& grid = *window->filis;
    auto rightClick = [&] {
        const QPoint at(20, 30);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &event);
    };
    // On an empty list a right click opens no popup.
    rightClick();
    EXPECT_FALSE(window->pmgrid->isVisible());

    Drop({Path("a.png")});
    rightClick();
    EXPECT_TRUE(window->pmgrid->isVisible());
    const QList<QAction*> items = window->pmgrid->actions();
    // The popup holds Preview Image, a separator and Delete from List.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "&Preview Image");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "&Delete from List");
    window->pmgrid->close();
}

} // namespace
