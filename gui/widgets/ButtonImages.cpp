/*
 * Draws each TButtonGlyph with QPainter into a transparent 24-pixel square pixmap and gives an
 * image button three such pictures. Picture paints the glyph, shifted by an offset if asked, and
 * then tints only the painted pixels with white or black. SetButtonImages makes the three pictures
 * from one glyph, and MakeImageButton builds a button, sets its caption, hint and pictures, and
 * sizes it.
 */
#include "gui/widgets/ButtonImages.h"

#include "gui/widgets/ImageButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Side of every pixmap in pixels; all glyph coordinates below lie inside this square.
constexpr int Size = 24;

// A folder with a tab at its upper left, filled with c and outlined with whatever pen the caller
// has set.
void DrawFolder(QPainter& p, const QColor& c)
{
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(2, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8);
    path.lineTo(22, 8);
    path.lineTo(22, 20);
    path.lineTo(2, 20);
    path.closeSubpath();
    p.drawPath(path);
}

// A sheet 13 by 18 pixels starting at x, with three text lines, the last one shorter; callers pass
// x = 3 to leave room for a mark on the right.
void DrawPage(QPainter& p, const QColor& c, int x = 5)
{
    p.setBrush(c);
    p.drawRect(x, 3, 13, 18);
    p.drawLine(x + 3, 8, x + 10, 8);
    p.drawLine(x + 3, 12, x + 10, 12);
    p.drawLine(x + 3, 16, x + 8, 16);
}

// Replaces the painter's pen with a 3-pixel round-capped pen in c, and the painter keeps that pen
// afterwards; each arm reaches r from the centre, so cx = 16, r = 4 spans x 12 to 20.
void DrawCross(QPainter& p, const QColor& c, int cx, int cy, int r)
{
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(cx - r, cy - r, cx + r, cy + r);
    p.drawLine(cx - r, cy + r, cx + r, cy - r);
}

void DrawPlus(QPainter& p, const QColor& c, int cx, int cy, int r)
{
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(cx - r, cy, cx + r, cy);
    p.drawLine(cx, cy - r, cx, cy + r);
}

// Every glyph starts with a 1-pixel outline pen; cases that call DrawCross or DrawPlus leave the
// painter with their thicker pen.
void DrawGlyph(QPainter& p, TButtonGlyph glyph)
{
    const QColor outline(60, 70, 90);
    const QColor blue(70, 130, 210), green(60, 160, 80), red(200, 60, 50), yellow(240, 200, 80),
        paper(250, 250, 245);
    p.setPen(QPen(outline, 1));
    switch (glyph) {
    case bgList:
        // Four rows 5 pixels apart: a square bullet at y = 4, 9, 14, 19 and a line through its
        // middle at y + 1.
        for (int i = 0; i < 4; ++i) {
            p.setBrush(blue);
            p.drawRect(3, 4 + 5 * i, 3, 3);
            p.drawLine(9, 5 + 5 * i, 21, 5 + 5 * i);
        }
        break;
    case bgConvert: {
        p.setBrush(blue);
        QPainterPath arrow;
        arrow.moveTo(3, 9);
        arrow.lineTo(14, 9);
        arrow.lineTo(14, 4);
        arrow.lineTo(22, 12);
        arrow.lineTo(14, 20);
        arrow.lineTo(14, 15);
        arrow.lineTo(3, 15);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
    }
    case bgExit:
        p.setBrush(paper);
        p.drawRect(4, 3, 12, 18);
        DrawCross(p, red, 16, 12, 4);
        break;
    case bgInfo:
        p.setBrush(blue);
        p.drawEllipse(2, 2, 20, 20);
        // The dot and stem are drawn with a white round pen over the blue disc.
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(12, 7);
        p.drawLine(12, 11, 12, 17);
        break;
    case bgExplore:
        DrawFolder(p, yellow);
        p.setBrush(Qt::white);
        p.drawEllipse(9, 10, 7, 7);
        // A thicker outline pen draws the lens handle.
        p.setPen(QPen(outline, 2));
        p.drawLine(15, 16, 19, 19);
        break;
    case bgBrowse:
        DrawFolder(p, yellow);
        break;
    case bgStart: {
        p.setBrush(green);
        QPainterPath play;
        play.moveTo(6, 3);
        play.lineTo(21, 12);
        play.lineTo(6, 21);
        play.closeSubpath();
        p.drawPath(play);
        break;
    }
    case bgAddFolder:
        DrawFolder(p, yellow);
        DrawPlus(p, green, 16, 15, 4);
        break;
    case bgAddFiles:
        DrawPage(p, paper, 3);
        DrawPlus(p, green, 17, 16, 4);
        break;
    case bgDeleteSelected:
        DrawPage(p, paper, 3);
        DrawCross(p, red, 17, 16, 3);
        break;
    case bgClearList:
        p.setBrush(paper);
        p.drawRect(3, 4, 14, 16);
        DrawCross(p, red, 16, 15, 4);
        break;
    }
}

QPixmap Picture(TButtonGlyph glyph, int shade, int offset)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The offset moves the whole glyph; an offset of 1 moves it one pixel right and down.
    painter.translate(offset, offset);
    DrawGlyph(painter, glyph);
    if (shade != 0) {
        // SourceAtop lets the fill land only where the glyph has already painted, so the
        // background stays transparent; shade -50 lays black at alpha 50, and shade 60 lays white
        // at alpha 60.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(pixmap.rect(), shade > 0 ? QColor(255, 255, 255, shade) : QColor(0, 0, 0, -shade));
    }
    return pixmap;
}

} // namespace

void SetButtonImages(TVyPNGBttn& button, TButtonGlyph glyph)
{
    // The three pictures: plain, darkened by 50 and shifted one pixel, and lightened by 60.
    button.SetImages(Picture(glyph, 0, 0), Picture(glyph, -50, 1), Picture(glyph, 60, 0));
}

TVyPNGBttn* MakeImageButton(QWidget* parent, const std::string& caption, const std::string& hint,
                            TButtonGlyph glyph)
{
    auto* button = new TVyPNGBttn(parent);
    button->SetCaption(caption);
    button->SetHint(hint);
    SetButtonImages(*button, glyph);
    // The size hint is taken after the caption and pictures are set, so it accounts for them.
    button->resize(button->sizeHint());
    return button;
}
