/*
 * Derives the data directory from the kernel's link to the running program; a failed read passes
 * through as an empty string.
 */
#include "platform/install_paths.h"

#include <filesystem>
#include <system_error>

#ifndef TWAP_DATA_FROM_BIN
#define TWAP_DATA_FROM_BIN "../share/twap"
#endif

namespace twap {

std::string ExecutableDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "";
  return exe.parent_path().string();
}

std::string InstalledDataDirectory() {
  const std::string bin = ExecutableDirectory();
  if (bin.empty()) return "";
  // Folds the ".." as text, without reading the disk: with the default, /opt/x/bin gives
  // /opt/x/share/twap.
  return (std::filesystem::path(bin) / TWAP_DATA_FROM_BIN).lexically_normal().string();
}

}  // namespace twap
