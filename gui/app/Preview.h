#pragma once
// The preview: a small borderless window that shows the file of the source
// list's selected row, fitted into its picture area. It closes on a click on
// the picture and as soon as it loses activation, and holds its picture only
// while it is shown.

#include "gui/app/CentredForm.h"
#include "core/platform/Picture.h"

#include <QImage>
#include <QWidget>

#include <functional>

class TVyPanel;

// The image control: draws its picture scaled to the largest size that fits
// its area with the aspect ratio kept (enlarged as well as reduced), centred.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    // Loads a file through the picture loader; on failure the picture stays
    // empty and the error propagates.
    void LoadFromFile(const std::string& fileName);
    // Gives the control an empty picture.
    void Clear();
    const TPicture& Picture() const { return FPicture; }

    // Where the picture is drawn, in the control's coordinates; empty when
    // there is no picture.
    QRect DestRect() const;

    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TPicture FPicture;
    QImage FImage; // the picture drawn on white, made once per load
};

class Tprev : public QWidget {
    Q_OBJECT

public:
    Tprev();
    ~Tprev() override;

    TVyPanel* VyPanel1 = nullptr;
    TImage* imp = nullptr;

    void FormShow();
    void impClick();
    void FormDeactivate();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TCentredOnce FPlacement;
};

// The preview window, once it exists.
extern Tprev* prev;
