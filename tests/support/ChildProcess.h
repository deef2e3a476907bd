#pragma once
// A program the tests run as a real process: started with pipes on its
// standard input and output, read line by line with a time-out, ended by a
// command, a signal or by itself. Every time-out is a bound for an event,
// scaled by the test command's factor (see Waits.h).

#include "tests/support/Waits.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Where a child's standard error goes: to this process's, or into its
// standard output, read line by line with it.
enum class TChildErrors { Inherited, WithOutput };

class TChildProcess {
public:
    // Starts Program with Arguments (argument 0 is Program) and the
    // environment of this process plus Extra ("NAME=value").
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extra = {}, TChildErrors errors = TChildErrors::Inherited);
    // Kills the process if it still runs.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    // The next line of output, or nothing when none came within Timeout or
    // the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The same by a deadline of the caller's own (not scaled here).
    std::optional<std::string> ReadLineBefore(std::chrono::steady_clock::time_point deadline);
    // Reads lines until one starts with Prefix; answers it, or nothing. The
    // lines passed on the way are kept in Skipped.
    std::optional<std::string> WaitFor(const std::string& prefix,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Send(const std::string& line);
    // The exit code once the process ended within Timeout; -1 when it did
    // not end, -2 when it ended by a signal.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Kill();
    // Asks the process to end (SIGTERM) and waits for it; kills it when it
    // has not ended within Timeout.
    void Stop(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    std::vector<std::string> Skipped;

private:
    pid_t FPid = -1;
    int FIn = -1;
    int FOut = -1;
    std::string FBuffer;
    bool FEnded = false;
    int FStatus = 0;
};
