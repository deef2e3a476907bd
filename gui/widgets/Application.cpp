#include "gui/widgets/Application.h"

#include "gui/widgets/Controls.h"

#include <QApplication>
#include <QLayout>
#include <QPalette>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QToolTip>
#include <QWidget>

namespace {

int& Pause()
{
    static int pause = 700;
    return pause;
}

// Answers the hint pause; everything else as the application's style.
class THintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return Pause();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void SetHintColor(const QColor& color)
{
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, color);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
}

void SetHintPause(int milliseconds)
{
    Pause() = milliseconds;
    if (!dynamic_cast<THintStyle*>(QApplication::style()))
        QApplication::setStyle(new THintStyle);
}

int HintPause() { return QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay); }

void AlignControls(QWidget* root)
{
    // A hidden control that was given a new size holds its resize event back
    // until it is shown; deliver it now, so its layout places its children.
    if (QLayout* layout = root->layout())
        layout->activate();
    if (root->testAttribute(Qt::WA_PendingResizeEvent)) {
        root->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent event(root->size(), QSize());
        QApplication::sendEvent(root, &event);
    }
    if (auto* pages = qobject_cast<TVyPageControl*>(root))
        pages->LayoutPages();
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow())
            AlignControls(widget);
    }
}
