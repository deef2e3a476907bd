#pragma once
// A desktop opener of the test's own, first on PATH while the object lives:
// an "xdg-open" script that writes each argument it is handed on a line of
// its own into a file beside it, then exits with the status it was made with.

#include "tests/support/Environment.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TDesktopOpener {
public:
    explicit TDesktopOpener(int status)
    {
        const std::filesystem::path script = Folder() / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/handed\"\nexit " << status
                              << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (Folder().string() + ":" + (path ? path : "")).c_str(), 1);
    }

    // What the opener was handed so far, one argument a line.
    std::string Handed() const
    {
        std::ostringstream out;
        out << std::ifstream(Folder() / "handed").rdbuf();
        return out.str();
    }

private:
    std::filesystem::path Folder() const { return FFolder.path().toStdString(); }

    TSavedEnvironment FSaved {"PATH"};
    QTemporaryDir FFolder;
};
