/*
 * Runs each body on its own std::thread paired with a shared done flag, set as the body's last
 * step, so a launch can join finished threads without waiting for running ones.
 */
#include "engine/thread_registry.h"

#include <vector>

namespace twap {

void ThreadRegistry::ReapLocked() {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    if (it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadRegistry::Launch(std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(m_mu);
  ReapLocked();
  m_entries.push_back({std::thread([body = std::move(body), done] {
                        body();
                        done->store(true);
                      }),
                      done});
}

void ThreadRegistry::JoinAll() {
  // Swapping the list out keeps m_mu free during the joins, so bodies can still call Launch; the
  // loop repeats to catch threads launched meanwhile.
  for (;;) {
    std::list<Entry> taken;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      taken.swap(m_entries);
    }
    if (taken.empty()) return;
    for (auto& e : taken) {
      if (e.thread.joinable()) e.thread.join();
    }
  }
}

size_t ThreadRegistry::Running() {
  std::lock_guard<std::mutex> lock(m_mu);
  size_t n = 0;
  for (auto& e : m_entries) n += e.done->load() ? 0 : 1;
  return n;
}

}  // namespace twap
