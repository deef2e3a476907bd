#pragma once
// The platform's text helpers. Like the platform's own LowerCase, UpperCase
// and SameText they change and compare ASCII letters only; other bytes stay.

#include <cstddef>
#include <cstdint>
#include <string>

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

// Writes data to fileName through a temporary file in the same folder and a
// rename: a failure leaves an existing file as it was and no temporary file
// behind. Raises EFCreateError "Cannot create file "%s". %s" with the
// target's path and the system's reason.
void WriteFileReplacing(const std::string& fileName, const std::uint8_t* data, std::size_t size);
