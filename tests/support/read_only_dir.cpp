/*
 * Prepare chooses between a tmpfs mount and a plain folder, and m_mounted carries that choice to
 * Seal and Release, so Prepare must come first.
 */
#include "support/read_only_dir.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace twap::testing {

bool ReadOnlyDir::Prepare(const std::string& path) {
  m_path = path;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return false;
  if (::geteuid() != 0) return true;
  m_mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
  return m_mounted;
}

bool ReadOnlyDir::Seal() {
  // The remount changes the mount's flags and keeps its contents, so files written since Prepare
  // stay readable.
  m_sealed = m_mounted ? ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0
                       : ::chmod(m_path.c_str(), 0555) == 0;
  return m_sealed;
}

void ReadOnlyDir::Release() {
  if (m_path.empty()) return;
  if (m_mounted) {
    ::umount2(m_path.c_str(), MNT_DETACH);
    m_mounted = false;
  } else if (m_sealed) {
    ::chmod(m_path.c_str(), 0755);
  }
  // With both flags cleared, a second call, such as the destructor's, changes nothing.
  m_sealed = false;
}

}  // namespace twap::testing
