#pragma once
// The main window: the tool bar, the list page, the options page and the
// status line. Its handlers live in the files of the work they belong to:
// MainWindow.cpp (start-up, frame, status), Options*.cpp (the options page),
// SourceList.cpp (the list page), ConversionRun.cpp (the start button and
// the run).

#include <QMainWindow>

class TFrUtama : public QMainWindow {
    Q_OBJECT

public:
    explicit TFrUtama(QWidget* parent = nullptr);
    ~TFrUtama() override;

    // Refreshes the status line, the empty-list panel, the grid's popup,
    // ReadyToConvert and the start button.
    void UpdateStatus();

    // ---- list page (SourceList.cpp) ----
    // Builds the list page's controls on the page.
    void BuildListPage(QWidget* page);

    // ---- conversion run (ConversionRun.cpp) ----
    // Builds the start button and the progress panel on the options page.
    void BuildRunPanel(QWidget* parent);
};

// The main window, once it exists.
extern TFrUtama* FrUtama;
