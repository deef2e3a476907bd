#pragma once
// Secondary windows are centred on the main window at their first showing
// only; afterwards they keep the place where they were last.

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

class TCentredOnce : public QObject {
public:
    TCentredOnce() = default;
    // For a form whose size is that of its whole window, frame included: its
    // client area is fitted to OuterSize once the frame is known.
    explicit TCentredOnce(QSize outerSize) : FOuterSize(outerSize) {}

    // Called at every showing. The first centres the form's frame on the main
    // window's frame. A window manager frames a window only after it is
    // shown, and may report its frame, size and place in more than one step,
    // late on a busy machine: each look that finds the frame elsewhere or of
    // another size fits and centres the form again, until it is hidden or,
    // once the window system has reported it framed in its place, the person
    // moves it or changes its size.
    void Place(QWidget& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Looks at the frame as the window system reports it now; Reported
    // when the window system has reported a move or a new size since the
    // last look.
    void Follow(bool reported);
    void Centre(const std::optional<QMargins>& margins);
    void Stop();

    // A window manager that keeps putting the form elsewhere has its way.
    static constexpr int MaxCentrings = 20;

    std::optional<QSize> FOuterSize;
    QWidget* FForm = nullptr;
    enum TState { csNotPlaced, csCentring, csPlaced } FState = csNotPlaced;
    QRect FTarget;           // the frame as it was last centred
    QRect FAsked;            // the client area asked for then
    bool FFramed = false;    // whether its frame was known then
    bool FInPlace = false;   // reported framed at FTarget
    int FCentrings = 0;
    bool FQueued = false;    // a Follow is on its way
    bool FReported = false;  // ... after a report of the window system
};
