// Installs a ManualClock for the life of a test and the system clock again afterwards.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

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

// Waits (real time, at most `realTimeoutMs`) until as many threads sleep on `clock` as `alive`
// returns: after a step of the clock every engine thread still alive makes its pass and sleeps
// again, and a pass can take seconds on a loaded machine or under a sanitizer. `alive` is asked
// again while waiting, so a thread that ends during the wait is not waited for. The bound only
// guards against a stuck thread. Returns false when it ran out.
bool SettleSleepers(ManualClock& clock, const std::function<size_t()>& alive, int realTimeoutMs = 20'000);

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
