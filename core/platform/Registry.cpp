/*
 * Implements TRegistry over one text file for each key. KeyFile maps a key path to a file below
 * the application-data folder; OpenKey checks that file or creates it, and keeps only its name.
 * Every read loads and parses the whole file anew (LoadKey, ParseLine), finds the value by name
 * without regard to case, and interprets its type. Every write loads the file, changes or appends
 * one value line, and SaveKey writes all the lines back.
 */
#include "core/platform/Registry.h"

#include "core/platform/Shell.h"
#include "core/platform/SysUtils.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

// One line of a key's file: a value "name=type:data", or any other line,
// which is kept as it was read.
struct Line {
    // False for a line that is not a value; such a line is written back from raw alone.
    bool isValue = false;
    std::string name;
    std::string type;
    std::string data;
    // Kept for every line. A value line is instead rebuilt from name, type and data, which gives
    // back its raw text exactly while it is unchanged.
    std::string raw;
};

using Lines = std::vector<Line>;

Line ParseLine(const std::string& raw)
{
    Line line;
    line.raw = raw;
    // The split is at the first "=" and the first ":" after it, so data may hold either sign:
    // "Size=dword:0000002a" gives name "Size", type "dword" and data "0000002a". "a=b" has no
    // colon and stays a plain line.
    const std::size_t equals = raw.find('=');
    if (equals == std::string::npos)
        return line;
    const std::size_t colon = raw.find(':', equals + 1);
    if (colon == std::string::npos)
        return line;
    line.isValue = true;
    line.name = raw.substr(0, equals);
    line.type = raw.substr(equals + 1, colon - equals - 1);
    line.data = raw.substr(colon + 1);
    return line;
}

// The key's lines; nullopt when the file exists but cannot be read. A
// missing file has no lines.
std::optional<Lines> LoadKey(const std::string& fileName)
{
    std::vector<std::string> text;
    // Only an unreadable file fails; any other result, a missing file included, yields its lines
    // or none.
    if (ReadFileLines(fileName, text) == TFileLines::Unreadable)
        return std::nullopt;
    Lines lines;
    for (const std::string& raw : text)
        lines.push_back(ParseLine(raw));
    return lines;
}

bool SaveKey(const std::string& fileName, const Lines& lines)
{
    std::string text;
    for (const Line& line : lines)
        text += (line.isValue ? line.name + "=" + line.type + ":" + line.data : line.raw) + '\n';
    try {
        // Only EFCreateError turns into false; any other exception passes to the caller.
        WriteFileReplacing(fileName, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return true;
    } catch (const EFCreateError&) {
        return false;
    }
}


Line* FindValue(Lines& lines, const std::string& name)
{
    // The first match wins; a later line with the same name is neither read nor rewritten.
    for (Line& line : lines)
        if (line.isValue && SameText(line.name, name))
            return &line;
    return nullptr;
}

// The integer of a "dword" value: one to eight hexadecimal digits.
std::optional<int> DwordData(const Line& line)
{
    // Eight hexadecimal digits fill 32 bits. from_chars takes no sign, and with "0x2a" it stops at
    // the x, so ptr differs from end and the value is rejected.
    if (line.type != "dword" || line.data.empty() || line.data.size() > 8)
        return std::nullopt;
    std::uint32_t bits = 0;
    const char* end = line.data.data() + line.data.size();
    const auto result = std::from_chars(line.data.data(), end, bits, 16);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    // The bits are reinterpreted: "ffffffff" reads as -1, the inverse of WriteInteger.
    return static_cast<int>(bits);
}

TRegDataType DataType(const Line& line)
{
    if (line.type == "sz")
        return rdString;
    // A "dword" line whose digits are invalid counts as rdUnknown, not rdInteger.
    return DwordData(line) ? rdInteger : rdUnknown;
}

// The file of a key "Software\A\B" relative to the application-data folder
// ("A/B.reg"), or nullopt when the key is not a plain path below Software.
std::optional<std::string> KeyFile(std::string key)
{
    // One leading and one trailing backslash are dropped: "\Software\Quillon\Settings\" gives the
    // parts Software, Quillon and Settings, and the file "Quillon/Settings.reg".
    if (!key.empty() && key.front() == '\\')
        key.erase(0, 1);
    if (!key.empty() && key.back() == '\\')
        key.pop_back();
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t end = key.find('\\', from);
        parts.push_back(key.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    // "Software" alone names no file; its spelling may be in any case.
    if (parts.size() < 2 || !SameText(parts.front(), "Software"))
        return std::nullopt;
    std::string file;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Empty parts (from doubled backslashes), "." and "..", slashes, line ends and zero bytes
        // are refused, so the file stays below the folder and the name stays one path.
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string("/\n\r\0", 4)) != std::string::npos)
            return std::nullopt;
        file += (i > 1 ? "/" : "") + part;
    }
    return file + ".reg";
}

bool FitsOnALine(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    // Closing first means a failed open leaves no key open.
    CloseKey();
    const auto relative = KeyFile(key);
    std::string base;
    if (!relative || !SHGetSpecialFolderPathA(base, CSIDL_APPDATA, false))
        return false;
    const std::string fileName = base + "/" + *relative;

    std::error_code error;
    // The form that takes an error code does not throw; a missing file gives a status for which
    // neither test below holds.
    const auto status = std::filesystem::status(fileName, error);
    if (std::filesystem::is_regular_file(status)) {
        // An existing file must be readable; its lines are only checked here, not kept.
        if (!LoadKey(fileName))
            return false;
    } else if (std::filesystem::exists(status) || !canCreate) {
        return false;
    } else {
        // Folders that already exist are no error. SaveKey with no lines then creates the empty
        // key file.
        std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), error);
        if (error || !SaveKey(fileName, {}))
            return false;
    }
    FFileName = fileName;
    return true;
}

void TRegistry::CloseKey()
{
    FFileName.clear();
}

bool TRegistry::ValueExists(const std::string& name) const
{
    if (FFileName.empty())
        return false;
    auto lines = LoadKey(FFileName);
    return lines && FindValue(*lines, name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const
{
    if (FFileName.empty())
        return rdUnknown;
    auto lines = LoadKey(FFileName);
    const Line* line = lines ? FindValue(*lines, name) : nullptr;
    return line ? DataType(*line) : rdUnknown;
}

int TRegistry::ReadInteger(const std::string& name) const
{
    // No open key is treated like an absent value, so the message is "Failed to get data".
    auto lines = FFileName.empty() ? std::nullopt : LoadKey(FFileName);
    const Line* line = lines ? FindValue(*lines, name) : nullptr;
    if (line == nullptr)
        throw ERegistryException(Format(SRegGetDataFailed, {name}));
    const auto value = DwordData(*line);
    if (!value)
        throw ERegistryException(Format(SInvalidRegType, {name}));
    return *value;
}

std::string TRegistry::ReadString(const std::string& name) const
{
    auto lines = FFileName.empty() ? std::nullopt : LoadKey(FFileName);
    const Line* line = lines ? FindValue(*lines, name) : nullptr;
    if (line == nullptr)
        throw ERegistryException(Format(SRegGetDataFailed, {name}));
    if (DataType(*line) != rdString)
        throw ERegistryException(Format(SInvalidRegType, {name}));
    return line->data;
}

void TRegistry::WriteInteger(const std::string& name, int value)
{
    char digits[9];
    // Eight lower-case digits in two's complement: 42 gives "0000002a", and -1 gives "ffffffff";
    // the ninth byte holds the terminating zero.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    Write(name, "dword", digits);
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    Write(name, "sz", value);
}

void TRegistry::Write(const std::string& name, const std::string& type, const std::string& data)
{
    const auto fail = [&] { throw ERegistryException(Format(SRegSetDataFailed, {name})); };
    // An "=" in a name would move the split when the line is read back, and a line end in either
    // part would split it into two lines.
    if (FFileName.empty() || name.find('=') != std::string::npos || !FitsOnALine(name) ||
        !FitsOnALine(data))
        fail();
    // A file that cannot be read back is not replaced: its values would go.
    auto lines = LoadKey(FFileName);
    if (!lines)
        fail();
    // An existing value is changed where it stands and keeps the case its name was stored in; a
    // new one goes at the end.
    if (Line* line = FindValue(*lines, name)) {
        line->type = type;
        line->data = data;
    } else {
        Line added;
        added.isValue = true;
        added.name = name;
        added.type = type;
        added.data = data;
        lines->push_back(added);
    }
    if (!SaveKey(FFileName, *lines))
        fail();
}
