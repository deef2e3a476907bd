#pragma once
// The look-up of the user's folders, and the program's settings folder below
// the application-data folder.

#include <cstdint>
#include <string>

// The low 7 bits select the kind.
enum TSystemFolderKind : std::uint8_t {
    sfAppData = 0,      // the user's application-data folder
    sfLocalAppData = 1, // the user's local application data
    sfProfile = 2,      // the user's home folder
    sfSystem = 3,
    sfWindows = 4,
    sfTemp = 5,         // the temporary folder, with its trailing "/"
    sfPersonal = 6,     // the user's documents folder
    sfMyPictures = 7,   // the user's pictures folder
};

// The folder of the kind; a kind whose low 7 bits exceed 7 gives "".
// Every kind except sfTemp goes through GetSpecialFolderPath.
std::string GetSystemFolder(std::uint8_t kind);

// The special folder of the CSIDL, without a trailing "/" and never
// created; "" when the look-up fails.
std::string GetSpecialFolderPath(int csidl);

// Builds the settings folder: base + "/Vondrel/", "Freeware/", "Quillon 1.51/".
// A missing base is made first, with its missing parents, for the user alone
// (mode 0700); then each level that is missing is created (one level at a
// time; a level that cannot be created is not reported). Answers the folder,
// ending in "/".
std::string MakeSettingsFolder(const std::string& base);
