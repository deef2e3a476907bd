/*
 * Table-driven tests of MakeOutputName, which turns a source path, a row's place among the rows, a
 * naming mode, a prefix, a suffix and case and space options into a base name, a subfolder and a
 * JPEG extension. Each NameCase row carries the inputs and the three expected results. One
 * parameterised test feeds every row to the function after turning the 1-based row into the
 * 0-based index it takes. The rows show three modes: nmTranslatePath joins drive, folders and file
 * stem with blanks; nmAutonumber builds prefix, zero-padded number and suffix; nmGroupByPath moves
 * the folders into the subfolder. Two plain tests cover the number width and which inputs each
 * mode ignores.
 */
#include "core/app/naming/OutputName.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One row of the naming table. Its label doubles as the generated test name, so within a suite it
// must be unique and made only of letters, digits and underscores, as GoogleTest demands.
struct NameCase {
    const char* label;
    std::string path;
    TNamingMode mode;
    int row; // 1-based
    // Total row count, which sets the digit count of the number: with 250 rows, row 7 becomes
    // "007"; with 10 rows, row 10 stays "10".
    int rows;
    std::string prefix;
    std::string suffix;
    // 0 keeps case. ccUpperCase and ccLowerCase change the base name, the subfolder and the
    // extension alike, and -1 acts as 0 (see nothingSelected).
    int caseOption;
    // 0 keeps blanks. soUnderscore and soHyphen replace each blank that is left after trimming and
    // halving, in both the base name and the subfolder.
    int spaceOption;
    std::string baseName;
    std::string subFolder;
    std::string ext;
};

// GoogleTest finds this overload by argument lookup and prints only the label, so a failing row is
// named instead of being dumped as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.label;
}

class MakeOutputNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(MakeOutputNameTable, GivesNameFolderAndExtension)
{
    const NameCase& c = GetParam();
    const TOutputName out = MakeOutputName(c.path, c.row - 1, c.rows, c.mode, c.prefix, c.suffix,
                                           c.caseOption, c.spaceOption);
    EXPECT_EQ(out.BaseName, c.baseName);
    EXPECT_EQ(out.SubFolder, c.subFolder);
    EXPECT_EQ(out.JpegExt, c.ext);
}

// A Windows path with a drive colon and a blank in a folder name, shared by most rows.
const std::string kPics = "C:\\My Pics\\a.png";

// Each naming rule with its case and space options: prefix "Image", suffix
// empty unless a row says otherwise.
INSTANTIATE_TEST_SUITE_P(
    NamingRules, MakeOutputNameTable,
    testing::Values(
        NameCase{"translate", kPics, nmTranslatePath, 1, 1, "Image", "", 0, 0, "C My Pics a", "", ".jpg"},
        NameCase{"autonumber", kPics, nmAutonumber, 1, 1, "Image", "", 0, 0, "Image 1", "", ".jpg"},
        NameCase{"group", kPics, nmGroupByPath, 1, 1, "Image", "", 0, 0, "a", "C My Pics", ".jpg"},
        NameCase{"row7of250", kPics, nmAutonumber, 7, 250, "Image", "", 0, 0, "Image 007", "", ".jpg"},
        NameCase{"emptyPrefixSuffix", kPics, nmAutonumber, 7, 250, "", "x", 0, 0, "007 x", "", ".jpg"},
        NameCase{"prefixAndSuffix", kPics, nmAutonumber, 7, 250, "Holiday", "web", 0, 0, "Holiday 007 web", "", ".jpg"},
        NameCase{"row10of10", kPics, nmAutonumber, 10, 10, "Image", "", 0, 0, "Image 10", "", ".jpg"},
        NameCase{"upper", kPics, nmTranslatePath, 1, 1, "Image", "", ccUpperCase, 0, "C MY PICS A", "", ".JPG"},
        NameCase{"lowerUnderscore", kPics, nmTranslatePath, 1, 1, "Image", "", ccLowerCase, soUnderscore, "c_my_pics_a", "", ".jpg"},
        NameCase{"groupUpperHyphen", kPics, nmGroupByPath, 1, 1, "Image", "", ccUpperCase, soHyphen, "A", "C-MY-PICS", ".JPG"},
        NameCase{"doubleBlanks", "C:\\a  b\\x  y.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "C a b x y", "", ".jpg"},
        NameCase{"groupKeepsFolderBlanks", "C:\\a  b\\x  y.png", nmGroupByPath, 1, 1, "Image", "", 0, 0, "x y", "C a  b", ".jpg"},
        NameCase{"tripleBlanks", "C:\\a   b\\x.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "C a  b x", "", ".jpg"},
        NameCase{"rootFile", "C:\\p.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "C p", "", ".jpg"},
        NameCase{"groupRootFile", "C:\\p.png", nmGroupByPath, 1, 1, "Image", "", 0, 0, "p", "C", ".jpg"}),
    [](const auto& test) { return std::string(test.param.label); });

// The extension is the last four characters, whatever they are: "picture" loses "ture", and
// "photo.jpeg" keeps its dot. Byte values above 0x7F are left alone by the case options. Each pair
// of blanks within a run becomes one, so prefix "a  b   c" gives "a b  c". A suffix "  x" joined
// by one blank makes a run of three, which ends as two.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, MakeOutputNameTable,
    testing::Values(
        // Linux paths: "/" separates folders just as "\" does.
        NameCase{"linuxTranslate", "/home/ann/My Pics/a.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "home ann My Pics a", "", ".jpg"},
        NameCase{"linuxGroup", "/home/ann/My Pics/a.png", nmGroupByPath, 1, 1, "Image", "", 0, 0, "a", "home ann My Pics", ".jpg"},
        NameCase{"linuxRoot", "/p.png", nmGroupByPath, 1, 1, "Image", "", 0, soUnderscore, "p", "", ".jpg"},
        NameCase{"noPrefixNoSuffix", kPics, nmAutonumber, 3, 9, "", "", 0, 0, "3", "", ".jpg"},
        NameCase{"blankPrefix", kPics, nmAutonumber, 3, 9, "   ", "", 0, 0, "3", "", ".jpg"},
        NameCase{"prefixBlanksHalved", kPics, nmAutonumber, 1, 1, "a  b   c", "", 0, 0, "a b  c 1", "", ".jpg"},
        NameCase{"suffixTwoLeadingBlanks", kPics, nmAutonumber, 1, 1, "Image", "  x", 0, 0, "Image 1  x", "", ".jpg"},
        NameCase{"suffixTwoLeadingBlanksUnderscore", kPics, nmAutonumber, 1, 1, "Image", "  x", 0, soUnderscore, "Image_1__x", "", ".jpg"},
        NameCase{"networkTranslate", "\\\\server\\share\\f.png", nmTranslatePath, 1, 1, "Image", "", 0, soHyphen, "server-share-f", "", ".jpg"},
        NameCase{"networkGroup", "\\\\server\\share\\f.png", nmGroupByPath, 1, 1, "Image", "", 0, 0, "f", "server share", ".jpg"},
        NameCase{"sameNameA", "C:\\a b\\c.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "C a b c", "", ".jpg"},
        NameCase{"sameNameB", "C:\\a\\b c.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "C a b c", "", ".jpg"},
        NameCase{"onlyExtensionTranslate", "C:\\dir\\.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "C dir", "", ".jpg"},
        NameCase{"onlyExtensionGroup", "C:\\dir\\.png", nmGroupByPath, 1, 1, "Image", "", 0, 0, "", "C dir", ".jpg"},
        NameCase{"noExtension", "C:\\dir\\picture", nmGroupByPath, 1, 1, "Image", "", 0, 0, "pic", "C dir", ".jpg"},
        NameCase{"longExtension", "C:\\dir\\photo.jpeg", nmGroupByPath, 1, 1, "Image", "", 0, 0, "photo.", "C dir", ".jpg"},
        NameCase{"umlautUpper", "C:\\M\xc3\xbcnchen\\\xc3\xa4rger.png", nmTranslatePath, 1, 1, "Image", "", ccUpperCase, 0, "C M\xc3\xbcNCHEN \xc3\xa4RGER", "", ".JPG"},
        NameCase{"latin1Lower", "C:\\\xc4pfel\\X.png", nmGroupByPath, 1, 1, "Image", "", ccLowerCase, 0, "x", "c \xc4pfel", ".jpg"},
        NameCase{"nothingSelected", kPics, nmGroupByPath, 1, 1, "Image", "", -1, -1, "a", "C My Pics", ".jpg"},
        NameCase{"refusedCharacterKept", kPics, nmAutonumber, 1, 1, "a?b", "c:d", 0, 0, "a?b 1 c:d", "", ".jpg"},
        // ":" ends the folder part as a separator does, and goes.
        NameCase{"colonTranslate", "/pics/12:30.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "pics 12 30", "", ".jpg"},
        NameCase{"colonAutonumber", "/pics/12:30.png", nmAutonumber, 1, 1, "Image", "", 0, 0, "Image 1", "", ".jpg"},
        NameCase{"colonGroup", "/pics/12:30.png", nmGroupByPath, 1, 1, "Image", "", 0, 0, "30", "pics 12", ".jpg"},
        NameCase{"colonTranslateUpperUnderscore", "/My Pics/Tea at 4:30 pm.png", nmTranslatePath, 1, 1, "Image", "", ccUpperCase, soUnderscore, "MY_PICS_TEA_AT_4_30_PM", "", ".JPG"},
        NameCase{"colonGroupLowerHyphen", "/My Pics/Tea at 4:30 pm.png", nmGroupByPath, 1, 1, "Image", "", ccLowerCase, soHyphen, "30-pm", "my-pics-tea-at-4", ".jpg"},
        NameCase{"driveRelative", "C:p.png", nmTranslatePath, 1, 1, "Image", "", 0, 0, "C p", "", ".jpg"},
        // Control characters at the ends go with the trim; inside they stay.
        NameCase{"controlCharsTrimmed", kPics, nmAutonumber, 1, 1, "\t\x01x\ty", "\x1f", 0, 0, "x\ty 1", "", ".jpg"},
        // Blanks removed by the pass and the trim never become "-" or "_".
        NameCase{"trimBeforeBlankOption", "C:\\x\\ a  b .png", nmGroupByPath, 1, 1, "Image", "", 0, soHyphen, "a-b", "C-x", ".jpg"}),
    [](const auto& test) { return std::string(test.param.label); });

// The number has as many digits as the row count, as 9, 10, 250 and 1000 rows show. The empty
// prefix and suffix leave the bare number as the base name.
TEST(MakeOutputName, NumberWidthFollowsRowCount)
{
    struct { int rows; int row; const char* number; } cases[] = {
        {9, 1, "1"},     {9, 9, "9"},       {10, 1, "01"},     {10, 10, "10"},
        {250, 1, "001"}, {250, 250, "250"}, {1000, 1, "0001"}, {1000, 1000, "1000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeOutputName("C:\\x.png", c.row - 1, c.rows, nmAutonumber, "", "", 0, 0).BaseName,
                  c.number)
            << c.row << " of " << c.rows;
}

TEST(MakeOutputName, AutonumberIgnoresThePathAndPrefixIsUnusedElsewhere)
{
    // Row index 0 of 2 is number "1", because two rows need only one digit.
    const TOutputName a = MakeOutputName("C:\\one\\a.png", 0, 2, nmAutonumber, "P", "S", 0, 0);
    const TOutputName b = MakeOutputName("/elsewhere/b.png", 0, 2, nmAutonumber, "P", "S", 0, 0);
    EXPECT_EQ(a.BaseName, "P 1 S");
    EXPECT_EQ(b.BaseName, "P 1 S");
    // The translate mode drops the same prefix and suffix and builds the name from the path alone.
    EXPECT_EQ(MakeOutputName(kPics, 0, 1, nmTranslatePath, "P", "S", 0, 0).BaseName, "C My Pics a");
}

} // namespace
