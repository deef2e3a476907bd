/*
 * Constructs the main window, publishes it through the global FrUtama, builds both pages, and
 * shows only the list page.
 */
#include "app/MainWindow.h"

#include <QWidget>

TFrUtama* FrUtama = nullptr;

TFrUtama::TFrUtama(QWidget* parent) : QMainWindow(parent)
{
    FrUtama = this;
    setWindowTitle("Vondrel - Quillon 1.51");
    auto* listPage = new QWidget(this);
    BuildListPage(listPage);
    auto* optionsPage = new QWidget(this);
    BuildRunPanel(optionsPage);
    setCentralWidget(listPage);
}

TFrUtama::~TFrUtama()
{
    // Clears the global only while it still points at this window.
    if (FrUtama == this)
        FrUtama = nullptr;
}

void TFrUtama::UpdateStatus() {}
