/*
 * Runs a program as a child process through posix_spawn, with pipes on its standard input and
 * output, and serves its output line by line. ReadLineBefore collects raw reads in FBuffer and
 * hands out whole lines, so ReadLine and WaitFor share one buffer and keep any bytes read past a
 * newline. Wait, Kill, Stop and the destructor share FEnded and FStatus, so the process is reaped
 * once and later calls do nothing more.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& extra, TChildErrors errors)
{
    // With close-on-exec set, the child keeps only the copies made by adddup2 on descriptors 0, 1
    // and 2, not the original pipe ends.
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    if (errors == TChildErrors::WithOutput)
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 2);

    std::vector<std::string> environment = extra;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // posix_spawn takes non-const char pointers, so the arguments are copied into strings this
    // function owns.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int failed = ::posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FIn = toChild[1];
    FOut = fromChild[0];
    if (failed)
        throw std::runtime_error("cannot start " + program);
}

TChildProcess::~TChildProcess()
{
    if (!FEnded)
        Kill();
    ::close(FIn);
    ::close(FOut);
}

std::optional<std::string> TChildProcess::ReadLine(std::chrono::milliseconds timeout)
{
    return ReadLineBefore(std::chrono::steady_clock::now() + Scaled(timeout));
}

std::optional<std::string> TChildProcess::ReadLineBefore(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Lines already buffered are answered before any poll.
        const std::size_t newline = FBuffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = FBuffer.substr(0, newline);
            FBuffer.erase(0, newline + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd waiting {FOut, POLLIN, 0};
        // A poll that times out or is interrupted loops back, and the remaining time is computed
        // again. Below 1 ms it truncates to 0, which ends the wait.
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::read(FOut, chunk, sizeof chunk);
        // End of output or a read error answers nothing. A partial line without a newline stays in
        // FBuffer.
        if (got <= 0)
            return std::nullopt;
        FBuffer.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> TChildProcess::WaitFor(const std::string& prefix, std::chrono::milliseconds timeout)
{
    // One deadline covers every line, so a steady stream of other lines cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    for (;;) {
        std::optional<std::string> line = ReadLineBefore(deadline);
        if (!line)
            return std::nullopt;
        // A line shorter than the prefix compares unequal and goes to Skipped.
        if (line->compare(0, prefix.size(), prefix) == 0)
            return line;
        Skipped.push_back(*line);
    }
}

void TChildProcess::Send(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(FIn, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the host");
}

int TChildProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    while (!FEnded) {
        // With WNOHANG the status is polled every 5 ms until the deadline.
        const pid_t done = ::waitpid(FPid, &FStatus, WNOHANG);
        if (done == FPid) {
            FEnded = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An exit(3) gives 3 and a SIGKILL gives -2. Once the process has ended, a later call answers
    // from the stored status.
    return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -2;
}

void TChildProcess::Kill()
{
    if (FEnded)
        return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, &FStatus, 0);
    FEnded = true;
}

void TChildProcess::Stop(std::chrono::milliseconds timeout)
{
    if (FEnded)
        return;
    ::kill(FPid, SIGTERM);
    if (Wait(timeout) == -1)
        Kill();
}
