// A folder the program may read but not write in, as a user without the right meets it: made
// read-only by its mode (0555) when the tests run as an ordinary user, and as a read-only tmpfs
// when they run as root (who writes past a folder's mode). Give it its files first.
#pragma once

#include <string>

namespace twap::testing {

class ReadOnlyDir {
 public:
  // Makes `path` (created when missing) a folder of its own that can still be filled: a tmpfs when
  // running as root. False when root cannot mount one (the caller skips).
  bool Prepare(const std::string& path);
  // Makes it read-only; false when that failed.
  bool Seal();
  // Writable again and unmounted (also in the destructor).
  void Release();
  ~ReadOnlyDir() { Release(); }

 private:
  std::string m_path;
  bool m_mounted = false;
  bool m_sealed = false;
};

}  // namespace twap::testing
