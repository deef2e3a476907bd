#include "core/app/naming/OutputName.h"

#include "core/platform/SysUtils.h"

#include <cstdio>

namespace {

bool IsFolderEnd(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Everything up to and including the last separator or ":"; empty when none.
std::string FolderPart(const std::string& path)
{
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsFolderEnd(path[i - 1]))
            return path.substr(0, i);
    return {};
}

// Everything after the folder part.
std::string FileNamePart(const std::string& path)
{
    return path.substr(FolderPart(path).size());
}

// The name without its last four characters, whatever they are.
std::string CutExtension(const std::string& fileName)
{
    return fileName.size() <= 4 ? std::string() : fileName.substr(0, fileName.size() - 4);
}

// One left-to-right pass; the inserted text is not searched again.
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, from)) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + pattern.size();
    }
    out.append(text, from);
    return out;
}

// Removes blanks and control characters (codes up to 32) from both ends.
std::string Trim(const std::string& text)
{
    const auto kept = [](char c) { return static_cast<unsigned char>(c) > 32; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && !kept(text[begin]))
        ++begin;
    while (end > begin && !kept(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The folder part as words: ":" dropped, each separator a blank.
std::string FolderWords(const std::string& path)
{
    std::string words = ReplaceAll(FolderPart(path), ":", "");
    words = ReplaceAll(words, "\\", " ");
    return ReplaceAll(words, "/", " ");
}

// rowIndex + 1 with at least as many digits as rowCount has.
std::string RowNumber(int rowIndex, int rowCount)
{
    const int width = static_cast<int>(std::to_string(rowCount).size());
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*d", width, rowIndex + 1);
    return buffer;
}

} // namespace

TOutputName MakeOutputName(const std::string& sourcePath, int rowIndex, int rowCount,
                           TNamingMode namingMode, const std::string& prefix,
                           const std::string& suffix, int caseOption, int spaceOption)
{
    std::string name, subFolder;
    switch (namingMode) {
    case nmTranslatePath:
        name = FolderWords(sourcePath) + " " + CutExtension(FileNamePart(sourcePath));
        name = ReplaceAll(name, "  ", " ");
        break;
    case nmAutonumber: {
        const std::string number = RowNumber(rowIndex, rowCount);
        name = prefix.empty() ? number : prefix + " " + number;
        if (!suffix.empty())
            name += " " + suffix;
        name = ReplaceAll(name, "  ", " ");
        break;
    }
    case nmGroupByPath:
        subFolder = Trim(FolderWords(sourcePath));
        name = ReplaceAll(CutExtension(FileNamePart(sourcePath)), "  ", " ");
        break;
    }
    name = Trim(name);

    std::string extension = ".jpg";
    if (caseOption == ccLowerCase) {
        name = LowerCase(name);
        subFolder = LowerCase(subFolder);
    } else if (caseOption == ccUpperCase) {
        name = UpperCase(name);
        subFolder = UpperCase(subFolder);
        extension = ".JPG";
    }

    if (spaceOption == soHyphen || spaceOption == soUnderscore) {
        const std::string blank = spaceOption == soHyphen ? "-" : "_";
        name = ReplaceAll(name, " ", blank);
        subFolder = ReplaceAll(subFolder, " ", blank);
    }
    return {name, extension, subFolder};
}
