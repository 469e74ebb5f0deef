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
// - UseOneCallbackThread(true) (the virtual clock; before any API object starts) makes every
//   object started afterwards share one process-wide callback thread: the callbacks of all of them
//   then run one at a time in the order they were posted, so a run's log does not depend on how
//   the threads of several objects happen to interleave.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace twap::sim {

void UseOneCallbackThread(bool shared);
// The shared callback thread takes this lock around each callback: a driver that holds it while it
// runs a piece of its own work keeps callbacks from running in the middle of that piece.
std::mutex& CallbackTurn();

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
  bool OnThisThread() const;
  std::function<bool(int realMs)> IdleWaiter() const;

 private:
  struct Item {
    std::function<void()> fn;
    std::mutex* barrier = nullptr;
    const CallbackThread* owner = nullptr;
  };
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<Item> queue;
    bool running = false;  // a callback is being run
    const CallbackThread* runningOwner = nullptr;
    bool runningStarted = false;  // the running callback has begun (past its barrier)
    bool stop = false;     // own thread only: the thread ends
    bool shared = false;   // the one process-wide thread
    std::thread::id threadId;
  };
  static void ThreadMain(std::shared_ptr<State> st);
  static std::shared_ptr<State> SharedState();

  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::mutex* m_barrier = nullptr;
  bool m_shared = false;
  bool m_stopped = false;  // guarded by m_state->mu
  std::thread m_thread;
};

}  // namespace twap::sim
