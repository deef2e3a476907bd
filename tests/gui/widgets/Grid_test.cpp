/*
 * Exercises the grid widget as the source list uses it. The fixture adds three columns: an
 * automatic number column, a path column and a hidden check box column. It shows the grid so that
 * mouse and header clicks land on real cell geometry. The tests cover column look-up by name,
 * renumbering after row changes, and bounds errors. They also cover path cells that keep raw
 * bytes, the model outliving the grid, and selection by plain, Ctrl and Shift clicks. The rest
 * covers click callbacks, header sorting, dragging rows by their number, and the context popup.
 */
#include "gui/widgets/Grid.h"

#include "core/platform/Exceptions.h"
#include "gui/widgets/PopupMenu.h"
#include "tests/support/QtTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace {


// A grid laid out as the source list's: number, path, hidden check box.
class GridTest : public ::testing::Test {
protected:
    // The application must exist before any widget is built, and the grid must be exposed before a
    // test runs, because the helpers below turn cells into points with visualRect. AddColumn hands
    // back the column indices: 0, 1 and 2 here, as the first test checks by name. The column given
    // false after its width is the one isColumnHidden reports as hidden.
    void SetUp() override
    {
        EnsureApplication();
        grid = std::make_unique<TVyONekGrid>();
        num = grid->AddColumn({"clmnNum", ckIncrement, "Num.", 35, true, false, Qt::AlignRight | Qt::AlignVCenter});
        path = grid->AddColumn({"clmnPath", ckText, "Source Image File Name", 300, true, true});
        ck = grid->AddColumn({"clmnCk", ckCheckBox, "", 20, false});
        grid->resize(400, 300);
        grid->show();
        ASSERT_TRUE(WaitForExposed(grid.get()));
    }

    // Each text becomes a new last row; only the path cell is set, and the number column fills
    // itself.
    void Fill(std::initializer_list<const char*> texts)
    {
        for (const char* t : texts) {
            grid->AddRow();
            grid->SetText(path, grid->RowCount() - 1, t);
        }
    }

    // Reads what the model shows rather than calling Text, so the expectations are on the
    // displayed strings, e.g. "1".."4" in the number column after four rows.
    QStringList Column(int col) const
    {
        QStringList list;
        for (int r = 0; r < grid->RowCount(); ++r)
            list << grid->model()->index(r, col).data().toString();
        return list;
    }

    // visualRect is in viewport coordinates, so the point is meant for the viewport, not the grid
    // widget itself.
    QPoint CellCentre(int col, int row) const
    {
        return grid->visualRect(grid->model()->index(row, col)).center();
    }

    // Item views take their mouse input on the viewport, so events sent to the grid itself would
    // not reach the cells.
    void Click(int col, int row, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, CellCentre(col, row));
    }

    // The second press of a double click, as the window system delivers it.
    void DoubleClick(int col, int row)
    {
        Click(col, row);
        const QPoint at = CellCentre(col, row);
        // The double-click event stands in for the second press, so the grid sees press, release,
        // double click, release.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &dbl);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
    }

    void ClickHeader(int col)
    {
        QHeaderView* header = grid->horizontalHeader();
        // Aims 5 pixels inside the section's left edge, halfway down the header, so the click hits
        // that column's section and not the border between two sections.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(col) + 5, header->height() / 2));
    }

    // Clicks land on the path column, but selection is read through the hidden column, so a row
    // counts only if the selection covers its cell there too.
    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        for (int r = 0; r < grid->RowCount(); ++r)
            if (grid->CellSelected(ck, r))
                rows.push_back(r);
        return rows;
    }

    // Held by pointer so a test can destroy the grid while its model lives on.
    std::unique_ptr<TVyONekGrid> grid;
    int num = 0, path = 0, ck = 0;
};

// Numbers follow positions, not rows: deleting row 1 of a,b,c,d leaves a,c,d numbered 1,2,3, and
// moving row 2 to 0 gives d,a,c still numbered 1,2,3.
TEST_F(GridTest, ColumnsByNameAndNumbersFollowThePositions)
{
    EXPECT_EQ(grid->ColumnIndex("clmnPath"), 1);
    EXPECT_EQ(grid->ColumnIndex("clmnCk"), 2);
    EXPECT_THROW(grid->ColumnIndex("nope"), EListError);
    EXPECT_TRUE(grid->isColumnHidden(ck));

    Fill({"a", "b", "c", "d"});
    EXPECT_EQ(Column(num), QStringList({"1", "2", "3", "4"}));
    grid->DeleteRow(1);
    EXPECT_EQ(Column(path), QStringList({"a", "c", "d"}));
    EXPECT_EQ(Column(num), QStringList({"1", "2", "3"}));
    grid->MoveRow(2, 0);
    EXPECT_EQ(Column(path), QStringList({"d", "a", "c"}));
    EXPECT_EQ(Column(num), QStringList({"1", "2", "3"}));
    grid->ClearRows();
    EXPECT_EQ(grid->RowCount(), 0);
}

// With one row, both 1 and -1 are out of range; DeleteRow checks its index the same way.
TEST_F(GridTest, CellAccessOutOfRangeRaises)
{
    Fill({"a"});
    grid->SetChecked(ck, 0, true);
    EXPECT_TRUE(grid->Checked(ck, 0));
    EXPECT_THROW(grid->Text(path, 1), EListError);
    EXPECT_THROW(grid->Text(path, -1), EListError);
    EXPECT_THROW(grid->DeleteRow(3), EListError);
    // The message carries the requested index, here 5.
    try {
        grid->Text(path, 5);
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (5)");
    }
}

// A path cell keeps its bytes and shows them decoded; the look-up by bytes
// follows every change of the rows.
TEST_F(GridTest, PathCellsKeepTheirBytesAndAreFoundByThem)
{
    // The two paths differ in one byte that is not valid UTF-8, so both display the same
    // replacement character, yet HasPath tells them apart by their bytes.
    const std::string a = "/a\xff.png", b = "/a\xfe.png";
    for (const std::string& p : {a, b, std::string("/c.png")}) {
        grid->AddRow();
        grid->SetPath(path, grid->RowCount() - 1, p);
    }
    EXPECT_EQ(grid->Path(path, 0), a);
    EXPECT_EQ(grid->Text(path, 0), "/a\uFFFD.png");
    EXPECT_EQ(grid->Text(path, 1), grid->Text(path, 0));
    EXPECT_TRUE(grid->HasPath(path, a));
    EXPECT_TRUE(grid->HasPath(path, b));
    // The displayed text is not a key: only stored bytes are matched.
    EXPECT_FALSE(grid->HasPath(path, "/a\uFFFD.png"));
    EXPECT_FALSE(grid->HasPath(num, a)); // by column

    grid->SetPath(path, 0, "/d.png"); // replaced
    EXPECT_FALSE(grid->HasPath(path, a));
    grid->SortByColumn(path); // b, /c.png, /d.png
    grid->MoveRow(0, 2);      // /c.png, /d.png, b
    EXPECT_TRUE(grid->HasPath(path, b));
    EXPECT_TRUE(grid->HasPath(path, "/d.png"));
    // The look-up follows the sort and the move: b, first after sorting, is now at row 2.
    ASSERT_EQ(grid->Path(path, 2), b);
    grid->DeleteRow(2);
    EXPECT_FALSE(grid->HasPath(path, b));
    EXPECT_TRUE(grid->HasPath(path, "/c.png"));
    grid->ClearRows();
    EXPECT_FALSE(grid->HasPath(path, "/c.png"));
    EXPECT_FALSE(grid->HasPath(path, ""));

    grid->AddRow();
    grid->SetText(path, 0, "caf\u00e9"); // a text stands for its UTF-8
    EXPECT_EQ(grid->Path(path, 0), "caf\xc3\xa9");
    EXPECT_TRUE(grid->HasPath(path, "caf\xc3\xa9"));
}

// The model holds its own columns: it stays whole after the grid is gone.
TEST_F(GridTest, TheModelKeepsItsColumnsWhenItOutlivesTheGrid)
{
    // Reparenting the model to keeper stops the grid's destruction from deleting it; keeper
    // deletes it when the test ends.
    QObject keeper;
    QAbstractItemModel* model = grid->model();
    model->setParent(&keeper);
    grid.reset();
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Source Image File Name");
}

// SelectRow on an empty grid is ignored, and new rows start unselected.
TEST_F(GridTest, AddedRowsAreNotSelectedAndSelectRowSelectsOnlyThatRow)
{
    grid->SelectRow(0); // nothing while empty
    EXPECT_EQ(grid->SelectedRow(), -1);
    Fill({"a", "b", "c"});
    EXPECT_EQ(grid->SelectedRow(), -1);
    EXPECT_FALSE(grid->HasSelection());

    Click(path, 0);
    Click(path, 1, Qt::ControlModifier);
    // Replaces the two rows the clicks selected, leaving only row 2.
    grid->SelectRow(2);
    EXPECT_EQ(Selected(), std::vector<int>({2}));
    EXPECT_EQ(grid->SelectedRow(), 2);
    EXPECT_EQ(grid->CurrentColumn(), path); // the current column stays

    grid->AddRow();
    EXPECT_EQ(Selected(), std::vector<int>({2}));
}

// Traced: click 1 gives {1}; Ctrl on 3 adds it; Ctrl on 1 removes it; click 0 sets the anchor, so
// Shift on 3 gives 0..3; Ctrl on the only selected row empties the selection.
TEST_F(GridTest, PlainCtrlAndShiftClicks)
{
    Fill({"a", "b", "c", "d", "e"});
    Click(path, 1);
    EXPECT_EQ(Selected(), std::vector<int>({1}));
    Click(path, 3, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int>({1, 3}));
    Click(path, 1, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int>({3}));
    Click(path, 0);
    Click(path, 3, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::vector<int>({0, 1, 2, 3}));
    Click(path, 4);
    EXPECT_EQ(Selected(), std::vector<int>({4}));
    Click(path, 4, Qt::ControlModifier); // the only selected row deselected
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(grid->HasSelection());
    EXPECT_EQ(grid->SelectedRow(), 4); // still the current row
}

// Each callback runs after the click has been applied, so the clicked row is already selected and
// its column current. The double click's own first click also fires OnCellClick, so only the first
// two and the last event are checked.
TEST_F(GridTest, ClickEventsSeeTheirRowSelectedAndTheirColumnCurrent)
{
    Fill({"a", "b"});
    std::vector<std::string> events;
    grid->OnCellClick = [&](int col, int row) {
        events.push_back("click " + std::to_string(col) + "," + std::to_string(row) + " sel " +
                         std::to_string(grid->SelectedRow()) + " cur " + std::to_string(grid->CurrentColumn()));
    };
    grid->OnCellDblClick = [&](int col, int row) {
        events.push_back("dbl " + std::to_string(col) + "," + std::to_string(row));
    };
    Click(num, 1);
    Click(path, 0);
    DoubleClick(path, 1);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "click 0,1 sel 1 cur 0");
    EXPECT_EQ(events[1], "click 1,0 sel 0 cur 1");
    EXPECT_EQ(events.back(), "dbl 1,1");
}

// Ordering by code units puts "B/x" before every lowercase text and "a/" before "ab", since '/'
// sorts below 'b'. The selected "ab" moves from row 3 to row 3 of the sorted list. Each further
// header click reverses the order.
TEST_F(GridTest, HeaderClickSortsByCodeUnitsThenTurnsTheOrderRound)
{
    Fill({"b/x", "B/x", "a", "ab", "a/"});
    Click(path, 3); // "ab" selected: the selection follows its row
    ClickHeader(path);
    EXPECT_EQ(Column(path), QStringList({"B/x", "a", "a/", "ab", "b/x"}));
    EXPECT_EQ(Column(num), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(grid->SelectedRow(), 3);
    ClickHeader(path);
    EXPECT_EQ(Column(path), QStringList({"b/x", "ab", "a/", "a", "B/x"}));
    ClickHeader(path);
    EXPECT_EQ(Column(path), QStringList({"B/x", "a", "a/", "ab", "b/x"}));

    // A row added after sorting is appended at the end even though "0" would sort first.
    Fill({"0"}); // added later: still at the end
    EXPECT_EQ(grid->Text(path, 5), "0");
}

// The number column is not sortable: its header click leaves the order as filled.
TEST_F(GridTest, NumberHeaderClickSortsNothing)
{
    Fill({"c", "a", "b"});
    ClickHeader(num);
    EXPECT_EQ(Column(path), QStringList({"c", "a", "b"}));
}

// Pressing on row 0's number and releasing on row 2 lifts a out and puts it at index 2: b,c,a,d.
// The moves through row 1 give the grid a drag path, and the release fires no click.
TEST_F(GridTest, DraggingARowByItsNumberMovesIt)
{
    Fill({"a", "b", "c", "d"});
    int clicks = 0;
    grid->OnCellClick = [&](int, int) { ++clicks; };
    QWidget* vp = grid->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(num, 0));
    QTest::mouseMove(vp, CellCentre(num, 1));
    QTest::mouseMove(vp, CellCentre(num, 2));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(num, 2));
    EXPECT_EQ(Column(path), QStringList({"b", "c", "a", "d"}));
    EXPECT_EQ(Column(num), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(grid->SelectedRow(), 2); // the moved row stays selected
    EXPECT_EQ(clicks, 0);              // a drag is no click

    // The upward drag from row 3 to row 0 puts d first: d,b,c,a.
    QTest::mousePress(vp, Qt::LeftButton, {}, CellCentre(num, 3));
    QTest::mouseMove(vp, CellCentre(num, 1));
    QTest::mouseMove(vp, CellCentre(num, 0));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, CellCentre(num, 0));
    EXPECT_EQ(Column(path), QStringList({"d", "b", "c", "a"}));
}

// OnContextPopup runs on every context event before the menu is shown, so setting AutoPopup from
// inside it decides whether this event opens the menu.
TEST_F(GridTest, ContextPopupOpensTheMenuOnlyWhenAutoPopupIsOn)
{
    TPopupMenu menu;
    menu.addAction("&Preview Image");
    grid->PopupMenu = &menu;
    bool autoPopup = false;
    int asked = 0;
    grid->OnContextPopup = [&](QPoint, bool&) {
        ++asked;
        menu.AutoPopup = autoPopup;
    };
    Fill({"a"});
    const QPoint at = CellCentre(path, 0);
    QContextMenuEvent off(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &off);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(menu.isVisible());

    autoPopup = true;
    QContextMenuEvent on(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &on);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(menu.isVisible());
    // Closes the popup so it is not left open after the test.
    menu.close();
}

} // namespace
