/*
 * Builds the about box: a fixed-size tool dialog whose gradient panel carries the program icon,
 * text labels drawn with a one-pixel shadow, and a link label that turns red and underlined under
 * the mouse. Constructing the dialog records it in the global infoform, and the destructor clears
 * that pointer only while it still points at this dialog. Each label gets its font and colour
 * before adjustSize, so its size fits the text as it will be drawn. Showing the dialog hands
 * placement to TCentredOnce, which centres it on the main window.
 */
#include "gui/app/AboutBox.h"

#include "gui/app/ProgramIcon.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/Dialogs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

Tinfoform* infoform = nullptr;

namespace {

// Arial where it is installed, else the system's sans-serif font.
QFont Arial(double points, bool bold = false)
{
    QFont font("Arial");
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void SetTextColor(QLabel& label, const QColor& color)
{
    // QLabel paints its text in the WindowText role, and the colour only takes effect once the
    // changed palette is set back on the label.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

TVyAATLabel::TVyAATLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TVyAATLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    const QRect area = contentsRect();
    // The shadow goes first, offset by one pixel, so the text drawn over it covers all but its
    // lower right edge.
    painter.setPen(FShadow);
    painter.drawText(area.translated(1, 1), static_cast<int>(alignment()), text());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, static_cast<int>(alignment()), text());
}

TVyAATLinkLabel::TVyAATLinkLabel(const QString& text, std::string url, QWidget* parent)
    : TVyAATLabel(text, parent), FUrl(std::move(url))
{
    setCursor(Qt::PointingHandCursor);
    setToolTip("More Free Tools");
}

void TVyAATLinkLabel::SetHovered(bool hovered)
{
    QFont f = font();
    f.setUnderline(hovered);
    setFont(f);
    // The colour before hovering is saved on entering, so leaving restores it; a leave with no
    // enter before it finds FNormal still invalid and keeps the current colour.
    if (hovered) {
        FNormal = palette().color(QPalette::WindowText);
        SetTextColor(*this, Qt::red);
    } else if (FNormal.isValid()) {
        SetTextColor(*this, FNormal);
    }
}

void TVyAATLinkLabel::enterEvent(QEnterEvent* event)
{
    TVyAATLabel::enterEvent(event);
    SetHovered(true);
}

void TVyAATLinkLabel::leaveEvent(QEvent* event)
{
    TVyAATLabel::leaveEvent(event);
    SetHovered(false);
}

void TVyAATLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Checking the release position means a press dragged off the label and released elsewhere
    // opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Guarded([this] { OpenUrl(FUrl, window()); });
}

Tinfoform::Tinfoform()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    infoform = this;
    setWindowTitle("  Info");
    setFixedSize(234, 152);

    pnback = new TVyPanel(this);
    // The panel is sized after setFixedSize, so rect() is already 234 by 152 and the gradient
    // fills the whole window.
    pnback->setGeometry(rect());
    pnback->SetGradient(QColor(252, 253, 255), QColor(150, 170, 205));

    ibog = new QLabel(pnback);
    ibog->setGeometry(34, 33, 32, 32);
    ibog->setPixmap(ProgramIcon().pixmap(32, 32));
    ibog->setAttribute(Qt::WA_TranslucentBackground);

    auto label = [this](const char* text, int x, int y, const QFont& font, const QColor& color) {
        auto* l = new TVyAATLabel(text, pnback);
        l->setFont(font);
        SetTextColor(*l, color);
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    lbcmycap = label("Quillon v1.51", 75, 30, Arial(8, true), Qt::black);
    lbslog = label("Batch PNG to JPEG converter", 75, 44, Arial(7.5), Qt::black);
    lbcopy = label("\u00a9 2026 The Quillon authors", 75, 57, Arial(7.5), Qt::black);
    lbvy = label("Quillon team", 165, 131, Arial(7.5), Qt::white);
    lbvy->SetShadowColor(Qt::gray);

    lblnk = new TVyAATLinkLabel("quillon.invalid", ProjectHomePage, pnback);
    lblnk->setFont(Arial(8));
    SetTextColor(*lblnk, QColor(0, 0, 128));
    lblnk->move(75, 88);
    lblnk->adjustSize();
}

Tinfoform::~Tinfoform()
{
    if (infoform == this)
        infoform = nullptr;
}

void Tinfoform::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show the program itself asks for reaches Place; a spontaneous one from the window
    // system, such as a restore, leaves the placement alone.
    if (!event->spontaneous())
        FPlacement.Place(*this);
}
