// The file stream against the memory stream over the same bytes: reads and
// seeks on either side of the file stream's buffer edges, and its errors.

#include "core/platform/Classes.h"
#include "core/platform/Exceptions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kBuffer = TFileStream::kBufferSize;

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three buffers and a bit, each byte telling its place.
        for (std::int64_t i = 0; i < 3 * kBuffer + 123; ++i)
            FData.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
        std::ofstream(Path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(FData.data()), static_cast<std::streamsize>(FData.size()));
    }
    std::string Path() const { return (FDir / "data.bin").string(); }

    TTempFolder FTemp{"quillon-stream"};
    const fs::path FDir = FTemp.Path();
    Bytes FData;
};

} // namespace

TEST_F(FileStreamTest, ReadsAndSeeksGiveWhatTheMemoryStreamGives)
{
    struct Step { TSeekOrigin origin; std::int64_t offset; std::int64_t read; };
    const Step steps[] = {
        {soCurrent, 0, 8},                 // a first small read fills the buffer
        {soCurrent, 0, 8},                 // and the next comes from it
        {soBeginning, kBuffer - 5, 10},    // across the first buffer's end
        {soCurrent, -20, 30},              // back inside the buffer just read
        {soBeginning, 3, 2 * kBuffer},     // a large read goes past the buffer
        {soCurrent, 0, 4},                 // and reading goes on after it
        {soBeginning, 2 * kBuffer, 1},     // exactly at an edge
        {soCurrent, -1, 1},                // the byte before it again
        {soEnd, -3, 3},                    // the last bytes
        {soCurrent, 5, 0},                 // beyond the end: a position, nothing to read
        {soBeginning, 0, 3 * kBuffer + 123}, // all of it in one read
    };
    TFileStream file(Path(), fmOpenRead);
    TMemoryStream memory(FData);
    for (const Step& s : steps) {
        const std::string what = std::to_string(s.origin) + " " + std::to_string(s.offset);
        ASSERT_EQ(file.Seek(s.offset, s.origin), memory.Seek(s.offset, s.origin)) << what;
        Bytes fromFile(static_cast<std::size_t>(s.read)), fromMemory(fromFile.size());
        file.ReadBuffer(fromFile.data(), s.read);
        memory.ReadBuffer(fromMemory.data(), s.read);
        ASSERT_EQ(fromFile, fromMemory) << what;
        ASSERT_EQ(file.Position(), memory.Position()) << what;
        ASSERT_EQ(file.Size(), memory.Size()) << what;
        ASSERT_EQ(file.Position(), memory.Position()) << what << ": Size moved the position";
    }
}

TEST_F(FileStreamTest, ErrorsStayTheSame)
{
    TFileStream file(Path(), fmOpenRead);
    // A read past the end raises the read error; what was there was read.
    file.Seek(-4, soEnd);
    std::uint8_t bytes[8];
    EXPECT_THROW(file.ReadBuffer(bytes, 8), EReadError);
    EXPECT_EQ(bytes[3], FData.back());
    // A seek before the start moves nothing, from inside the buffer or not.
    file.SetPosition(10);
    file.ReadBuffer(bytes, 1);
    EXPECT_EQ(file.Seek(-100, soCurrent), 11);
    EXPECT_EQ(file.Seek(-1, soBeginning), 11);
    file.ReadBuffer(bytes, 1);
    EXPECT_EQ(bytes[0], FData[11]);

    try {
        TFileStream missing(Path() + ".missing", fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + Path() + ".missing\". No such file or directory");
    }
}

// A FIFO would hold the open until a writer came; a folder holds no bytes.
TEST_F(FileStreamTest, OnlyARegularFileOpensForReading)
{
    const fs::path fifo = FDir / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, FDir}) {
        try {
            TFileStream stream(path.string(), fmOpenRead);
            ADD_FAILURE() << path << " opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + path.string() + "\". It is not a regular file.");
        }
    }
}
