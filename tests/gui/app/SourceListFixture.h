#pragma once
// The main window with its secondary windows, started on a fresh account,
// the PNG reader registered, and a temporary folder for source and output
// files.

#include "MainWindowFixture.h"

#include "gui/app/AboutBox.h"
#include "gui/app/FolderDialogs.h"
#include "gui/app/Preview.h"
#include "core/imaging/png/FileFormats.h"
#include "gui/widgets/Grid.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QMimeData>

#include <filesystem>

// The PNG reader's registrations are taken back before the program ends,
// while the picture loader's registry still exists.
class TImageFormatsEnvironment : public ::testing::Environment {
public:
    void TearDown() override { FinalizeFormatUnit(); }
};
inline ::testing::Environment* const ImageFormatsEnvironment =
    ::testing::AddGlobalTestEnvironment(new TImageFormatsEnvironment);

class TListWindowTest : public TMainWindowTest {
protected:
    void SetUp() override
    {
        TMainWindowTest::SetUp();
        RegisterImageFormats(); // stays registered for the whole program
        Start();
        // The secondary windows, in the start-up's order.
        folderDialog = std::make_unique<Tdlgfolder>();
        aboutBox = std::make_unique<Tinfoform>();
        preview = std::make_unique<Tprev>();
        storeDialog = std::make_unique<Tdlgselfolder>();
        QObject::connect(window->pbaddproggress, &QProgressBar::valueChanged,
                         [this](int v) { addProgress.push_back(v); });
    }

    void TearDown() override
    {
        storeDialog.reset();
        preview.reset();
        aboutBox.reset();
        folderDialog.reset();
        TMainWindowTest::TearDown();
    }

    // A path below the temporary folder.
    std::string Path(const std::string& name) const { return FilesDir() + "/" + name; }

    // Writes an RGB PNG of the size (through Qt's own writer).
    std::string MakePng(const std::string& name, int width, int height, QColor color = Qt::darkCyan)
    {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(QString::fromStdString(Path(name)), "PNG"));
        return Path(name);
    }

    void MakeFile(const std::string& name)
    {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        WriteWholeFile(Path(name), "x");
    }

    // The paths of the rows, as the bytes they keep.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        const int col = window->filis->ColumnIndex("clmnPath");
        for (int r = 0; r < window->filis->RowCount(); ++r)
            rows.push_back(window->filis->Path(col, r));
        return rows;
    }

    // Chooses these files in the open dialog and presses Add File(s).
    void AddFiles(const std::vector<std::string>& chosen)
    {
        dialogs.Answer = [chosen](const TDialogRequest& r) {
            TDialogAnswer a;
            a.ModalResult = r.Kind == TDialogRequest::dkOpenFiles ? mrOk : mrYes;
            a.Files = chosen;
            return a;
        };
        window->btaddfiles->click();
        dialogs.Answer = nullptr;
    }

    // Drops the items on the main window as the file browser does: a URI
    // list whose percent-encoding carries each name's bytes.
    void Drop(const std::vector<std::string>& names)
    {
        QByteArray list;
        for (const std::string& n : names)
            list += "file://" + QByteArray::fromStdString(n).toPercentEncoding("/") + "\r\n";
        QMimeData data;
        data.setData("text/uri-list", list);
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
    }

    void ClickCell(int col, int row, Qt::KeyboardModifiers mods = {})
    {
        TVyONekGrid& grid = *window->filis;
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, mods,
                          grid.visualRect(grid.model()->index(row, col)).center());
    }

    int PathColumn() const { return window->filis->ColumnIndex("clmnPath"); }

    // Removed with std::filesystem, which also removes names that are not
    // UTF-8 (Qt's own removal cannot see them).
    TTempFolder files {"quillon-list"};
    std::string FilesDir() const { return files.Path().string(); }
    std::vector<int> addProgress;
    std::unique_ptr<Tdlgfolder> folderDialog;
    std::unique_ptr<Tinfoform> aboutBox;
    std::unique_ptr<Tprev> preview;
    std::unique_ptr<Tdlgselfolder> storeDialog;
};
