#include "engine/thread_registry.h"

#include <vector>

namespace twap {

void ThreadRegistry::ReapLocked() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->done->load()) {
      if (it->thread.joinable()) it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ThreadRegistry::Launch(std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(mu_);
  ReapLocked();
  entries_.push_back({std::thread([body = std::move(body), done] {
                        body();
                        done->store(true);
                      }),
                      done});
}

void ThreadRegistry::JoinAll() {
  for (;;) {
    std::list<Entry> taken;
    {
      std::lock_guard<std::mutex> lock(mu_);
      taken.swap(entries_);
    }
    if (taken.empty()) return;
    for (auto& e : taken) {
      if (e.thread.joinable()) e.thread.join();
    }
  }
}

size_t ThreadRegistry::Running() {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (auto& e : entries_) n += e.done->load() ? 0 : 1;
  return n;
}

}  // namespace twap
