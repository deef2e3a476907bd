/*
 * Tests the image button and the PNG picture class. A click runs OnClick, and an exception thrown
 * there ends up as one recorded dialog rather than leaving click(). A disabled button runs
 * nothing. The PNG class must decode pixels as QImage does, reject data that is not PNG, and
 * register for the extension in either case.
 */
#include "gui/widgets/ImageButton.h"

#include "tests/support/QtTestSupport.h"
#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "core/platform/Picture.h"
#include "gui/widgets/ButtonImages.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ImageButton, ClickRunsTheHandlerInsideTheGuard)
{
    EnsureApplication();
    // Every dialog the guard raises is recorded here and answered with mrOk.
    TDialogRecorder dialogs;
    dialogs.AnswerAll(mrOk);
    TVyPNGBttn button;
    button.SetCaption("Exit");
    button.SetHint("Exit Application");
    SetButtonImages(button, bgExit);
    EXPECT_EQ(button.Caption(), "Exit");
    EXPECT_EQ(button.toolTip(), "Exit Application");
    EXPECT_FALSE(button.NormalImage().isNull());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);

    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(WaitForExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // The handler throws, yet click() returns and the test goes on: the exception's message
    // becomes the text of the single recorded dialog.
    button.OnClick = [] { throw EConvertError("failed"); };
    button.click();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Text, "failed");

    // The handler still throws, so a request count that stays at 1 shows it did not run.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(dialogs.Requests.size(), 1u);
}

TEST(ImageButton, PackPngClassDecodesThroughQt)
{
    EnsureApplication();
    const std::string file = std::string(QUILLON_TESTDATA_DIR) + "/pngsuite/basn2c08.png";
    TVYPNGObj png;
    png.LoadFromFile(file);
    const QImage oracle(QString::fromStdString(file));
    ASSERT_FALSE(oracle.isNull());
    ASSERT_EQ(png.Width(), oracle.width());
    ASSERT_EQ(png.Height(), oracle.height());
    TBitmap target;
    target.SetPixelFormat(pf24bit);
    target.SetSize(png.Width(), png.Height());
    target.Canvas().Draw(0, 0, png);
    // The sampled points assume the image is at least 32 pixels each way. TColor holds red in the
    // low byte, green in the next, and blue in the third.
    for (const QPoint p : {QPoint(0, 0), QPoint(31, 0), QPoint(5, 17), QPoint(31, 31)}) {
        const QRgb rgb = oracle.pixel(p);
        const TColor c = target.PixelColor(p.x(), p.y());
        EXPECT_EQ(c & 0xFF, static_cast<TColor>(qRed(rgb)));
        EXPECT_EQ((c >> 8) & 0xFF, static_cast<TColor>(qGreen(rgb)));
        EXPECT_EQ((c >> 16) & 0xFF, static_cast<TColor>(qBlue(rgb)));
    }

    // Bytes that are no PNG raise EInvalidGraphic.
    TMemoryStream junk(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'});
    EXPECT_THROW(png.LoadFromStream(junk), EInvalidGraphic);
}

TEST(ImageButton, PackRegistersPng)
{
    RegisterVYPNGObj();
    EXPECT_EQ(TPicture::ClassForExtension("png"), &TVYPNGObj::Class);
    EXPECT_EQ(TPicture::ClassForExtension("PNG"), &TVYPNGObj::Class);
    // Unregistering leaves the picture class table as the other tests expect to find it.
    TPicture::UnregisterGraphicClass(TVYPNGObj::Class);
}

} // namespace
