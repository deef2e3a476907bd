#pragma once
// The platform's registry, as the current user's hive only. Each key is one
// text file under the application-data folder: the key
// "Software\A\B\C" is the file "A/B/C.reg" there. Each line holds one value,
// typed, as Name=dword:0000002a (a 32-bit integer in hexadecimal) or
// Name=sz:text (a string). Value names compare without regard to ASCII letter
// case. Every write replaces the file whole through a temporary file and a
// rename; lines this class does not understand are kept as they are. Every
// call reads the file afresh, so two objects on one key see each other's
// writes.

#include "core/platform/Exceptions.h"

#include <string>

QUILLON_EXCEPTION_CLASS(ERegistryException, Exception);

inline constexpr const char* SRegGetDataFailed = "Failed to get data for '%s'";
inline constexpr const char* SRegSetDataFailed = "Failed to set data for '%s'";
inline constexpr const char* SInvalidRegType = "Invalid data type for '%s'";

enum TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry {
public:
    // Opens the key "Software\..." (a leading "\" is allowed), creating it
    // with its folders when canCreate is set. Answers false when the key does
    // not exist and may not be created, cannot be read or created, or is not
    // a plain path below "Software" (an empty, "." or ".." part, or a "/").
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();

    // These look at the open key; with none open, no value exists.
    bool ValueExists(const std::string& name) const;
    // rdUnknown for an absent value or one of a type this class cannot read.
    TRegDataType GetDataType(const std::string& name) const;

    // Raise ERegistryException "Failed to get data for '%s'" when the value
    // is absent and "Invalid data type for '%s'" when it is of another type.
    int ReadInteger(const std::string& name) const;
    std::string ReadString(const std::string& name) const;

    // Raise ERegistryException "Failed to set data for '%s'" when no key is
    // open, the name or the text would not survive as one line, or the file
    // cannot be written.
    void WriteInteger(const std::string& name, int value);
    void WriteString(const std::string& name, const std::string& value);

private:
    void Write(const std::string& name, const std::string& type, const std::string& data);

    std::string FFileName; // the open key's file; empty while none is open
};
