#include "gui/widgets/ShellTree.h"

#include "core/platform/Exceptions.h"
#include "core/platform/SysUtils.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ShellTreeModel.h"
#include "gui/widgets/TextAndPaths.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The platform's folder icons. The models ask their provider about every
// entry of a folder, some of them on the GUI thread; for a file, Qt's own
// provider reads its first bytes to name its type, and some files of /proc
// and /sys block that read for good. Files are never shown, so they get the
// plain file icon and type; a folder's type is known without reading.
class TFolderIcons : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override
    {
        return info.isDir() ? QFileIconProvider::icon(info) : QFileIconProvider::icon(QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override { return info.isDir() ? "Folder" : "File"; }
};

} // namespace

TVyShellTree::TVyShellTree(QWidget* parent)
    : QTreeView(parent), FIcons(std::make_unique<TFolderIcons>()), FModel(new TShellTreeModel(FIcons.get(), QDir::homePath(), this))
{
    setModel(FModel);
    setHeaderHidden(true);
    setIndentation(19);
    setRootIsDecorated(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    expand(FModel->Computer());

    // Folders fill in later and sorting moves the folder selected by
    // SetSelectedPath: keep it in view until the user takes over.
    auto keepInView = [this] {
        if (FKeepInView)
            QTimer::singleShot(0, this, [this] {
                if (FKeepInView && currentIndex().isValid())
                    scrollTo(currentIndex());
            });
    };
    connect(FModel, &TShellTreeModel::FolderLoaded, this, keepInView);
    connect(FModel, &QAbstractItemModel::layoutChanged, this, keepInView);
    connect(FModel, &QAbstractItemModel::rowsInserted, this, keepInView);
    // A mouse press makes an item current before it selects it: the change
    // is the selection's, whatever made it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { RaiseChange(); });
    // A failed rename is said once the editor has closed: a box opened while
    // the editor commits would take its focus and make it commit again.
    connect(
        FModel, &TShellTreeModel::RenameFailed, this,
        [](const QString& path, const QString& name, int error) {
            Guarded([&] {
                MessageDlg(Format("Unable to rename the folder \"%s\" to \"%s\". %s",
                                  {PathFromQt(path), PathFromQt(name),
                                   SysErrorMessage(error)}),
                           mtWarning, {mbOK});
            });
        },
        Qt::QueuedConnection);
    // A rename keeps the item selected and changes its path.
    connect(FModel, &TShellTreeModel::FolderRenamed, this, [this](const QString& folder) {
        const std::string renamed = PathFromQt(folder);
        const std::string selected = GetSelectedPath();
        if (selected == renamed || selected.starts_with(renamed + "/"))
            RaiseChange();
    });
}

TVyShellTree::~TVyShellTree()
{
    // The models' workers ask the icon provider: end them first. Taking the
    // model away clears the selection, which is no change for the owner.
    OnChange = nullptr;
    setModel(nullptr);
    delete FModel;
}

void TVyShellTree::RaiseChange()
{
    if (OnChange)
        OnChange();
}

void TVyShellTree::SelectItem(const QModelIndex& index)
{
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        expand(p);
    setCurrentIndex(index);
    scrollTo(index);
}

void TVyShellTree::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    FModel->SetReadOnly(readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

void TVyShellTree::SetShellContextMenu(bool enabled) { FContextMenu = enabled; }

std::string TVyShellTree::GetSelectedPath() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    return PathFromQt(FModel->PathOf(selected.first()));
}

void TVyShellTree::SetSelectedPath(const std::string& path)
{
    if (path.empty())
        return;
    const QModelIndex index = DirectoryExists(path) ? FModel->ItemOf(PathToQt(path), true) : QModelIndex();
    if (!index.isValid()) {
        // The folder is gone: what took its place in the tree was never
        // chosen, so nothing stays selected.
        FKeepInView = false;
        selectionModel()->clear();
        return;
    }
    SelectItem(index);
    FKeepInView = true;
}

void TVyShellTree::SelectComputer() { setCurrentIndex(FModel->Computer()); }

void TVyShellTree::CreateNewFolder()
{
    const std::string parent = GetSelectedPath();
    if (parent.empty())
        return;
    const std::string base = parent.back() == '/' ? parent : parent + "/";
    std::string path = base + "New Folder";
    struct stat taken;
    for (int n = 2; ::lstat(path.c_str(), &taken) == 0; ++n)
        path = base + "New Folder (" + std::to_string(n) + ")";
    if (::mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        MessageDlg(Format("Unable to create the folder \"%s\". %s", {path, SysErrorMessage(error)}), mtWarning,
                   {mbOK});
        return;
    }
    // The new folder stands in the branch of the folder it was made in.
    const bool homeBranch = TShellTreeModel::InHomeBranch(selectionModel()->selectedIndexes().first());
    const QModelIndex index = FModel->ItemOf(PathToQt(path), homeBranch);
    if (!index.isValid())
        return;
    SelectItem(index);
    if (!FReadOnly)
        edit(index);
}

void TVyShellTree::contextMenuEvent(QContextMenuEvent* event)
{
    if (!FContextMenu)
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
    rename->setEnabled(!FReadOnly && index.parent().isValid() && !TShellTreeModel::IsComputer(index.parent()));
    // The menu runs an event loop of its own, in which the folder can vanish
    // and the model free its item: hold the item so that it says so.
    const QPersistentModelIndex folder(index);
    QAction* chosen = menu.exec(event->globalPos());
    if (!folder.isValid())
        return;
    if (chosen == newFolder)
        CreateNewFolder();
    else if (chosen == rename)
        edit(folder);
}

void TVyShellTree::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // The selected folder, or one it lies in, is going: the view would hand
    // the selection to a neighbour the person never chose, so nothing stays
    // selected, as when a folder that is gone is asked for.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    for (QModelIndex item = selected.isEmpty() ? QModelIndex() : selected.first(); item.isValid();
         item = item.parent())
        if (item.parent() == parent && item.row() >= start && item.row() <= end) {
            FKeepInView = false;
            selectionModel()->clear();
            break;
        }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void TVyShellTree::mousePressEvent(QMouseEvent* event)
{
    FKeepInView = false;
    QTreeView::mousePressEvent(event);
}

void TVyShellTree::keyPressEvent(QKeyEvent* event)
{
    FKeepInView = false;
    QTreeView::keyPressEvent(event);
}

void TVyShellTree::wheelEvent(QWheelEvent* event)
{
    FKeepInView = false;
    QTreeView::wheelEvent(event);
}
