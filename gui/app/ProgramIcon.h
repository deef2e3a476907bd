#pragma once
// The program's own picture: the main window's icon, shown in the about box.

#include <QIcon>

QIcon ProgramIcon();
