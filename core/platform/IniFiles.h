#pragma once
// The platform's INI-file class, with the behaviour of the Windows
// private-profile functions: section and key names compare without regard to
// ASCII letter case, the file's order is kept, new sections and keys are
// appended, and every write goes to the file at once. The file is replaced
// whole through a temporary file in its folder and a rename, so a failed
// write never leaves half a file. A read drops blanks and one pair of quotes
// around a value, as the platform does; a write quotes a value that would
// lose something by that, so every value reads back exactly as written.

#include "core/platform/Exceptions.h"

#include <string>

QUILLON_EXCEPTION_CLASS(EIniFileException, Exception);

inline constexpr const char* SIniFileWriteError = "Unable to write to %s";

class TIniFile {
public:
    // Only stores the name; nothing is opened.
    explicit TIniFile(const std::string& fileName) : FFileName(fileName) {}
    const std::string& FileName() const { return FFileName; }

    // The stored value (cut to 2047 characters), or def when the key is
    // absent; a key with an empty value reads as empty. A missing or
    // unreadable file reads as empty.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& def) const;
    // Stores ident=value. Raises EIniFileException "Unable to write to %s"
    // (the file's path) when the file cannot be written, when it exists but
    // cannot be read back (its contents would be lost), or when a name or the
    // value would not survive as one line (a line break, "=" in a key, "]"
    // in a section name).
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);

    // The value as an integer: "0x" or "0X" followed by up to eight
    // hexadecimal digits, or a decimal 32-bit integer, blanks around it
    // ignored; anything else, or an absent key, gives def.
    int ReadInteger(const std::string& section, const std::string& ident, int def) const;
    // Writes the decimal text.
    void WriteInteger(const std::string& section, const std::string& ident, int value);

private:
    std::string FFileName;
};
