#pragma once
// The grid that holds the source list: an increment column (the row's
// position plus one), text columns and check-box columns; full-row
// multi-selection with plain, Ctrl and Shift clicks; rows dragged by their
// number cell to another place; a click on the header of a sortable column
// sorts the rows by that column's text. The order of the rows as shown is the
// order of the data: sorting and moving reorder the rows themselves.

#include <QPoint>
#include <QString>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

class TPopupMenu;
class TGridModel;

enum TGridColumnKind { ckIncrement, ckText, ckCheckBox };

struct TGridColumn {
    std::string Name;        // the component name, for ColumnIndex
    TGridColumnKind Kind = ckText;
    QString Header;
    int Width = 64;
    bool Visible = true;
    bool CanSort = false;    // a header click sorts by the column's text
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

using TCellEvent = std::function<void(int col, int row)>;
using TContextPopupEvent = std::function<void(QPoint mousePos, bool& handled)>;

class TVyONekGrid : public QTableView {
    Q_OBJECT

public:
    explicit TVyONekGrid(QWidget* parent = nullptr);
    ~TVyONekGrid() override;

    // Appends a column; answers its index.
    int AddColumn(const TGridColumn& column);
    // The index of the column with that component name; EListError if none.
    int ColumnIndex(const std::string& name) const;

    int RowCount() const;
    // Appends an empty row at the end; it is not selected.
    void AddRow();
    // Deletes a row; the rows behind it move up. EListError when out of range.
    void DeleteRow(int row);
    void ClearRows();

    // Cells. A row out of range raises EListError "List index out of bounds (%d)".
    // A cell shows a text and keeps the bytes it stands for: a text set as
    // such stands for its UTF-8, a path for its own bytes, which may be no
    // UTF-8 at all and only show decoded.
    QString Text(int col, int row) const;
    void SetText(int col, int row, const QString& text);
    const std::string& Path(int col, int row) const;
    void SetPath(int col, int row, const std::string& path);
    // Whether a cell of the column holds exactly these bytes; answered from
    // a count kept with the rows, without reading them.
    bool HasPath(int col, const std::string& path) const;
    bool Checked(int col, int row) const;
    void SetChecked(int col, int row, bool checked);
    // Whether the cell is shown selected, that is whether its row belongs to
    // the selection (full-row selection).
    bool CellSelected(int col, int row) const;

    // The current row, "Selected" (the row last clicked or selected by
    // code, which a Ctrl click may have taken out of the selection); -1 when
    // there is none.
    int SelectedRow() const;
    // Whether at least one row is selected.
    bool HasSelection() const;
    // Makes the row the current and only selected row, keeps the current
    // column and scrolls the row into view; nothing while the grid is empty.
    void SelectRow(int row);
    // The column of the cell last clicked.
    int CurrentColumn() const;

    // Moves one row to another position (what a drag does).
    void MoveRow(int from, int to);
    // What a click on the column's header does: ascending at the first
    // click on that column, then the order turned round at every further one.
    // A column that cannot sort is left alone.
    void SortByColumn(int col);

    // Opened on a context-menu request when its AutoPopup is true then.
    TPopupMenu* PopupMenu = nullptr;
    TCellEvent OnCellClick;
    TCellEvent OnCellDblClick;
    // Before the popup menu would open; mousePos in the grid's coordinates.
    TContextPopupEvent OnContextPopup;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CheckRow(int row) const;
    void CheckColumn(int col) const;
    // The row a drop at this viewport position goes to.
    int DropRowAt(const QPoint& pos) const;

    TGridModel* FModel; // holds the columns and the rows; a child of the grid
    int FCurrentColumn = 0;
    int FSortedColumn = -1;
    bool FSortedAscending = false;
    int FDragRow = -1;        // row pressed by its number cell
    QPoint FDragStart;
    bool FDragging = false;
    QPoint FDragPos;
};
