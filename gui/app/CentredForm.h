#pragma once
// Secondary windows are centred on the main window at their first showing
// only; afterwards they keep the place where they were last.

class QWidget;

class TCentredOnce {
public:
    // Centres the form on the main window the first time it is called.
    void Place(QWidget& form);

private:
    bool FPlaced = false;
};
