/*
 * Shows a file from the main window's source list in a small frameless tool window, scaled to fit
 * its picture area. TImage loads a file, turns its graphic into a QImage once per load and paints
 * it into the rectangle DestRect works out, while a left click released inside it calls OnClick.
 * Tprev makes itself the global prev and puts a gradient panel holding one TImage inside its 229
 * by 173 frame. Each show that the program asks for places the window, loads the grid's selected
 * path, then raises and activates it. The window closes on a picture click or on losing
 * activation, and closing clears the picture.
 */
#include "gui/app/Preview.h"

#include "gui/app/MainWindow.h"
#include "gui/widgets/Controls.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Grid.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

// Set by Tprev's constructor and reset by its destructor; the list page calls show on it.
Tprev* prev = nullptr;

namespace {

// The picture area leaves a 4 pixel margin on each side of the fixed 229 by 173 window: 4 + 221 +
// 4 = 229 and 4 + 165 + 4 = 173.
constexpr int PictureLeft = 4, PictureTop = 4, PictureWidth = 221, PictureHeight = 165;

// The graphic drawn onto a white 24-bit bitmap, as an image Qt can draw.
QImage ImageOf(const TGraphic& graphic)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(graphic.Width(), graphic.Height());
    bitmap.Canvas().Draw(0, 0, graphic);
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
    // Copied one row at a time, width times 3 bytes each, because each row is addressed through
    // its own ScanLine pointer.
    for (int y = 0; y < bitmap.Height(); ++y)
        std::copy_n(bitmap.ScanLine(y), static_cast<std::size_t>(bitmap.Width()) * 3, image.scanLine(y));
    return image;
}

} // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::LoadFromFile(const std::string& fileName)
{
    // Cleared first so that a load that throws leaves the control empty rather than still showing
    // the previous picture.
    Clear();
    FPicture.LoadFromFile(fileName);
    // A null or empty graphic leaves FImage null, so paintEvent draws nothing.
    if (FPicture.Graphic() && !FPicture.Graphic()->Empty())
        FImage = ImageOf(*FPicture.Graphic());
    update();
}

void TImage::Clear()
{
    FPicture.SetGraphic(nullptr);
    FImage = QImage();
    update();
}

QRect TImage::DestRect() const
{
    // Held in 64 bits so that the cross products below cannot overflow int for large pictures.
    const qint64 w = FPicture.Width(), h = FPicture.Height();
    const qint64 cw = width(), ch = height();
    if (w <= 0 || h <= 0)
        return {};
    // The side that meets the area first takes its full length; the other
    // follows, truncated.
    qint64 dw, dh;
    // Compares the aspect ratios w/h and cw/ch by cross-multiplying. For 400x300 in 221x165, 66000
    // < 66300, so the height fills: 165 high and 400*165/300 = 220 wide, at x 0. For 800x200, the
    // width fills: 221 wide and 55 high, at y (165-55)/2 = 55.
    if (w * ch >= h * cw) {
        dw = cw;
        dh = h * cw / w;
    } else {
        dh = ch;
        dw = w * ch / h;
    }
    return QRect(static_cast<int>((cw - dw) / 2), static_cast<int>((ch - dh) / 2), static_cast<int>(dw),
                 static_cast<int>(dh));
}

void TImage::paintEvent(QPaintEvent*)
{
    if (FImage.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(DestRect(), FImage);
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must be inside the control, so a press dragged off the picture does not close
    // the preview. An empty OnClick is skipped.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

Tprev::Tprev() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    prev = this;
    setWindowTitle("  Preview");
    setFixedSize(229, 173);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    VyPanel1 = new TVyPanel(this);
    VyPanel1->setGeometry(rect());
    VyPanel1->setFrameStyle(QFrame::Box | QFrame::Plain);
    VyPanel1->setLineWidth(2);
    VyPanel1->SetGradient(QColor(255, 255, 255), QColor(222, 230, 242));
    imp = new TImage(VyPanel1);
    imp->setGeometry(PictureLeft, PictureTop, PictureWidth, PictureHeight);
    // Errors from the click go through Guarded rather than escaping the event handler.
    imp->OnClick = [this] { Guarded([this] { impClick(); }); };
}

Tprev::~Tprev()
{
    // Checked so that destroying an older instance cannot clear the pointer to a newer one.
    if (prev == this)
        prev = nullptr;
}

void Tprev::FormShow()
{
    const int row = FrUtama->filis->SelectedRow();
    imp->LoadFromFile(FrUtama->filis->Path(FrUtama->filis->ColumnIndex("clmnPath"), row));
}

void Tprev::impClick() { close(); }

void Tprev::FormDeactivate() { close(); }

void Tprev::FormClose() { imp->Clear(); }

void Tprev::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Window-system shows, such as a restore, neither move the window nor reload the file. Only
    // show() calls from the program do.
    if (event->spontaneous())
        return;
    FPlacement.Place(*this);
    // A file that cannot be shown is reported; the preview opens empty.
    Guarded([this] { FormShow(); });
    raise();
    activateWindow();
}

void Tprev::closeEvent(QCloseEvent* event)
{
    Guarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void Tprev::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Losing activation while visible closes the preview, so a click anywhere else dismisses it.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        Guarded([this] { FormDeactivate(); });
}
