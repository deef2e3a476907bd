#include "core/platform/Session.h"

#include "core/platform/Shell.h"
#include "core/platform/SysUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

void RaiseLastOSError(int error)
{
    throw EOSError(Format(SOSError, {std::int64_t{error}, SysErrorMessage(error)}));
}

THandle& THandle::operator=(THandle&& other) noexcept
{
    if (this != &other) {
        Close();
        FFd = other.Release();
    }
    return *this;
}

int THandle::Release()
{
    const int fd = FFd;
    FFd = -1;
    return fd;
}

void THandle::Close()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

// ---- the session folder ----

namespace {

// A window is the socket "window-<pid>-<serial>.sock" in the session folder,
// its user data the file "window-<pid>-<serial>.data" beside it.
constexpr const char* WindowPrefix = "window-";
constexpr const char* SocketSuffix = ".sock";
constexpr const char* DataSuffix = ".data";

// The longest path of a window's socket below its folder: "/", the prefix,
// a process id and a serial number of 10 digits each, and the suffix.
constexpr std::size_t LongestSocketName = 1 + std::char_traits<char>::length(WindowPrefix) + 10 + 1 + 10 +
                                          std::char_traits<char>::length(SocketSuffix);

[[noreturn]] void RaiseSessionFolderError(int error, const std::string& folder, const char* what)
{
    throw EOSError(Format(SOSError, {std::int64_t{error}, SysErrorMessage(error)}) + "\nThe session folder " +
                   folder + " " + what + ".");
}

// A socket's path, with its zero byte, must fit in sockaddr_un: a folder too
// deep for that cannot hold the windows.
bool HoldsWindows(const std::string& folder)
{
    return folder.size() + LongestSocketName < sizeof(sockaddr_un::sun_path);
}

// Why the runtime folder Runtime cannot hold the session folder: it must be
// a folder of this user's own that no one else may enter. Empty when it can.
std::string RuntimeFolderFault(const std::string& runtime)
{
    struct stat info {};
    if (::stat(runtime.c_str(), &info) != 0)
        return SysErrorMessage(errno);
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != ::geteuid())
        return "it belongs to another user";
    if ((info.st_mode & 077) != 0)
        return "others may enter it";
    return {};
}

// Says on standard error why the runtime folder is passed over, once for
// each folder named and fault, however often the session folder is looked up.
void ReportRuntimeFolderPassedOver(const std::string& runtime, const std::string& fault)
{
    static std::mutex guard;
    static std::string reported;
    const std::string line = "The runtime folder " + runtime + " is not used: " + fault + ".\n";
    const std::lock_guard<std::mutex> lock(guard);
    if (line == reported)
        return;
    reported = line;
    std::fputs(line.c_str(), stderr);
}

// "$XDG_RUNTIME_DIR/quillon" when XDG_RUNTIME_DIR names an absolute path
// that can hold the windows and is a folder of the user's own that no one
// else may enter; nothing otherwise. A runtime folder that is set but unfit
// (as after su, which keeps the other user's environment) is passed over as
// if unset, and said so.
std::optional<std::string> RuntimeSessionFolderPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::nullopt;
    const std::string folder = std::string(runtime) + "/quillon";
    if (!HoldsWindows(folder))
        return std::nullopt;
    if (const std::string fault = RuntimeFolderFault(runtime); !fault.empty()) {
        ReportRuntimeFolderPassedOver(runtime, fault);
        return std::nullopt;
    }
    return folder;
}

// "quillon-<uid>" in the temporary folder: $TMPDIR when it names an absolute
// path whose folder can hold the windows, else /tmp.
std::string TemporarySessionFolderPath()
{
    const std::string name = "/quillon-" + std::to_string(::geteuid());
    const char* temporary = std::getenv("TMPDIR");
    if (temporary && temporary[0] == '/') {
        const std::string folder = std::string(temporary) + name;
        if (HoldsWindows(folder))
            return folder;
    }
    return "/tmp" + name;
}

// The session folder in the user's local application-data folder, for when
// another user has taken the temporary folder's name; empty when there is no
// such folder or it cannot hold the windows.
std::string PrivateSessionFolderPath()
{
    std::string base;
    if (!SHGetSpecialFolderPathA(base, CSIDL_LOCAL_APPDATA, true))
        return {};
    const std::string folder = base + "/quillon";
    return HoldsWindows(folder) ? folder : std::string();
}

// Makes Path a folder with mode 0700 when it is missing, and checks that it
// is a real folder (no symbolic link) owned by this user that no one else
// may enter. Raises EOSError naming it.
void MakeSessionFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        RaiseSessionFolderError(errno, path, "cannot be made");
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        RaiseSessionFolderError(errno, path, "cannot be made");
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        RaiseSessionFolderError(EACCES, path, "must be a folder of this user's own that no one else may enter");
}

}  // namespace

std::string SessionFolderPath()
{
    return RuntimeSessionFolderPath().value_or(TemporarySessionFolderPath());
}

std::string SessionFolder()
{
    // The runtime folder is the user's alone: a refusal there stands.
    if (const std::optional<std::string> runtime = RuntimeSessionFolderPath()) {
        MakeSessionFolder(*runtime);
        return *runtime;
    }
    const std::string temporary = TemporarySessionFolderPath();
    try {
        MakeSessionFolder(temporary);
        return temporary;
    } catch (const EOSError&) {
        // A name in /tmp anyone may take first, and its sticky bit keeps the
        // entry theirs. Every copy of the program falls back alike, so a
        // later copy still finds the first one there.
        const std::string fallback = PrivateSessionFolderPath();
        if (fallback.empty())
            throw;
        MakeSessionFolder(fallback);
        return fallback;
    }
}

// ---- named mutexes ----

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

// ---- registered messages ----

std::uint32_t RegisterSessionMessage(const std::string& name)
{
    // FNV-1a over the upper-cased bytes, folded into the registered range.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        hash = (hash ^ c) * 16777619u;
    }
    return 0xC000u + hash % 0x4000u;
}

// ---- windows ----

namespace {

// What travels on a window's socket: one packet per connection, answered by
// one std::int64_t when the sender waits.
struct TPacket {
    std::uint32_t Kind;
    std::uint32_t Msg;
    std::uint64_t WParam;
    std::int64_t LParam;
};
constexpr std::uint32_t pkSend = 1;
constexpr std::uint32_t pkBringToFront = 2;

sockaddr_un SocketAddress(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        RaiseLastOSError(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The credentials of a connected socket's peer; false when unreadable.
bool PeerCredentials(int socket, ucred& credentials)
{
    socklen_t length = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials;
}

bool PeerIsThisUser(int socket)
{
    ucred credentials {};
    return PeerCredentials(socket, credentials) && credentials.uid == ::geteuid();
}

// Connects to a window that belongs to this user; empty on any failure.
THandle ConnectWindow(const TWindowRef& window, bool nonBlocking)
{
    sockaddr_un address {};
    try {
        address = SocketAddress(window);
    } catch (const EOSError&) {
        return {};
    }
    THandle socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0));
    if (!socket)
        return {};
    int done;
    do
        done = ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (done != 0 && errno == EINTR);
    if (done != 0 || !PeerIsThisUser(socket.Get()))
        return {};
    return socket;
}

bool SendPacket(int socket, const TPacket& packet, int passedFd)
{
    iovec data {const_cast<TPacket*>(&packet), sizeof packet};
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    if (passedFd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* item = CMSG_FIRSTHDR(&header);
        item->cmsg_level = SOL_SOCKET;
        item->cmsg_type = SCM_RIGHTS;
        item->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(item), &passedFd, sizeof(int));
    }
    ssize_t sent;
    do
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof packet);
}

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
    const long pid = std::strtol(name.c_str() + prefix, &end, 10);
    return pid > 0 && *end == '-' ? static_cast<pid_t>(pid) : 0;
}

std::string DataPathOf(const TWindowRef& window)
{
    return window.substr(0, window.size() - std::strlen(SocketSuffix)) + DataSuffix;
}

}  // namespace

bool TSessionConnection::Receive(TSessionMessage& message)
{
    TPacket packet {};
    iovec data {&packet, sizeof packet};
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    // Room for the one descriptor a message of ours carries (alignment may
    // leave room for another); the kernel closes those that do not fit and
    // says so with MSG_CTRUNC.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t received = ::recvmsg(FSocket.Get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (received < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    // Every descriptor that came along is ours to close, whatever the packet is.
    std::vector<THandle> passed;
    if (received >= 0) {
        for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
            if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS)
                continue;
            const std::size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(item) + i * sizeof fd, sizeof fd);
                passed.emplace_back(fd);
            }
        }
    }
    // A message of ours carries one descriptor at most.
    const bool wellFormed = received == static_cast<ssize_t>(sizeof packet) &&
                            (packet.Kind == pkSend || packet.Kind == pkBringToFront) &&
                            !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && passed.size() <= 1;
    if (!wellFormed) {
        FClosed = true;
        return false;
    }
    message.Msg = packet.Msg;
    message.WParam = packet.WParam;
    message.LParam = packet.LParam;
    message.SenderPid = FPeer;
    message.BringToFront = packet.Kind == pkBringToFront;
    message.WantsReply = packet.Kind == pkSend;
    if (!passed.empty())
        message.Handle = std::move(passed.front());
    return true;
}

void TSessionConnection::Reply(std::int64_t result)
{
    ::send(FSocket.Get(), &result, sizeof result, MSG_NOSIGNAL | MSG_DONTWAIT);
}

TSessionWindow::TSessionWindow()
{
    static std::atomic<unsigned> serial {0};
    const std::string folder = SessionFolder();
    const std::string stem = folder + "/" + WindowPrefix + std::to_string(::getpid()) + "-" +
                             std::to_string(++serial);
    const sockaddr_un address = SocketAddress(stem + SocketSuffix);
    THandle listener(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener)
        RaiseLastOSError(errno);
    ::unlink(address.sun_path);
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        RaiseLastOSError(errno);
    FPath = address.sun_path;
    FDataPath = stem + DataSuffix;
    if (::listen(listener.Get(), 16) != 0) {
        const int error = errno;
        ::unlink(FPath.c_str());
        RaiseLastOSError(error);
    }
    FListener = std::move(listener);
}

TSessionWindow::~TSessionWindow()
{
    ::unlink(FPath.c_str());
    ::unlink(FDataPath.c_str());
}

std::unique_ptr<TSessionConnection> TSessionWindow::Accept(int& error)
{
    THandle socket(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    error = socket ? 0 : errno;
    if (!socket)
        return nullptr;
    ucred credentials {};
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
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (!callback(folder + "/" + name))
            return;
}

std::uint32_t GetSessionWindowUserData(const TWindowRef& window)
{
    std::ifstream in(DataPathOf(window), std::ios::binary);
    std::uint32_t value = 0;
    if (!in.read(reinterpret_cast<char*>(&value), sizeof value))
        return 0;
    return value;
}

bool SendSessionMessageTimeout(const TWindowRef& window, std::uint32_t msg, std::uint64_t wParam,
                               std::int64_t lParam, int timeoutMs, std::int64_t& result)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const THandle socket = ConnectWindow(window, true);
    if (!socket || !SendPacket(socket.Get(), {pkSend, msg, wParam, lParam}, -1))
        return false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting {socket.Get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        std::int64_t answer = 0;
        const ssize_t received = ::recv(socket.Get(), &answer, sizeof answer, MSG_DONTWAIT);
        if (received < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (received != static_cast<ssize_t>(sizeof answer))
            return false;
        result = answer;
        return true;
    }
}

std::int64_t SendSessionMessage(const TWindowRef& window, std::uint32_t msg, const THandle& handle,
                                std::int64_t lParam)
{
    const THandle socket = ConnectWindow(window, false);
    if (!socket || !SendPacket(socket.Get(), {pkSend, msg, 0, lParam}, handle.Get()))
        return 0;
    std::int64_t answer = 0;
    ssize_t received;
    do
        received = ::recv(socket.Get(), &answer, sizeof answer, 0);
    while (received < 0 && errno == EINTR);
    return received == static_cast<ssize_t>(sizeof answer) ? answer : 0;
}

bool BringSessionWindowToFront(const TWindowRef& window)
{
    const THandle socket = ConnectWindow(window, true);
    return socket && SendPacket(socket.Get(), {pkBringToFront, 0, 0, 0}, -1);
}

// ---- shared-memory sections ----

THandle CreateSection(std::size_t size)
{
    THandle section(::memfd_create("quillon-section", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!section)
        RaiseLastOSError(errno);
    if (::ftruncate(section.Get(), static_cast<off_t>(size)) != 0)
        RaiseLastOSError(errno);
    if (::fcntl(section.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        RaiseLastOSError(errno);
    return section;
}

TSectionView::TSectionView(const THandle& section, std::size_t size, bool writable)
{
    // Reading a mapped page past the file's end raises SIGBUS: only a
    // section that cannot shrink, and holds Size bytes, is mapped.
    struct stat info {};
    const int seals = ::fcntl(section.Get(), F_GET_SEALS);
    if (seals < 0 || !(seals & F_SEAL_SHRINK) || ::fstat(section.Get(), &info) != 0 || size == 0 ||
        static_cast<std::uint64_t>(info.st_size) < size)
        RaiseLastOSError(EINVAL);
    void* view = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                        section.Get(), 0);
    if (view == MAP_FAILED)
        RaiseLastOSError(errno);
    FData = static_cast<unsigned char*>(view);
    FSize = size;
}

TSectionView::~TSectionView()
{
    ::munmap(FData, FSize);
}

// ---- processes ----

pid_t GetCurrentProcessId()
{
    return ::getpid();
}

std::string ProcessProgramFile(pid_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size())
        return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

std::vector<std::string> ProcessCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        const std::size_t stop = end == std::string::npos ? all.size() : end;
        arguments.push_back(all.substr(start, stop - start));
        start = stop + 1;
    }
    return arguments;
}
