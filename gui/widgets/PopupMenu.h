#pragma once
// A popup menu that a control opens on its own when the user asks for its
// context menu, as long as AutoPopup is true at that moment.

#include <QMenu>

class TPopupMenu : public QMenu {
public:
    explicit TPopupMenu(QWidget* parent = nullptr) : QMenu(parent) {}

    bool AutoPopup = true;
};
