// Starting another program without waiting for it: the text editor on the log file (xdg-open) and
// the network set-up tools beside the executable.
//
// The program gets an argument vector, never a shell string, so a file name cannot turn into a
// command. The child is reaped by a short detached thread so that no zombie stays behind.
//
// Thread safety: any thread. Errors come back as the return value (0 started, otherwise errno).
#pragma once

#include <string>
#include <vector>

namespace twap {

// Starts `program` (looked up in PATH when it has no '/') with `args` (argv[1..]). Returns 0 when
// the process was started, else the error number.
int LaunchDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace twap
