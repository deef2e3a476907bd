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

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t put = Write(in, count);
        if (put <= 0)
            throw EWriteError(SWriteError);
        in += put;
        count -= put;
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
    const std::int64_t left = Size() - position_;
    const std::int64_t n = std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(left, 0));
    if (n > 0)
        std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const auto end = static_cast<std::size_t>(position_ + count);
    if (end > data_.size())
        data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
    position_ = std::max<std::int64_t>(base + offset, 0);
    return position_;
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName)
{
    if (mode == fmCreate) {
        fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw EFCreateError(Format(SFCreateErrorEx, {fileName, SysErrorMessage(errno)}));
    } else {
        fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw EFOpenError(Format(SFOpenErrorEx, {fileName, SysErrorMessage(errno)}));
    }
}

TFileStream::~TFileStream()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

// read() and write() of up to count bytes, going on after a signal; an
// error counts as nothing done.
std::int64_t ReadFile(int fd, void* buffer, std::int64_t count)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        if (got >= 0 || errno != EINTR)
            return got < 0 ? 0 : got;
    }
}

std::int64_t WriteFile(int fd, const void* buffer, std::int64_t count)
{
    for (;;) {
        const ssize_t put = ::write(fd, buffer, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        if (put >= 0 || errno != EINTR)
            return put < 0 ? 0 : put;
    }
}

} // namespace

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int64_t buffered = std::min(bufferLength_ - cursor_, count);
    if (buffered > 0) {
        std::memcpy(out, buffer_.get() + cursor_, static_cast<std::size_t>(buffered));
        cursor_ += buffered;
        if (buffered == count)
            return count;
    }
    // The buffer is used up: the file's offset is the position.
    bufferStart_ += bufferLength_;
    bufferLength_ = cursor_ = 0;
    const std::int64_t rest = count - buffered;
    if (rest >= kBufferSize) { // a large read goes straight to the caller
        const std::int64_t got = ReadFile(fd_, out + buffered, rest);
        bufferStart_ += got;
        return buffered + got;
    }
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(kBufferSize));
    bufferLength_ = ReadFile(fd_, buffer_.get(), kBufferSize);
    cursor_ = std::min(bufferLength_, rest);
    std::memcpy(out + buffered, buffer_.get(), static_cast<std::size_t>(cursor_));
    return buffered + cursor_;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    Unbuffer();
    const std::int64_t put = WriteFile(fd_, buffer, count);
    bufferStart_ += put;
    return put;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t position = bufferStart_ + cursor_;
    if (origin != soEnd) {
        const std::int64_t target = (origin == soBeginning ? 0 : position) + offset;
        if (target >= bufferStart_ && target <= bufferStart_ + bufferLength_) {
            cursor_ = target - bufferStart_;
            return target;
        }
    }
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // The file's offset is the buffer's end: a move from the position is
    // made from there.
    const off_t at = ::lseek(fd_, origin == soCurrent ? position + offset : offset,
                             origin == soCurrent ? SEEK_SET : whence);
    if (at < 0) // a position before the start, or a file that cannot seek: nothing moves
        return position;
    bufferStart_ = at;
    bufferLength_ = cursor_ = 0;
    return at;
}

std::int64_t TFileStream::Size()
{
    struct stat status;
    if (::fstat(fd_, &status) != 0)
        return TStream::Size();
    return status.st_size;
}

void TFileStream::Unbuffer()
{
    if (bufferLength_ == 0)
        return;
    bufferStart_ += cursor_;
    bufferLength_ = cursor_ = 0;
    ::lseek(fd_, bufferStart_, SEEK_SET);
}
