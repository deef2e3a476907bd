/*
 * Answers the Windows special-folder requests with their XDG and home-folder counterparts, and
 * lists the files in a folder that match a wildcard. Paths come from absolute environment
 * variables first, the home folder falling back to the password database, and documents and
 * pictures come from user-dirs.dirs before a fixed name under home; each answer loses its trailing
 * slashes. FindFiles filters directory entries with Matches and sorts them with NameBefore, both
 * of which ignore ASCII letter case.
 */
#include "core/platform/Shell.h"

#include "core/platform/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string WithoutTrailingSlash(std::string path)
{
    // A lone "/" is kept so the root stays a path: "/a//" gives "/a", and "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An environment variable that holds an absolute path; a relative one is
// ignored, as desktops do.
std::optional<std::string> AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return WithoutTrailingSlash(value);
}

std::optional<std::string> HomeFolder()
{
    if (auto home = AbsoluteFromEnvironment("HOME"))
        return home;
    // sysconf answers -1 when it knows no limit, hence the fallback buffer of 16384 bytes.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    // A lookup error, no entry for this uid, or a relative home folder all answer nullopt.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return std::nullopt;
    return WithoutTrailingSlash(found->pw_dir);
}

// $NAME when it is set, else the home folder followed by fallback.
std::optional<std::string> XdgBase(const char* name, const char* fallback)
{
    if (auto base = AbsoluteFromEnvironment(name))
        return base;
    // fallback begins with "/", so it appends straight onto home: "/home/u" + "/.config".
    if (auto home = HomeFolder())
        return *home + fallback;
    return std::nullopt;
}

// The folder that user-dirs.dirs names for key (XDG_PICTURES_DIR, ...), read
// as the XDG user-dirs standard describes: lines KEY="$HOME/path" or
// KEY="/path", backslash escaping the next character, the last line winning.
// The file is data, never run as a shell script.
std::optional<std::string> UserDir(const std::string& key, const std::string& home)
{
    const auto config = XdgBase("XDG_CONFIG_HOME", "/.config");
    if (!config)
        return std::nullopt;
    std::ifstream file(*config + "/user-dirs.dirs");
    std::optional<std::string> result;
    std::string line;
    while (std::getline(file, line)) {
        // Leading blanks are allowed; the key must be followed directly by "=" and then a double
        // quote.
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size() + 1, key + "=") != 0)
            continue;
        std::size_t i = start + key.size() + 1;
        if (i >= line.size() || line[i] != '"')
            continue;
        std::string value;
        bool closed = false;
        for (++i; i < line.size(); ++i) {
            // A backslash takes the next character literally: the text a\"b gives a"b.
            if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
            else if (line[i] == '"') {
                closed = true;
                break;
            } else
                value += line[i];
        }
        // A line without a closing quote is passed over and leaves result as it was.
        if (!closed)
            continue;
        if (value == "$HOME")
            result = home;
        else if (value.rfind("$HOME/", 0) == 0)
            result = WithoutTrailingSlash(home + value.substr(5));
        else if (!value.empty() && value[0] == '/')
            result = WithoutTrailingSlash(value);
    }
    // Each valid line overwrites result, so the last one wins; a missing file or no matching line
    // gives nullopt.
    return result;
}

std::optional<std::string> UserDirOrHome(const char* key, const char* fallback)
{
    // Without a home folder there is no answer, whatever user-dirs.dirs holds.
    const auto home = HomeFolder();
    if (!home)
        return std::nullopt;
    if (auto dir = UserDir(key, *home))
        return dir;
    return *home + fallback;
}

std::optional<std::string> SpecialFolder(int csidl)
{
    switch (csidl) {
    case CSIDL_APPDATA:
        return XdgBase("XDG_CONFIG_HOME", "/.config");
    case CSIDL_LOCAL_APPDATA:
        return XdgBase("XDG_DATA_HOME", "/.local/share");
    case CSIDL_PROFILE:
        return HomeFolder();
    case CSIDL_PERSONAL:
        return UserDirOrHome("XDG_DOCUMENTS_DIR", "/Documents");
    case CSIDL_MYPICTURES:
        return UserDirOrHome("XDG_PICTURES_DIR", "/Pictures");
    case CSIDL_SYSTEM:
        return "/usr/lib";
    case CSIDL_WINDOWS:
        return "/usr";
    default:
        return std::nullopt;
    }
}

// "*" matches any run of characters, "?" any one; ASCII letters match in
// either case. A failed match after a "*" retries with it taking one more.
bool Matches(const std::string& pattern, const std::string& name)
{
    // For "*.PNG" against "a.png" the star first takes nothing, "." fails on "a", so the star
    // takes "a" and ".png" then matches without regard to case.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || LowerChar(pattern[p]) == LowerChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // Only the latest star is widened: the pattern resumes just after it, and the name one
            // character past where its last try began.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "a*" matches "a" and "*" matches "".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Without regard to ASCII letter case; names that differ only in case in
// byte order.
bool NameBefore(const std::string& a, const std::string& b)
{
    // "a" comes before "B" since letters compare lowered; "ab" before "ABC" as the shorter; "A"
    // before "a" through the final byte comparison, 'A' being 65 and 'a' 97.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(LowerChar(a[i]));
        const auto y = static_cast<unsigned char>(LowerChar(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

bool SHGetSpecialFolderPathA(std::string& path, int csidl, bool create)
{
    // Cleared first, so path is empty on every false answer.
    path.clear();
    auto folder = SpecialFolder(csidl);
    if (!folder)
        return false;
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(*folder, error);
        // is_directory confirms the path really is a folder once create_directories has run.
        if (error || !std::filesystem::is_directory(*folder, error))
            return false;
    }
    path = std::move(*folder);
    return true;
}

std::string TempFolder()
{
    const char* value = std::getenv("TMPDIR");
    // Unset or empty TMPDIR gives "/tmp/"; "/var/tmp//" gives "/var/tmp/", and "/" stays "/"
    // rather than becoming "//".
    if (value == nullptr || value[0] == '\0')
        return "/tmp/";
    std::string folder = WithoutTrailingSlash(value);
    return folder == "/" ? folder : folder + "/";
}

std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    // The deleter runs closedir on every return.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return names;
    // Each entry is examined relative to the open folder's descriptor, so no full path is built.
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        // The leading-dot test also drops the "." and ".." entries.
        if (name.empty() || name[0] == '.' || !Matches(pattern, name))
            continue;
        struct stat info {};
        // Follows a symbolic link: a link to a regular file counts as one.
        if (::fstatat(fd, name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode))
            names.push_back(name);
    }
    // The result is sorted by NameBefore, not left in readdir's order.
    std::sort(names.begin(), names.end(), NameBefore);
    return names;
}
