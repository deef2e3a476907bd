#pragma once
// The platform's shell services: the special folders and the file search.

#include <string>
#include <vector>

// The Windows folder identifiers that the program may ask for.
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_PROFILE = 0x0028;

// Sets path to the folder csidl names, without a trailing "/":
//   CSIDL_APPDATA        $XDG_CONFIG_HOME, else ~/.config
//   CSIDL_LOCAL_APPDATA  $XDG_DATA_HOME, else ~/.local/share
//   CSIDL_PROFILE        $HOME (else the account's home folder)
//   CSIDL_PERSONAL       XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents
//   CSIDL_MYPICTURES     XDG_PICTURES_DIR of user-dirs.dirs, else ~/Pictures
//   CSIDL_SYSTEM         /usr/lib
//   CSIDL_WINDOWS        /usr
// A missing folder is still answered, and is created (with its parents) only
// when create is set. Answers false for another csidl, when no home folder
// is known, or when the folder cannot be created.
bool SHGetSpecialFolderPathA(std::string& path, int csidl, bool create);

// The temporary folder with a trailing "/": $TMPDIR, else /tmp/.
std::string TempFolder();

// The names (not paths) of the entries directly in folder that are regular
// files, or symbolic links to one, whose names match pattern ("*" any run of
// characters, "?" any one) without regard to ASCII letter case and do not
// begin with ".". Sorted by name without regard to letter case. An entry
// that cannot be examined is passed over; an unreadable folder gives none.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern);
