#include "core/platform/Classes.h"

#include "core/platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        if (got >= 0 || errno != EINTR)
            return got < 0 ? 0 : got;
    }
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    for (;;) {
        const ssize_t put = ::write(fd_, buffer, static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        if (put >= 0 || errno != EINTR)
            return put < 0 ? 0 : put;
    }
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, offset, whence);
    return at < 0 ? ::lseek(fd_, 0, SEEK_CUR) : at;
}
