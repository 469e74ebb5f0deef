/*
 * Reads files whole, replaces them whole, and answers small questions about paths. A save goes
 * through a temporary file in the target's own directory: write, flush, rename, flush the
 * directory, then sweep out temporaries left by dead processes. The temporary's name carries the
 * process number and a process-wide counter, and the sweep relies on that same pattern, so the two
 * must change together. Copying is a whole read followed by such a save.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace twap {

bool ReadWholeFile(const std::string& path, std::string* bytes) { return ReadWholeFile(path, bytes, nullptr); }

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* why, bool* missing) {
  // Both out-parameters are written only on failure, so they mean nothing after a successful read.
  auto fail = [&](int error, const char* text = nullptr) {
    if (why) *why = text ? text : std::strerror(error);
    if (missing) *missing = error == ENOENT;
    return false;
  };
  // Opened without blocking so that a FIFO without a writer cannot stall the caller; anything but
  // a regular file (a pipe, /dev/zero, a directory) is refused rather than read forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    const bool directory = S_ISDIR(st.st_mode);
    ::close(fd);
    return directory ? fail(EISDIR) : fail(error, "not a regular file");
  }
  // Collected locally so that a read error halfway leaves the caller's string as it was.
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(error);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *bytes = std::move(out);
  return true;
}

std::string WhyDirectoryUnwritable(const std::string& dir) {
  const std::string probe = JoinPath(dir, ".twap-write-check." + std::to_string(::getpid()));
  // O_EXCL makes the probe fail on an existing name instead of opening somebody's file.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {
    ::unlink(probe.c_str());  // left by a process of the same number that was killed
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  if (::unlink(probe.c_str()) != 0) return std::strerror(errno);
  return "";
}

namespace {
// One write may take only part of the data: if 6 of 10 bytes go out, p moves on by 6 and the loop
// runs again for the other 4. An interrupted call is simply repeated.
bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
// Gives threads of one process that save the same target at once different temporary files.
std::atomic<unsigned> g_tempCounter{0};

// A process killed in the middle of a save leaves its temporary file ".NAME.tmpPID_N" behind (the
// target itself is intact). The next save of NAME removes those of processes that no longer run.
void RemoveStaleTemps(const std::filesystem::path& dir, const std::string& name) {
  const std::string prefix = "." + name + ".tmp";
  std::error_code ec;
  // Advancing with an error code ends the sweep on failure, where ++ would throw.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    char* rest = nullptr;
    long pid = std::strtol(entry.c_str() + prefix.size(), &rest, 10);
    // For "a.ini", the entry ".a.ini.tmp123_4" yields 123 and stops at '_'; names of another shape
    // are left alone.
    if (pid <= 0 || rest == nullptr || *rest != '_') continue;
    // Signal 0 only tests for existence. Only ESRCH proves the process gone; a refusal such as
    // EPERM means it still runs, so its file stays.
    if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink(it->path().c_str());
  }
}
}  // namespace

bool AtomicWriteFile(const std::string& path, const std::string& bytes, std::string* error) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.parent_path();
  // A bare file name has no parent path; the temporary then goes to the current directory, beside
  // the target.
  if (dir.empty()) dir = ".";
  std::string tmpName = ".";
  tmpName += target.filename().string();
  tmpName += ".tmp";
  tmpName += std::to_string(::getpid());
  tmpName += '_';
  tmpName += std::to_string(g_tempCounter.fetch_add(1));
  std::string tmp = (dir / tmpName).string();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot create " + tmp + ": " + std::strerror(errno);
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // Saved at once because close and unlink may overwrite errno.
  int savedErrno = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(tmp.c_str());
    if (error) *error = "cannot write " + path + ": " + std::strerror(savedErrno);
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    savedErrno = errno;
    ::unlink(tmp.c_str());
    if (error) *error = "cannot replace " + path + ": " + std::strerror(savedErrno);
    return false;
  }
  // Makes the rename itself durable. The new content is already in place, so a failure here does
  // not fail the save.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  RemoveStaleTemps(dir, target.filename().string());
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The outcome is judged by what exists now, so an existing directory succeeds and a plain file
  // of that name gives false.
  return DirectoryExists(path);
}

bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(from, &bytes)) {
    if (error) *error = "cannot read " + from;
    return false;
  }
  return AtomicWriteFile(to, bytes, error);
}

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

int64_t FileModifiedTicks(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  // Nanoseconds below one tick are dropped: 2 s and 350 ns give 20,000,003.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 10'000'000 + st.st_mtim.tv_nsec / 100;
}

}  // namespace twap
