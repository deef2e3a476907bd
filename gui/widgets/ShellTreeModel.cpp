/*
 * Presents two file-system models as one tree. A single top item, the computer, holds the "/"
 * branch of FAll at row 0 and, when the home folder is a real folder other than "/", the home
 * branch of FHome at row 1. Each item's id is its source node's internal pointer, with HomeFlag
 * added for the home branch; Node and Item convert between this model's items and the source
 * indexes. Watch replays each source model's inserts, removals, data changes, sorts and resets
 * here so views follow the file system. Renames go to the source model first, then fall back to a
 * system call whose error is sent as RenameFailed.
 */
#include "gui/widgets/ShellTreeModel.h"

#include "gui/widgets/TextAndPaths.h"

#include <QDir>
#include <QFileIconProvider>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The source node's internal pointer as a number, so the home flag can be added to it in an item's
// id.
quintptr IdOf(const QModelIndex& node) { return reinterpret_cast<quintptr>(node.internalPointer()); }

// Folders only, hidden ones not shown; names are edited only when asked.
TFolderModel* FolderModel(QFileIconProvider* icons, QObject* parent)
{
    auto* model = new TFolderModel(parent);
    // Both models share the one provider; QFileSystemModel does not take ownership of it.
    model->setIconProvider(icons);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setReadOnly(true);
    return model;
}

// Renames the folder at path to name in the same folder, never replacing
// what has that name already; answers 0 or the system's error number.
int RenameFolder(const QString& path, const QString& name)
{
    if (name.contains('/'))
        return EINVAL; // a name, not a path into another folder
    const std::string from = PathFromQt(path);
    const std::string to = PathFromQt(QFileInfo(path).dir().filePath(name));
    struct stat taken;
    // lstat does not follow links, so a dangling link with that name also counts as taken.
    if (::lstat(to.c_str(), &taken) == 0)
        return EEXIST; // also where the file system cannot refuse to replace
    // RENAME_NOREPLACE makes the system refuse if the name appears between the check above and
    // this call.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

} // namespace

TShellTreeModel::TShellTreeModel(QFileIconProvider* icons, const QString& home, QObject* parent)
    : QAbstractItemModel(parent), FAll(FolderModel(icons, this)), FHome(FolderModel(icons, this))
{
    // Setting the root path starts the model loading and watching from "/"; FRootTop keeps that
    // node as the branch top.
    FAll->setRootPath(QDir::rootPath());
    FRootTop = FAll->index(QDir::rootPath());
    const QString homeFolder = QDir::cleanPath(home);
    // With a home of "/" or an empty or missing one, FHomeTop stays invalid and the computer has
    // only the "/" branch.
    if (!home.isEmpty() && homeFolder != QDir::rootPath() && QFileInfo(homeFolder).isDir()) {
        FHome->setRootPath(homeFolder);
        FHomeTop = FHome->index(homeFolder);
    }
    Watch(*FAll, false);
    Watch(*FHome, true);
}

// Each change of a model is the same change of its branch's items.
void TShellTreeModel::Watch(TFolderModel& model, bool homeBranch)
{
    using TBegin = void (QAbstractItemModel::*)(const QModelIndex&, int, int);
    using TEnd = void (QAbstractItemModel::*)();
    // Wraps a begin*Rows member so that a source change reaches this model only for a folder shown
    // in the branch, its parent translated to this model's item.
    auto begin = [this, homeBranch](TBegin beginRows) {
        return [this, homeBranch, beginRows](const QModelIndex& p, int first, int last) {
            if (Shown(p, homeBranch))
                (this->*beginRows)(Item(p, homeBranch), first, last);
        };
    };
    // The end wrapper runs the same Shown test on the same parent, so begin and end calls stay
    // paired: both are forwarded or neither is.
    auto end = [this, homeBranch](TEnd endRows) {
        return [this, homeBranch, endRows](const QModelIndex& p) {
            if (Shown(p, homeBranch))
                (this->*endRows)();
        };
    };
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, begin(&TShellTreeModel::beginInsertRows));
    connect(&model, &QAbstractItemModel::rowsInserted, this, end(&TShellTreeModel::endInsertRows));
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin(&TShellTreeModel::beginRemoveRows));
    connect(&model, &QAbstractItemModel::rowsRemoved, this, end(&TShellTreeModel::endRemoveRows));
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this, homeBranch](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // Only column 0 exists here, so the changed range is mapped row by row; rows
                // outside the branch map to invalid items and are skipped.
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    if (const QModelIndex item = Item(topLeft.sibling(row, 0), homeBranch); item.isValid())
                        emit dataChanged(item, item, roles);
            });
    // The model sorts a folder's items in place: remember the node behind
    // each kept item of this branch, then find it again.
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this, homeBranch] {
        emit layoutAboutToBeChanged();
        FLayoutItems.clear();
        FLayoutNodes.clear();
        // Only this branch's items are recorded, since a sort in one source model never moves the
        // other branch; each Node is kept as a persistent index so it follows the sort.
        for (const QModelIndex& item : persistentIndexList())
            if (!IsComputer(item) && InHomeBranch(item) == homeBranch) {
                FLayoutItems.push_back(item);
                FLayoutNodes.emplace_back(Node(item));
            }
    });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this, homeBranch] {
        // Each remembered node is mapped back to its new row, in the order its item was recorded.
        QModelIndexList moved;
        for (const QPersistentModelIndex& node : FLayoutNodes)
            moved.push_back(Item(node, homeBranch));
        changePersistentIndexList(FLayoutItems, moved);
        FLayoutItems.clear();
        FLayoutNodes.clear();
        emit layoutChanged();
    });
    // A reset of either source model resets the whole tree.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&model, &QFileSystemModel::fileRenamed, this,
            [this](const QString& folder, const QString&, const QString& newName) {
                // The full new path goes out so the tree can compare it with the selected folder's
                // path.
                emit FolderRenamed(QDir(folder).filePath(newName));
            });
    connect(&model, &QFileSystemModel::directoryLoaded, this, [this] { emit FolderLoaded(); });
}

bool TShellTreeModel::InHome(const QString& folder) const
{
    if (!FHomeTop.isValid())
        return false;
    const QString home = FHome->filePath(FHomeTop);
    const QString path = QDir::cleanPath(folder);
    // The "/" keeps "/home/u2" from counting as inside "/home/u".
    return path == home || path.startsWith(home + "/");
}

QModelIndex TShellTreeModel::ItemOf(const QString& folder, bool homeBranch) const
{
    // A folder outside home is looked up in the "/" branch even when the home branch is asked for.
    const bool inHome = homeBranch && InHome(folder);
    return Item(ModelOf(inHome).index(QDir::cleanPath(folder)), inHome);
}

QString TShellTreeModel::PathOf(const QModelIndex& item) const
{
    const QModelIndex node = Node(item);
    return node.isValid() ? ModelOf(InHomeBranch(item)).filePath(node) : QString();
}

void TShellTreeModel::SetReadOnly(bool readOnly)
{
    FAll->setReadOnly(readOnly);
    FHome->setReadOnly(readOnly);
}

bool TShellTreeModel::IsBranchTop(const QModelIndex& item) const
{
    // The home flag is stripped before the id is compared with the branch top's node.
    return (item.internalId() & ~HomeFlag) == IdOf(TopOf(InHomeBranch(item)));
}

QModelIndex TShellTreeModel::Node(const QModelIndex& item) const
{
    if (!item.isValid() || IsComputer(item))
        return {};
    const bool homeBranch = InHomeBranch(item);
    // A branch top sits at row 0 or 1 here but elsewhere in its source model, so it comes from the
    // stored top rather than from its row.
    if (IsBranchTop(item))
        return TopOf(homeBranch);
    // Other items are rebuilt from their row and their id without the flag.
    return ModelOf(homeBranch).NodeIndex(item.row(), reinterpret_cast<void*>(item.internalId() & ~HomeFlag));
}

bool TShellTreeModel::Shown(const QModelIndex& node, bool homeBranch) const
{
    // FHome also holds nodes above the home folder, such as "/home"; only the home top and nodes
    // under it count, found by walking up the parents.
    if (!homeBranch) // every node of the first model lies in "/"
        return node.isValid();
    const QPersistentModelIndex& top = TopOf(homeBranch);
    if (!top.isValid())
        return false;
    for (QModelIndex i = node; i.isValid(); i = i.parent())
        if (i == top)
            return true;
    return false;
}

QModelIndex TShellTreeModel::Item(const QModelIndex& node, bool homeBranch) const
{
    if (!node.isValid() || !Shown(node, homeBranch))
        return {};
    // The tops are the computer's first and second items.
    const int row = node == TopOf(homeBranch) ? (homeBranch ? 1 : 0) : node.row();
    // The flag added here is what later routes the item to FHome.
    return createIndex(row, 0, IdOf(node) | (homeBranch ? HomeFlag : 0));
}

QModelIndex TShellTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The invisible root has a single row, the computer.
    if (!parent.isValid())
        return row == 0 ? Computer() : QModelIndex();
    if (IsComputer(parent)) {
        if (row == 0)
            return Item(FRootTop, false);
        return row == 1 ? Item(FHomeTop, true) : QModelIndex();
    }
    const bool homeBranch = InHomeBranch(parent);
    return Item(ModelOf(homeBranch).index(row, 0, Node(parent)), homeBranch);
}

QModelIndex TShellTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || IsComputer(child))
        return {};
    // A branch top's source parent lies outside the branch, so its parent is the computer.
    if (IsBranchTop(child))
        return Computer();
    return Item(Node(child).parent(), InHomeBranch(child));
}

QModelIndex TShellTreeModel::sibling(int row, int column, const QModelIndex& idx) const
{
    // Going through parent and index keeps the branch tops at the computer's rows 0 and 1.
    return index(row, column, parent(idx));
}

int TShellTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 1;
    if (IsComputer(parent))
        return FHomeTop.isValid() ? 2 : 1;
    // Only column 0 has children.
    return parent.column() == 0 ? ModelOf(InHomeBranch(parent)).rowCount(Node(parent)) : 0;
}

// The folder names only: no size, type or date columns.
int TShellTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TShellTreeModel::hasChildren(const QModelIndex& parent) const
{
    // The invisible root and the computer always have children, so they are never fetched.
    if (!parent.isValid() || IsComputer(parent))
        return true;
    return ModelOf(InHomeBranch(parent)).hasChildren(Node(parent));
}

bool TShellTreeModel::canFetchMore(const QModelIndex& parent) const
{
    // Node is invalid for the root and the computer, so only folders are fetched.
    const QModelIndex node = Node(parent);
    return node.isValid() && ModelOf(InHomeBranch(parent)).canFetchMore(node);
}

void TShellTreeModel::fetchMore(const QModelIndex& parent)
{
    if (const QModelIndex node = Node(parent); node.isValid())
        ModelOf(InHomeBranch(parent)).fetchMore(node);
}

QVariant TShellTreeModel::data(const QModelIndex& index, int role) const
{
    if (IsComputer(index)) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return QStringLiteral("Computer");
        if (role == Qt::DecorationRole)
            return QFileIconProvider().icon(QFileIconProvider::Computer);
        return {};
    }
    const QModelIndex node = Node(index);
    if (role == Qt::ToolTipRole) // the hint: the folder's path
        return node.data(QFileSystemModel::FilePathRole);
    return node.data(role);
}

bool TShellTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex node = Node(index);
    if (!node.isValid())
        return false;
    TFolderModel& model = ModelOf(InHomeBranch(index));
    // The source model's own rename is tried first; it follows the read-only setting.
    if (model.setData(node, value, role))
        return true;
    // The model refuses a rename without a reason. An empty name keeps the
    // old one, as leaving the editor does; any other name of an editable
    // folder is tried once more by the system's own call, which says why it
    // fails.
    const QString name = value.toString();
    if (role != Qt::EditRole || name.isEmpty() || !(model.flags(node) & Qt::ItemIsEditable))
        return false;
    const QString path = model.filePath(node);
    if (const int error = RenameFolder(path, name); error != 0) {
        // Queued by the tree, so the warning opens only after the editor has closed.
        emit RenameFailed(path, name, error);
        return false;
    }
    return true;
}

Qt::ItemFlags TShellTreeModel::flags(const QModelIndex& index) const
{
    // The computer can be selected but never edited; folders take their source flags, so editing
    // follows SetReadOnly.
    if (IsComputer(index))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const QModelIndex node = Node(index);
    return node.isValid() ? node.flags() : Qt::NoItemFlags;
}
