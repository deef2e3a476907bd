#pragma once
// Secondary windows are centred on the main window at their first showing
// only; afterwards they keep the place where they were last.

#include <QObject>

class QWidget;

class TCentredOnce : public QObject {
public:
    // Called at every showing: centres the form's frame on the main window's
    // frame the first time. A window manager frames a window only after it
    // is shown; until the frame is known the form is watched, and once it is,
    // still in the first showing, the form is centred again with it.
    void Place(QWidget& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Centre(QWidget& form);

    enum TState { csNotPlaced, csPlacedUnframed, csPlaced } FState = csNotPlaced;
};
