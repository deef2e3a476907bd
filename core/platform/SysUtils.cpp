#include "core/platform/SysUtils.h"

#include "core/platform/Exceptions.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

char LowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperChar(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = LowerChar(c);
    return text;
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = UpperChar(c);
    return text;
}

bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    return true;
}

std::string ExtractFileExt(const std::string& fileName)
{
    const auto dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.')
        return {};
    return fileName.substr(dot);
}

std::string ExtractFileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TFileLines ReadFileLines(const std::string& fileName, std::vector<std::string>& lines)
{
    lines.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rbe"), &std::fclose);
    if (!file)
        return errno == ENOENT || errno == ENOTDIR ? TFileLines::Missing : TFileLines::Unreadable;
    std::string text;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, n);
    if (std::ferror(file.get()))
        return TFileLines::Unreadable;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return TFileLines::Read;
}

namespace {

// The permissions a replaced file keeps; none for a new file. Only a
// regular file that is itself replaced keeps them: the rename replaces a
// symbolic link, not its target, and a link planted by another user must
// not hand their target's mode to this user's new file.
std::optional<mode_t> KeptPermissions(const std::string& fileName)
{
    struct stat info {};
    if (::lstat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mode & 0777;
}

// Creates a new file named prefix + a unique ending, answering its
// descriptor and name, or -1 with errno set. Created 0666, so the umask
// gives it the usual mode of a new file without reading the umask.
int CreateTemporaryFile(const std::string& prefix, std::string& name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + ".quillon-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes all of data: 0 or the errno of the failure.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// Gives the new file the permissions of the one it replaces: 0 or an errno.
// Nothing is changed when they match already, so a file system without
// permissions (FAT) is never asked to change them.
int KeepPermissions(int fd, std::optional<mode_t> kept)
{
    struct stat info {};
    if (!kept)
        return 0;
    if (::fstat(fd, &info) != 0)
        return errno;
    if ((info.st_mode & 0777) != *kept && ::fchmod(fd, *kept) != 0)
        return errno;
    return 0;
}

// Makes the rename itself last. The file is in place already, and some file
// systems cannot sync a folder, so a failure here is not an error.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void WriteFileReplacing(const std::string& fileName, const std::uint8_t* data, std::size_t size)
{
    const auto fail = [&](int error) {
        throw EFCreateError(Format(SFCreateErrorEx, {fileName, SysErrorMessage(error)}));
    };
    const auto slash = fileName.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
    const std::optional<mode_t> kept = KeptPermissions(fileName);
    std::string temp;
    const int fd = CreateTemporaryFile(slash == std::string::npos ? std::string() : folder, temp);
    if (fd < 0)
        fail(errno);
    int error = WriteAll(fd, data, size);
    if (error == 0)
        error = KeepPermissions(fd, kept);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), fileName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        fail(error);
    }
    SyncFolder(folder);
}
