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

// What XDG_RUNTIME_DIR gives the session folder: "$XDG_RUNTIME_DIR/quillon"
// when it names an absolute path that can hold the windows and is a folder
// of the user's own that no one else may enter. A runtime folder that is set
// but unfit (as after su, which keeps the other user's environment) is
// passed over as if unset, and said so.
struct TRuntimeChoice {
    std::optional<std::string> Folder;
    bool PassedOver = false;
};

TRuntimeChoice RuntimeChoice()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return {};
    const std::string folder = std::string(runtime) + "/quillon";
    if (!HoldsWindows(folder))
        return {};
    if (const std::string fault = RuntimeFolderFault(runtime); !fault.empty()) {
        ReportRuntimeFolderPassedOver(runtime, fault);
        return {std::nullopt, true};
    }
    return {folder};
}

// "quillon" in the user's local application-data folder, that folder made
// first when Create is set; empty when there is no such folder or it cannot
// hold the windows.
std::string PrivateSessionFolderPath(bool create)
{
    std::string base;
    if (!SHGetSpecialFolderPathA(base, CSIDL_LOCAL_APPDATA, create))
        return {};
    const std::string folder = base + "/quillon";
    return HoldsWindows(folder) ? folder : std::string();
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

// Makes Path with mode 0700 unless something stands there: answers 0, or
// the failure's errno.
int MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// Checks that Path is a real folder (no symbolic link) owned by this user
// that no one else may enter. Raises EOSError naming it.
void CheckSessionFolder(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        RaiseSessionFolderError(errno, path, "cannot be made");
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        RaiseSessionFolderError(EACCES, path, "must be a folder of this user's own that no one else may enter");
}

// Makes Path when it is missing, and checks it. Raises EOSError naming it.
void MakeSessionFolder(const std::string& path)
{
    if (const int error = MakeFolder(path))
        RaiseSessionFolderError(error, path, "cannot be made");
    CheckSessionFolder(path);
}

}  // namespace

std::string SessionFolderPath()
{
    if (const std::optional<std::string> runtime = RuntimeChoice().Folder)
        return *runtime;
    if (const std::string own = PrivateSessionFolderPath(false); !own.empty())
        return own;
    return TemporarySessionFolderPath();
}

std::string SessionFolder()
{
    // Every choice depends on the user's own environment and folders alone,
    // so that two starts alike always meet, and a refusal stands: falling
    // back from a folder refused would let what another user makes or
    // removes between two starts part them. The runtime folder first.
    if (const std::optional<std::string> runtime = RuntimeChoice().Folder) {
        MakeSessionFolder(*runtime);
        return *runtime;
    }
    // Then the folder in the user's own data folder, a name no one else can
    // take first.
    if (const std::string own = PrivateSessionFolderPath(true); !own.empty() && MakeFolder(own) == 0) {
        CheckSessionFolder(own);
        return own;
    }
    // Only where that cannot be had, the name in the temporary folder, which
    // any user may take first in /tmp and, /tmp being sticky, keep.
    const std::string temporary = TemporarySessionFolderPath();
    MakeSessionFolder(temporary);
    return temporary;
}

TRuntimeFolderStandIn::TRuntimeFolderStandIn()
{
    // A missing runtime folder is left to the toolkit, which makes it, and
    // the session folder is then in it.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!runtime || (::lstat(runtime, &info) != 0 && errno == ENOENT) || !RuntimeChoice().PassedOver)
        return;
    try {
        const std::string folder = SessionFolder();
        FRuntime = std::getenv("XDG_RUNTIME_DIR");
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    } catch (const EOSError&) {
        // Refused: the guard raises it again where it makes the folder.
    }
}

void TRuntimeFolderStandIn::PutBack()
{
    if (FRuntime)
        ::setenv("XDG_RUNTIME_DIR", FRuntime->c_str(), 1);
    FRuntime.reset();
}
