#pragma once
// The control pack's visual controls, as Qt widgets with the behaviour the
// windows rely on: panels, group boxes, the page control with its sheets, the
// status bar with its panes, the progress bar, framed edits, the spin edit
// and the numeric edit, the track bar, radio buttons and drop-down lists.
// Every event handler runs inside the platform's guard.

#include <QAbstractSpinBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>

#include <functional>
#include <string>
#include <vector>

class QTabBar;

using TNotifyEvent = std::function<void()>;

// A panel: a plain area, optionally with a vertical gradient and a caption
// drawn in its middle.
class TVyPanel : public QFrame {
    Q_OBJECT

public:
    explicit TVyPanel(QWidget* parent = nullptr);
    void SetGradient(const QColor& top, const QColor& bottom);
    void SetCaption(const std::string& caption);
    std::string Caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FTop, FBottom;
    QString FCaption;
};

// A group box; its caption keeps its blanks ("  Resize  ").
class TVyGroupBox : public QGroupBox {
    Q_OBJECT

public:
    explicit TVyGroupBox(const std::string& caption, QWidget* parent = nullptr);
};

// One page of a page control. OnShow runs each time the page becomes the
// shown page (and when its window is shown while it is the current page).
class TVyTabSheet : public QWidget {
    Q_OBJECT

public:
    explicit TVyTabSheet(QWidget* parent = nullptr);
    TNotifyEvent OnShow;

protected:
    void showEvent(QShowEvent* event) override;
};

// Pages with a row of tabs. Every page, shown or not, is kept at the size of
// the page area, so a hidden page's controls can be measured.
class TVyPageControl : public QWidget {
    Q_OBJECT

public:
    explicit TVyPageControl(QWidget* parent = nullptr);

    // Appends a page with its tab caption ("&" marks the access key, and
    // shows as itself before a blank) and hint.
    void AddPage(TVyTabSheet* page, const std::string& caption, const std::string& hint);
    void SetTabWidth(int width);

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TVyTabSheet* Page(int index) const { return FPages.at(static_cast<std::size_t>(index)); }
    int TabIndex() const { return FCurrent; }
    TVyTabSheet* ActivePage() const { return FCurrent < 0 ? nullptr : Page(FCurrent); }
    // Makes the page current: the old one hides, the new one shows and runs
    // its OnShow. Making the current page current again does nothing.
    void SetActivePageIndex(int index);
    QTabBar* TabBar() const { return FTabs; }

    // Places the tab row and sizes every page to the page area now.
    void LayoutPages();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* FTabs;
    std::vector<TVyTabSheet*> FPages;
    int FCurrent = -1;
};

// The status bar and its panes: fixed-width panes from the left, and a last
// pane that takes the rest.
class TVyStatusPane : public QLabel {
    Q_OBJECT

public:
    explicit TVyStatusPane(QWidget* parent = nullptr);
    void SetText(const std::string& text);
    std::string Text() const;
};

class TVyStatusBar : public QFrame {
    Q_OBJECT

public:
    explicit TVyStatusBar(QWidget* parent = nullptr);
    // A pane of the width in pixels, or one that takes the rest (width < 0).
    TVyStatusPane* AddPane(int width);
};

// A progress bar from 0 to 100 % that repaints itself at once on every change.
class TVyProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit TVyProgressBar(QWidget* parent = nullptr);
    int Position() const { return value(); }
    void SetPosition(int percent);
};

// A framed edit. OnChange runs at every change of the text. SetText takes
// bytes, which need not be UTF-8 (the store folder is a path), and shows
// them decoded; Text answers those same bytes while the edit still shows
// them, and a text typed since as UTF-8.
class TVyEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TVyEdit(QWidget* parent = nullptr);
    std::string Text() const;
    void SetText(const std::string& text);
    TNotifyEvent OnChange;

private:
    std::string FBytes; // as last set
    QString FShown;     // what FBytes show as
};

// The spin edit: any text may be typed; the value is forced into its range
// only when the focus leaves the edit or the arrows (steps of 1) or the page
// keys (steps of 5) change it.
class TVySpinEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    explicit TVySpinEdit(QWidget* parent = nullptr);
    void SetRange(int minValue, int maxValue);
    void SetIncrement(int step) { FIncrement = step; }
    void SetPageIncrement(int step) { FPageIncrement = step; }

    std::string Text() const;
    void SetText(const std::string& text);
    // The text as a number, rounded half to even; an empty text reads as the
    // minimum and then shows it; a text that is no number gives the minimum.
    int Value();
    void SetValue(int value);

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int Clamp(int value) const;
    // The value plus delta, forced into the range.
    void StepValue(long long delta);

    int FMin = 0, FMax = 100, FIncrement = 1, FPageIncrement = 5;
};

// The numeric edit: the value is read from the digits, decimal separator,
// exponent and sign of the text; it is forced into the range and shown with
// the display format "0" when the focus leaves the edit.
class TVyNumericEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TVyNumericEdit(QWidget* parent = nullptr);
    void SetRange(int minValue, int maxValue);

    std::string Text() const;
    void SetText(const std::string& text);
    // An empty text reads as the minimum and then shows it; a text in which
    // no number remains gives 0.
    int Value();
    void SetValue(int value) { setText(QString::number(value)); }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    int FMin = 0, FMax = 100;
};

// The track bar: a position in a range, ticks and a page size. OnChange runs
// whenever the position changes, by the user or by code.
class TVyTrackBar : public QSlider {
    Q_OBJECT

public:
    explicit TVyTrackBar(QWidget* parent = nullptr);
    int Position() const { return value(); }
    // A position outside the range takes the nearer end.
    void SetPosition(int position) { setValue(position); }
    TNotifyEvent OnChange;
};

// A radio button. The radio buttons with one parent form one group. OnClick
// runs whenever the button becomes checked, by the user or by code, and only
// then: checking a checked button does nothing.
class TVyRadioButton : public QRadioButton {
    Q_OBJECT

public:
    explicit TVyRadioButton(const std::string& caption, QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    TNotifyEvent OnClick;
};

// A drop-down list of fixed items.
class TVyComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TVyComboBox(QWidget* parent = nullptr);
    void SetItems(const std::vector<std::string>& items);
    // -1 when no item is selected.
    int ItemIndex() const { return currentIndex(); }
    // An index outside the items leaves no item selected.
    void SetItemIndex(int index);
};
