// The list page: the source list in the grid filis, its four buttons, the
// grid's popup menu, the open dialog, and the files dropped on the window.

#include "gui/app/MainWindow.h"

#include "gui/app/FolderDialogs.h"
#include "gui/app/Preview.h"
#include "core/app/convert/ConversionRow.h"
#include "core/platform/Shell.h"
#include "core/platform/SysUtils.h"
#include "gui/widgets/ButtonImages.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Grid.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/ShellTree.h"
#include "gui/widgets/TextAndPaths.h"

#include <QDropEvent>
#include <QMimeData>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The folder of a file path: up to its last "/", without it unless it is the
// root's or follows another "/" ("/pics/b.png" gives "/pics", "/b.png" "/").
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // A path without a slash, such as "b.png", gives an empty folder.
    if (slash == 0 || path[slash - 1] == '/')
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// The end of an add operation, also when a step of it fails: the status
// refreshed, the progress bar hidden, the window's cursor back to normal.
struct TAddEnd {
    TFrUtama& Window;
    // Declared after the progress bar and wait cursor are set, so its destructor undoes them when
    // the add leaves scope, whether the add finishes or throws.
    ~TAddEnd()
    {
        Window.UpdateStatus();
        Window.pbaddproggress->hide();
        Window.unsetCursor();
    }
};

// Hands the local files of a drop on the main window to WMDropFiles, while
// the window accepts dropped files.
class TDropTarget : public QObject {
public:
    // Parented to the window, so it is deleted with it. BuildListPage installs it as the window's
    // own event filter.
    explicit TDropTarget(TFrUtama& window) : QObject(&window), FWindow(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &FWindow)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Returning true consumes the drag events, so the window's own handlers never see
            // them. The drag is refused while drops are off or nothing carries URLs.
            if (FWindow.acceptDrops() && drag->mimeData()->hasUrls())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop while drops are off is swallowed without adding anything.
            if (!FWindow.acceptDrops())
                return true;
            std::vector<std::string> names;
            for (const QUrl& url : drop->mimeData()->urls()) {
                if (!url.isLocalFile())
                    continue;
                std::string name = PathFromUrl(url);
                if (name.size() > 1 && name.back() == '/') // a folder dropped as "Shots.png/"
                    name.pop_back();
                names.push_back(name);
            }
            // Accepted before the names are added, so a failing add still ends the drag as
            // accepted.
            drop->acceptProposedAction();
            Guarded([&] { FWindow.WMDropFiles(names); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    TFrUtama& FWindow;
};

} // namespace

void TFrUtama::BuildListPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    zbv1tab1 = new TVyPanel(page);
    zbv1tab1->setFixedHeight(44);
    pntoolsorce = new TVyPanel(zbv1tab1);
    btaddfolder = MakeImageButton(pntoolsorce, "Add Folder", "Add PNG from Folder", bgAddFolder);
    btaddfiles = MakeImageButton(pntoolsorce, "Add File(s)", "Add PNG(s)", bgAddFiles);
    btdeletesel = MakeImageButton(pntoolsorce, "Del Selected", "Delete Selected", bgDeleteSelected);
    btdeleteall = MakeImageButton(pntoolsorce, "Clear List", "Clear List", bgClearList);
    int x = 0, height = 0;
    // With buttons 60 wide and 30 high, the x positions are 0, 62, 136 and 198. The panel is 260
    // wide, including the trailing 2, and sits at y (44-30)/2 = 7.
    for (TVyPNGBttn* b : {btaddfolder, btaddfiles, btdeletesel, btdeleteall}) {
        if (b == btdeletesel)
            x += 12; // the gap between adding and removing
        b->move(x, 0);
        x += b->width() + 2;
        height = std::max(height, b->height());
    }
    pntoolsorce->resize(x, height);
    pntoolsorce->move(0, (44 - height) / 2);
    layout->addWidget(zbv1tab1);

    pncontainer = new TVyPanel(page);
    auto* container = new QVBoxLayout(pncontainer);
    container->setContentsMargins(0, 0, 0, 0);
    filis = new TVyONekGrid(pncontainer);
    // The column names are what ColumnIndex looks up elsewhere. clmnCk also serves as scratch
    // marks when deleting the selected rows.
    filis->AddColumn({"clmnNum", ckIncrement, "Num.", 35, true, false, Qt::AlignRight | Qt::AlignVCenter});
    filis->AddColumn({"clmnPath", ckText, "Source Image File Name", 400, true, true});
    filis->AddColumn({"clmnCk", ckCheckBox, "", 20, false});
    container->addWidget(filis);
    pnempty = new TVyPanel(pncontainer);
    pnempty->SetCaption("the list is empty");
    pnempty->setFrameStyle(QFrame::Box | QFrame::Plain);
    pnempty->resize(169, 25);
    // Raised so that the empty-list label lies above the grid in the same container. Whether it is
    // hidden decides if the grid's popup opens.
    pnempty->raise();
    layout->addWidget(pncontainer, 1);

    pmgrid = new TPopupMenu(this);
    PreviewImage1 = pmgrid->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), "&Preview Image");
    N1 = pmgrid->addSeparator();
    RemovefromList1 = pmgrid->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "&Delete from List");
    filis->PopupMenu = pmgrid;

    ofi.Title = "Add PNG Images(s)";
    ofi.Filter = "Portable Network Graphics (.png)|*.png";
    ofi.DefaultExt = "*.png";
    ofi.Options = ofAllowMultiSelect | ofHideReadOnly | ofEnableSizing | ofDontAddToRecent;

    btaddfolder->OnClick = [this] { btaddfolderClick(); };
    btaddfiles->OnClick = [this] { btaddfilesClick(); };
    btdeletesel->OnClick = [this] { btdeleteselClick(); };
    btdeleteall->OnClick = [this] { btdeleteallClick(); };
    connect(PreviewImage1, &QAction::triggered, this, [this] { Guarded([this] { PreviewImage1Click(); }); });
    connect(RemovefromList1, &QAction::triggered, this, [this] { Guarded([this] { RemovefromList1Click(); }); });
    filis->OnCellClick = [this](int col, int row) { Guarded([&] { filisCellClick(col, row); }); };
    filis->OnCellDblClick = [this](int col, int row) { Guarded([&] { filisCellDblClick(col, row); }); };
    filis->OnContextPopup = [this](QPoint pos, bool& handled) { Guarded([&] { filisContextPopup(pos, handled); }); };
    pgaddsrc->OnShow = [this] { pgaddsrcShow(); };
    // Drops are handled by this filter, and only once pgaddsrcShow has turned acceptDrops on.
    installEventFilter(new TDropTarget(*this));
}

// Every add path asks this before appending, so a path already in the clmnPath column is never
// listed twice.
bool TFrUtama::IsInList(const std::string& path) const { return filis->HasPath(filis->ColumnIndex("clmnPath"), path); }

namespace {

void AppendRow(TVyONekGrid& grid, const std::string& path)
{
    grid.AddRow();
    grid.SetPath(grid.ColumnIndex("clmnPath"), grid.RowCount() - 1, path);
}

// Selects the last row, gives the grid the focus and answers the path of the
// selected row, or empty when the list is empty.
std::string SelectLastRow(TVyONekGrid& grid)
{
    // Selecting the last row and focusing the grid run before the empty check.
    grid.SelectRow(grid.RowCount() - 1);
    grid.setFocus();
    if (grid.RowCount() == 0)
        return {};
    return grid.Path(grid.ColumnIndex("clmnPath"), grid.SelectedRow());
}

} // namespace

void TFrUtama::btaddfilesClick()
{
    // The dialog opens in the folder of the last file added through it.
    ofi.InitialDir = OpenDir;
    if (!ofi.Execute())
        return;
    // Redrawn at once, because the loop below holds the event loop until it ends.
    repaint();
    pbaddproggress->show();
    setCursor(Qt::WaitCursor);
    TAddEnd end{*this};
    const int n = static_cast<int>(ofi.Files.size());
    for (int i = 0; i < n; ++i) {
        const std::string& f = ofi.Files[static_cast<std::size_t>(i)];
        if (!IsInList(f)) {
            // Updated only for new files, so after the loop it holds the folder of the last file
            // actually appended.
            OpenDir = FolderOf(f);
            AppendRow(*filis, f);
        }
        // Advanced for skipped duplicates too, so the bar reaches its end whatever was skipped.
        pbaddproggress->SetPosition(RowProgress(i, n));
    }
    CurrentFile = SelectLastRow(*filis);
}

void TFrUtama::btaddfolderClick()
{
    // The modal folder dialog opens on the folder AddFolderFiles last remembered.
    dlgfolder->dlgtreew->SetSelectedPath(AddFolderDir);
    dlgfolder->ShowModal();
}

void TFrUtama::AddFolderFiles(const std::string& dir)
{
    // Remembered even when empty or when no PNG is found, so the next folder dialog starts there.
    AddFolderDir = dir;
    std::vector<std::string> paths;
    if (!dir.empty()) {
        // Given a trailing "/" so that joining works: "/pics" with "a.png" gives "/pics/a.png".
        const std::string folder = dir.back() == '/' ? dir : dir + "/";
        for (const std::string& name : FindFiles(folder, "*.png")) {
            const std::string path = folder + name;
            if (!IsInList(path))
                paths.push_back(path);
        }
    }
    // The folder is scanned and filtered before the wait cursor and progress bar appear. Only the
    // appending shows progress.
    setCursor(Qt::WaitCursor);
    pbaddproggress->show();
    TAddEnd end{*this};
    const int m = static_cast<int>(paths.size());
    for (int i = 0; i < m; ++i) {
        AppendRow(*filis, paths[static_cast<std::size_t>(i)]);
        pbaddproggress->SetPosition(RowProgress(i, m));
    }
    filis->repaint();
    CurrentFile = SelectLastRow(*filis);
}

void TFrUtama::WMDropFiles(const std::vector<std::string>& names)
{
    const int n = static_cast<int>(names.size());
    // Unlike the other two adds, a drop leaves the selection and CurrentFile as they were.
    repaint();
    pbaddproggress->show();
    setCursor(Qt::WaitCursor);
    TAddEnd end{*this};
    for (int i = 0; i < n; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        // Judged by the name alone: a folder named "Shots.png" is taken too.
        if (IsInList(name) || LowerCase(ExtractFileExt(name)) != ".png")
            continue;
        AppendRow(*filis, name);
        // Only appended names move the bar. Skipped ones leave it where it was.
        pbaddproggress->SetPosition(RowProgress(i, n));
    }
}

void TFrUtama::btdeleteselClick()
{
    // An empty list returns without asking the question.
    if (filis->RowCount() == 0)
        return;
    if (MessageDlg("Are you sure want to remove selected items from list?", mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    const int ck = filis->ColumnIndex("clmnCk");
    // The selection is copied into the check column first, then checked rows are deleted. i
    // advances only past kept rows because a deletion shifts the rest up. With rows 0 to 3 and
    // rows 1 and 2 selected, row 1 goes, old row 2 moves to index 1 and goes as well, and old row
    // 3 then stays at index 1.
    for (int i = 0; i < filis->RowCount(); ++i)
        filis->SetChecked(ck, i, filis->CellSelected(ck, i));
    int i = 0;
    while (i < filis->RowCount()) {
        if (filis->Checked(ck, i))
            filis->DeleteRow(i);
        else
            ++i;
    }
    UpdateStatus();
}

void TFrUtama::btdeleteallClick()
{
    if (filis->RowCount() == 0)
        return;
    if (MessageDlg("Are you sure want to delete all items ?", mtConfirmation, {mbYes, mbNo}) != mrYes)
        return;
    filis->ClearRows();
    UpdateStatus();
}

void TFrUtama::RemovefromList1Click() { btdeleteselClick(); }

void TFrUtama::PreviewImage1Click()
{
    // With rows but none selected there is nothing to preview.
    if (!filis->HasSelection())
        return;
    // Tprev's showEvent loads the selected row's file, so the selection must exist before show.
    prev->show();
}

void TFrUtama::filisCellClick(int, int)
{
    // A click in the number column also opens the preview, and any click records the selected
    // row's path.
    CurrentFile = filis->Path(filis->ColumnIndex("clmnPath"), filis->SelectedRow());
    if (filis->CurrentColumn() == filis->ColumnIndex("clmnNum"))
        prev->show();
}

void TFrUtama::filisCellDblClick(int, int) { prev->show(); }

// The grid's popup opens by itself only while the empty-list label is hidden.
void TFrUtama::filisContextPopup(QPoint, bool&) { pmgrid->AutoPopup = pnempty->isHidden(); }

// Dropping files on the window works only once this page has been shown.
void TFrUtama::pgaddsrcShow() { setAcceptDrops(true); }

void TFrUtama::btnprjdirClick()
{
    dlgselfolder->dlgtree->SetSelectedPath(StoreDir);
    dlgselfolder->ShowModal();
}
