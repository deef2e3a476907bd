#pragma once
// The open dialog of the source list. Execute first offers the request to the
// dialog hook (kind dkOpenFiles), so tests answer it; otherwise it shows
// Qt's own file dialog, which adds nothing to the desktop's list of recently
// used files.

#include <string>
#include <vector>

enum TOpenOption { ofAllowMultiSelect = 1, ofHideReadOnly = 2, ofEnableSizing = 4, ofDontAddToRecent = 8 };

class TOpenDialog {
public:
    std::string Title;
    // "description|pattern[|description|pattern...]"
    std::string Filter;
    std::string DefaultExt;  // "*.png" or "png"
    std::string InitialDir;
    int Options = 0;         // TOpenOption bits

    // Runs the dialog; true when the user confirmed. Files then holds the
    // chosen files as full paths, in the dialog's order.
    bool Execute();
    std::vector<std::string> Files;
};
