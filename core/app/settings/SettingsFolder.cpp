#include "core/app/settings/SettingsFolder.h"

#include "core/platform/Shell.h"
#include "core/platform/SysUtils.h"

#include <sys/stat.h>

namespace {

// The CSIDL of each kind, by value; sfTemp has none.
constexpr int KindCsidl[] = {
    CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PROFILE, CSIDL_SYSTEM,
    CSIDL_WINDOWS, -1,                  CSIDL_PERSONAL, CSIDL_MYPICTURES,
};

// Creates one folder level when it is missing; a failure shows only later.
void ForceLevel(const std::string& path)
{
    if (!DirectoryExists(path))
        ::mkdir(path.c_str(), 0755);
}

// Makes a missing folder, and each missing one above it, for the user alone
// (mode 0700), as the XDG base-directory rules ask of a program that finds
// its base folder missing: on a fresh account there is no ~/.config yet.
void ForcePrivateFolder(const std::string& path)
{
    if (path.empty() || DirectoryExists(path))
        return;
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        ForcePrivateFolder(path.substr(0, slash));
    ::mkdir(path.c_str(), 0700);
}

} // namespace

std::string GetSpecialFolderPath(int csidl)
{
    std::string path;
    if (!SHGetSpecialFolderPathA(path, csidl, false))
        return "";
    return path;
}

std::string GetSystemFolder(std::uint8_t kind)
{
    const unsigned index = kind & 0x7F;
    if (index > 7)
        return "";
    if (index == sfTemp)
        return TempFolder();
    return GetSpecialFolderPath(KindCsidl[index]);
}

std::string MakeSettingsFolder(const std::string& base)
{
    ForcePrivateFolder(base);
    std::string dir = base + "/Vondrel/";
    ForceLevel(dir);
    ForceLevel(dir + "Freeware/");
    dir += "Freeware/";
    ForceLevel(dir + "Quillon 1.51/");
    dir += "Quillon 1.51/";
    return dir;
}
