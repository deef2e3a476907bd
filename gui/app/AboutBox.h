#pragma once
// The about box: the program's name and version, a few labels and a link to
// the project's web page. Shown modally; closed with its close box.

#include "gui/app/CentredForm.h"

#include <QDialog>
#include <QLabel>

#include <string>

class TVyPanel;

// A label drawn with a soft shadow one pixel below and to the right.
class TVyAATLabel : public QLabel {
    Q_OBJECT

public:
    TVyAATLabel(const QString& text, QWidget* parent);
    void SetShadowColor(const QColor& color) { FShadow = color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FShadow = QColor(0, 0, 0, 40);
};

// A shadowed label that opens its web address in the browser when clicked;
// red and underlined under the mouse.
class TVyAATLinkLabel : public TVyAATLabel {
    Q_OBJECT

public:
    TVyAATLinkLabel(const QString& text, std::string url, QWidget* parent);
    const std::string& Url() const { return FUrl; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHovered(bool hovered);

    std::string FUrl;
    QColor FNormal;
};

class Tinfoform : public QDialog {
    Q_OBJECT

public:
    Tinfoform();
    ~Tinfoform() override;

    TVyPanel* pnback = nullptr; // the gradient panel that fills the window
    QLabel* ibog = nullptr;
    TVyAATLabel* lbcmycap = nullptr;
    TVyAATLabel* lbslog = nullptr;
    TVyAATLabel* lbcopy = nullptr;
    TVyAATLinkLabel* lblnk = nullptr;
    TVyAATLabel* lbvy = nullptr;

    int ShowModal() { return exec(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TCentredOnce FPlacement;
};

// The project's web page, behind the link label.
inline constexpr const char* ProjectHomePage = "https://quillon.invalid/";

// The about box, once it exists.
extern Tinfoform* infoform;
