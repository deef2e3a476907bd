#include "core/platform/Session.h"

#include "core/platform/SessionSockets.h"
#include "core/platform/Shell.h"
#include "core/platform/SysUtils.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

using session_sockets::LongestSocketName;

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

// Says on standard error why the runtime folder is passed over: once, however
// often the session folder is looked up while the same folder and fault stand.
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
