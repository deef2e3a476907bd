#pragma once
// What the session's windows and the messages sent to them share: the names
// of a window's files in the session folder, the packet on its socket, and
// the socket's address and peer. Only the session's own sources include it.

#include "core/platform/Session.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace session_sockets {

// A window is the socket "window-<pid>-<serial>.sock" in the session folder,
// its user data the file "window-<pid>-<serial>.data" beside it.
inline constexpr const char* WindowPrefix = "window-";
inline constexpr const char* SocketSuffix = ".sock";
inline constexpr const char* DataSuffix = ".data";

// The longest path of a window's socket below its folder: "/", the prefix,
// a process id and a serial number of 10 digits each, and the suffix.
inline constexpr std::size_t LongestSocketName = 1 + std::char_traits<char>::length(WindowPrefix) + 10 + 1 +
                                                 10 + std::char_traits<char>::length(SocketSuffix);

// What travels on a window's socket: one packet per connection, answered by
// one std::int64_t when the sender waits.
struct TPacket {
    std::uint32_t Kind;
    std::uint32_t Msg;
    std::uint64_t WParam;
    std::int64_t LParam;
};
inline constexpr std::uint32_t pkSend = 1;
inline constexpr std::uint32_t pkBringToFront = 2;

// The address of the socket at Path; raises EOSError (ENAMETOOLONG) when the
// path does not fit.
inline sockaddr_un SocketAddress(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        RaiseLastOSError(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The credentials of a connected socket's peer; false when unreadable.
inline bool PeerCredentials(int socket, ucred& credentials)
{
    socklen_t length = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials;
}

}  // namespace session_sockets
