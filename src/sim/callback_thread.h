// The callback thread of one simulated API object: callbacks posted to it run one at a time, in
// the order posted, on a thread of its own.
//
// Contract:
// - Post may be called from any thread. A callback posted while the poster holds the API object's
//   request lock (see SetBarrier) runs only after that lock is released, so the answers of a
//   request always arrive after the request returned.
// - Stop: after it returns no callback runs any more; pending ones are dropped. Called on the
//   callback thread itself (a callback releasing its own API), it lets the running callback finish
//   and the thread end on its own.
// - The posted functions must not touch the API object (they capture what they need by value).
// - IdleWaiter gives a function that waits (real time, at most the given milliseconds) until no
//   callback is queued or running; it stays safe to call after the thread has gone (then idle).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace twap::sim {

class CallbackThread {
 public:
  CallbackThread() = default;
  ~CallbackThread() { Stop(); }
  CallbackThread(const CallbackThread&) = delete;
  CallbackThread& operator=(const CallbackThread&) = delete;

  // `barrier` (may be null) is locked and released before each callback.
  void Start(std::mutex* barrier);
  void Post(std::function<void()> fn);
  void Stop();
  bool OnThisThread() const { return m_thread.get_id() == std::this_thread::get_id(); }
  std::function<bool(int realMs)> IdleWaiter() const;

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    bool running = false;  // a callback is being run
    bool stop = false;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::thread m_thread;
};

}  // namespace twap::sim
