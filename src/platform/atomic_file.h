// Whole-file reads and crash-safe whole-file writes.
//
// AtomicWriteFile writes the bytes to a temporary file beside the target, flushes it to disk,
// renames it over the target and flushes the directory: after a crash or a full disk the target
// holds either its old or its new content, never a mix. A process killed mid-save leaves only its
// temporary file, which the next save of the same target removes once that process is gone.
// Errors are returned, never thrown.
#pragma once

#include <cstdint>
#include <string>

namespace twap {

// Reads a regular file whole; false (and *bytes untouched) for a missing file, a read error, or
// anything that is not a regular file (a pipe, a device, a directory), which would block or never end.
bool ReadWholeFile(const std::string& path, std::string* bytes);
// The same; on failure *why says why in the system's words ("No such file or directory", "Is a
// directory", "Permission denied", "not a regular file") and *missing whether the file is absent.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* why, bool* missing = nullptr);
// Whether the program can keep its files in `dir`: a file can be made there and removed again
// (what every whole-file save does beside its target). Empty when it can, else the system's reason.
std::string WhyDirectoryUnwritable(const std::string& dir);
bool AtomicWriteFile(const std::string& path, const std::string& bytes, std::string* error = nullptr);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the directory (and its parents) when missing.
bool EnsureDirectory(const std::string& path);
// Copies a file (atomically at the destination).
bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error = nullptr);
// Joins two path pieces with one '/'.
std::string JoinPath(const std::string& a, const std::string& b);
// Last modification time in ticks (100 ns since 1970), or -1.
int64_t FileModifiedTicks(const std::string& path);

}  // namespace twap
