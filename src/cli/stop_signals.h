// SIGINT and SIGTERM for twap-run run: the first asks the run to end as the user's Stop and exit
// would (the run loop looks at Received() and goes through the exit procedure); a second ends the
// process at once, after the caller's last words (the closing log lines).
//
// The two signals are blocked in every thread (Install must come before any other thread starts,
// so they all inherit the mask) and taken by one watcher thread with sigtimedwait: nothing runs in
// a signal handler, so the watcher may write files and standard error.
//
// Thread safety: Install, SetLastWords and the destructor on the main thread; Received from any.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace twap::cli {

class StopSignals {
 public:
  StopSignals() = default;
  ~StopSignals();  // stops the watcher and gives the signals back to their default handling
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  void Install();
  // The number of the first signal taken, 0 while none came.
  int Received() const { return m_first.load(); }
  // What the second signal does before the process ends with 128 + its number (the watcher's
  // thread runs it; it must not wait for the main thread).
  void SetLastWords(std::function<void()> lastWords);
  // The exit procedure has begun and writes the closing lines itself: a second signal no longer
  // ends the process (it would end it before them).
  void Ending() { m_ending = true; }

 private:
  void Watch();

  sigset_t m_set{};
  sigset_t m_previous{};
  bool m_installed = false;
  std::atomic<int> m_first{0};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ending{false};
  std::mutex m_mu;
  std::function<void()> m_lastWords;
  std::thread m_watcher;
};

// The exit code of a run ended by `signal` (130 for SIGINT, 143 for SIGTERM).
inline int ExitCodeOfSignal(int signal) { return 128 + signal; }

}  // namespace twap::cli
