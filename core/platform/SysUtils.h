#pragma once
// The platform's text helpers. Like the platform's own LowerCase, UpperCase
// and SameText they change and compare ASCII letters only; other bytes stay.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

char LowerChar(char c);
char UpperChar(char c);
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);
// Whether the two texts are equal when ASCII letter case is ignored.
bool SameText(const std::string& a, const std::string& b);

// The extension of a file name with its dot ("a.b/c.PNG" gives ".PNG"), empty
// when the last name has none.
std::string ExtractFileExt(const std::string& fileName);
// The last name of a path ("/a/b.png" gives "b.png").
std::string ExtractFileName(const std::string& path);

// Whether path names a folder (also through a symbolic link).
bool DirectoryExists(const std::string& path);

// How ReadFileLines found a file.
enum class TFileLines { Read, Missing, Unreadable };

// Reads the whole file into lines split at each "\n" (a "\r" before it stays
// in its line; a final "\n" starts no further line). Missing: there is no
// such file; Unreadable: it exists but cannot be read. The lines are empty
// unless the file was read.
TFileLines ReadFileLines(const std::string& fileName, std::vector<std::string>& lines);

// Writes data to fileName through a temporary file in the same folder and a
// rename, the file synced before the rename and the folder after it: a
// failure, a crash or a power loss leaves the old file or the new one, never
// part of one, and a failure leaves no temporary file behind. A replaced
// regular file keeps its permissions; a new one, and one that replaces a
// symbolic link, gets 0666 less the umask. Raises
// EFCreateError "Cannot create file "%s". %s" with the target's path and the
// system's reason.
void WriteFileReplacing(const std::string& fileName, const std::uint8_t* data, std::size_t size);
