#pragma once
// The options file "options.ini": what LoadOptions reads from it and what
// SaveOptions writes to it, key by key in their fixed order. Plain C++; the
// main window moves the values between the file and its option controls.

#include "core/platform/IniFiles.h"

#include <optional>
#include <string>

inline constexpr const char* OptionsFileName = "options.ini";

// The file as LoadOptions reads it. Reading never fails: a missing file or
// key gives the defaults.
struct TStoredOptions {
    // "InitDir": empty means "leave the folder as it is".
    std::string Open, Add, Store;

    // "RezOpt"/"Mode" as an integer (a text that is no integer reads as 0);
    // none when the key stands in the file with an empty value.
    std::optional<int> ResizeMode = 0;
    // The values of a mode, read only when the file's mode is that mode:
    // "Perc" for 1, "Pxwd" and "Pxht" for 2.
    std::optional<std::string> Perc, Pxwd, Pxht;

    // "NamingOpt"/"Mode" likewise; "Autpref" and "Autsuff" read only for 1.
    std::optional<int> NamingMode = 0;
    std::optional<std::string> Autpref, Autsuff;

    int CaseOpt = 0; // "NamingOpt"/"CaseOpt"
    int SpaceOpt = 0; // "NamingOpt"/"SpaceOpt"
    int Qlt = 90;     // "Savejpg"/"Qlt"
};

TStoredOptions ReadOptionsFile(const TIniFile& file);

// The values SaveOptions writes, as the controls and the main unit hold them.
struct TOptionValues {
    std::string AddFolderDir, StoreDir, OpenDir;
    std::string Perc, Pxwd, Pxht; // the edits' texts, unchecked
    int ResizeMode = 0;
    int NamingMode = 0;
    std::string Autpref, Autsuff;
    int CaseOpt = 0, SpaceOpt = 0; // item indexes, -1 for none
    int Qlt = 90;
};

// Writes the thirteen keys in their order. A refused write raises
// EIniFileException "Unable to write to %s"; the keys after it are not
// written.
void WriteOptionsFile(TIniFile& file, const TOptionValues& values);

// The key written at every start: "Init"/"Val" = "TRUE".
void WriteInitKey(TIniFile& file);
