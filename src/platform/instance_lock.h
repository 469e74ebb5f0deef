// The single-instance rule: one running copy per executable name (default) or one per executable
// path (the per-directory rule). A copy holds an exclusive flock on a lock file named by the rule in
// $XDG_RUNTIME_DIR (or /tmp when that is unset) for as long as its InstanceLock lives; the kernel
// drops the lock when the process ends, however it ends, so a crashed copy never blocks the next.
//
// Thread safety: an InstanceLock is used by one thread (start-up). Errors are returned, never thrown.
#pragma once

#include <string>

namespace twap {

// Lock name of the rule: the per-directory rule uses the full executable path with every '/'
// replaced by '_'; the default rule uses the executable's base name.
std::string InstanceLockName(const std::string& executablePath, bool perDirectory);

// The lock every program of the system takes in its working directory (as the file
// ".twap-workdir.lock" there), besides the rule's own lock.
inline constexpr const char* kWorkDirLockName = ".twap-workdir";

// $XDG_RUNTIME_DIR when set and non-empty, else "/tmp".
std::string InstanceLockDirectory();

class InstanceLock {
 public:
  enum class Result {
    kAcquired,   // this process now holds the lock
    kHeld,       // another holder (another copy) has it
    kError,      // the lock file could not be created; *error says why
  };

  InstanceLock() = default;
  ~InstanceLock();  // releases the lock
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock `name` in `directory` (default: InstanceLockDirectory()). Never blocks.
  Result Acquire(const std::string& name, const std::string& directory = "", std::string* error = nullptr);
  void Release();
  bool Held() const { return m_fd >= 0; }
  const std::string& Path() const { return m_path; }

 private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace twap
