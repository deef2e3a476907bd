#pragma once
// The shell folder tree of the folder dialogs: the folders of the file system
// under a virtual top item, the computer, which has no path and holds two
// branches, "/" and the user's home folder. It fills itself as folders are
// opened and follows changes in the file system (the file system model
// watches from a thread of its own and reports to the GUI thread). Hidden
// folders are not shown.

#include <QTreeView>

#include <functional>
#include <memory>
#include <string>

class QFileIconProvider;
class TShellTreeModel;

class TVyShellTree : public QTreeView {
    Q_OBJECT

public:
    explicit TVyShellTree(QWidget* parent = nullptr);
    ~TVyShellTree() override;

    // Folder names can be edited in place (renaming the folder) when false.
    void SetReadOnly(bool readOnly);
    // A right-click opens the tree's folder menu (New Folder, Rename).
    void SetShellContextMenu(bool enabled);

    // The path of the selected folder; empty when nothing is selected or the
    // selected item is the virtual computer item.
    std::string GetSelectedPath() const;
    // Selects the folder with that path (in the home branch when it lies in
    // the home folder) and scrolls it into view. An empty path changes
    // nothing; one that names no folder leaves nothing selected.
    void SetSelectedPath(const std::string& path);
    // Creates "New Folder" (numbered when that name is taken) in the selected
    // folder, selects it and, when names are editable, starts editing its
    // name. A failure is shown in a warning box.
    void CreateNewFolder();
    // Selects the virtual computer item.
    void SelectComputer();

    // Raised after every change of the selected folder: another item
    // selected (by the mouse, the keys or the program), or the selected
    // folder's path changed by a rename.
    std::function<void()> OnChange;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void RaiseChange();
    // Selects the item and shows it, its parents expanded.
    void SelectItem(const QModelIndex& index);

    std::unique_ptr<QFileIconProvider> FIcons; // outlives the models' workers
    TShellTreeModel* FModel;
    bool FReadOnly = true;
    bool FContextMenu = false;
    bool FKeepInView = false; // SetSelectedPath's folder, until the user takes over
};
