// Runs a program as a child process with a changed environment and a bound in time, and
// collects what it wrote: posix_spawn on Linux (ChildProcessPosix.cpp), CreateProcess on Windows
// (ChildProcessWin32.cpp).
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace hostile {

struct ChildResult {
    bool started = false;
    bool timedOut = false;   // still running at the bound: killed
    int status = -1;         // its exit status (exit(), the end of main)
    int signal = 0;          // Linux: the signal that ended it, or 0
    std::string out;         // standard output
    std::string err;         // standard error
};

// An environment change: the variable set to the value, or removed when `remove`.
struct EnvChange {
    std::string name;
    std::string value;
    bool remove = false;
};

// The path of the running program, to run it again as the child.
std::string ThisProgram();

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<EnvChange>& environment, std::chrono::seconds bound);

// A readable account of a child's end, for failure messages.
std::string Describe(const ChildResult& result);

}  // namespace hostile
