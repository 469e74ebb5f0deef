#include "app/disclaimer_record.h"

#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"

namespace twap {
namespace {

constexpr const char* kSection = "TWAP";

// A path that the INI syntax cannot carry as a key (line breaks, '=', a leading ';' or '[', blanks
// at either end that the reader trims) is never recorded, so it can never match another path.
bool UsableAsKey(const std::string& p) {
  if (p.empty()) return false;
  if (p.find_first_of("=\r\n") != std::string::npos) return false;
  if (p.front() == ';' || p.front() == '[' || p.front() == ' ' || p.back() == ' ') return false;
  return true;
}

}  // namespace

DisclaimerRecord::DisclaimerRecord(std::string file) : m_file(file.empty() ? DefaultPath() : std::move(file)) {}

std::string DisclaimerRecord::DefaultPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/twap/accepted.ini";
}

bool DisclaimerRecord::IsAccepted(const std::string& executablePath) const {
  if (!UsableAsKey(executablePath)) return false;
  IniFile ini(m_file);
  // Keys compare without case in INI files; the stored key must be the very same path.
  for (const std::string& key : ini.Keys(kSection)) {
    if (key == executablePath) return ini.GetInt(kSection, key, 0) != 0;
  }
  return false;
}

bool DisclaimerRecord::RecordAcceptance(const std::string& executablePath, std::string* error) const {
  if (!UsableAsKey(executablePath)) {
    if (error) *error = "path cannot be recorded: " + executablePath;
    return false;
  }
  size_t slash = m_file.find_last_of('/');
  if (slash != std::string::npos && !EnsureDirectory(m_file.substr(0, slash))) {
    if (error) *error = "cannot create " + m_file.substr(0, slash);
    return false;
  }
  IniFile ini(m_file);
  ini.SetInt(kSection, executablePath, 1);
  return ini.Save(error);
}

}  // namespace twap
