// The record of disclaimer acceptances: one key per executable path, value 1, in an INI file in
// the user's configuration directory ($XDG_CONFIG_HOME/twap/accepted.ini, $XDG_CONFIG_HOME
// defaulting to ~/.config). A copy of the program in another folder is another path and shows the
// disclaimer again.
//
// Thread safety: start-up only (GUI thread). Failures are returned; a failure to record never
// stops the start-up (the disclaimer is simply shown again next time).
#pragma once

#include <string>

namespace twap {

class DisclaimerRecord {
 public:
  // `file` defaults to DefaultPath().
  explicit DisclaimerRecord(std::string file = "");

  static std::string DefaultPath();

  // True when the acceptance of `executablePath` was recorded (a non-zero number).
  bool IsAccepted(const std::string& executablePath) const;
  // Records the acceptance; false (with *error) when the file cannot be written or the path cannot
  // serve as a key.
  bool RecordAcceptance(const std::string& executablePath, std::string* error = nullptr) const;

  const std::string& Path() const { return m_file; }

 private:
  std::string m_file;
};

}  // namespace twap
