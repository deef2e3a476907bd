#include "SourceListFixture.h"

#include "core/app/convert/ConversionRow.h"
#include "core/platform/Jpeg.h"
#include "gui/widgets/TextAndPaths.h"
#include "tests/support/DesktopOpener.h"

#include <QHeaderView>

#include <algorithm>
#include <cctype>

namespace {

using Strings = std::vector<std::string>;

const std::string Suite = std::string(QUILLON_TESTDATA_DIR) + "/pngsuite/";

class ConversionRunTest : public TListWindowTest {
protected:
    void SetUp() override
    {
        TListWindowTest::SetUp();
        store = Path("store");
        std::filesystem::create_directory(store);
        window->edprfolder->SetText(store);
        QObject::connect(window->pbgo, &QProgressBar::valueChanged, [this](int v) { runProgress.push_back(v); });
        window->btnGotoConvert->click();
    }

    // Copies PNG suite files into a source folder and lists them in order.
    std::vector<std::string> List(const Strings& names, const std::string& folder = "src")
    {
        std::filesystem::create_directories(Path(folder));
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(Path(folder + "/" + name));
            std::filesystem::copy_file(Suite + name, paths.back(), std::filesystem::copy_options::overwrite_existing);
        }
        window->WMDropFiles(paths);
        return paths;
    }

    void Run() { window->btngo->click(); }

    // The files of the store folder and its sub-folders, relative, sorted.
    Strings StoreFiles() const
    {
        Strings names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(store))
            if (e.is_regular_file())
                names.push_back(std::filesystem::relative(e.path(), store).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static QSize JpegSize(const std::string& path)
    {
        TJPEGImage jpeg;
        jpeg.LoadFromFile(path);
        return {jpeg.Width(), jpeg.Height()};
    }

    void ExpectIdle()
    {
        EXPECT_FALSE(window->btngo->isHidden());
        EXPECT_TRUE(window->pnpg->isHidden());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }

    std::string store;
    std::vector<int> runProgress;
};

const char* const Question = "Job finished!\rDo you want to explore the store folder now?";

TEST_F(ConversionRunTest, AutonumberedRunWritesTheRowsInListOrderAndAsksAtTheEnd)
{
    // s32n3p04 is 32 x 32, s35n3p04 35 x 35, s37n3p04 37 x 37 pixels.
    List({"s35n3p04.png", "s32n3p04.png", "s37n3p04.png"});
    window->rbnameauto->click();
    ASSERT_EQ(window->NamingMode, nmAutonumber);
    dialogs.AnswerAll(mrNo);
    Run();
    EXPECT_EQ(StoreFiles(), Strings({"Image 1.jpg", "Image 2.jpg", "Image 3.jpg"}));
    EXPECT_EQ(JpegSize(store + "/Image 1.jpg"), QSize(35, 35));
    EXPECT_EQ(JpegSize(store + "/Image 2.jpg"), QSize(32, 32));
    EXPECT_EQ(JpegSize(store + "/Image 3.jpg"), QSize(37, 37));
    EXPECT_EQ(runProgress, std::vector<int>({33, 67, 100}));
    EXPECT_EQ(dialogs.Messages(), Strings({Question}));
    EXPECT_EQ(dialogs.Requests.back().Type, mtConfirmation);
    EXPECT_EQ(dialogs.Requests.size(), 1u); // No: the folder is not opened
    EXPECT_EQ(window->CurrentFile, Path("src/s37n3p04.png"));
    ExpectIdle();
}

TEST_F(ConversionRunTest, YesOpensTheStoreFolder)
{
    List({"basn2c08.png"});
    dialogs.AnswerAll(mrYes);
    Run();
    ASSERT_EQ(dialogs.Requests.size(), 2u);
    EXPECT_EQ(dialogs.Requests[1].Kind, TDialogRequest::dkExploreFolder);
    EXPECT_EQ(dialogs.Requests[1].Path, store);
}

// Where no program opens the store folder, the Yes answer and the Explore
// button each end in an error box that names it.
TEST_F(ConversionRunTest, AStoreFolderThatNoProgramOpensIsSaidInAnErrorBox)
{
    List({"basn2c08.png"});
    dialogs.Answer = [](const TDialogRequest&) {
        TDialogAnswer answer;
        answer.ModalResult = mrYes;
        answer.Opened = false;
        return answer;
    };
    const std::string failure = "Cannot open the folder \"" + store + "\". No program could open it.";
    Run();
    window->btn1->click();
    ASSERT_EQ(dialogs.Requests.size(), 5u);
    EXPECT_EQ(dialogs.Requests[1].Kind, TDialogRequest::dkExploreFolder);
    EXPECT_EQ(dialogs.Requests[3].Kind, TDialogRequest::dkExploreFolder);
    for (const std::size_t i : {2u, 4u}) {
        EXPECT_EQ(dialogs.Requests[i].Type, mtError) << i;
        EXPECT_EQ(dialogs.Requests[i].Text, failure) << i;
        EXPECT_EQ(dialogs.Requests[i].Parent, window.get()) << i;
    }
    ExpectIdle();
}

// The question's box takes the activation and closes before the main window
// has it back: the error box after Yes still stands on the main window.
TEST_F(ConversionRunTest, TheErrorBoxAfterYesStandsOnTheMainWindow)
{
    List({"basn2c08.png"});
    dialogs.Answer = [](const TDialogRequest& request) {
        TDialogAnswer answer;
        answer.ModalResult = mrYes;
        answer.Opened = false;
        if (request.Text == Question) {
            QWidget box;
            box.show();
            box.activateWindow();
            EXPECT_TRUE(WaitForActive(&box));
        }
        return answer;
    };
    QTest::mouseClick(window->btngo, Qt::LeftButton);
    ASSERT_EQ(dialogs.Messages().size(), 2u);
    EXPECT_EQ(dialogs.Requests[2].Type, mtError);
    EXPECT_EQ(dialogs.Requests[2].Parent, window.get());
}

// The desktop's opener starts but fails, as xdg-open does when no program
// handles the folder: the Yes answer and the Explore button each end in the
// error box on the main window, once the opener has ended.
TEST_F(ConversionRunTest, AnOpenerThatFailsIsSaidInAnErrorBoxOnTheMainWindow)
{
    const TDesktopOpener opener(3);
    List({"basn2c08.png"});
    dialogs.AnswerAllOpeningOnDesktop(mrYes);
    const std::string failure = "Cannot open the folder \"" + store + "\". No program could open it.";
    QTest::mouseClick(window->btngo, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialogs.Messages().size() == 2; }));
    QTest::mouseClick(window->btn1, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialogs.Messages().size() == 3; }));
    EXPECT_EQ(dialogs.Messages(), Strings({Question, failure, failure}));
    for (const std::size_t i : {2u, 4u}) {
        EXPECT_EQ(dialogs.Requests[i].Type, mtError) << i;
        EXPECT_EQ(dialogs.Requests[i].Parent, window.get()) << i;
    }
    const std::string url = UrlFromPath(store).toString().toStdString();
    EXPECT_EQ(opener.Handed(), url + "\n" + url + "\n");
    ExpectIdle();
}

TEST_F(ConversionRunTest, SortAndDragChangeTheConversionOrder)
{
    List({"s37n3p04.png", "s32n3p04.png", "s35n3p04.png"});
    window->rbnameauto->click();
    window->btnGotoList->click();
    QHeaderView* header = window->filis->horizontalHeader();
    const int path = PathColumn();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(path) + 5, header->height() / 2));
    window->filis->MoveRow(2, 0); // s37 first, then s32, s35
    window->btnGotoConvert->click();
    Run();
    EXPECT_EQ(JpegSize(store + "/Image 1.jpg"), QSize(37, 37));
    EXPECT_EQ(JpegSize(store + "/Image 2.jpg"), QSize(32, 32));
    EXPECT_EQ(JpegSize(store + "/Image 3.jpg"), QSize(35, 35));
}

TEST_F(ConversionRunTest, TranslatedAndGroupedNamesAndTheCaseOption)
{
    List({"basn0g08.png", "basn6a08.png"});
    // The temporary folder as the names show it: each "/" a blank, the
    // first one trimmed (its path holds no blank, ":" or backslash).
    std::string folder = FilesDir().substr(1);
    std::replace(folder.begin(), folder.end(), '/', ' ');
    std::string upper = folder;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    window->cbcase->SetItemIndex(ccUpperCase);
    Run();
    EXPECT_EQ(StoreFiles(), Strings({upper + " SRC BASN0G08.JPG", upper + " SRC BASN6A08.JPG"}));

    std::filesystem::remove_all(store);
    std::filesystem::create_directory(store);
    window->cbcase->SetItemIndex(ccNoChange);
    window->rbgroup->click();
    ASSERT_EQ(window->NamingMode, nmGroupByPath);
    Run();
    EXPECT_EQ(StoreFiles(), Strings({folder + " src/basn0g08.jpg", folder + " src/basn6a08.jpg"}));
}

// Names that are no UTF-8, in the source folder, the file and the store
// folder: every row is converted, its output named from the bytes.
TEST_F(ConversionRunTest, NamesThatAreNotUtf8AreConvertedAndNamedFromTheirBytes)
{
    const std::string source = Path("s\xffrc"), badStore = Path("st\xfe");
    std::filesystem::create_directories(source);
    std::filesystem::create_directory(badStore);
    const std::string names[] = {"a.png", "bad\xff\xfename.png", "z\xe9.png"};
    for (const std::string& name : names)
        std::filesystem::copy_file(Suite + "basn2c08.png", source + "/" + name);
    window->AddFolderFiles(source);
    ASSERT_EQ(window->filis->RowCount(), 3);
    window->edprfolder->SetText(badStore);
    window->rbgroup->click();
    Run();
    EXPECT_EQ(dialogs.Messages(), Strings({Question})); // no error on the way
    std::string folder = source.substr(1);
    std::replace(folder.begin(), folder.end(), '/', ' ');
    for (const char* base : {"a", "bad\xff\xfename", "z\xe9"})
        EXPECT_EQ(JpegSize(badStore + "/" + folder + "/" + base + ".jpg"), QSize(32, 32)) << base;
}

TEST_F(ConversionRunTest, PercentAndPixelResize)
{
    List({"basn2c08.png"}); // 32 x 32
    window->rbnameauto->click();
    window->rbrzperc->click();
    window->edperc->SetText("50");
    Run();
    EXPECT_EQ(JpegSize(store + "/Image 1.jpg"), QSize(16, 16));

    window->rbrzpx->click();
    window->edmaimwd->SetText("100");
    window->edmaimht->SetText("60");
    Run(); // a square takes the smaller target, enlarged
    EXPECT_EQ(JpegSize(store + "/Image 1.jpg"), QSize(60, 60));
}

TEST_F(ConversionRunTest, ABrokenRowEndsTheRunWithItsMessageAndNoQuestion)
{
    const std::vector<std::string> paths = List({"s32n3p04.png", "xcrn0g04.png", "s35n3p04.png"});
    std::string message;
    try {
        LoadSourcePicture(paths[1]);
    } catch (const Exception& e) {
        message = e.Message();
    }
    ASSERT_FALSE(message.empty());
    window->rbnameauto->click();
    Run();
    EXPECT_EQ(dialogs.Messages(), Strings({message}));
    EXPECT_EQ(dialogs.Requests[0].Type, mtError);
    EXPECT_EQ(StoreFiles(), Strings({"Image 1.jpg"})); // nothing half-written beside it
    EXPECT_EQ(JpegSize(store + "/Image 1.jpg"), QSize(32, 32));
    EXPECT_EQ(runProgress, std::vector<int>({33}));
    EXPECT_EQ(window->CurrentFile, paths[1]);
    EXPECT_EQ(window->filis->RowCount(), 3);
    ExpectIdle();
}

// Row 2's source is "Image 1.jpg" in the store folder: row 1's output of
// that name is refused before anything is written, and the file stays.
TEST_F(ConversionRunTest, AnOutputThatWouldReplaceALaterRowsSourceEndsTheRun)
{
    const std::string later = store + "/Image 1.jpg";
    {
        TBitmap bmp;
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(6, 6);
        TJPEGImage jpeg;
        jpeg.Assign(bmp);
        jpeg.SaveToFile(later);
    }
    const std::string before = ReadWholeFile(later);
    List({"basn2c08.png"});
    AddFiles({later});
    ASSERT_EQ(window->filis->RowCount(), 2);
    window->rbnameauto->click();
    Run();
    EXPECT_EQ(dialogs.Messages(),
              Strings({"Cannot create file \"" + later + "\". the output would replace the source of a later row"}));
    EXPECT_EQ(ReadWholeFile(later), before);
    EXPECT_EQ(StoreFiles(), Strings({"Image 1.jpg"}));
    ExpectIdle();
}

TEST_F(ConversionRunTest, AMissingStoreFolderFailsAtTheSave)
{
    List({"basn2c08.png"});
    window->edprfolder->SetText(store + "/missing");
    Run();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind("Cannot create file \"" + store + "/missing/", 0), 0u);
    ExpectIdle();
}

TEST_F(ConversionRunTest, ExploreButtonOpensTheStoreFolderWhenOneIsSet)
{
    window->btn1->click();
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Kind, TDialogRequest::dkExploreFolder);
    EXPECT_EQ(dialogs.Requests[0].Path, store);
    window->edprfolder->SetText("");
    window->btn1->click();
    EXPECT_EQ(dialogs.Requests.size(), 1u);
}

} // namespace
