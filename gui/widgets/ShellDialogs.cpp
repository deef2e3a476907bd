#include "gui/widgets/ShellDialogs.h"

#include "gui/widgets/Dialogs.h"
#include "gui/widgets/TextAndPaths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QShowEvent>
#include <QStringList>
#include <QTreeView>

#include <algorithm>

namespace {

// "desc|pattern|desc|pattern" as Qt's name filters "desc (pattern)".
QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = TextToQt(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return filters;
}

} // namespace

TOpenFileDialog::TOpenFileDialog(const TOpenDialog& options, QWidget* parent)
    : QFileDialog(parent, TextToQt(options.Title), PathToQt(options.InitialDir))
{
    // Qt's own dialog: the desktop's native one would record the files as
    // recently used, and could not return names that do not exist.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's modes for opening insist on existing files; "any file" takes a
    // typed name as it is, and the views may still select several.
    setFileMode(QFileDialog::AnyFile);
    if (options.Options & ofAllowMultiSelect)
        for (const char* name : {"listView", "treeView"})
            if (auto* view = findChild<QAbstractItemView*>(name))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSizeGripEnabled((options.Options & ofEnableSizing) != 0);
    setNameFilters(NameFilters(options.Filter));
    QString suffix = TextToQt(options.DefaultExt);
    suffix.remove(QStringLiteral("*.")).remove(QLatin1Char('.'));
    setDefaultSuffix(suffix);
}

// The name edit holds the whole choice: what was typed, or the files picked
// in the view, each quoted when there are several. Qt's own answer leaves
// out the typed names once one of them names a file it has selected.
QStringList TOpenFileDialog::TypedNames() const
{
    const auto* edit = findChild<QLineEdit*>("fileNameEdit");
    const QString text = edit ? edit->text().trimmed() : QString();
    if (text.isEmpty())
        return selectedFiles();
    QStringList names;
    if (!text.contains('"')) {
        names << text;
    } else {
        const QStringList parts = text.split('"');
        for (qsizetype i = 1; i < parts.size(); i += 2) // every other part is a gap
            names << parts[i];
    }
    for (QString& name : names) {
        name = QFileInfo(directory(), name).absoluteFilePath();
        const bool hasSuffix = QFileInfo(name).fileName().contains('.');
        if (!hasSuffix && !defaultSuffix().isEmpty() && !QFileInfo(name).isDir())
            name += '.' + defaultSuffix();
    }
    return names;
}

std::vector<std::string> TOpenFileDialog::Names() const
{
    std::vector<std::string> names;
    for (const QString& name : TypedNames())
        names.push_back(PathFromQt(name));
    return names;
}

void TOpenFileDialog::accept()
{
    const QStringList names = TypedNames();
    if (names.isEmpty())
        return;
    if (names.size() == 1 && QFileInfo(names.first()).isDir()) {
        setDirectory(names.first());
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
            edit->clear();
        return;
    }
    QDialog::accept();
}

void TOpenFileDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    if (FSized || event->spontaneous())
        return;
    FSized = true;
    // The folder's rows arrive from the model's worker after the showing:
    // fit the columns to them as each folder is loaded.
    if (auto* model = findChild<QFileSystemModel*>())
        connect(model, &QFileSystemModel::directoryLoaded, this, &TOpenFileDialog::FitDetailColumns);
    FitDetailColumns();
}

void TOpenFileDialog::FitDetailColumns()
{
    auto* details = findChild<QTreeView*>("treeView");
    if (!details)
        return;
    // The columns after the name (size, type, date) take the width their
    // texts need; the name column keeps its own.
    QHeaderView* header = details->header();
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int before = header->sectionSize(column);
        details->resizeColumnToContents(column);
        header->resizeSection(column, std::max(before, header->sectionSize(column)));
    }
    // Widen the dialog by what the detail view lacks for its columns and a
    // scroll bar beside them; it never narrows.
    const int needed = header->length() + details->verticalScrollBar()->sizeHint().width() +
                       2 * details->frameWidth();
    const int lacking = needed - details->width();
    if (lacking > 0)
        resize(width() + lacking, height());
}

bool TOpenDialog::Execute()
{
    Files.clear();
    TDialogRequest request;
    request.Kind = TDialogRequest::dkOpenFiles;
    request.Title = Title;
    request.InitialDir = InitialDir;
    request.Filter = Filter;
    TDialogAnswer answer;
    if (AnswerFromHook(request, answer)) {
        if (answer.ModalResult != mrOk)
            return false;
        Files = answer.Files;
        return true;
    }

    // The dialog runs an event loop of its own, in which its parent can go
    // and take the dialog with it: then it counts as cancelled.
    const QPointer<TOpenFileDialog> dialog = new TOpenFileDialog(*this, QApplication::activeWindow());
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    if (accepted)
        Files = dialog->Names();
    delete dialog;
    return accepted;
}
