/*
 * Checks the wrapped controls in one window, each test adding its controls to a fresh 300 by 200
 * window with a vertical layout. Edit controls show a value out of range while being typed in, and
 * force it into the range only when focus leaves or a step is taken. The other tests check when
 * change, click and show handlers run, and that a handler's exception goes to the dialog hook.
 * They also cover clamped indices and how widths are shared out. Show is called only where focus,
 * clicks or real geometry need a visible, active window.
 */
#include "gui/widgets/Controls.h"

#include "tests/support/QtTestSupport.h"
#include "core/platform/Exceptions.h"
#include "gui/widgets/Application.h"

#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The layout reparents every control passed to Add into the window, so all of them go with the
// unique_ptr.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        window = std::make_unique<QWidget>();
        window->resize(300, 200);
        // Passing the window as parent installs this layout, which Add then reaches through
        // window->layout().
        new QVBoxLayout(window.get());
    }
    template <class T>
    T* Add(T* control)
    {
        window->layout()->addWidget(control);
        return control;
    }
    void Show()
    {
        window->show();
        // An ASSERT inside a void helper returns only from Show, so the test goes on even if the
        // window never becomes active.
        ASSERT_TRUE(WaitForActive(window.get()));
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(ControlsTest, SpinEditForcesItsRangeOnlyOnLeavingAndStepping)
{
    auto* spin = Add(new TVySpinEdit);
    auto* other = Add(new QLineEdit);
    spin->SetRange(10, 999);
    spin->SetValue(75);
    Show();

    spin->setFocus();
    // While the edit has focus, a value below the range is kept as typed. Moving focus away forces
    // it up to 10.
    spin->SetText("5");
    EXPECT_EQ(spin->Value(), 5);
    EXPECT_EQ(spin->Text(), "5");
    other->setFocus();
    EXPECT_EQ(spin->Text(), "10");

    spin->SetText("");
    EXPECT_EQ(spin->Value(), 10); // an empty text reads as 10 and shows it
    EXPECT_EQ(spin->Text(), "10");

    spin->SetText("5");
    spin->stepBy(1); // 5 + 1, forced into the range
    EXPECT_EQ(spin->Text(), "10");
    spin->SetText("998");
    // 998 plus 1 gives 999; the next step would give 1000 and is held at 999.
    spin->stepBy(1);
    spin->stepBy(1);
    EXPECT_EQ(spin->Text(), "999");

    spin->setFocus();
    spin->SetText("50");
    // PageUp steps by 5 (50 to 55) and the Down key steps by 1 (55 to 54).
    QTest::keyClick(spin, Qt::Key_PageUp);
    EXPECT_EQ(spin->Text(), "55");
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(spin->Text(), "54");
    // "12.5x" is not read as a whole number, so Value falls back to the range's lowest value, 10.
    spin->SetText("12.5x");
    EXPECT_EQ(spin->Value(), 10);
}

// When focus leaves: 12.6 rounds to 13; 5, "abc" and an empty text all become 10; 9999 fits both
// the range and the four-character limit.
TEST_F(ControlsTest, NumericEditShowsItsValueWhenLeft)
{
    auto* edit = Add(new TVyNumericEdit);
    auto* other = Add(new QLineEdit);
    edit->SetRange(10, 9999);
    edit->setMaxLength(4);
    Show();
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"12.6", "13"}, {"5", "10"}, {"abc", "10"}, {"800", "800"}, {"9999", "9999"}, {"", "10"}};
    for (const auto& c : cases) {
        edit->setFocus();
        edit->SetText(c.typed);
        other->setFocus();
        EXPECT_EQ(edit->Text(), c.shown) << c.typed;
    }
    edit->SetText("7px");
    // Only the leading digits are read: "7px" gives 7.
    EXPECT_EQ(edit->Value(), 7);
    EXPECT_EQ(edit->Text(), "7px"); // unchecked until left
}

TEST_F(ControlsTest, TrackBarHoldsItsRangeAndReportsEveryChange)
{
    auto* bar = Add(new TVyTrackBar);
    bar->setRange(60, 100);
    bar->SetPosition(90);
    int changes = 0;
    bar->OnChange = [&] { ++changes; };
    // OnChange runs only on real changes. Setting 90 again counts nothing, while 150 (held at 100)
    // and 0 (held at 60) count one change each.
    bar->SetPosition(90);
    EXPECT_EQ(changes, 0);
    bar->SetPosition(150);
    EXPECT_EQ(bar->Position(), 100);
    bar->SetPosition(0);
    EXPECT_EQ(bar->Position(), 60);
    EXPECT_EQ(changes, 2);
}

// Setting a button checked in code runs OnClick only when it was unchecked before. Buttons that
// share a parent form one group.
TEST_F(ControlsTest, RadioButtonClickRunsWhenItBecomesCheckedOnly)
{
    auto* a = Add(new TVyRadioButton("a"));
    auto* b = Add(new TVyRadioButton("b"));
    a->SetChecked(true);
    int clicksA = 0, clicksB = 0;
    a->OnClick = [&] { ++clicksA; };
    b->OnClick = [&] { ++clicksB; };
    a->SetChecked(true); // already checked: nothing
    EXPECT_EQ(clicksA, 0);
    b->SetChecked(true); // one group: a is unchecked, its handler does not run
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(clicksA, 0);
    EXPECT_EQ(clicksB, 1);
    Show();
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(6, a->height() / 2)); // on the indicator
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(clicksA, 1);
}

// The exception thrown inside OnClick during SetChecked is caught and turned into one error box
// carrying the exception's text.
TEST_F(ControlsTest, HandlerExceptionsGoToTheExceptionHandler)
{
    TDialogRecorder dialogs;
    dialogs.AnswerAll(mrOk);
    auto* a = Add(new TVyRadioButton("a"));
    a->OnClick = [] { throw EConvertError("bad value"); };
    a->SetChecked(true);
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Text, "bad value");
    EXPECT_EQ(dialogs.Requests[0].Type, mtError);
}

// Any index outside 0 to 2, such as 3 or 100, leaves nothing selected, and ItemIndex reads -1.
TEST_F(ControlsTest, ComboBoxOutOfRangeSelectsNothing)
{
    auto* list = Add(new TVyComboBox);
    list->SetItems({"No Change", "lowercase", "UPPERCASE"});
    for (int index : {0, 2, -1, 3, 100}) {
        list->SetItemIndex(index);
        EXPECT_EQ(list->ItemIndex(), index >= 0 && index < 3 ? index : -1) << index;
    }
}

// OnShow runs when the window shows page 0, when the page switches to 1, and when a click returns
// to 0. Setting 1 a second time adds nothing, which gives {0,1,0}.
TEST_F(ControlsTest, PageControlShowsOnePageAndRunsItsShowHandler)
{
    auto* pages = Add(new TVyPageControl);
    auto* first = new TVyTabSheet;
    auto* second = new TVyTabSheet;
    pages->AddPage(first, "&First", "hint 1");
    pages->AddPage(second, "&Second", "hint 2");
    // The width applies to every tab, so tab 1 is 150 pixels wide as well.
    pages->SetTabWidth(150);
    std::vector<int> shown;
    first->OnShow = [&] { shown.push_back(0); };
    second->OnShow = [&] { shown.push_back(1); };
    Show();
    EXPECT_EQ(shown, std::vector<int>{0}); // the current page shows with its window
    EXPECT_EQ(pages->TabIndex(), 0);
    EXPECT_EQ(pages->TabBar()->tabRect(1).width(), 150);
    EXPECT_EQ(pages->TabBar()->tabToolTip(1), "hint 2");

    pages->SetActivePageIndex(1);
    pages->SetActivePageIndex(1); // current already: nothing
    QTest::mouseClick(pages->TabBar(), Qt::LeftButton, {}, pages->TabBar()->tabRect(0).center());
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // A hidden page keeps the size of the page area.
    EXPECT_EQ(second->size(), first->size());
}

// AlignControls lays out a window that was never shown, through both nested layouts. With zero
// margins at both levels, the leaf gets the full 321 by 123.
TEST_F(ControlsTest, AlignControlsSizesControlsOfAHiddenWindow)
{
    QWidget hidden;
    auto* layout = new QVBoxLayout(&hidden);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    layout->addWidget(inner);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    auto* leaf = new QWidget;
    innerLayout->addWidget(leaf);
    hidden.resize(321, 123);
    AlignControls(&hidden);
    EXPECT_EQ(leaf->size(), QSize(321, 123));
}

TEST_F(ControlsTest, ProgressBarAndStatusPanes)
{
    auto* bar = Add(new TVyStatusBar);
    TVyStatusPane* left = bar->AddPane(185);
    TVyStatusPane* rest = bar->AddPane(-1);
    auto* progress = Add(new TVyProgressBar);
    Show();
    left->SetText(" Added 0 items ");
    EXPECT_EQ(left->Text(), " Added 0 items ");
    EXPECT_EQ(left->width(), 185);
    // A pane of width -1 takes what is left: the bar's width, less the fixed 185, less one layout
    // spacing between the two panes.
    EXPECT_EQ(rest->width(), bar->width() - 185 - bar->layout()->spacing());
    progress->SetPosition(42);
    EXPECT_EQ(progress->Position(), 42);
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
}

} // namespace
