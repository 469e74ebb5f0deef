/*
 * Takes an exclusive flock on a lock file and holds it for as long as the descriptor in m_fd stays
 * open; -1 means not held. Release leaves the file on disk, because the lock and not the file's
 * existence marks a running copy.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace twap {

std::string InstanceLockName(const std::string& executablePath, bool perDirectory) {
  if (perDirectory) {
    std::string name = executablePath;
    // The name must be a single path component: "/opt/a/x" becomes "_opt_a_x".
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name;
  }
  size_t slash = executablePath.find_last_of('/');
  return slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
}

std::string InstanceLockDirectory() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && *dir) return dir;
  return "/tmp";
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& name, const std::string& directory,
                                           std::string* error) {
  // An earlier lock is given up first, even if the new one then cannot be taken.
  Release();
  std::string dir = directory.empty() ? InstanceLockDirectory() : directory;
  // A name taken from a path may be long; the file name keeps the last 200 bytes, which is where
  // two paths differ in practice.
  std::string file = name.size() > 200 ? name.substr(name.size() - 200) : name;
  m_path = dir + "/" + file + ".lock";
  // A flock is shared by inherited descriptors; without O_CLOEXEC a program started from here
  // could keep it held.
  int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = m_path + ": " + std::strerror(errno);
    return Result::kError;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close may overwrite errno.
    int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return Result::kHeld;
    if (error) *error = m_path + ": " + std::strerror(e);
    return Result::kError;
  }
  m_fd = fd;
  return Result::kAcquired;
}

void InstanceLock::Release() {
  if (m_fd >= 0) {
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
  }
}

}  // namespace twap
