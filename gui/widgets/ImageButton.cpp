/*
 * A flat button that paints one of three pictures beside an optional caption, and a PNG graphic
 * that decodes a stream into a 24-bit bitmap. CurrentImage picks the pressed, hover or normal
 * picture, falling back to normal. The hover state comes from the enter and leave events. The size
 * comes from the normal picture and the caption. The graphic registers under "PNG", reads the
 * whole stream, decodes it with Qt and writes each pixel's bytes into the bitmap's scan lines with
 * red and blue swapped.
 */
#include "gui/widgets/ImageButton.h"

#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Picture.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/TextAndPaths.h"

#include <QImage>
#include <QPainter>
#include <QStyleOption>

#include <climits>
#include <vector>

namespace {
constexpr int ImageGap = 4;  // between the picture and the caption
constexpr int Padding = 6;   // around the content
} // namespace

TVyPNGBttn::TVyPNGBttn(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus); // the button takes no focus: edits keep theirs
    setAttribute(Qt::WA_Hover);
    // OnClick runs inside Guarded, so an exception shows an error box instead of escaping the
    // click slot.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            Guarded(OnClick);
    });
}

void TVyPNGBttn::SetCaption(const std::string& caption)
{
    setText(TextToQt(caption));
    // The size hint depends on the caption's width, so the layout must ask again.
    updateGeometry();
}

std::string TVyPNGBttn::Caption() const { return TextFromQt(text()); }

void TVyPNGBttn::SetHint(const std::string& hint) { setToolTip(TextToQt(hint)); }

std::string TVyPNGBttn::Hint() const { return TextFromQt(toolTip()); }

void TVyPNGBttn::SetImages(const QPixmap& normal, const QPixmap& pressed, const QPixmap& hover)
{
    FNormal = normal;
    FPressed = pressed;
    FHover = hover;
    updateGeometry();
    update();
}

const QPixmap& TVyPNGBttn::CurrentImage() const
{
    // Pressed wins over hover. A picture that is not set falls back to the normal one.
    if (isDown() && !FPressed.isNull())
        return FPressed;
    if (FHovered && !FHover.isNull())
        return FHover;
    return FNormal;
}

QSize TVyPNGBttn::sizeHint() const
{
    // Logical size, so a high-DPI picture counts at its display size. Without a picture, 16x16 is
    // assumed. A 24x24 picture with a 40-pixel caption gives width 24+12+4+40 = 80.
    const QSize image = FNormal.isNull() ? QSize(16, 16) : FNormal.deviceIndependentSize().toSize();
    int width = image.width() + 2 * Padding;
    if (!text().isEmpty())
        width += ImageGap + fontMetrics().horizontalAdvance(text());
    const int height = std::max(image.height(), fontMetrics().height()) + 2 * Padding;
    return {width, height};
}

void TVyPNGBttn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (FHovered || isDown())) {
        painter.setPen(QColor(120, 140, 170));
        painter.setBrush(isDown() ? QColor(190, 205, 230) : QColor(225, 235, 250));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    const QPixmap& image = CurrentImage();
    const QSize imageSize = image.isNull() ? QSize() : image.deviceIndependentSize().toSize();
    int x = Padding;
    if (text().isEmpty())
        x = (width() - imageSize.width()) / 2;
    if (!image.isNull()) {
        if (!isEnabled())
            painter.setOpacity(0.35);
        painter.drawPixmap(x, (height() - imageSize.height()) / 2, image);
        painter.setOpacity(1.0);
        x += imageSize.width() + ImageGap;
    }
    if (!text().isEmpty()) {
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(QRect(x, 0, width() - x - Padding / 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
}

void TVyPNGBttn::enterEvent(QEnterEvent* event)
{
    FHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TVyPNGBttn::leaveEvent(QEvent* event)
{
    FHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- The pack's PNG graphic ---

const TGraphicClass TVYPNGObj::Class{"TVYPNGObj", nullptr, [] { return std::unique_ptr<TGraphic>(new TVYPNGObj); }};

void TVYPNGObj::LoadFromStream(TStream& stream)
{
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    // Reads 64 KiB chunks until Read answers 0 or less, so the whole stream is held in memory
    // before decoding.
    for (std::int64_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    QImage image;
    // Data longer than INT_MAX is refused as invalid, because its length could not be passed to
    // Qt.
    if (data.size() > static_cast<std::size_t>(INT_MAX)) // Qt takes the length as int
        throw EInvalidGraphic("Invalid PNG image");
    if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "PNG"))
        throw EInvalidGraphic("Invalid PNG image");
    // The conversion drops any alpha channel. RGB888 stores R,G,B, and the loop swaps the first
    // and third bytes, so the bitmap receives B,G,R.
    image = image.convertToFormat(QImage::Format_RGB888);
    FBitmap.SetPixelFormat(pf24bit);
    FBitmap.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* in = image.constScanLine(y);
        std::uint8_t* out = FBitmap.ScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
}

void TVYPNGObj::DrawOn(TBitmap& target, int x, int y) const { FBitmap.DrawOn(target, x, y); }

void RegisterVYPNGObj() { TPicture::RegisterFileFormat("PNG", "Portable Network Graphics", TVYPNGObj::Class); }
