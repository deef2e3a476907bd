#include "gui/widgets/ShellTree.h"

#include "core/platform/Exceptions.h"
#include "gui/widgets/Dialogs.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>

// The file system model under one virtual top item. The computer item is the
// file system model's own invisible root made visible: it maps to the invalid
// source index, and every other item maps one to one onto the source's items.
class TShellTreeModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QModelIndex Computer() const { return createIndex(0, 0, nullptr); }
    static bool IsComputer(const QModelIndex& index) { return index.isValid() && !index.internalPointer(); }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (column != 0)
            return {};
        if (!parent.isValid())
            return row == 0 ? createIndex(0, 0, nullptr) : QModelIndex();
        return QIdentityProxyModel::index(row, column, parent);
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || IsComputer(child))
            return {};
        return QIdentityProxyModel::parent(child);
    }

    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return 1;
        return parent.column() == 0 ? QIdentityProxyModel::rowCount(parent) : 0;
    }

    // The folder names only: no size, type or date columns.
    int columnCount(const QModelIndex&) const override { return 1; }

    bool hasChildren(const QModelIndex& parent) const override
    {
        return !parent.isValid() || QIdentityProxyModel::hasChildren(parent);
    }

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override
    {
        if (!proxyIndex.isValid() || IsComputer(proxyIndex))
            return {};
        return QIdentityProxyModel::mapToSource(proxyIndex);
    }

    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override
    {
        if (!sourceIndex.isValid())
            return Computer();
        return QIdentityProxyModel::mapFromSource(sourceIndex);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (IsComputer(index)) {
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                return QStringLiteral("Computer");
            if (role == Qt::DecorationRole)
                return QFileIconProvider().icon(QFileIconProvider::Computer);
            return {};
        }
        if (role == Qt::ToolTipRole) // the hint: the folder's path
            return QIdentityProxyModel::data(index, QFileSystemModel::FilePathRole);
        return QIdentityProxyModel::data(index, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (IsComputer(index))
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return QIdentityProxyModel::flags(index);
    }

    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override
    {
        if (column != 0)
            return {};
        if (IsComputer(idx))
            return index(row, column, {});
        return QIdentityProxyModel::sibling(row, column, idx);
    }
};

TVyShellTree::TVyShellTree(QWidget* parent)
    : QTreeView(parent), files_(new QFileSystemModel(this)), model_(new TShellTreeModel(this))
{
    files_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    files_->setReadOnly(true);
    files_->setRootPath(QDir::rootPath());
    model_->setSourceModel(files_);
    setModel(model_);
    setHeaderHidden(true);
    setIndentation(19);
    setRootIsDecorated(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    expand(model_->Computer());

    // Folders fill in later and sorting moves the folder selected by
    // SetSelectedPath: keep it in view until the user takes over.
    auto keepInView = [this] {
        if (keepInView_)
            QTimer::singleShot(0, this, [this] {
                if (keepInView_ && currentIndex().isValid())
                    scrollTo(currentIndex());
            });
    };
    connect(files_, &QFileSystemModel::directoryLoaded, this, keepInView);
    connect(model_, &QAbstractItemModel::layoutChanged, this, keepInView);
    connect(model_, &QAbstractItemModel::rowsInserted, this, keepInView);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (OnChange)
            OnChange();
    });
}

TVyShellTree::~TVyShellTree() = default;

void TVyShellTree::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    files_->setReadOnly(readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TVyShellTree::SetShellContextMenu(bool enabled) { contextMenu_ = enabled; }

std::string TVyShellTree::GetSelectedPath() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return {};
    const QModelIndex source = model_->mapToSource(current);
    if (!source.isValid())
        return {};
    return QFile::encodeName(files_->filePath(source)).toStdString();
}

void TVyShellTree::SetSelectedPath(const std::string& path)
{
    if (path.empty())
        return;
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (!QFileInfo(name).isDir())
        return;
    const QModelIndex index = model_->mapFromSource(files_->index(QDir::cleanPath(name)));
    if (!index.isValid() || TShellTreeModel::IsComputer(index))
        return;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        expand(p);
    setCurrentIndex(index);
    scrollTo(index);
    keepInView_ = true;
}

void TVyShellTree::SelectComputer() { setCurrentIndex(model_->Computer()); }

void TVyShellTree::CreateNewFolder()
{
    const std::string parent = GetSelectedPath();
    if (parent.empty())
        return;
    const std::string base = parent.back() == '/' ? parent : parent + "/";
    std::string path = base + "New Folder";
    for (int n = 2; QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(path))); ++n)
        path = base + "New Folder (" + std::to_string(n) + ")";
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        MessageDlg(Format("Unable to create the folder \"%s\". %s", {path, SysErrorMessage(error)}), mtWarning,
                   {mbOK});
        return;
    }
    const QModelIndex index = model_->mapFromSource(files_->index(QFile::decodeName(QByteArray::fromStdString(path))));
    if (!index.isValid() || TShellTreeModel::IsComputer(index))
        return;
    expand(index.parent());
    setCurrentIndex(index);
    scrollTo(index);
    if (!readOnly_)
        edit(index);
}

void TVyShellTree::contextMenuEvent(QContextMenuEvent* event)
{
    if (!contextMenu_)
        return;
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    if (GetSelectedPath().empty())
        return;
    QMenu menu(this);
    QAction* newFolder = menu.addAction("&New Folder");
    QAction* rename = menu.addAction("&Rename");
    rename->setEnabled(!readOnly_ && index.parent().isValid() && !TShellTreeModel::IsComputer(index.parent()));
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == newFolder)
        CreateNewFolder();
    else if (chosen == rename)
        edit(index);
}

void TVyShellTree::mousePressEvent(QMouseEvent* event)
{
    keepInView_ = false;
    QTreeView::mousePressEvent(event);
}

void TVyShellTree::keyPressEvent(QKeyEvent* event)
{
    keepInView_ = false;
    QTreeView::keyPressEvent(event);
}

void TVyShellTree::wheelEvent(QWheelEvent* event)
{
    keepInView_ = false;
    QTreeView::wheelEvent(event);
}
