#include "gui/widgets/ShellDialogs.h"

#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace {

QString Decode(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// "desc|pattern|desc|pattern" as Qt's name filters "desc (pattern)".
QStringList NameFilters(const std::string& filter)
{
    const QStringList parts = Decode(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return filters;
}

} // namespace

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

    QFileDialog dialog(QApplication::activeWindow(), Decode(Title), Decode(InitialDir));
    // Qt's own dialog: the desktop's native one would record the files as
    // recently used.
    dialog.setOption(QFileDialog::DontUseNativeDialog, (Options & ofDontAddToRecent) != 0);
    dialog.setFileMode((Options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setSizeGripEnabled((Options & ofEnableSizing) != 0);
    dialog.setNameFilters(NameFilters(Filter));
    QString suffix = Decode(DefaultExt);
    suffix.remove(QStringLiteral("*.")).remove(QLatin1Char('.'));
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (const QString& name : dialog.selectedFiles())
        Files.push_back(QFile::encodeName(name).toStdString());
    return true;
}
