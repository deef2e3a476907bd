#pragma once
// Secondary windows are centred on the main window at their first showing
// only; afterwards they keep the place where they were last.

#include <QObject>
#include <QRect>

class QWidget;

class TCentredOnce : public QObject {
public:
    // Called at every showing. The first centres the form's frame on the main
    // window's frame. A window manager frames a window only after it is
    // shown, and may report its frame, size and place in more than one step,
    // late on a busy machine: each report that has the frame elsewhere or of
    // another size centres the form again, until the person moves it (a
    // move once the form is framed and active) or it is hidden.
    void Place(QWidget& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Looks at the frame as the window system last reported it.
    void Follow(QWidget& form);
    void Centre(QWidget& form);
    void Stop(QWidget& form);

    enum TState { csNotPlaced, csCentring, csPlaced } FState = csNotPlaced;
    QRect FTarget;         // the frame as it was last centred
    bool FFramed = false;  // whether its frame was known then
    bool FQueued = false;  // a Follow is on its way
};
