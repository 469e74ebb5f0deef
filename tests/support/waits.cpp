/*
 * Polls conditions on the steady clock, so a manual clock that stands still cannot stall a wait.
 * The waits for a file, a port and a worker are built on PollUntil and differ in the condition
 * they pass.
 */
#include "support/waits.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/atomic_file.h"

namespace twap::testing {

bool PollUntil(const std::function<bool()>& done, int realMs) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  // Nobody notifies this variable: waiting on it paces the checks without a sleep of fixed length.
  std::mutex mu;
  std::condition_variable pace;
  std::unique_lock<std::mutex> lock(mu);
  while (!done()) {
    // Checks once more at the bound, so a condition met during the last pause counts.
    if (std::chrono::steady_clock::now() >= limit) return done();
    pace.wait_for(lock, std::chrono::milliseconds(1));
  }
  return true;
}

bool WaitForFileText(const std::string& path, const std::string& text, int realMs, std::string* content) {
  std::string bytes;
  const bool found =
      PollUntil([&] { return ReadWholeFile(path, &bytes) && bytes.find(text) != std::string::npos; }, realMs);
  // Filled after a timeout too, with the last read.
  if (content) *content = bytes;
  return found;
}

int TwapSimPort(const std::string& outPath, int realMs) {
  const std::string marker = "clients: fix://127.0.0.1:";
  std::string text;
  if (!WaitForFileText(outPath, marker, realMs, &text)) return 0;
  // The marker was found, and atoi stops at the first non-digit.
  return std::atoi(text.c_str() + text.find(marker) + marker.size());
}

bool AsleepUntilWithout(ManualClock& clock, int64_t wake, const std::function<bool()>& acted, int realMs) {
  bool asleep = false;
  PollUntil(
      [&] {
        if (acted()) return true;
        asleep = clock.EarliestWake() == wake;
        return asleep;
      },
      realMs);
  // Asks again, as the worker may have acted since the poll.
  return asleep && !acted();
}

}  // namespace twap::testing
