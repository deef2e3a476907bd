#pragma once
// Application-wide settings of the windows: the hints' colour and pause, and
// the synchronous alignment of a window's controls.

#include <QColor>

class QWidget;

// The background colour of every hint.
void SetHintColor(const QColor& color);
// The pause before a hint shows, in milliseconds.
void SetHintPause(int milliseconds);
int HintPause();

// Brings the geometry of every control below root up to date now, shown or
// not, so that sizes can be read before the window is shown and on pages
// that are hidden.
void AlignControls(QWidget* root);
