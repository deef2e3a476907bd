#include "core/platform/IniFiles.h"

#include "core/platform/SysUtils.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include <unistd.h>

// The file is kept as its lines, so that a write changes one line and leaves
// everything else (blank lines, notes, lines without "=") as it was. A line
// is a section line when it begins with "[" and holds a "]"; within a
// section, a line holding "=" is a key. There is no comment syntax: a note
// without "=" means nothing, and one with "=" is a key of its own name, which
// nothing asks for.
//
// Values: a read drops blanks and tabs around the value and then one pair of
// matching quotes around it, as the platform does; a write that would lose
// something by that (blanks at an end, or quotes around the value) puts the
// value in double quotes, so every value reads back as it was written.

namespace {

// Longest value a read answers, as the platform's 2048-byte buffer allows.
constexpr std::size_t kMaxValueLength = 2047;

using Lines = std::vector<std::string>;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string TrimBlanks(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The line without the carriage return of a CR LF file.
std::string Content(const std::string& line)
{
    return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}


// The section's name when the line is a section line "[name]".
std::optional<std::string> SectionName(const std::string& line)
{
    const std::string text = TrimBlanks(Content(line));
    if (text.empty() || text.front() != '[')
        return std::nullopt;
    const std::size_t close = text.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return TrimBlanks(text.substr(1, close - 1));
}

// The position of "=" when a line of a section's body holds a key; a line
// without one is kept but means nothing.
std::optional<std::size_t> KeySeparator(const std::string& line)
{
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    return equals;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

std::string DecodeValue(const std::string& stored)
{
    std::string value = TrimBlanks(stored);
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string EncodeValue(const std::string& value)
{
    if (value.empty())
        return value;
    const bool blankEnd = IsBlank(value.front()) || IsBlank(value.back());
    const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    return blankEnd || quoted ? '"' + value + '"' : value;
}

// Where a section's lines are: [header, end), end being the next section
// line or the end of the file. The first section of the name counts.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionRange> FindSection(const Lines& lines, const std::string& section)
{
    const std::string wanted = TrimBlanks(section);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !SameText(*name, wanted))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end]))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

// The line of the key within the section, if any.
std::optional<std::size_t> FindKey(const Lines& lines, const SectionRange& range,
                                   const std::string& ident)
{
    const std::string wanted = TrimBlanks(ident);
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto equals = KeySeparator(lines[i]);
        if (equals && SameText(TrimBlanks(lines[i].substr(0, *equals)), wanted))
            return i;
    }
    return std::nullopt;
}

// The raw text after "=" of the key's line, when the key exists.
std::optional<std::string> StoredValue(const std::string& fileName, const std::string& section,
                                       const std::string& ident)
{
    Lines lines;
    if (ReadFileLines(fileName, lines) != TFileLines::Read)
        return std::nullopt;
    const auto range = FindSection(lines, section);
    if (!range)
        return std::nullopt;
    const auto line = FindKey(lines, *range, ident);
    if (!line)
        return std::nullopt;
    const std::string text = Content(lines[*line]);
    return text.substr(*KeySeparator(lines[*line]) + 1);
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// Whether the names and the value can be stored as the lines they must be.
bool Storable(const std::string& section, const std::string& ident, const std::string& value)
{
    const std::string key = TrimBlanks(ident);
    return !HasLineBreak(section) && section.find(']') == std::string::npos && !key.empty() &&
           !HasLineBreak(key) && key.find('=') == std::string::npos && key.front() != '[' &&
           !HasLineBreak(value);
}

std::optional<int> ParseInteger(const std::string& text)
{
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Up to eight digits: the 32 bits of the value, as the platform reads them.
        if (text.size() > 10)
            return std::nullopt;
        std::uint32_t bits = 0;
        const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), bits, 16);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return static_cast<int>(bits);
    }
    const char* begin = text.data();
    if (text.size() >= 2 && text[0] == '+' && text[1] != '-')
        ++begin;
    int value = 0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size() || begin == end)
        return std::nullopt;
    return value;
}

} // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& def) const
{
    const auto stored = StoredValue(FFileName, section, ident);
    if (!stored)
        return def;
    return DecodeValue(*stored).substr(0, kMaxValueLength);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value)
{
    const auto fail = [this] { throw EIniFileException(Format(SIniFileWriteError, {FFileName})); };
    if (!Storable(section, ident, value))
        fail();
    Lines lines;
    switch (ReadFileLines(FFileName, lines)) {
    case TFileLines::Unreadable:
        fail();
        break;
    case TFileLines::Read:
        // A read-only file stays as it is, though its folder would allow
        // replacing it.
        if (::access(FFileName.c_str(), W_OK) != 0)
            fail();
        break;
    case TFileLines::Missing:
        break;
    }

    const std::string encoded = EncodeValue(value);
    if (const auto range = FindSection(lines, section)) {
        if (const auto line = FindKey(lines, *range, ident)) {
            std::string& text = lines[*line];
            const bool crlf = !text.empty() && text.back() == '\r';
            text = text.substr(0, *KeySeparator(text) + 1) + encoded + (crlf ? "\r" : "");
        } else {
            // After the section's last key, so that comments and blank lines
            // before the next section stay with it.
            std::size_t at = range->header + 1;
            for (std::size_t i = range->header + 1; i < range->end; ++i)
                if (KeySeparator(lines[i]))
                    at = i + 1;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), TrimBlanks(ident) + "=" + encoded);
        }
    } else {
        std::string header = "[";
        header += TrimBlanks(section);
        header += ']';
        lines.push_back(std::move(header));
        lines.push_back(TrimBlanks(ident) + "=" + encoded);
    }

    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    try {
        WriteFileReplacing(FFileName, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    } catch (const EFCreateError&) {
        fail();
    }
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) const
{
    return ParseInteger(TrimBlanks(ReadString(section, ident, ""))).value_or(def);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value)
{
    WriteString(section, ident, std::to_string(value));
}
