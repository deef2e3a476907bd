/*
 * Moves the stored options between an INI file and plain value structs. ReadOptionsFile reads the
 * three folders, then each mode, and reads a mode's own values only when the file's mode selects
 * them, so unread values stay empty optionals. WriteOptionsFile writes every key whatever the
 * modes are, so values of an unselected mode are kept for later.
 */
#include "core/app/options/OptionsFile.h"

namespace {

// A mode key: read as a string first (default "0"), and as an integer only
// when that string is not empty.
std::optional<int> ReadMode(const TIniFile& file, const char* section)
{
    // A missing key yields the default "0" and so reads as mode 0; only a key present with an
    // empty value yields no mode.
    if (file.ReadString(section, "Mode", "0").empty())
        return std::nullopt;
    return file.ReadInteger(section, "Mode", 0);
}

} // namespace

TStoredOptions ReadOptionsFile(const TIniFile& file)
{
    TStoredOptions options;
    options.Open = file.ReadString("InitDir", "Open", "");
    options.Add = file.ReadString("InitDir", "Add", "");
    options.Store = file.ReadString("InitDir", "Store", "");

    options.ResizeMode = ReadMode(file, "RezOpt");
    // An empty optional compares unequal to 1 and 2, so a mode with no value reads none of the
    // mode values.
    if (options.ResizeMode == 1) {
        options.Perc = file.ReadString("RezOpt", "Perc", "75");
    } else if (options.ResizeMode == 2) {
        options.Pxwd = file.ReadString("RezOpt", "Pxwd", "1024");
        options.Pxht = file.ReadString("RezOpt", "Pxht", "768");
    }

    options.NamingMode = ReadMode(file, "NamingOpt");
    if (options.NamingMode == 1) {
        options.Autpref = file.ReadString("NamingOpt", "Autpref", "Image");
        options.Autsuff = file.ReadString("NamingOpt", "Autsuff", "");
    }

    options.CaseOpt = file.ReadInteger("NamingOpt", "CaseOpt", 0);
    options.SpaceOpt = file.ReadInteger("NamingOpt", "SpaceOpt", 0);
    options.Qlt = file.ReadInteger("Savejpg", "Qlt", 90);
    return options;
}

void WriteOptionsFile(TIniFile& file, const TOptionValues& values)
{
    file.WriteString("InitDir", "Add", values.AddFolderDir);
    file.WriteString("InitDir", "Store", values.StoreDir);
    file.WriteString("InitDir", "Open", values.OpenDir);

    // The mode values go before the mode key, so a refused write stops before that mode is stored.
    file.WriteString("RezOpt", "Perc", values.Perc);
    file.WriteString("RezOpt", "Pxwd", values.Pxwd);
    file.WriteString("RezOpt", "Pxht", values.Pxht);
    file.WriteInteger("RezOpt", "Mode", values.ResizeMode);

    file.WriteInteger("NamingOpt", "Mode", values.NamingMode);
    file.WriteString("NamingOpt", "Autpref", values.Autpref);
    file.WriteString("NamingOpt", "Autsuff", values.Autsuff);
    file.WriteInteger("NamingOpt", "CaseOpt", values.CaseOpt);
    file.WriteInteger("NamingOpt", "SpaceOpt", values.SpaceOpt);

    file.WriteInteger("Savejpg", "Qlt", values.Qlt);
}

void WriteInitKey(TIniFile& file) { file.WriteString("Init", "Val", "TRUE"); }
