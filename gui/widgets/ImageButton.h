#pragma once
// The image button of the control pack: a caption beside a picture, drawn
// from one of three PNG images (normal, pressed, hover), a hint and a click
// event. The same pack holds a PNG graphic class that loads through Qt and
// registers itself with the picture loader for "png" at start-up.

#include "core/platform/Graphics.h"

#include <QAbstractButton>
#include <QPixmap>

#include <functional>
#include <string>

class TVyPNGBttn : public QAbstractButton {
    Q_OBJECT

public:
    explicit TVyPNGBttn(QWidget* parent = nullptr);

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    // The hint shows as the button's tool tip.
    void SetHint(const std::string& hint);
    std::string Hint() const;

    // The pictures of the three states; the pressed and hover ones fall back
    // to the normal one while they are null.
    void SetImages(const QPixmap& normal, const QPixmap& pressed, const QPixmap& hover);
    const QPixmap& NormalImage() const { return FNormal; }

    // The click handler; it runs inside the platform's guard.
    std::function<void()> OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QPixmap& CurrentImage() const;

    QPixmap FNormal, FPressed, FHover;
    bool FHovered = false;
};

// The pack's PNG graphic: decodes through Qt into a 32-bit bitmap.
class TVYPNGObj : public TGraphic {
public:
    static const TGraphicClass Class;
    const TGraphicClass& ClassType() const override { return Class; }

    int Width() const override { return FBitmap.Width(); }
    int Height() const override { return FBitmap.Height(); }
    void SetWidth(int value) override { FBitmap.SetWidth(value); }
    void SetHeight(int value) override { FBitmap.SetHeight(value); }

    // Reads the whole stream; a stream Qt cannot decode as PNG raises
    // EInvalidGraphic.
    void LoadFromStream(TStream& stream) override;
    void DrawOn(TBitmap& target, int x, int y) const override;

    const TBitmap& Bitmap() const { return FBitmap; }

private:
    TBitmap FBitmap;
};

// Registers TVYPNGObj with the picture loader for "png", as the pack does
// when the program's units start.
void RegisterVYPNGObj();
