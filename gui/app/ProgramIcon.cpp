/*
 * Paints the program's icon as vector drawing at 16, 24, 32, 48, 64 and 128 pixels into one QIcon,
 * so each use can take the size that suits it. Picture scales its painter so that a 32-unit design
 * fills any square: a frame, sky, sun and hill, then a quill with a short nib line.
 */
#include "gui/app/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A framed photograph (sky, sun and a hill: the PNG) with a quill across
// its corner, drawn on a 32-unit square at any size.
QPixmap Picture(int size)
{
    QPixmap pixmap(size, size);
    // Transparent, so that the rounded corners and the quill's outside show whatever lies behind
    // the icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At 16 pixels the factor is 0.5, so the 25-unit frame is drawn 12.5 pixels wide.
    p.scale(size / 32.0, size / 32.0);

    p.setPen(QPen(QColor(60, 70, 90), 1));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(QRectF(2.5, 4.5, 25, 22), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 175, 230));
    p.drawRect(QRectF(5, 7, 20, 17));
    p.setBrush(QColor(245, 200, 70));
    p.drawEllipse(QPointF(19.5, 11.5), 2.5, 2.5);
    QPainterPath hill;
    hill.moveTo(5, 24);
    hill.cubicTo(9, 14, 14, 15, 25, 21);
    hill.lineTo(25, 24);
    hill.closeSubpath();
    p.setBrush(QColor(70, 150, 80));
    p.drawPath(hill);

    QPainterPath quill;
    quill.moveTo(30, 2);
    quill.cubicTo(24, 4, 19, 11, 17, 19);
    quill.cubicTo(22, 15, 27, 9, 30, 2);
    p.setPen(QPen(QColor(90, 60, 40), 0.8));
    p.setBrush(QColor(235, 235, 240));
    p.drawPath(quill);
    p.drawLine(QPointF(17, 19), QPointF(15.5, 22.5));
    return pixmap;
}

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(Picture(size));
    return icon;
}
