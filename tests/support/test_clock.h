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
      : clock_(std::make_shared<ManualClock>(FromLocal(year, month, day, hour, minute, second))) {
    InstallClock(clock_);
  }
  ~ScopedManualClock() { InstallClock(std::make_shared<SystemClock>()); }
  ManualClock& operator*() { return *clock_; }
  ManualClock* operator->() { return clock_.get(); }
  std::shared_ptr<ManualClock> shared() { return clock_; }

 private:
  std::shared_ptr<ManualClock> clock_;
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
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace twap::testing
