/*
 * Keeps a small launcher process, forked by StartLauncher, that runs each program RunChild asks
 * for and reports its exit code, CPU time and peak resident size. Requests and replies travel over
 * two pipes whose ends sit in the file-wide launcher record. RunChild writes one request and then
 * blocks for its reply, so children run one at a time. StopLauncher closes both pipes, which ends
 * the launcher's loop, and then waits for the launcher.
 */
#include "bench/ChildLauncher.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Requests go to the launcher as one length-prefixed block of the log path
// and the arguments, each ended by a zero byte; a TChildResult comes back.
struct TLauncher {
    int Requests = -1;
    int Replies = -1;
    pid_t Pid = -1;
} launcher;

// Loops because a pipe read can return fewer bytes than asked; end of file or an error gives
// false.
bool ReadFully(int fd, void* buffer, std::size_t size)
{
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Loops over short writes; a zero or failed write throws.
void WriteFully(int fd, const void* buffer, std::size_t size)
{
    const auto* p = static_cast<const char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            throw std::runtime_error("launcher pipe broken");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

[[noreturn]] void LauncherLoop(int requests, int replies)
{
    for (;;) {
        std::uint32_t size = 0;
        // A closed request pipe, as after StopLauncher, ends the launcher at once.
        if (!ReadFully(requests, &size, sizeof size))
            ::_exit(0);
        std::vector<char> block(size);
        if (!ReadFully(requests, block.data(), size))
            ::_exit(0);
        std::vector<char*> words;
        // Splits the block at its zero bytes: words[0] is the log path, the rest form the argument
        // vector, and the trailing null pointer ends it for execv.
        for (std::size_t at = 0; at < block.size(); at += std::strlen(block.data() + at) + 1)
            words.push_back(block.data() + at);
        words.push_back(nullptr);
        TChildResult reply;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // In the child, standard output and errors go to the log, then words[1] runs with the
            // vector starting at words[1]; a failed exec exits with 127.
            const int fd = ::open(words[0], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execv(words[1], words.data() + 1);
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        // Only a child that exits of itself fills the reply; a signal or a failed fork leaves
        // Status at -1, which RunChild turns into an exception.
        if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
            reply.Status = WEXITSTATUS(status);
            // For example, 1 s and 200000 µs of user time plus 300000 µs of system time gives 1000
            // + 500 = 1500 ms.
            reply.CpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
            // For example, 51200 KiB gives 52.4288 MB.
            reply.PeakMb = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6; // ru_maxrss counts KiB on Linux
        }
        if (::write(replies, &reply, sizeof reply) != sizeof reply)
            ::_exit(0);
    }
}

} // namespace

void StartLauncher()
{
    int requests[2], replies[2];
    if (::pipe(requests) != 0 || ::pipe(replies) != 0)
        throw std::runtime_error("cannot make pipes");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    // Each side closes the pipe ends it does not use, so the launcher sees end of file once the
    // parent closes its request end.
    if (pid == 0) {
        ::close(requests[1]);
        ::close(replies[0]);
        LauncherLoop(requests[0], replies[1]);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    launcher = {requests[1], replies[0], pid};
}

void StopLauncher()
{
    ::close(launcher.Requests);
    ::close(launcher.Replies);
    ::waitpid(launcher.Pid, nullptr, 0);
}

TChildResult RunChild(const std::vector<std::string>& args, const std::filesystem::path& log)
{
    // The log path, then each argument, each ended by a zero byte; the block's length is sent
    // first.
    std::string block = log.string() + '\0';
    for (const std::string& a : args)
        block += a + '\0';
    const auto size = static_cast<std::uint32_t>(block.size());
    WriteFully(launcher.Requests, &size, sizeof size);
    WriteFully(launcher.Requests, block.data(), block.size());
    TChildResult reply;
    // A broken reply pipe or a Status of -1 throws; a nonzero exit code is returned for the caller
    // to judge.
    if (!ReadFully(launcher.Replies, &reply, sizeof reply) || reply.Status < 0)
        throw std::runtime_error("child failed");
    return reply;
}
