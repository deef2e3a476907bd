#include "core/platform/Classes.h"

#include "core/platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t got = Read(out, count);
        if (got <= 0)
            throw EReadError(SReadError);
        out += got;
        count -= got;
    }
}

std::int64_t TStream::Size()
{
    const std::int64_t here = Seek(0, soCurrent);
    const std::int64_t end = Seek(0, soEnd);
    Seek(here, soBeginning);
    return end;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    const std::int64_t left = Size() - FPosition;
    const std::int64_t n = std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(left, 0));
    if (n > 0)
        std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : Size();
    FPosition = std::max<std::int64_t>(base + offset, 0);
    return FPosition;
}

TFileStream::TFileStream(const std::string& fileName, TFileMode) : FFileName(fileName)
{
    // A FIFO would hold the open until a writer came, and a folder or a
    // device holds no file's bytes: the open does not wait, and only a
    // regular file is kept open.
    FFd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0)
        throw EFOpenError(Format(SFOpenErrorEx, {fileName, SysErrorMessage(errno)}));
    struct stat info {};
    const bool regular = ::fstat(FFd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || ::fcntl(FFd, F_SETFL, O_RDONLY) != 0) {
        const std::string reason = regular ? SysErrorMessage(errno) : "It is not a regular file.";
        ::close(FFd);
        throw EFOpenError(Format(SFOpenErrorEx, {fileName, reason}));
    }
}

TFileStream::~TFileStream()
{
    if (FFd >= 0)
        ::close(FFd);
}

namespace {

// read() of up to count bytes, going on after a signal; an error counts as
// nothing read.
std::int64_t ReadFile(int fd, void* buffer, std::int64_t count)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        if (got >= 0 || errno != EINTR)
            return got < 0 ? 0 : got;
    }
}

} // namespace

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int64_t buffered = std::min(FBufferLength - FCursor, count);
    if (buffered > 0) {
        std::memcpy(out, FBuffer.get() + FCursor, static_cast<std::size_t>(buffered));
        FCursor += buffered;
        if (buffered == count)
            return count;
    }
    // The buffer is used up: the file's offset is the position.
    FBufferStart += FBufferLength;
    FBufferLength = FCursor = 0;
    const std::int64_t rest = count - buffered;
    if (rest >= kBufferSize) { // a large read goes straight to the caller
        const std::int64_t got = ReadFile(FFd, out + buffered, rest);
        FBufferStart += got;
        return buffered + got;
    }
    if (!FBuffer)
        FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(kBufferSize));
    FBufferLength = ReadFile(FFd, FBuffer.get(), kBufferSize);
    FCursor = std::min(FBufferLength, rest);
    std::memcpy(out + buffered, FBuffer.get(), static_cast<std::size_t>(FCursor));
    return buffered + FCursor;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t position = FBufferStart + FCursor;
    if (origin != soEnd) {
        const std::int64_t target = (origin == soBeginning ? 0 : position) + offset;
        if (target >= FBufferStart && target <= FBufferStart + FBufferLength) {
            FCursor = target - FBufferStart;
            return target;
        }
    }
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // The file's offset is the buffer's end: a move from the position is
    // made from there.
    const off_t at = ::lseek(FFd, origin == soCurrent ? position + offset : offset,
                             origin == soCurrent ? SEEK_SET : whence);
    if (at < 0) // a position before the start, or a file that cannot seek: nothing moves
        return position;
    FBufferStart = at;
    FBufferLength = FCursor = 0;
    return at;
}

std::int64_t TFileStream::Size()
{
    struct stat status;
    if (::fstat(FFd, &status) != 0)
        return TStream::Size();
    return status.st_size;
}
