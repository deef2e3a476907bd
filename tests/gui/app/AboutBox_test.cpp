/*
 * Checks the about box made by the list-window fixture: its title, its fixed size, its label texts
 * and positions, and the picture it shows. It also checks the link label, which sends an open-url
 * request through the fixture's dialog recorder, reports a failed opening in an error box parented
 * to the about box, and changes colour and underline on hover.
 */
#include "SourceListFixture.h"

#include "tests/support/DesktopOpener.h"

namespace {

using AboutBoxTest = TListWindowTest;

TEST_F(AboutBoxTest, ShowsNameVersionAndItsLabelsInPlace)
{
    // The title starts with two blanks, and the box is fixed at 234 by 152.
    EXPECT_EQ(aboutBox->windowTitle(), "  Info");
    EXPECT_EQ(aboutBox->size(), QSize(234, 152));
    EXPECT_EQ(aboutBox->lbcmycap->text(), "Quillon v1.51");
    EXPECT_EQ(aboutBox->lbcmycap->pos(), QPoint(75, 30));
    EXPECT_TRUE(aboutBox->lbcmycap->font().bold());
    EXPECT_EQ(aboutBox->lbslog->pos(), QPoint(75, 44));
    EXPECT_EQ(aboutBox->lbcopy->pos(), QPoint(75, 57));
    EXPECT_EQ(aboutBox->lblnk->pos(), QPoint(75, 88));
    EXPECT_EQ(aboutBox->lbvy->pos(), QPoint(165, 131));
    EXPECT_EQ(aboutBox->ibog->geometry(), QRect(34, 33, 32, 32));
    // The casts give the list one element type; these labels only need some text, not fixed
    // wording.
    for (QLabel* l : {static_cast<QLabel*>(aboutBox->lbslog), static_cast<QLabel*>(aboutBox->lbcopy),
                      static_cast<QLabel*>(aboutBox->lbvy)})
        EXPECT_FALSE(l->text().isEmpty());
    // Every label fits inside the window.
    for (QLabel* l : aboutBox->findChildren<QLabel*>())
        EXPECT_LE(l->geometry().right(), 234) << l->text().toStdString();
}

TEST_F(AboutBoxTest, ShowsTheProgramsOwnPicture)
{
    const QImage shown = aboutBox->ibog->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // The about box's picture must equal the main window's icon drawn at 32 by 32, the size of
    // ibog.
    EXPECT_EQ(shown, window->windowIcon().pixmap(32, 32).toImage());
}

TEST_F(AboutBoxTest, TheLinkOpensTheProjectPage)
{
    TVyAATLinkLabel& link = *aboutBox->lblnk;
    EXPECT_EQ(link.toolTip(), "More Free Tools");
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    aboutBox->show();
    // The box is shown first so the label receives the click, which lands 3 pixels in at
    // mid-height, on the text.
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, link.height() / 2));
    // The recorder logs the request instead of opening anything, so there is exactly one open-url
    // request.
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Kind, TDialogRequest::dkOpenUrl);
    EXPECT_EQ(dialogs.Requests[0].Path, "https://quillon.invalid/");
    aboutBox->close();
}

TEST_F(AboutBoxTest, ALinkThatNoProgramOpensIsSaidInAnErrorBox)
{
    // The recorder answers that nothing opened, which gives a single error message naming the
    // address.
    dialogs.AnswerOkOpeningNothing();
    aboutBox->show();
    QTest::mouseClick(aboutBox->lblnk, Qt::LeftButton, {}, QPoint(3, aboutBox->lblnk->height() / 2));
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"Cannot open the address \"https://quillon.invalid/\". No program could open it."});
    aboutBox->close();
}

// The desktop's opener starts but fails: the error box stands on the about box.
TEST_F(AboutBoxTest, ALinkWhoseOpenerFailsIsSaidInAnErrorBox)
{
    const TDesktopOpener opener(3);
    dialogs.AnswerAllOpeningOnDesktop(mrOk);
    aboutBox->show();
    QTest::mouseClick(aboutBox->lblnk, Qt::LeftButton, {}, QPoint(3, aboutBox->lblnk->height() / 2));
    // The opener's failure arrives later, so the test polls until the message appears.
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().empty(); }));
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"Cannot open the address \"https://quillon.invalid/\". No program could open it."});
    // The error box's parent is the about box, not the main window.
    EXPECT_EQ(dialogs.Requests.back().Parent, aboutBox.get());
    // The opener was handed the address once, ended by a newline.
    EXPECT_EQ(opener.Handed(), "https://quillon.invalid/\n");
    aboutBox->close();
}

TEST_F(AboutBoxTest, TheLinkTurnsRedAndUnderlinedUnderTheMouse)
{
    TVyAATLinkLabel& link = *aboutBox->lblnk;
    // The colour is saved before hovering, so the leave check compares against the label's own
    // colour.
    const QColor normal = link.palette().color(QPalette::WindowText);
    // Entering turns the link red and underlined; the later Leave event restores both.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&link, &enter);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(link.font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), normal);
    EXPECT_FALSE(link.font().underline());
}

} // namespace
