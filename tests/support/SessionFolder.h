#pragma once
// The check of a fixture that gives its test a runtime folder of its own.

#include "core/platform/Session.h"
#include "tests/support/Environment.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

// Throws, naming both folders, unless the session folder with Runtime as
// XDG_RUNTIME_DIR is "quillon" in Runtime. A runtime folder too deep for the
// window sockets, or refused, would put the test in the temporary folder's
// session folder, which every other test running meanwhile shares.
inline void RequireOwnSessionFolder(const std::string& runtime)
{
    const TSavedEnvironment saved {"XDG_RUNTIME_DIR"};
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string folder = SessionFolderPath();
    if (folder != runtime + "/quillon")
        throw std::runtime_error("the test's session folder would be " + folder +
                                 ", not the one in its own runtime folder " + runtime);
}
