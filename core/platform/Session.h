#pragma once
// The services that copies of a program in one desktop session use to find
// and talk to each other: named mutexes, registered message ids, the
// session's top-level windows with their user data and messages, and
// shared-memory sections passed between processes.
//
// Everything lives in the user's own session folder (see SessionFolder): a
// mutex is an flock on a lock file there, a window is a UNIX-domain socket
// there with its user data in a file beside it. Only processes of the same
// user are served or trusted. No Qt here: the window's owner watches
// TSessionWindow::Handle() in its event loop and calls Accept and Receive.

#include "core/platform/Exceptions.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An operating-system error: "System Error.  Code: %d." and the system's
// text for the code on the next line.
QUILLON_EXCEPTION_CLASS(EOSError, Exception);
inline constexpr const char* SOSError = "System Error.  Code: %d.\n%s";

// Raises EOSError for an errno value.
[[noreturn]] void RaiseLastOSError(int error);

// An owned file descriptor, closed when it goes; empty is -1.
class THandle {
public:
    THandle() = default;
    explicit THandle(int fd) : FFd(fd) {}
    THandle(THandle&& other) noexcept : FFd(other.Release()) {}
    THandle& operator=(THandle&& other) noexcept;
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle() { Close(); }

    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    void Close();

private:
    int FFd = -1;
};

// ---- the session folder ----

// The session folder's first choice, named without making anything:
// "$XDG_RUNTIME_DIR/quillon" when XDG_RUNTIME_DIR names an absolute path
// short enough for the sockets' paths to fit in a socket address, and that
// folder is the user's own and closed to others; else "quillon" in the
// user's local application-data folder ($XDG_DATA_HOME, else
// ~/.local/share) when there is one short enough; else "quillon-<uid>" in
// the temporary folder ($TMPDIR when it is absolute and short enough, else
// /tmp). A runtime folder that is set but missing, not a folder, another
// user's or open to others is passed over with one line on standard error
// saying why.
std::string SessionFolderPath();

// The session folder, created with mode 0700 when missing. It must be a real
// folder (no symbolic link) owned by this user that no one else may enter,
// so that no other user can place or read anything in it. It is the first
// of SessionFolderPath's choices that can be had; the one in the temporary
// folder only when the one in the data folder cannot be made. Which one it
// is depends on the user's own environment and folders alone, never on what
// another user makes in the temporary folder, and a refusal stands. Raises
// EOSError, naming the folder, when it cannot be made, or (EACCES) when it is
// refused.
std::string SessionFolder();

// While it stands, XDG_RUNTIME_DIR names the session folder in place of a
// runtime folder that is passed over: the toolkit looks at the runtime folder
// as the application starts and would warn about it once more, beside the
// program's own line. PutBack, or its end, restores the variable for the
// session folder's own look-ups and for the programs this one starts. Where
// the runtime folder is used or missing (the toolkit makes a missing one), or
// the session folder is refused (said where it is used), nothing changes.
class TRuntimeFolderStandIn {
public:
    TRuntimeFolderStandIn();
    ~TRuntimeFolderStandIn() { PutBack(); }
    TRuntimeFolderStandIn(const TRuntimeFolderStandIn&) = delete;
    TRuntimeFolderStandIn& operator=(const TRuntimeFolderStandIn&) = delete;

    void PutBack();

private:
    std::optional<std::string> FRuntime;  // what XDG_RUNTIME_DIR named
};

// ---- named mutexes ----

// Creates the mutex Name, owned by the caller until released or until the
// process ends (the kernel drops the lock then, also on a crash). Answers
// the handle and sets Error to 0; when the mutex is held already Error is
// EEXIST and the handle empty; any other failure leaves its errno in Error
// and the handle empty. A name must not be empty nor contain "/".
THandle CreateSessionMutex(const std::string& name, int& error);

// Releases and closes a mutex this process owns.
void ReleaseSessionMutex(THandle& mutex);

// ---- registered messages ----

// The id of a message registered under Name: a fixed value in
// 0xC000..0xFFFF computed from the name, letter case ignored (ASCII), the
// same in every process. Different names can share an id.
std::uint32_t RegisterSessionMessage(const std::string& name);

// ---- windows ----

// Names a top-level window of the session: the path of its socket.
using TWindowRef = std::string;

// A message as the window receives it. The sender's process id comes from
// the connection's peer credentials, never from the message; Handle holds
// the descriptor passed with the message, if any, now valid here.
struct TSessionMessage {
    std::uint32_t Msg = 0;
    std::uint64_t WParam = 0;
    std::int64_t LParam = 0;
    pid_t SenderPid = 0;
    bool WantsReply = true;  // false for a bring-to-front request
    bool BringToFront = false;
    THandle Handle;
};

// One connection accepted by a window; it carries one message.
class TSessionConnection {
public:
    explicit TSessionConnection(THandle socket, pid_t peer) : FSocket(std::move(socket)), FPeer(peer) {}
    int Handle() const { return FSocket.Get(); }
    // Reads the message once it has arrived: true with the message, false
    // when nothing came yet (EAGAIN) or when the peer went away without one
    // (then Closed() is true).
    bool Receive(TSessionMessage& message);
    bool Closed() const { return FClosed; }
    // Answers the message; a peer that stopped waiting is ignored.
    void Reply(std::int64_t result);

private:
    THandle FSocket;
    pid_t FPeer;
    bool FClosed = false;
};

// A top-level window of the session as other processes see it: a listening
// socket in the session folder and the window's user data in a file beside
// it. Removes both when it goes.
class TSessionWindow {
public:
    // Raises EOSError when the folder is refused or the socket cannot be made.
    TSessionWindow();
    ~TSessionWindow();
    TSessionWindow(const TSessionWindow&) = delete;
    TSessionWindow& operator=(const TSessionWindow&) = delete;

    const TWindowRef& Ref() const { return FPath; }
    // The listening socket: readable when a connection waits.
    int Handle() const { return FListener.Get(); }
    // Takes one waiting connection. A peer of another user is refused and
    // closed; then, and when none could be taken, the result is empty. Error
    // is 0 with a connection or a refused peer, EAGAIN when none waits, else
    // the failure's errno (EMFILE when this process has no descriptor left).
    std::unique_ptr<TSessionConnection> Accept(int& error);
    // Publishes the window's user data. Raises EFCreateError when it cannot
    // be written; no temporary file stays behind then.
    void SetUserData(std::uint32_t value);

private:
    TWindowRef FPath;
    std::string FDataPath;
    THandle FListener;
};

// Calls Callback for every live window of the session, in the order of their
// names, until it answers false. Entries left behind by ended processes are
// removed on the way.
void EnumSessionWindows(const std::function<bool(const TWindowRef&)>& callback);

// The user data a window published; 0 when it published none.
std::uint32_t GetSessionWindowUserData(const TWindowRef& window);

// Sends a message and waits at most TimeoutMs for the answer: true with
// Result when the window answered in time, false when it could not be
// reached, is not this user's, or did not answer in time.
bool SendSessionMessageTimeout(const TWindowRef& window, std::uint32_t msg, std::uint64_t wParam,
                               std::int64_t lParam, int timeoutMs, std::int64_t& result);

// Sends a message with a descriptor (SCM_RIGHTS: the receiver gets its own
// copy) and waits without a time-out until the window has handled it.
// Answers its result; 0 when the window cannot be reached, is not this
// user's, or goes away first.
std::int64_t SendSessionMessage(const TWindowRef& window, std::uint32_t msg, const THandle& handle,
                                std::int64_t lParam);

// Asks the window's process to bring the window to the front; does not wait.
// False when the window could not be reached.
bool BringSessionWindowToFront(const TWindowRef& window);

// ---- shared-memory sections ----

// A new zero-filled section of Size bytes (an anonymous memfd whose size is
// sealed). Raises EOSError.
THandle CreateSection(std::size_t size);

// A mapped view of the first Size bytes of a section, unmapped when it goes.
// A descriptor that is not a section of a sealed size of at least Size bytes
// is refused with EOSError (EINVAL), so that a view can never be cut short
// under its reader.
class TSectionView {
public:
    TSectionView(const THandle& section, std::size_t size, bool writable);
    ~TSectionView();
    TSectionView(const TSectionView&) = delete;
    TSectionView& operator=(const TSectionView&) = delete;

    unsigned char* Data() const { return FData; }
    std::size_t Size() const { return FSize; }

private:
    unsigned char* FData = nullptr;
    std::size_t FSize = 0;
};

// ---- processes ----

pid_t GetCurrentProcessId();

// The program file a process runs (/proc/<pid>/exe); empty when it cannot be
// read.
std::string ProcessProgramFile(pid_t pid);

// This process's command line as it was started, argument 0 first.
std::vector<std::string> ProcessCommandLine();
