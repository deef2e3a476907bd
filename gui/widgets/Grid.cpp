#include "gui/widgets/Grid.h"

#include "core/platform/Exceptions.h"
#include "gui/widgets/PopupMenu.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <numeric>

// The rows of the grid: per row one text and one check state for every column.
class TGridModel : public QAbstractTableModel {
public:
    struct TCell {
        QString Text;
        bool Checked = false;
    };
    using TRow = std::vector<TCell>;

    TGridModel(const std::vector<TGridColumn>& columns, QObject* parent)
        : QAbstractTableModel(parent), columns_(columns)
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const TGridColumn& column = columns_[index.column()];
        const TCell& cell = rows_[index.row()][index.column()];
        switch (role) {
        case Qt::DisplayRole:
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
            return column.Kind == ckText ? QVariant(cell.Text) : QVariant();
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return columns_[section].Header;
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void ColumnAdded()
    {
        const int col = static_cast<int>(columns_.size()) - 1;
        beginInsertColumns({}, col, col);
        for (TRow& row : rows_)
            row.emplace_back();
        endInsertColumns();
    }

    TCell& Cell(int col, int row) { return rows_[row][col]; }
    const TCell& Cell(int col, int row) const { return rows_[row][col]; }

    void CellChanged(int col, int row)
    {
        const QModelIndex i = index(row, col);
        emit dataChanged(i, i);
    }

    void Append()
    {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        rows_.emplace_back(columns_.size());
        endInsertRows();
    }

    void Delete(int row)
    {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
        NumbersChanged(row);
    }

    void Clear()
    {
        beginResetModel();
        rows_.clear();
        endResetModel();
    }

    void Move(int from, int to)
    {
        if (from == to)
            return;
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        TRow moved = std::move(rows_[from]);
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + to, std::move(moved));
        endMoveRows();
        NumbersChanged(std::min(from, to));
    }

    // Reorders the rows so that new row i is old row order[i]; the
    // selection and the current cell follow their rows.
    void Reorder(const std::vector<int>& order)
    {
        emit layoutAboutToBeChanged();
        std::vector<int> newPlace(order.size());
        std::vector<TRow> rows;
        rows.reserve(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            newPlace[order[i]] = static_cast<int>(i);
            rows.push_back(std::move(rows_[order[i]]));
        }
        rows_ = std::move(rows);
        const QModelIndexList old = persistentIndexList();
        for (const QModelIndex& index : old)
            changePersistentIndex(index, this->index(newPlace[index.row()], index.column()));
        emit layoutChanged();
        NumbersChanged(0);
    }

private:
    // The numbers of the increment column follow the positions.
    void NumbersChanged(int fromRow)
    {
        if (fromRow < rowCount())
            emit dataChanged(index(fromRow, 0), index(rowCount() - 1, columnCount() - 1),
                             {Qt::DisplayRole});
    }

    const std::vector<TGridColumn>& columns_;
    std::vector<TRow> rows_;
};

TVyONekGrid::TVyONekGrid(QWidget* parent) : QTableView(parent), model_(new TGridModel(columns_, this))
{
    setModel(model_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) { SortByColumn(col); });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        currentColumn_ = index.column();
        if (OnCellClick)
            OnCellClick(index.column(), index.row());
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        currentColumn_ = index.column();
        if (OnCellDblClick)
            OnCellDblClick(index.column(), index.row());
    });
}

TVyONekGrid::~TVyONekGrid() = default;

int TVyONekGrid::AddColumn(const TGridColumn& column)
{
    columns_.push_back(column);
    model_->ColumnAdded();
    const int col = static_cast<int>(columns_.size()) - 1;
    setColumnWidth(col, column.Width);
    setColumnHidden(col, !column.Visible);
    if (column.Kind == ckIncrement)
        horizontalHeader()->setSectionResizeMode(col, QHeaderView::Fixed);
    return col;
}

int TVyONekGrid::ColumnIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].Name == name)
            return static_cast<int>(i);
    throw EListError("Grid column not found: " + name);
}

int TVyONekGrid::RowCount() const { return model_->rowCount(); }

void TVyONekGrid::CheckRow(int row) const
{
    if (row < 0 || row >= RowCount())
        throw EListError(Format("List index out of bounds (%d)", {std::int64_t{row}}));
}

void TVyONekGrid::CheckColumn(int col) const
{
    if (col < 0 || col >= static_cast<int>(columns_.size()))
        throw EListError(Format("List index out of bounds (%d)", {std::int64_t{col}}));
}

void TVyONekGrid::AddRow() { model_->Append(); }

void TVyONekGrid::DeleteRow(int row)
{
    CheckRow(row);
    model_->Delete(row);
}

void TVyONekGrid::ClearRows() { model_->Clear(); }

QString TVyONekGrid::Text(int col, int row) const
{
    CheckColumn(col);
    CheckRow(row);
    return model_->Cell(col, row).Text;
}

void TVyONekGrid::SetText(int col, int row, const QString& text)
{
    CheckColumn(col);
    CheckRow(row);
    model_->Cell(col, row).Text = text;
    model_->CellChanged(col, row);
}

bool TVyONekGrid::Checked(int col, int row) const
{
    CheckColumn(col);
    CheckRow(row);
    return model_->Cell(col, row).Checked;
}

void TVyONekGrid::SetChecked(int col, int row, bool checked)
{
    CheckColumn(col);
    CheckRow(row);
    model_->Cell(col, row).Checked = checked;
    model_->CellChanged(col, row);
}

bool TVyONekGrid::CellSelected(int col, int row) const
{
    CheckColumn(col);
    CheckRow(row);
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
    if (RowCount() == 0)
        return;
    CheckRow(row);
    const QModelIndex index = model_->index(row, currentColumn_);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

int TVyONekGrid::CurrentColumn() const { return currentColumn_; }

void TVyONekGrid::MoveRow(int from, int to)
{
    CheckRow(from);
    CheckRow(to);
    model_->Move(from, to);
}

void TVyONekGrid::SortByColumn(int col)
{
    if (col < 0 || col >= static_cast<int>(columns_.size()) || !columns_[col].CanSort)
        return;
    const bool ascending = col == sortedColumn_ ? !sortedAscending_ : true;
    sortedColumn_ = col;
    sortedAscending_ = ascending;

    std::vector<int> order(static_cast<std::size_t>(RowCount()));
    std::iota(order.begin(), order.end(), 0);
    // QString's comparison is by 16-bit code units, letter case included;
    // a text that begins another comes first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QString& ta = model_->Cell(col, a).Text;
        const QString& tb = model_->Cell(col, b).Text;
        return ascending ? ta < tb : tb < ta;
    });
    model_->Reorder(order);
}

int TVyONekGrid::DropRowAt(const QPoint& pos) const
{
    const int row = rowAt(pos.y());
    return row < 0 ? RowCount() - 1 : row;
}

void TVyONekGrid::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    dragging_ = false;
    dragRow_ = -1;
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier && index.isValid() &&
        columns_[index.column()].Kind == ckIncrement) {
        dragRow_ = index.row();
        dragStart_ = event->position().toPoint();
    }
}

void TVyONekGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (dragRow_ < 0 || !(event->buttons() & Qt::LeftButton)) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // A row held by its number cell is dragged, not a selection extended.
    dragPos_ = event->position().toPoint();
    if (!dragging_ && (dragPos_ - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
        dragging_ = true;
        viewport()->setCursor(Qt::DragMoveCursor);
    }
    if (dragging_)
        viewport()->update();
}

void TVyONekGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (!dragging_) {
        dragRow_ = -1;
        QTableView::mouseReleaseEvent(event);
        return;
    }
    const int from = dragRow_;
    const int to = DropRowAt(event->position().toPoint());
    dragging_ = false;
    dragRow_ = -1;
    viewport()->unsetCursor();
    viewport()->update();
    if (to >= 0)
        MoveRow(from, to);
}

void TVyONekGrid::contextMenuEvent(QContextMenuEvent* event)
{
    bool handled = false;
    if (OnContextPopup)
        OnContextPopup(event->pos(), handled);
    if (!handled && PopupMenu && PopupMenu->AutoPopup)
        PopupMenu->popup(event->globalPos());
    event->accept();
}

void TVyONekGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (!dragging_)
        return;
    // A line where the dragged row will land.
    const int to = DropRowAt(dragPos_);
    if (to < 0)
        return;
    const int y = to > dragRow_ ? rowViewportPosition(to) + rowHeight(to) - 1 : rowViewportPosition(to);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
