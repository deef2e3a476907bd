#include "gui/app/CentredForm.h"

#include "gui/app/MainWindow.h"

#include <QEvent>
#include <QWidget>

namespace {

// Whether the window system has put a frame around the window yet.
bool Framed(const QWidget& form) { return form.frameGeometry().size() != form.size(); }

} // namespace

void TCentredOnce::Place(QWidget& form)
{
    if (FState != csNotPlaced) {
        FState = csPlaced; // a later showing keeps the place
        form.removeEventFilter(this);
        return;
    }
    Centre(form);
    FState = Framed(form) ? csPlaced : csPlacedUnframed;
    if (FState == csPlacedUnframed)
        form.installEventFilter(this);
}

bool TCentredOnce::eventFilter(QObject* watched, QEvent* event)
{
    // The frame is known by the time the window is moved, activated or
    // painted. The form is centred once it has handled the event (and so
    // fitted its outer size to the frame), and never inside a paint.
    const QEvent::Type type = event->type();
    auto* form = qobject_cast<QWidget*>(watched);
    if (form && FState == csPlacedUnframed && form->isVisible() && Framed(*form) &&
        (type == QEvent::Move || type == QEvent::ActivationChange || type == QEvent::Paint)) {
        FState = csPlaced;
        form->removeEventFilter(this);
        QMetaObject::invokeMethod(this, [this, form] { Centre(*form); }, Qt::QueuedConnection);
    }
    return false;
}

void TCentredOnce::Centre(QWidget& form)
{
    if (!FrUtama)
        return;
    const QRect main = FrUtama->frameGeometry();
    const QRect frame = form.frameGeometry();
    // A window's position is that of its frame.
    form.move(main.center() - QPoint(frame.width() / 2, frame.height() / 2));
}
