/*
 * Queries about processes read from the Linux /proc file system: this process's id, the program
 * file another process runs, and this process's own arguments as it was started.
 */
#include "core/platform/Session.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

pid_t GetCurrentProcessId()
{
    return ::getpid();
}

std::string ProcessProgramFile(pid_t pid)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    // readlink does not end the text with a zero byte; a length that fills the whole buffer may be
    // cut off, so it gives empty, as does a missing process or a refused read.
    if (length <= 0 || static_cast<std::size_t>(length) == target.size())
        return {};
    target.resize(static_cast<std::size_t>(length));
    return target;
}

std::vector<std::string> ProcessCommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // The file holds each argument followed by a zero byte: "a\0b\0" gives {"a", "b"}, and the
    // last zero byte adds no empty entry because start then reaches the end.
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        const std::size_t stop = end == std::string::npos ? all.size() : end;
        arguments.push_back(all.substr(start, stop - start));
        start = stop + 1;
    }
    return arguments;
}
