#pragma once
// The output-name rules: one source file's path and its place in the source
// list become the JPEG file's base name, its extension and, when grouping by
// path, the sub-folder of the store folder that receives it. Pure: no file,
// control or state is touched.

#include <string>

// How an output file is named.
enum TNamingMode {
    nmTranslatePath = 0, // the source's folders and name become the name
    nmAutonumber = 1,    // prefix, running number, suffix
    nmGroupByPath = 2,   // the source's name in a sub-folder named after its folders
};

// Letter case of the name, the sub-folder and the extension (ASCII only).
enum TCharCaseOption { ccNoChange = 0, ccLowerCase = 1, ccUpperCase = 2 };

// What blanks in the name and the sub-folder become.
enum TSpaceOption { soNoChange = 0, soHyphen = 1, soUnderscore = 2 };

struct TOutputName {
    std::string BaseName;  // the file name without extension; may be empty
    std::string JpegExt;   // ".jpg" or ".JPG"
    std::string SubFolder; // one folder below the store folder; nmGroupByPath only
};

// Composes the output name of the source file at rowIndex (0-based) of a list
// of rowCount rows. Both "/" and "\" separate folders; ":" is dropped.
// prefix and suffix are used as given, in nmAutonumber only. caseOption and
// spaceOption are a TCharCaseOption and a TSpaceOption, or -1 when nothing is
// chosen, which changes nothing. Never fails.
TOutputName MakeOutputName(const std::string& sourcePath, int rowIndex, int rowCount,
                           TNamingMode namingMode, const std::string& prefix,
                           const std::string& suffix, int caseOption, int spaceOption);
