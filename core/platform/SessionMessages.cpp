/*
 * Carries messages between processes of the same user over a window's Unix sequenced-packet
 * socket. A sender connects, checks that the listening peer runs as this user, and sends one
 * TPacket with at most one descriptor attached as SCM_RIGHTS; for pkSend it then waits for one
 * std::int64_t answer. On the receiving side, TSessionConnection::Receive reads one packet without
 * blocking, takes ownership of every descriptor that came with it, and sets FClosed on anything
 * malformed, while Reply writes the answer back. RegisterSessionMessage maps a name to a message
 * number that is the same for any letter case of that name.
 */
#include "core/platform/Session.h"

#include "core/platform/SessionSockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

using namespace session_sockets;

std::uint32_t RegisterSessionMessage(const std::string& name)
{
    // FNV-1a over the upper-cased bytes, folded into the registered range.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        // Only ASCII letters are folded, so "abc" and "ABC" register alike while other bytes count
        // as they are.
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        hash = (hash ^ c) * 16777619u;
    }
    // hash % 0x4000 lies in 0..0x3FFF, so every result lies in 0xC000..0xFFFF, and two different
    // names may share a number.
    return 0xC000u + hash % 0x4000u;
}

namespace {

// Compares the uid that SO_PEERCRED reports for the peer with this process's effective uid;
// unreadable credentials count as another user.
bool PeerIsThisUser(int socket)
{
    ucred credentials {};
    return PeerCredentials(socket, credentials) && credentials.uid == ::geteuid();
}

// Connects to a window that belongs to this user; empty on any failure.
THandle ConnectWindow(const TWindowRef& window, bool nonBlocking)
{
    sockaddr_un address {};
    // SocketAddress raises EOSError when the window's path does not fit in sun_path; that becomes
    // an empty handle like any other failure.
    try {
        address = SocketAddress(window);
    } catch (const EOSError&) {
        return {};
    }
    THandle socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0));
    if (!socket)
        return {};
    int done;
    // Retried only when a signal interrupted the call; any other error, or a nonBlocking connect
    // that cannot finish at once, ends the attempt.
    do
        done = ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (done != 0 && errno == EINTR);
    // The listener's credentials are checked after connecting, so nothing is sent to a socket in
    // the folder that another user bound.
    if (done != 0 || !PeerIsThisUser(socket.Get()))
        return {};
    return socket;
}

bool SendPacket(int socket, const TPacket& packet, int passedFd)
{
    // The packet goes as one record of sizeof(TPacket) bytes, which SOCK_SEQPACKET keeps whole;
    // the const_cast only fits iovec's non-const pointer.
    iovec data {const_cast<TPacket*>(&packet), sizeof packet};
    msghdr header {};
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    // Control data is attached only for a descriptor that is not negative; with -1 the message
    // carries no SCM_RIGHTS record.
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
    // MSG_NOSIGNAL makes a peer that has gone give EPIPE instead of raising SIGPIPE.
    do
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    // A send shorter than the whole packet counts as failure.
    return sent == static_cast<ssize_t>(sizeof packet);
}

}  // namespace

// Answers false both when nothing is waiting (EAGAIN or EINTR, the connection left open) and when
// the packet is malformed, which also sets FClosed.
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
    // MSG_CMSG_CLOEXEC marks each received descriptor close-on-exec from the moment it arrives.
    const ssize_t received = ::recvmsg(FSocket.Get(), &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (received < 0 && (errno == EAGAIN || errno == EINTR))
        return false;
    // Every descriptor that came along is ours to close, whatever the packet is.
    std::vector<THandle> passed;
    if (received >= 0) {
        for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
            if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS)
                continue;
            // For example, cmsg_len of CMSG_LEN(2 * sizeof(int)) gives 8 / 4 = 2 descriptors; both
            // are taken, so the surplus one is closed when passed goes out of scope.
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
    // Only pkSend expects Reply; pkBringToFront gets no answer.
    message.WantsReply = packet.Kind == pkSend;
    if (!passed.empty())
        message.Handle = std::move(passed.front());
    return true;
}

// Sent without waiting and its result is ignored, so an answer to a sender that has gone, or to a
// full socket, is lost.
void TSessionConnection::Reply(std::int64_t result)
{
    ::send(FSocket.Get(), &result, sizeof result, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool SendSessionMessageTimeout(const TWindowRef& window, std::uint32_t msg, std::uint64_t wParam,
                               std::int64_t lParam, int timeoutMs, std::int64_t& result)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed before connecting, so the connect and the send count against timeoutMs
    // as well.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const THandle socket = ConnectWindow(window, true);
    if (!socket || !SendPacket(socket.Get(), {pkSend, msg, wParam, lParam}, -1))
        return false;
    for (;;) {
        // Recomputed each round so that a retried poll waits only for what is left: timeoutMs 500
        // with 120 ms spent polls for 380; less than 1 ms left truncates to 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waiting {socket.Get(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // ready of 0 is the timeout; a negative value other than EINTR is an error.
        if (ready <= 0)
            return false;
        std::int64_t answer = 0;
        const ssize_t received = ::recv(socket.Get(), &answer, sizeof answer, MSG_DONTWAIT);
        // A wakeup without data yet goes round again against the same deadline.
        if (received < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Zero bytes (the window closed the connection) or a short answer is failure.
        if (received != static_cast<ssize_t>(sizeof answer))
            return false;
        result = answer;
        return true;
    }
}

// Waits for the answer without a time limit and passes handle's descriptor along without closing
// it; any failure answers 0, which a reply of 0 looks the same as.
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

// True means only that the packet was sent; no answer is awaited.
bool BringSessionWindowToFront(const TWindowRef& window)
{
    const THandle socket = ConnectWindow(window, true);
    return socket && SendPacket(socket.Get(), {pkBringToFront, 0, 0, 0}, -1);
}
