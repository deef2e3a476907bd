#include "gui/app/CentredForm.h"

#include "gui/app/MainWindow.h"

#include <QWidget>

void TCentredOnce::Place(QWidget& form)
{
    if (FPlaced)
        return;
    FPlaced = true;
    if (!FrUtama)
        return;
    const QRect main = FrUtama->frameGeometry();
    const QRect frame = form.frameGeometry();
    // A window's position is that of its frame.
    form.move(main.center() - QPoint(frame.width() / 2, frame.height() / 2));
}
