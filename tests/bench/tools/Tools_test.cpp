// The measuring tools, run as the processes they are.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The test images come from the PngSuite set under the test data folder.
const std::string Suite = std::string(QUILLON_TESTDATA_DIR) + "/pngsuite/";

struct TRun {
    int ExitCode = -1;
    std::string Out; // standard output and standard error together
};

// Single quotes make the shell pass a path with spaces as one argument.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

TRun RunTool(const std::string& command)
{
    TRun run;
    // The command runs through the shell with standard error merged into the pipe, so messages
    // from either stream end up in Out.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.Out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A tool ended by a signal keeps ExitCode at -1, as does a failed popen.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes from sharing a folder; TearDown removes
        // it with everything the tool wrote.
        FDir = fs::temp_directory_path() / ("quillon-tools-" + std::to_string(::getpid()));
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }
    fs::path FDir;
};

} // namespace

TEST_F(ToolsTest, ConvertBatchWritesEveryFileInOrderThenTheTotal)
{
    // With --naming 1 the outputs are named Image 1.jpg and Image 2.jpg, in input order.
    const TRun run = RunTool(std::string(CONVERT_BATCH) + " --out " + Quoted(FDir) + " --quality 90 --percent 50 --naming 1 " +
                         Quoted(Suite + "basn2c08.png") + " " + Quoted(Suite + "basi0g04.png"));
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    const auto first = run.Out.find("Image 1.jpg\n");
    const auto second = run.Out.find("Image 2.jpg\n");
    ASSERT_NE(first, std::string::npos) << run.Out;
    EXPECT_LT(first, second) << run.Out;
    EXPECT_NE(run.Out.find("total_ms "), std::string::npos);
    // The closing total line counts both files.
    EXPECT_NE(run.Out.find(" files 2\n"), std::string::npos) << run.Out;
    EXPECT_TRUE(fs::exists(FDir / "Image 1.jpg"));
    EXPECT_TRUE(fs::exists(FDir / "Image 2.jpg"));
}

TEST_F(ToolsTest, ConvertBatchEndsAtAFailingFileWithItsMessage)
{
    // The second input is a damaged image, so the run stops there with exit code 1: the first
    // output exists, the third is never written and no total is printed.
    const TRun run = RunTool(std::string(CONVERT_BATCH) + " --out " + Quoted(FDir) + " --quality 90 --naming 1 " +
                         Quoted(Suite + "basn2c08.png") + " " + Quoted(Suite + "xcrn0g04.png") + " " +
                         Quoted(Suite + "basi0g04.png"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Out.find("Cannot load image. Invalid or unexpected PNG image format."), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("total_ms"), std::string::npos);
    EXPECT_TRUE(fs::exists(FDir / "Image 1.jpg"));
    EXPECT_FALSE(fs::exists(FDir / "Image 3.jpg"));
}

TEST_F(ToolsTest, DecodeDumpWritesTheDrawnBitmapAsPpm)
{
    const fs::path out = FDir / "a.ppm";
    const TRun run = RunTool(std::string(DECODE_DUMP) + " --max 8 8 " + Quoted(Suite + "basn6a08.png") + " " + Quoted(out));
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    std::ifstream in(out, std::ios::binary);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "P6");
    std::getline(in, header);
    EXPECT_EQ(header, "8 8");
    // The 11-byte header plus 8 × 8 pixels of 3 bytes each gives exactly 203 bytes.
    EXPECT_EQ(fs::file_size(out), std::string("P6\n8 8\n255\n").size() + 8 * 8 * 3);
}

TEST_F(ToolsTest, DecodeDumpNamesTheErrorClassAndMessage)
{
    // The message starts with the exception's class name and a colon.
    const TRun run = RunTool(std::string(DECODE_DUMP) + " " + Quoted(Suite + "xcsn0g01.png") + " " + Quoted(FDir / "x.ppm"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Out.find("EInvalidGraphic: Cannot load image. CRC error found in PNG file."), std::string::npos)
        << run.Out;
}
