#pragma once
// Runs programs to their end in child processes, each one's output into a
// file, with the child's CPU time and peak resident size. A child inherits
// the peak resident size of the process it is forked from, so the children
// come from a launcher forked at the start, before the benchmarks allocate
// anything, that stays small.

#include <filesystem>
#include <string>
#include <vector>

struct TChildResult {
    int Status = -1;    // the exit code
    double CpuMs = 0;   // user and system time of the child
    double PeakMb = 0;  // peak resident size of the child
};

// Forks the launcher; call it first, before anything is allocated.
void StartLauncher();
void StopLauncher();

// Runs args[0] with args, its output and errors into log; throws when the
// child does not exit of itself.
TChildResult RunChild(const std::vector<std::string>& args, const std::filesystem::path& log);
