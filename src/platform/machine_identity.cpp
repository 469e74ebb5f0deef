/*
 * Reads identifying values of the Linux system it runs on: a disk serial, the root file system's
 * id and the path of the running executable. The disk lookup lists the block devices, filters and
 * sorts their names, and takes the first serial that is not empty. Failures are reported as an
 * empty string.
 */
#include "platform/machine_identity.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "platform/atomic_file.h"

namespace twap {
namespace {

bool IsPhysicalDiskName(const std::string& n) {
  static const char* const kSkip[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
  for (const char* p : kSkip) {
    // Matches at position 0 only, so "sr0" is skipped while "sda" and "nvme0n1" pass.
    if (n.rfind(p, 0) == 0) return false;
  }
  return !n.empty() && n[0] != '.';
}

std::string Clean(const std::string& raw) {
  std::string out;
  for (char c : raw) {
    // Blanks are removed inside the text as well as around it: "AB 12 " gives "AB12".
    if (c == ' ' || c == '\0' || c == '\n' || c == '\r' || c == '\t') continue;
    out.push_back(c);
  }
  return out;
}

std::string SerialOf(const std::string& deviceDir) {
  std::string bytes;
  if (ReadWholeFile(deviceDir + "/serial", &bytes)) {
    std::string s = Clean(bytes);
    // A serial file holding only blanks counts as absent, and the page below is tried.
    if (!s.empty()) return s;
  }
  // Unit serial number page: 4 bytes of header, then the serial.
  if (ReadWholeFile(deviceDir + "/vpd_pg80", &bytes) && bytes.size() > 4) {
    return Clean(bytes.substr(4));
  }
  return {};
}

}  // namespace

std::string ReadDiskSerialFrom(const std::string& sysBlockDir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(sysBlockDir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (IsPhysicalDiskName(n)) names.push_back(n);
    }
    ::closedir(d);
  }
  // readdir promises no order; sorting keeps the choice the same between runs with the same disks.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string s = SerialOf(sysBlockDir + "/" + n + "/device");
    if (!s.empty()) return s;
  }
  return {};
}

std::string ReadDiskSerial() { return ReadDiskSerialFrom("/sys/block"); }

std::string ReadVolumeSerial() {
  struct statvfs st;
  if (::statvfs("/", &st) != 0) return {};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%" PRIx64, static_cast<uint64_t>(st.f_fsid));
  std::string s = buf;
  if (s.size() > 30) s.resize(30);
  return s;
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating NUL, so the length comes from its result.
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace twap
