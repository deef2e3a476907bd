#pragma once
// The platform's streams: exact reads and writes over memory and files.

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
    // Writes up to count bytes; answers how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; answers the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    // Reads exactly count bytes; a stream that ends first raises EReadError.
    void ReadBuffer(void* buffer, std::int64_t count);
    // Writes exactly count bytes; a short write raises EWriteError.
    void WriteBuffer(const void* buffer, std::int64_t count);

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }
    virtual std::int64_t Size();
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> data) : FData(std::move(data)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
    const std::vector<std::uint8_t>& Data() const { return FData; }

private:
    std::vector<std::uint8_t> FData;
    std::int64_t FPosition = 0;
};

// Open modes of TFileStream.
enum TFileMode { fmOpenRead, fmCreate };

// A file opened for reading, or created (truncated) for writing. Opening
// failure raises EFOpenError "Cannot open file "%s". %s", creation failure
// EFCreateError "Cannot create file "%s". %s", with the system's reason; a
// name that is not a regular file (a FIFO, a folder, a device) is refused for
// reading with "It is not a regular file." as the reason, without waiting.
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
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // The file's size, without moving the position.
    std::int64_t Size() override;
    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FFd; }

private:
    // Empties the buffer and moves the file's own offset to the position.
    void Unbuffer();

    std::string FFileName;
    int FFd = -1;
    // The file's offset stands at the end of the buffered bytes; the
    // position is FBufferStart + FCursor.
    std::unique_ptr<std::uint8_t[]> FBuffer;
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferLength = 0;
    std::int64_t FCursor = 0;
};
