/*
 * Exercises the picture preview window that the main window's list opens. Each test lists a file
 * and starts the preview through the fixture's ShowPreviewOf: the file is dropped, its row
 * selected, and the Preview Image action triggered. The tests cover the window's size and its
 * inset picture area, proportional fitting and centring, the pixels drawn, and how the preview
 * closes and releases its picture. They also cover the messages for a file that cannot be read or
 * has an unknown extension, and centring only at the first showing. The fixture's dialog recorder
 * supplies the messages, and an empty Requests list means no message box appeared.
 */
#include "SourceListFixture.h"

#include "gui/widgets/Controls.h"

namespace {

class PreviewTest : public TListWindowTest {
protected:
    // Lists the file, selects its row and shows the preview.
    void ShowPreviewOf(const std::string& path)
    {
        window->WMDropFiles({path});
        // The Preview action works on the selected row, so the new last row is selected first.
        window->filis->SelectRow(window->filis->RowCount() - 1);
        window->PreviewImage1->trigger();
    }
};

TEST_F(PreviewTest, IsABorderlessWhiteWindowOfItsSize)
{
    EXPECT_TRUE(preview->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(preview->size(), QSize(229, 173));
    // The picture area is inset 4 pixels on each side: 229 - 8 = 221 wide and 173 - 8 = 165 high.
    EXPECT_EQ(preview->imp->geometry(), QRect(4, 4, 221, 165));
}

struct TFitCase {
    int Width, Height;
    QRect Expected;
};

TEST_F(PreviewTest, PicturesAreFittedProportionallyAndCentred)
{
    const TFitCase cases[] = {
        {800, 400, QRect(0, 27, 221, 110)},  // reduced, centred vertically
        {400, 380, QRect(24, 0, 173, 165)},  // reduced, centred horizontally
        {20, 10, QRect(0, 27, 221, 110)},    // enlarged
        {221, 165, QRect(0, 0, 221, 165)},   // fits exactly
    };
    for (const TFitCase& c : cases) {
        ShowPreviewOf(MakePng(std::to_string(c.Width) + "x" + std::to_string(c.Height) + ".png", c.Width, c.Height));
        ASSERT_TRUE(preview->isVisible());
        ASSERT_NE(preview->imp->Picture().Graphic(), nullptr);
        EXPECT_EQ(preview->imp->DestRect(), c.Expected) << c.Width << " x " << c.Height;
        // Closing before the next case makes every case a fresh showing.
        preview->close();
    }
    EXPECT_TRUE(dialogs.Requests.empty());
}

TEST_F(PreviewTest, TheDrawnPictureIsTheFile)
{
    ShowPreviewOf(MakePng("red.png", 40, 20, Qt::red));
    const QImage shot = preview->imp->grab().toImage();
    const QRect r = preview->imp->DestRect();
    EXPECT_EQ(shot.pixelColor(r.center()), QColor(Qt::red));
    // For 40x20 the picture is drawn from y = 27, so 5 pixels above it lies the panel, whose red
    // value matches the corner pixel.
    EXPECT_EQ(shot.pixelColor(r.center().x(), r.top() - 5).red(), shot.pixelColor(0, 0).red()); // outside: the panel
    preview->close();
}

TEST_F(PreviewTest, ClosingReleasesThePictureAndAClickOnItCloses)
{
    ShowPreviewOf(MakePng("a.png", 30, 30));
    ASSERT_NE(preview->imp->Picture().Graphic(), nullptr);
    // The click at (100, 80) falls inside the drawn picture. It closes the window and leaves no
    // picture loaded.
    QTest::mouseClick(preview->imp, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(preview->imp->Picture().Graphic(), nullptr);
}

TEST_F(PreviewTest, ClosesWhenItLosesActivation)
{
    ShowPreviewOf(MakePng("a.png", 30, 30));
    ASSERT_TRUE(WaitForActive(preview.get()));
    // Activating the main window takes activation from the preview, which makes it close.
    window->activateWindow();
    ASSERT_TRUE(WaitForActive(window.get()));
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(preview->imp->Picture().Graphic(), nullptr);
}

TEST_F(PreviewTest, AFileThatCannotBeReadIsReportedAndThePreviewOpensEmpty)
{
    const std::string gone = MakePng("gone.png", 10, 10);
    // Removing the file leaves a listed path that no longer exists.
    std::filesystem::remove(gone);
    ShowPreviewOf(gone);
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // this text.
    EXPECT_EQ(dialogs.Messages()[0].rfind("Cannot open file \"" + gone + "\". ", 0), 0u);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->imp->Picture().Graphic(), nullptr);
    // With no picture, the destination rectangle is empty, yet a click still closes the window.
    EXPECT_TRUE(preview->imp->DestRect().isEmpty());
    QTest::mouseClick(preview->imp, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(preview->isVisible());

    MakeFile("notes.txt");
    AddFiles({Path("notes.txt")}); // the open dialog does not test extensions
    // AddFiles selects the new last row, so the action previews notes.txt.
    window->PreviewImage1->trigger();
    ASSERT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_EQ(dialogs.Messages()[1], "Unknown picture file extension (.txt)");
    preview->close();
}

TEST_F(PreviewTest, CentredAtItsFirstShowingOnly)
{
    const std::string a = MakePng("a.png", 30, 30);
    ShowPreviewOf(a);
    const QPoint first = preview->pos();
    const QPoint offset = preview->frameGeometry().center() - window->frameGeometry().center();
    // At its first showing the preview's centre lies within 2 pixels of the main window's centre.
    EXPECT_LE(offset.manhattanLength(), 2);
    preview->close();
    // Moving the main window before the second showing proves that the preview is not centred
    // again.
    window->move(window->x() + 120, window->y() + 40);
    window->PreviewImage1->trigger();
    EXPECT_EQ(preview->pos(), first);
    preview->close();
}

} // namespace
