#pragma once
// The platform's streams, as the program uses them: exact reads and seeks
// over bytes in memory and over files opened for reading.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; answers how many were read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Moves the position; answers the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    // Reads exactly count bytes; a stream that ends first raises EReadError.
    void ReadBuffer(void* buffer, std::int64_t count);

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
    virtual std::int64_t Size();
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> data) : FData(std::move(data)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
    const std::vector<std::uint8_t>& Data() const { return FData; }

private:
    std::vector<std::uint8_t> FData;
    std::int64_t FPosition = 0;
};

// Open modes of TFileStream: the program only reads files through streams.
enum TFileMode { fmOpenRead };

// A file opened for reading. Failure raises EFOpenError "Cannot open file
// "%s". %s" with the system's reason; a name that is not a regular file (a
// FIFO, a folder, a device) is refused with "It is not a regular file." as
// the reason, without waiting.
// Reads go through a buffer, so that a reader asking for a few bytes at a
// time costs few system calls; a seek that lands inside the buffer moves in
// memory.
class TFileStream : public TStream {
public:
    static constexpr std::int64_t kBufferSize = 64 * 1024;

    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // The file's size, without moving the position.
    std::int64_t Size() override;
    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FFd; }

private:
    std::string FFileName;
    int FFd = -1;
    // The file's offset stands at the end of the buffered bytes; the
    // position is FBufferStart + FCursor.
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferLength = 0;
    std::int64_t FCursor = 0;
};
