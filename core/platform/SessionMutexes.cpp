#include "core/platform/Session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

THandle CreateSessionMutex(const std::string& name, int& error)
{
    error = 0;
    if (name.empty() || name.find('/') != std::string::npos) {
        error = EINVAL;
        return {};
    }
    std::string folder;
    try {
        folder = SessionFolder();
    } catch (const EOSError&) {
        error = EACCES;
        return {};
    }
    const std::string path = folder + "/mutex-" + name;
    THandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) {
        error = errno;
        return {};
    }
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EEXIST : errno;
        return {};
    }
    // The lock file stays: removing it would let a later copy lock a new file
    // while an earlier one still holds the old.
    return file;
}

void ReleaseSessionMutex(THandle& mutex)
{
    if (mutex)
        ::flock(mutex.Get(), LOCK_UN);
    mutex.Close();
}
