#include "gui/app/CentredForm.h"

#include "gui/app/MainWindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace {

// The frame the window system has put round the window, read from it now;
// nothing while the window is not framed yet. A frameless window is its own
// frame.
std::optional<QMargins> KnownFrameMargins(const QWidget& window)
{
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return QMargins();
    // Asked of the window itself: the widget's copy of the frame is renewed
    // only when the window moves or changes size, and a window manager may
    // report the frame after both.
    const QWindow* handle = window.windowHandle();
    if (!handle)
        return std::nullopt;
    const QMargins margins = handle->frameMargins();
    // Before the window manager has said how wide its frame is, the frame is
    // measured from the window it reparented the form into, which may not
    // have its size yet: a side below zero is such a frame under way.
    if (margins.isNull() || margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return std::nullopt;
    return margins;
}

// The client area as the window itself has it: what the window system last
// reported, or what was asked of it since. The widget's copy can differ: a
// report of the size the window had before the last request (sent before the
// window system took that request) leaves the widget at the size asked for
// and the window at the size reported, and only a report of another size
// would bring them together again.
QRect ClientGeometry(const QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    return handle ? handle->geometry() : window.geometry();
}

// The window's outer rectangle: its frame when known, else the window.
QRect OuterGeometry(const QWidget& window)
{
    const std::optional<QMargins> margins = KnownFrameMargins(window);
    return margins ? ClientGeometry(window).marginsAdded(*margins) : ClientGeometry(window);
}

} // namespace

void TCentredOnce::Place(QWidget& form)
{
    if (FState != csNotPlaced) {
        Stop(); // a later showing keeps the place
        return;
    }
    FForm = &form;
    FState = csCentring;
    form.installEventFilter(this);
    // The window sees the window system's reports and exposures, not all of
    // which reach the form.
    if (QWindow* handle = form.windowHandle())
        handle->installEventFilter(this);
    Follow(false);
}

bool TCentredOnce::eventFilter(QObject* watched, QEvent* event)
{
    if (FState != csCentring || (watched != FForm && watched != FForm->windowHandle()))
        return false;
    switch (event->type()) {
    case QEvent::Hide:
        if (watched == FForm)
            Stop();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // The window system's reports reach the window, even those that
        // only confirm what the form asked for, which the form is not told.
        if (watched != FForm && event->spontaneous())
            FReported = true;
        [[fallthrough]];
    case QEvent::Expose:
    case QEvent::ActivationChange:
    case QEvent::Paint:
        // Looked at once the form has handled the event, and never inside a
        // paint.
        if (!FQueued) {
            FQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    FQueued = false;
                    const bool reported = std::exchange(FReported, false);
                    Follow(reported);
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return false;
}

void TCentredOnce::Follow(bool reported)
{
    if (FState != csCentring)
        return;
    // Once the window system has reported it framed in its place, the form
    // stands elsewhere or at another size only because the person moved it
    // or changed its size, by the frame or by the size grip.
    if (FInPlace && ClientGeometry(*FForm) != FAsked) {
        Stop();
        return;
    }
    const std::optional<QMargins> margins = KnownFrameMargins(*FForm);
    const QRect frame = OuterGeometry(*FForm);
    const bool fitted = !FOuterSize || !margins || frame.size() == *FOuterSize;
    if (frame == FTarget && margins.has_value() == FFramed && fitted)
        FInPlace = FInPlace || (reported && FFramed);
    else if (FCentrings == MaxCentrings)
        Stop();
    else
        Centre(margins);
}

void TCentredOnce::Centre(const std::optional<QMargins>& margins)
{
    if (!FrUtama) {
        Stop();
        return;
    }
    const QSize frame = FOuterSize && margins ? *FOuterSize : OuterGeometry(*FForm).size();
    const QRect main = OuterGeometry(*FrUtama);
    FTarget = QRect(main.center() - QPoint(frame.width() / 2, frame.height() / 2), frame);
    FFramed = margins.has_value();
    FInPlace = false; // until the window system reports it there
    ++FCentrings;
    // Placed by its client area, which the frame surrounds.
    FAsked = FTarget.marginsRemoved(margins.value_or(QMargins()));
    // The window is asked for its place and its size together. A widget
    // whose own size is already the one asked for would ask only to move,
    // and the window system would be handed the window's size with the move:
    // after a report of an old size, the old one.
    if (QWindow* handle = FForm->windowHandle())
        handle->setGeometry(FAsked);
    FForm->setGeometry(FAsked);
}

void TCentredOnce::Stop()
{
    FState = csPlaced;
    FForm->removeEventFilter(this);
    if (QWindow* handle = FForm->windowHandle())
        handle->removeEventFilter(this);
}
