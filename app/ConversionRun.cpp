/*
 * Defines the run-panel builder, whose body leaves the given page untouched.
 */
#include "app/MainWindow.h"

void TFrUtama::BuildRunPanel(QWidget*) {}
