/*
 * Tests the predicate before looking at the clock, so a condition that already holds succeeds even
 * with a zero timeout.
 */
#include "platform/clock_wait.h"

#include <algorithm>
#include <thread>

#include "platform/clock.h"

namespace twap {

bool WaitForCondition(const std::function<bool()>& done, int64_t timeoutMs) {
  Clock& clock = GetClock();
  const int64_t deadline = timeoutMs < 0 ? INT64_MAX : clock.Now() + timeoutMs * kTicksPerMs;
  for (;;) {
    if (done()) return true;
    const int64_t left = deadline - clock.Now();
    // One last look, since the condition may have changed after the test above.
    if (left <= 0) return done();
    std::this_thread::sleep_for(clock.RealWaitFor(std::min<int64_t>(left, 10 * kTicksPerMs)));
  }
}

}  // namespace twap
