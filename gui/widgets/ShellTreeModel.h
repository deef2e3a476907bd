#pragma once
// The shell tree's items: one virtual top item, the computer (no path),
// holding two branches, "/" and the home folder. Each branch is shown from a
// file system model of its own, so that every item stands for exactly one
// node of one model, and each change of a model is one change of the tree.
// The models watch the file system from their own threads and report to the
// GUI thread.

#include <QAbstractItemModel>
#include <QFileSystemModel>
#include <QPersistentModelIndex>

#include <vector>

class QFileIconProvider;

// A file system model that lets the tree make indexes of its nodes.
class TFolderModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;
    QModelIndex NodeIndex(int row, void* node) const { return createIndex(row, 0, node); }
};

class TShellTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // home may be empty, "/" or no folder: then the computer holds "/" only.
    TShellTreeModel(QFileIconProvider* icons, const QString& home, QObject* parent = nullptr);

    QModelIndex Computer() const { return createIndex(0, 0, quintptr(0)); }
    static bool IsComputer(const QModelIndex& index) { return index.isValid() && index.internalId() == 0; }
    static bool InHomeBranch(const QModelIndex& index) { return (index.internalId() & HomeFlag) != 0; }
    // The item of a folder: in the home branch when homeBranch is asked for
    // and the folder lies in the home folder, else in the "/" branch.
    QModelIndex ItemOf(const QString& folder, bool homeBranch) const;
    // Whether the folder is the home folder or lies in it.
    bool InHome(const QString& folder) const;
    // The folder's path; empty for the computer.
    QString PathOf(const QModelIndex& item) const;
    void SetReadOnly(bool readOnly);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // A folder shown in the tree was renamed; path is its new path.
    void FolderRenamed(const QString& path);
    // A model has read a folder's items.
    void FolderLoaded();
    // Renaming the folder at path to name failed; error is the system's
    // error number.
    void RenameFailed(const QString& path, const QString& name, int error);

private:
    // The file system models' nodes are aligned, so the lowest bit of an
    // item's id is free to say which model it shows. Id 0 is the computer.
    static constexpr quintptr HomeFlag = 1;

    TFolderModel& ModelOf(bool homeBranch) const { return homeBranch ? *FHome : *FAll; }
    const QPersistentModelIndex& TopOf(bool homeBranch) const { return homeBranch ? FHomeTop : FRootTop; }
    bool IsBranchTop(const QModelIndex& item) const;
    // The model's node behind an item, and the item of a model's node (none
    // for a node of the home model outside the home folder).
    QModelIndex Node(const QModelIndex& item) const;
    QModelIndex Item(const QModelIndex& node, bool homeBranch) const;
    bool Shown(const QModelIndex& node, bool homeBranch) const;
    void Watch(TFolderModel& model, bool homeBranch);

    TFolderModel* FAll;
    TFolderModel* FHome;
    QPersistentModelIndex FRootTop, FHomeTop;
    QModelIndexList FLayoutItems;
    std::vector<QPersistentModelIndex> FLayoutNodes;
};
