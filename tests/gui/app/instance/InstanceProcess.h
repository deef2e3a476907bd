#pragma once
// Copies of the test host program as real processes: started with pipes on
// standard input and output, read line by line with a time-out, ended by a
// command, a signal or by themselves.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class TInstanceProcess {
public:
    // Starts Program with Arguments (argument 0 is Program) and the
    // environment of this process plus Extra ("NAME=value").
    TInstanceProcess(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extra = {});
    // Kills the process if it still runs.
    ~TInstanceProcess();
    TInstanceProcess(const TInstanceProcess&) = delete;
    TInstanceProcess& operator=(const TInstanceProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The next line of output, or nothing when none came within Timeout or
    // the output ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads lines until one starts with Prefix; answers it, or nothing. The
    // lines passed on the way are kept in Skipped.
    std::optional<std::string> WaitFor(const std::string& prefix,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Send(const std::string& line);
    // The exit code once the process ended within Timeout; -1 when it did
    // not end, -2 when it ended by a signal.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Kill();

    std::vector<std::string> Skipped;

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool ended_ = false;
    int status_ = 0;
};
