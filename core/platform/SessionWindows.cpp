/*
 * Publishes each window as a listening SOCK_SEQPACKET socket in the session folder, named by the
 * owning pid and a per-process serial, with a data file beside it that holds one std::uint32_t.
 * TSessionWindow binds the socket and removes both files when destroyed, and Accept hands out a
 * TSessionConnection only for peers of the same user. EnumSessionWindows lists the sockets in name
 * order, deleting those whose process no longer exists, and GetSessionWindowUserData reads what
 * SetUserData wrote.
 */
#include "core/platform/Session.h"

#include "core/platform/SessionSockets.h"
#include "core/platform/SysUtils.h"

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace session_sockets;

namespace {

// The pid in a window's socket name "window-<pid>-<n>.sock"; 0 when the
// name is not one.
pid_t WindowOwner(const std::string& name)
{
    const std::size_t prefix = std::strlen(WindowPrefix);
    const std::size_t suffix = std::strlen(SocketSuffix);
    if (name.size() <= prefix + suffix || name.compare(0, prefix, WindowPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, SocketSuffix) != 0)
        return 0;
    char* end = nullptr;
    // "window-1234-7.sock" reads 1234 and stops at "-", giving 1234; "window-x.sock" reads
    // nothing, leaving pid 0, so the answer is 0.
    const long pid = std::strtol(name.c_str() + prefix, &end, 10);
    return pid > 0 && *end == '-' ? static_cast<pid_t>(pid) : 0;
}

std::string DataPathOf(const TWindowRef& window)
{
    // Swaps the trailing ".sock" for ".data"; the window must be a socket path, since its suffix
    // is not checked.
    return window.substr(0, window.size() - std::strlen(SocketSuffix)) + DataSuffix;
}

}  // namespace

TSessionWindow::TSessionWindow()
{
    // Shared by every window of the process and atomic, so two windows made at once still get
    // different names.
    static std::atomic<unsigned> serial {0};
    const std::string folder = SessionFolder();
    const std::string stem = folder + "/" + WindowPrefix + std::to_string(::getpid()) + "-" +
                             std::to_string(++serial);
    const sockaddr_un address = SocketAddress(stem + SocketSuffix);
    THandle listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener)
        RaiseLastOSError(errno);
    ::unlink(address.sun_path);
    // bind fails on an existing path, hence the unlink just before it of any file left at this
    // name.
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        RaiseLastOSError(errno);
    FPath = address.sun_path;
    FDataPath = stem + DataSuffix;
    // A failing listen removes the bound file itself, because a constructor that throws does not
    // run the destructor.
    if (::listen(listener.Get(), 16) != 0) {
        const int error = errno;
        ::unlink(FPath.c_str());
        RaiseLastOSError(error);
    }
    // The listener moves into FListener only after every step succeeded; before that, a throw
    // closes it through THandle.
    FListener = std::move(listener);
}

TSessionWindow::~TSessionWindow()
{
    ::unlink(FPath.c_str());
    ::unlink(FDataPath.c_str());
}

std::unique_ptr<TSessionConnection> TSessionWindow::Accept(int& error)
{
    // The listener is non-blocking, so EAGAIN in error means no connection was waiting.
    THandle socket(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    error = socket ? 0 : errno;
    if (!socket)
        return nullptr;
    ucred credentials {};
    // A peer of another user is dropped with error left 0, its socket closed by THandle on return.
    if (!PeerCredentials(socket.Get(), credentials) || credentials.uid != ::geteuid())
        return nullptr;
    return std::make_unique<TSessionConnection>(std::move(socket), credentials.pid);
}

void TSessionWindow::SetUserData(std::uint32_t value)
{
    // Replaced whole, so a reader never sees half of it.
    WriteFileReplacing(FDataPath, reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
}

void EnumSessionWindows(const std::function<bool(const TWindowRef&)>& callback)
{
    const std::string folder = SessionFolder();
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const pid_t owner = WindowOwner(name);
            if (owner == 0)
                continue;
            // Signal 0 only checks that the pid exists; EPERM means it exists under another user,
            // and that entry is kept.
            if (::kill(owner, 0) != 0 && errno == ESRCH) {
                // Left behind by a process that ended without removing it.
                const std::string path = folder + "/" + name;
                ::unlink(path.c_str());
                ::unlink(DataPathOf(path).c_str());
                continue;
            }
            names.push_back(name);
        }
        ::closedir(dir);
    }
    // Byte order, not numeric: "window-12-1.sock" comes before "window-9-1.sock".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (!callback(folder + "/" + name))
            return;
}

std::uint32_t GetSessionWindowUserData(const TWindowRef& window)
{
    // A missing or short data file answers 0, the same as a stored 0.
    std::ifstream in(DataPathOf(window), std::ios::binary);
    std::uint32_t value = 0;
    if (!in.read(reinterpret_cast<char*>(&value), sizeof value))
        return 0;
    return value;
}
