/*
 * A table view over a model of its own. TGridModel keeps the columns, the rows of cells and, per
 * column, a count of each byte string, and TVyONekGrid wraps it with accessors that check ranges
 * and raise EListError. Every row change goes through the model's begin/end calls, so the view,
 * its selection and its current cell stay in step. A header click builds a sorted order of row
 * numbers and hands it to Reorder, which moves the rows themselves. A drag on a number cell is
 * armed on press, followed on move, drawn in paintEvent and carried out by MoveRow on release.
 */
#include "gui/widgets/Grid.h"

#include "core/platform/Exceptions.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/TextAndPaths.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <numeric>
#include <unordered_map>

// The columns and rows of the grid: per row one cell for every column, with
// its shown text, the bytes it stands for and its check state; and, per
// column, how many cells hold each byte string, so that a look-up by the
// bytes does not read every row.
class TGridModel : public QAbstractTableModel {
public:
    // Text is what shows, while Bytes is what Path answers and HasBytes counts. A path that is not
    // valid UTF-8 therefore keeps its exact bytes, and Text is only its decoding.
    struct TCell {
        QString Text;
        std::string Bytes;
        bool Checked = false;
    };
    using TRow = std::vector<TCell>;

    explicit TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: only the invisible root has rows or columns, so any valid parent answers
        // 0.
        return parent.isValid() ? 0 : static_cast<int>(FRows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The cell is read before the role is looked at, so the index must be in range for every
        // role.
        const TGridColumn& column = FColumns[index.column()];
        const TCell& cell = FRows[index.row()][index.column()];
        switch (role) {
        case Qt::DisplayRole:
            // The number is worked out from the position, so row 0 shows "1". Nothing stored
            // changes when rows move; NumbersChanged only has to repaint.
            if (column.Kind == ckIncrement)
                return QString::number(index.row() + 1);
            if (column.Kind == ckText)
                return cell.Text;
            return {};
        case Qt::CheckStateRole:
            if (column.Kind == ckCheckBox)
                return cell.Checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(column.Alignment);
        case Qt::ToolTipRole:
            // The full text of a text cell, so a text cut off by a narrow column can still be
            // read.
            return column.Kind == ckText ? QVariant(cell.Text) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return FColumns[section].Header;
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Without ItemIsEditable or ItemIsUserCheckable, neither text nor check state changes from
        // a click; they change only through SetCell and SetChecked.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    const std::vector<TGridColumn>& Columns() const { return FColumns; }

    // Each existing row gets an empty cell, counted under the empty byte string. With 3 rows, the
    // new column's index starts as {"" -> 3}.
    int AddColumn(const TGridColumn& column)
    {
        const int col = static_cast<int>(FColumns.size());
        beginInsertColumns({}, col, col);
        FColumns.push_back(column);
        FBytesIndex.emplace_back();
        for (TRow& row : FRows) {
            row.emplace_back();
            Count(col, row.back().Bytes, +1);
        }
        endInsertColumns();
        return col;
    }

    const TCell& Cell(int col, int row) const { return FRows[row][col]; }

    void SetCell(int col, int row, const QString& text, const std::string& bytes)
    {
        TCell& cell = FRows[row][col];
        Count(col, cell.Bytes, -1);
        cell.Text = text;
        cell.Bytes = bytes;
        Count(col, cell.Bytes, +1);
        CellChanged(col, row);
    }

    void SetChecked(int col, int row, bool checked)
    {
        FRows[row][col].Checked = checked;
        CellChanged(col, row);
    }

    // Because empty cells are counted too, HasBytes(col, "") is true while any cell of the column
    // is empty.
    bool HasBytes(int col, const std::string& bytes) const { return FBytesIndex[col].contains(bytes); }

    void Append()
    {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        // The new row's cells are default, so each column counts one more empty string. This
        // matches what Delete uncounts.
        FRows.emplace_back(FColumns.size());
        for (std::size_t col = 0; col < FColumns.size(); ++col)
            Count(static_cast<int>(col), {}, +1);
        endInsertRows();
    }

    void Delete(int row)
    {
        beginRemoveRows({}, row, row);
        // The row's bytes are uncounted before it is erased. The rows behind it move up, so their
        // numbers repaint from the removed position.
        for (std::size_t col = 0; col < FColumns.size(); ++col)
            Count(static_cast<int>(col), FRows[row][col].Bytes, -1);
        FRows.erase(FRows.begin() + row);
        endRemoveRows();
        // When the last row was removed, row equals rowCount and nothing is emitted.
        NumbersChanged(row);
    }

    void Clear()
    {
        beginResetModel();
        // A model reset needs no per-row signals. The byte index is emptied but keeps one map per
        // column.
        FRows.clear();
        for (auto& index : FBytesIndex)
            index.clear();
        endResetModel();
    }

    void Move(int from, int to)
    {
        if (from == to)
            return;
        // Qt's destination is the old row before which the moved row lands, hence to + 1 when
        // moving down. Moving 1 to 3 passes 4: rows 0,1,2,3,4 become 0,2,3,1,4.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        TRow moved = std::move(FRows[from]);
        FRows.erase(FRows.begin() + from);
        FRows.insert(FRows.begin() + to, std::move(moved));
        endMoveRows();
        // Only positions from the first one touched onward change their numbers.
        NumbersChanged(std::min(from, to));
    }

    // Reorders the rows so that new row i is old row order[i]; the
    // selection and the current cell follow their rows.
    void Reorder(const std::vector<int>& order)
    {
        // order must be a permutation of the rows. newPlace inverts it so persistent indexes can
        // follow: order {2,0,1} gives newPlace {1,2,0}, so old row 0 becomes row 1. Byte counts
        // are unaffected.
        emit layoutAboutToBeChanged();
        std::vector<int> newPlace(order.size());
        std::vector<TRow> rows;
        rows.reserve(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            newPlace[order[i]] = static_cast<int>(i);
            rows.push_back(std::move(FRows[order[i]]));
        }
        FRows = std::move(rows);
        // The persistent indexes still carry the old row numbers here, which is why they are
        // mapped through newPlace.
        const QModelIndexList old = persistentIndexList();
        for (const QModelIndex& index : old)
            changePersistentIndex(index, this->index(newPlace[index.row()], index.column()));
        emit layoutChanged();
        NumbersChanged(0);
    }

private:
    void CellChanged(int col, int row)
    {
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i);
    }

    // The numbers of the increment column follow the positions.
    void NumbersChanged(int fromRow)
    {
        // Repaints every column of the rows from fromRow on, display role only; when fromRow is
        // past the last row, nothing is emitted.
        if (fromRow < rowCount())
            emit dataChanged(index(fromRow, 0), index(rowCount() - 1, columnCount() - 1),
                             {Qt::DisplayRole});
    }

    // One cell of the column more (+1) or less (-1) holds these bytes.
    void Count(int col, const std::string& bytes, int change)
    {
        auto& index = FBytesIndex[static_cast<std::size_t>(col)];
        // try_emplace starts a missing entry at 0 before the change applies. An entry falling to 0
        // is erased, so contains() finds only bytes still held. Each -1 must pair with an earlier
        // +1.
        auto [entry, added] = index.try_emplace(bytes, 0);
        entry->second += change;
        if (entry->second == 0)
            index.erase(entry);
    }

    std::vector<TGridColumn> FColumns;
    std::vector<TRow> FRows;
    std::vector<std::unordered_map<std::string, int>> FBytesIndex; // per column: bytes -> cells
};

// The model is a child of the grid and is deleted with it.
TVyONekGrid::TVyONekGrid(QWidget* parent) : QTableView(parent), FModel(new TGridModel(this))
{
    setModel(FModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    // Tab and Shift+Tab move the focus on and leave the selection alone.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // A header click goes to SortByColumn rather than to the view's own sorting, so the model's
    // rows themselves change order.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) { SortByColumn(col); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // The column is remembered for SelectRow and CurrentColumn before the handler runs;
        // handlers get column, then row.
        FCurrentColumn = index.column();
        if (OnCellClick)
            OnCellClick(index.column(), index.row());
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        FCurrentColumn = index.column();
        if (OnCellDblClick)
            OnCellDblClick(index.column(), index.row());
    });
}

TVyONekGrid::~TVyONekGrid() = default;

int TVyONekGrid::AddColumn(const TGridColumn& column)
{
    const int col = FModel->AddColumn(column);
    setColumnWidth(col, column.Width);
    setColumnHidden(col, !column.Visible);
    // The number column keeps its width: the user cannot resize it.
    if (column.Kind == ckIncrement)
        horizontalHeader()->setSectionResizeMode(col, QHeaderView::Fixed);
    return col;
}

int TVyONekGrid::ColumnIndex(const std::string& name) const
{
    const std::vector<TGridColumn>& columns = FModel->Columns();
    // Linear search; the first column with that name wins.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Name == name)
            return static_cast<int>(i);
    throw EListError("Grid column not found: " + name);
}

int TVyONekGrid::RowCount() const { return FModel->rowCount(); }

void TVyONekGrid::CheckRow(int row) const
{
    if (row < 0 || row >= RowCount())
        throw EListError(Format("List index out of bounds (%d)", {std::int64_t{row}}));
}

void TVyONekGrid::CheckColumn(int col) const
{
    if (col < 0 || col >= FModel->columnCount())
        throw EListError(Format("List index out of bounds (%d)", {std::int64_t{col}}));
}

void TVyONekGrid::AddRow() { FModel->Append(); }

void TVyONekGrid::DeleteRow(int row)
{
    CheckRow(row);
    FModel->Delete(row);
}

void TVyONekGrid::ClearRows() { FModel->Clear(); }

QString TVyONekGrid::Text(int col, int row) const
{
    CheckColumn(col);
    CheckRow(row);
    return FModel->Cell(col, row).Text;
}

void TVyONekGrid::SetText(int col, int row, const QString& text)
{
    CheckColumn(col);
    CheckRow(row);
    FModel->SetCell(col, row, text, TextFromQt(text));
}

const std::string& TVyONekGrid::Path(int col, int row) const
{
    CheckColumn(col);
    CheckRow(row);
    return FModel->Cell(col, row).Bytes;
}

void TVyONekGrid::SetPath(int col, int row, const std::string& path)
{
    CheckColumn(col);
    CheckRow(row);
    FModel->SetCell(col, row, PathToQt(path), path);
}

bool TVyONekGrid::HasPath(int col, const std::string& path) const
{
    CheckColumn(col);
    return FModel->HasBytes(col, path);
}

bool TVyONekGrid::Checked(int col, int row) const
{
    CheckColumn(col);
    CheckRow(row);
    return FModel->Cell(col, row).Checked;
}

void TVyONekGrid::SetChecked(int col, int row, bool checked)
{
    CheckColumn(col);
    CheckRow(row);
    FModel->SetChecked(col, row, checked);
}

bool TVyONekGrid::CellSelected(int col, int row) const
{
    CheckColumn(col);
    CheckRow(row);
    // The column is only range-checked: with full-row selection, the answer depends on the row
    // alone.
    return selectionModel()->isRowSelected(row, {});
}

int TVyONekGrid::SelectedRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool TVyONekGrid::HasSelection() const { return selectionModel()->hasSelection(); }

void TVyONekGrid::SelectRow(int row)
{
    // An empty grid returns before CheckRow, so any row, -1 included, is ignored then. Otherwise
    // an out-of-range row raises.
    if (RowCount() == 0)
        return;
    CheckRow(row);
    // The current column is kept, so the current cell moves only vertically.
    const QModelIndex index = FModel->index(row, FCurrentColumn);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int TVyONekGrid::CurrentColumn() const { return FCurrentColumn; }

void TVyONekGrid::MoveRow(int from, int to)
{
    CheckRow(from);
    CheckRow(to);
    FModel->Move(from, to);
}

void TVyONekGrid::SortByColumn(int col)
{
    if (col < 0 || col >= FModel->columnCount() || !FModel->Columns()[col].CanSort)
        return;
    // The first click on a column, or a click after another column was sorted, is ascending; a
    // repeated click turns the order round.
    const bool ascending = col == FSortedColumn ? !FSortedAscending : true;
    FSortedColumn = col;
    FSortedAscending = ascending;

    std::vector<int> order(static_cast<std::size_t>(RowCount()));
    std::iota(order.begin(), order.end(), 0);
    // QString's comparison is by 16-bit code units, letter case included;
    // a text that begins another comes first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QString& ta = FModel->Cell(col, a).Text;
        const QString& tb = FModel->Cell(col, b).Text;
        return ascending ? ta < tb : tb < ta;
    });
    FModel->Reorder(order);
}

int TVyONekGrid::DropRowAt(const QPoint& pos) const
{
    const int row = rowAt(pos.y());
    // A position on no row, such as below the last row, counts as the last row; on an empty grid
    // the answer is -1.
    return row < 0 ? RowCount() - 1 : row;
}

void TVyONekGrid::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs first, so the press still selects and sets the current cell as usual.
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    FDragging = false;
    FDragRow = -1;
    // Only a plain left press on a number cell arms a drag; any press disarms an earlier one.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && index.isValid() &&
        FModel->Columns()[index.column()].Kind == ckIncrement) {
        FDragRow = index.row();
        FDragStart = event->position().toPoint();
    }
}

void TVyONekGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (FDragRow < 0 || !(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // A row held by its number cell is dragged, not a selection extended.
    FDragPos = event->position().toPoint();
    // The drag starts only after the platform's drag distance, so a plain click on a number still
    // just selects.
    if (!FDragging && (FDragPos - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
        FDragging = true;
        viewport()->setCursor(Qt::DragMoveCursor);
    }
    if (FDragging)
        viewport()->update();
}

void TVyONekGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that never became a drag goes to the base handler, which emits clicked. After a drag
    // it is skipped, so OnCellClick does not fire.
    if (!FDragging) {
        FDragRow = -1;
        QTableView::mouseReleaseEvent(event);
        return;
    }
    const int from = FDragRow;
    const int to = DropRowAt(event->position().toPoint());
    FDragging = false;
    FDragRow = -1;
    viewport()->unsetCursor();
    viewport()->update();
    // to is -1 only on an empty grid.
    if (to >= 0)
        MoveRow(from, to);
}

void TVyONekGrid::contextMenuEvent(QContextMenuEvent* event)
{
    bool handled = false;
    // The handler can set handled to keep the popup menu from opening.
    if (OnContextPopup)
        OnContextPopup(event->pos(), handled);
    if (!handled && PopupMenu && PopupMenu->AutoPopup)
        PopupMenu->popup(event->globalPos());
    // Accepted either way, so the request does not pass on to the parent.
    event->accept();
}

void TVyONekGrid::paintEvent(QPaintEvent* event)
{
    // The line is drawn after the cells, so it lies on top of them.
    QTableView::paintEvent(event);
    if (!FDragging)
        return;
    // A line where the dragged row will land.
    const int to = DropRowAt(FDragPos);
    if (to < 0)
        return;
    // Moving down, the row lands after the target row, so the line is at the target's bottom edge;
    // otherwise it is at the top edge. Dropped on itself, the line is at its own top and the move
    // does nothing.
    const int y = to > FDragRow ? rowViewportPosition(to) + rowHeight(to) - 1 : rowViewportPosition(to);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
