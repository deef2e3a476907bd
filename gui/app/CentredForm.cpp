#include "gui/app/CentredForm.h"

#include "gui/app/MainWindow.h"

#include <QEvent>
#include <QWidget>

namespace {

// Whether the window's frame is known: it has none, or the window system
// has put one around it.
bool FrameKnown(const QWidget& form)
{
    return form.windowFlags().testFlag(Qt::FramelessWindowHint) || form.frameGeometry().size() != form.size();
}

} // namespace

void TCentredOnce::Place(QWidget& form)
{
    if (FState != csNotPlaced) {
        Stop(form); // a later showing keeps the place
        return;
    }
    FState = csCentring;
    form.installEventFilter(this);
    Centre(form);
}

bool TCentredOnce::eventFilter(QObject* watched, QEvent* event)
{
    auto* form = qobject_cast<QWidget*>(watched);
    if (!form || FState != csCentring)
        return false;
    switch (event->type()) {
    case QEvent::Hide:
        Stop(*form);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ActivationChange:
    case QEvent::Paint:
        // Looked at once the form has handled the event (and so fitted its
        // outer size to a new frame), and never inside a paint.
        if (!FQueued) {
            FQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this, form] {
                    FQueued = false;
                    Follow(*form);
                },
                Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return false;
}

void TCentredOnce::Follow(QWidget& form)
{
    if (FState != csCentring)
        return;
    const QRect frame = form.frameGeometry();
    const bool framed = FrameKnown(form);
    if (frame == FTarget && framed == FFramed)
        return;
    // Only a framed, active window can be moved by the person; before, the
    // window manager is still placing it.
    if (frame.size() == FTarget.size() && framed && FFramed && form.isActiveWindow())
        Stop(form);
    else
        Centre(form);
}

void TCentredOnce::Centre(QWidget& form)
{
    if (!FrUtama) {
        Stop(form);
        return;
    }
    const QRect main = FrUtama->frameGeometry();
    const QSize frame = form.frameGeometry().size();
    // A window's position is that of its frame.
    FTarget = QRect(main.center() - QPoint(frame.width() / 2, frame.height() / 2), frame);
    FFramed = FrameKnown(form);
    form.move(FTarget.topLeft());
}

void TCentredOnce::Stop(QWidget& form)
{
    FState = csPlaced;
    form.removeEventFilter(this);
}
