// Installs a ManualClock for the life of a test and the system clock again afterwards.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"

namespace twap::testing {

class ScopedManualClock {
 public:
  // Starts at the given local date and time.
  ScopedManualClock(int year, int month, int day, int hour, int minute, int second)
      : m_clock(std::make_shared<ManualClock>(FromLocal(year, month, day, hour, minute, second))) {
    InstallClock(m_clock);
  }
  ~ScopedManualClock() { InstallClock(std::make_shared<SystemClock>()); }
  ManualClock& operator*() { return *m_clock; }
  ManualClock* operator->() { return m_clock.get(); }
  std::shared_ptr<ManualClock> shared() { return m_clock; }

 private:
  std::shared_ptr<ManualClock> m_clock;
};

// A fresh empty directory under the build tree, removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace twap::testing
