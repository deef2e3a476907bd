#pragma once
// The open dialog of the source list. Execute first offers the request to the
// dialog hook (kind dkOpenFiles), so tests answer it; otherwise it shows
// Qt's own file dialog, which adds nothing to the desktop's list of recently
// used files.

#include <QFileDialog>

#include <string>
#include <vector>

enum TOpenOption { ofAllowMultiSelect = 1, ofHideReadOnly = 2, ofEnableSizing = 4, ofDontAddToRecent = 8 };

class TOpenDialog {
public:
    std::string Title;
    // "description|pattern[|description|pattern...]"
    std::string Filter;
    std::string DefaultExt;  // "*.png" or "png"
    std::string InitialDir;
    int Options = 0;         // TOpenOption bits

    // Runs the dialog; true when the user confirmed. Files then holds the
    // chosen files as full paths, in the dialog's order.
    bool Execute();
    std::vector<std::string> Files;
};

// Qt's own file dialog set up as the open dialog asks. It does not insist
// that a file exists: every name chosen or typed is returned (the caller
// reports what loading it raises). A single typed folder is opened instead.
// It opens wide enough to show its detail columns whole.
class TOpenFileDialog : public QFileDialog {
    Q_OBJECT

public:
    TOpenFileDialog(const TOpenDialog& options, QWidget* parent);

    // The chosen and typed names as full paths, in the dialog's order.
    std::vector<std::string> Names() const;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList TypedNames() const;
    void FitDetailColumns();

    bool FSized = false;
};
