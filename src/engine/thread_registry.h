// Owns the worker threads the engine starts (the two threads of every strategy run, the dispatch
// thread) so that none outlives what it reads: finished threads are joined when the next one is
// launched, and JoinAll (at exit, or by a test) waits for every thread still running.
//
// Thread safety: every operation may be called from any thread except that a thread launched here
// must not call JoinAll.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace twap {

class ThreadRegistry {
 public:
  ThreadRegistry() = default;
  ~ThreadRegistry() { JoinAll(); }
  ThreadRegistry(const ThreadRegistry&) = delete;
  ThreadRegistry& operator=(const ThreadRegistry&) = delete;

  void Launch(std::function<void()> body);
  void JoinAll();
  // Threads launched and not yet finished.
  size_t Running();

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapLocked();
  std::mutex m_mu;
  std::list<Entry> m_entries;
};

}  // namespace twap
