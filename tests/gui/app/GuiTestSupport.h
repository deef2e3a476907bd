#pragma once
// Helpers of the program's window tests: a temporary XDG_CONFIG_HOME for
// each test (the settings folder and the registry live there) and whole-file
// reads and writes; the application and the dialog recorder come with
// QtTestSupport.h.

#include "tests/support/QtTestSupport.h"
#include "tests/support/Environment.h"
#include "tests/support/SessionFolder.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// XDG_CONFIG_HOME points at a new empty folder while the object lives.
class TTempConfig {
public:
    TTempConfig()
    {
        ::setenv("XDG_CONFIG_HOME", Path().c_str(), 1);
        // Each test's window is the first copy of its own session: test
        // programs that run side by side must not find each other's windows.
        const std::string runtime = FRuntime.path().toLocal8Bit().constData();
        RequireOwnSessionFolder(runtime);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    std::string Path() const { return FDir.path().toStdString(); }
    std::string SettingsDir() const { return Path() + "/Vondrel/Freeware/Quillon 1.51/"; }
    std::string OptionsFile() const { return SettingsDir() + "options.ini"; }
    std::string PlacementFile() const { return Path() + "/Vondrel/Freeware/Quillon 1.5/Main Window.reg"; }

private:
    TSavedEnvironment FSaved {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
    QTemporaryDir FDir;
    QTemporaryDir FRuntime; // made 0700, as the session folder must be
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
