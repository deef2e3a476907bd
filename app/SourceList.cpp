/*
 * Defines the list-page builder, whose body leaves the given page untouched.
 */
#include "app/MainWindow.h"

void TFrUtama::BuildListPage(QWidget*) {}
