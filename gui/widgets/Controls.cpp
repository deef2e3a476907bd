/*
 * Qt widgets with the Vy controls' behaviour. Handlers are std::function members that run through
 * Fire, and text crosses into Qt through TextToQt, TextFromQt and PathToQt. The page control keeps
 * its own page list and current index next to its tab bar and places tabs and pages by hand,
 * without a layout. The spin edit and the numeric edit store their range and force the value into
 * it only when focus leaves or a step is taken.
 */
#include "gui/widgets/Controls.h"

#include "gui/widgets/Dialogs.h"
#include "gui/widgets/TextAndPaths.h"
#include "core/platform/NumberText.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>
#include <QTabBar>

#include <algorithm>
#include <climits>

namespace {
// An unset handler is skipped; a set one runs inside Guarded.
void Fire(const TNotifyEvent& handler)
{
    if (handler)
        Guarded(handler);
}
} // namespace

// --- TVyPanel ---

TVyPanel::TVyPanel(QWidget* parent) : QFrame(parent) {}

void TVyPanel::SetGradient(const QColor& top, const QColor& bottom)
{
    FTop = top;
    FBottom = bottom;
    update();
}

void TVyPanel::SetCaption(const std::string& caption)
{
    FCaption = TextToQt(caption);
    update();
}

std::string TVyPanel::Caption() const { return TextFromQt(FCaption); }

void TVyPanel::paintEvent(QPaintEvent* event)
{
    // A default QColor is invalid, so until SetGradient is called only the frame and caption are
    // painted; the gradient comes first so the frame and caption are drawn over it.
    if (FTop.isValid()) {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, FTop);
        gradient.setColorAt(1, FBottom);
        painter.fillRect(rect(), gradient);
    }
    QFrame::paintEvent(event);
    if (!FCaption.isEmpty()) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
    }
}

// --- TVyGroupBox ---

TVyGroupBox::TVyGroupBox(const std::string& caption, QWidget* parent) : QGroupBox(TextToQt(caption), parent) {}

// --- TVyTabSheet, TVyPageControl ---

TVyTabSheet::TVyTabSheet(QWidget* parent) : QWidget(parent) {}

void TVyTabSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only non-spontaneous shows, those caused by show() in the program, including its window
    // being shown, run OnShow; shows that come from the window system do not.
    if (!event->spontaneous())
        Fire(OnShow);
}

namespace {
// Tabs of one fixed width.
class TFixedTabBar : public QTabBar {
public:
    explicit TFixedTabBar(QWidget* parent) : QTabBar(parent) {}
    // Every tab takes this width whatever its caption; the height stays the one QTabBar computes.
    int TabWidth = 150;

protected:
    QSize tabSizeHint(int index) const override
    {
        return {TabWidth, QTabBar::tabSizeHint(index).height()};
    }
};
} // namespace

TVyPageControl::TVyPageControl(QWidget* parent) : QWidget(parent), FTabs(new TFixedTabBar(this))
{
    FTabs->setDrawBase(true);
    FTabs->setExpanding(false);
    // A tab click goes through SetActivePageIndex, so the pages switch with it.
    connect(FTabs, &QTabBar::currentChanged, this, [this](int index) { SetActivePageIndex(index); });
}

void TVyPageControl::AddPage(TVyTabSheet* page, const std::string& caption, const std::string& hint)
{
    page->setParent(this);
    FPages.push_back(page);
    page->hide();
    // "&" marks the access key; one before a blank is shown as itself.
    QString text = TextToQt(caption);
    // "Save & Load" becomes "Save && Load" and shows a literal ampersand, while "&File" still
    // marks F as the access key.
    text.replace("& ", "&& ");
    const int index = FTabs->addTab(text);
    FTabs->setTabToolTip(index, TextToQt(hint));
    // Only while no page is current does the new page become current and shown; later pages stay
    // hidden until selected.
    if (FCurrent < 0) {
        FCurrent = index;
        page->show();
    }
    LayoutPages();
}

void TVyPageControl::SetTabWidth(int width)
{
    // The cast holds because FTabs is always the TFixedTabBar made in the constructor.
    static_cast<TFixedTabBar*>(FTabs)->TabWidth = width;
    LayoutPages();
}

void TVyPageControl::SetActivePageIndex(int index)
{
    // The first test also ends the reentry: setCurrentIndex emits currentChanged, which calls back
    // here with index already equal to FCurrent.
    if (index == FCurrent || index < 0 || index >= PageCount())
        return;
    TVyTabSheet* old = ActivePage();
    FCurrent = index;
    FTabs->setCurrentIndex(index); // reenters here and returns at once
    if (old)
        old->hide();
    Page(index)->show();
}

void TVyPageControl::LayoutPages()
{
    const int tabHeight = FTabs->sizeHint().height();
    FTabs->setGeometry(0, 0, width(), tabHeight);
    // The page area is clamped at zero height, so a control 30 pixels high under a 40-pixel tab
    // row gives pages a height of 0, not -10.
    const QRect area(0, tabHeight, width(), std::max(0, height() - tabHeight));
    for (TVyTabSheet* page : FPages)
        page->setGeometry(area);
}

void TVyPageControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPages();
}

// --- status bar ---

TVyStatusPane::TVyStatusPane(QWidget* parent) : QLabel(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void TVyStatusPane::SetText(const std::string& text) { setText(TextToQt(text)); }
std::string TVyStatusPane::Text() const { return TextFromQt(text()); }

TVyStatusBar::TVyStatusBar(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
}

TVyStatusPane* TVyStatusBar::AddPane(int width)
{
    auto* pane = new TVyStatusPane(this);
    if (width >= 0)
        pane->setFixedWidth(width);
    // Fixed-width panes get stretch 0 and a rest pane gets stretch 1, so the rest pane alone takes
    // the leftover space.
    static_cast<QHBoxLayout*>(layout())->addWidget(pane, width >= 0 ? 0 : 1);
    return pane;
}

// --- TVyProgressBar ---

TVyProgressBar::TVyProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

void TVyProgressBar::SetPosition(int percent)
{
    // An unchanged value causes no repaint; repaint() paints at once, without waiting for the
    // event loop.
    if (percent == value())
        return;
    setValue(percent);
    if (isVisible())
        repaint(); // no events are processed while a loop runs
}

// --- TVyEdit ---

TVyEdit::TVyEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] { Fire(OnChange); });
}

// While the edit still shows exactly the decoding of the bytes last set, those bytes are answered,
// even if they are not UTF-8; otherwise the shown text is encoded.
std::string TVyEdit::Text() const { return text() == FShown ? FBytes : TextFromQt(text()); }

void TVyEdit::SetText(const std::string& text)
{
    // The comparison is made before FBytes is replaced, so it checks against the bytes the edit
    // held until now.
    const bool changed = text != Text();
    FBytes = text;
    FShown = PathToQt(text);
    if (FShown != this->text())
        setText(FShown); // runs OnChange
    else if (changed)
        Fire(OnChange); // other bytes that show alike
}

// --- TVySpinEdit ---

TVySpinEdit::TVySpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(true);
}

void TVySpinEdit::SetRange(int minValue, int maxValue)
{
    FMin = minValue;
    FMax = maxValue;
}

std::string TVySpinEdit::Text() const { return TextFromQt(text()); }
void TVySpinEdit::SetText(const std::string& text) { lineEdit()->setText(TextToQt(text)); }

// Reading has a side effect: an empty text is replaced by the minimum.
int TVySpinEdit::Value()
{
    if (text().isEmpty()) {
        SetValue(FMin);
        return FMin;
    }
    return SpinEditValue(Text(), FMin);
}

void TVySpinEdit::SetValue(int value) { lineEdit()->setText(QString::number(value)); }

int TVySpinEdit::Clamp(int value) const { return std::min(std::max(value, FMin), FMax); }

void TVySpinEdit::StepValue(long long delta)
{
    // The sum is taken in long long so it cannot overflow int; Value() = INT_MAX with delta 5 is
    // clamped to INT_MAX before narrowing, then to the range.
    const long long next = static_cast<long long>(Value()) + delta;
    SetValue(Clamp(static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX))));
}

void TVySpinEdit::stepBy(int steps) { StepValue(static_cast<long long>(steps) * FIncrement); }

void TVySpinEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // The page keys are handled here and accepted, so the base class does not also act on
        // them.
        StepValue(event->key() == Qt::Key_PageUp ? FPageIncrement : -FPageIncrement);
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TVySpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // Leaving the edit rewrites its text as the clamped value, so 250 with range 0 to 100 becomes
    // 100.
    SetValue(Clamp(Value()));
}

// --- TVyNumericEdit ---

TVyNumericEdit::TVyNumericEdit(QWidget* parent) : QLineEdit(parent) {}

std::string TVyNumericEdit::Text() const { return TextFromQt(text()); }
void TVyNumericEdit::SetText(const std::string& text) { setText(TextToQt(text)); }

void TVyNumericEdit::SetRange(int minValue, int maxValue)
{
    FMin = minValue;
    FMax = maxValue;
}

int TVyNumericEdit::Value()
{
    if (text().isEmpty()) {
        SetValue(FMin);
        return FMin;
    }
    // No clamping happens here; the value is forced into the range only on focus out.
    return NumericEditValue(Text());
}

void TVyNumericEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    SetValue(std::min(std::max(Value(), FMin), FMax));
}

// --- TVyTrackBar ---

TVyTrackBar::TVyTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::TicksBelow);
    connect(this, &QSlider::valueChanged, this, [this] { Fire(OnChange); });
}

// --- TVyRadioButton ---

TVyRadioButton::TVyRadioButton(const std::string& caption, QWidget* parent) : QRadioButton(TextToQt(caption), parent)
{
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        // toggled fires for unchecking as well; only the button that becomes checked runs OnClick.
        if (checked)
            Fire(OnClick);
    });
}

// --- TVyComboBox ---

TVyComboBox::TVyComboBox(QWidget* parent) : QComboBox(parent) { setEditable(false); }

void TVyComboBox::SetItems(const std::vector<std::string>& items)
{
    clear();
    for (const std::string& item : items)
        addItem(TextToQt(item));
}

// An index outside 0 to count() - 1 becomes -1, which clears the selection.
void TVyComboBox::SetItemIndex(int index) { setCurrentIndex(index >= 0 && index < count() ? index : -1); }
