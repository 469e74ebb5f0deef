/*
 * Blocks SIGINT and SIGTERM and takes them one at a time on a watcher thread. Watch() stores the
 * first signal for the run loop to poll; a later one runs the last words and ends the process,
 * unless the ending flag is set. The destructor joins the watcher before it restores the earlier
 * mask.
 */
#include "cli/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace twap::cli {

void StopSignals::Install() {
  if (m_installed) return;
  sigemptyset(&m_set);
  sigaddset(&m_set, SIGINT);
  sigaddset(&m_set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
  m_installed = true;
  m_watcher = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  if (!m_installed) return;
  m_stop = true;
  if (m_watcher.joinable()) m_watcher.join();
  pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void StopSignals::SetLastWords(std::function<void()> lastWords) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_lastWords = std::move(lastWords);
}

void StopSignals::Watch() {
  while (!m_stop.load()) {
    // Woken every 100 ms of real time to notice the end of the run (signals are real-world
    // events: the program's clock plays no part).
    const timespec poll{0, 100'000'000};
    const int signal = sigtimedwait(&m_set, nullptr, &poll);
    // A timeout or an interrupted wait gives -1, which just leads back to the test of m_stop.
    if (signal <= 0) continue;
    if (m_first.load() == 0) {
      m_first = signal;
      std::fprintf(stderr, "twap-run run: %s: stopping the strategies and ending (a second signal ends at once)\n",
                   strsignal(signal));
      continue;
    }
    if (m_ending.load()) {
      std::fprintf(stderr, "twap-run run: %s again: the run is already writing its last lines\n", strsignal(signal));
      continue;
    }
    // Copied under the lock but called outside it, so SetLastWords is not blocked while the
    // callback runs.
    std::function<void()> lastWords;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      lastWords = m_lastWords;
    }
    std::fprintf(stderr, "twap-run run: %s again: ending at once\n", strsignal(signal));
    if (lastWords) lastWords();
    std::fflush(stderr);
    std::fflush(stdout);
    ::_exit(ExitCodeOfSignal(signal));
  }
}

}  // namespace twap::cli
