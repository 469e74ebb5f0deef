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
// - RunCallbacksOnWaiters(true) (the virtual clock, while its driver steps the program): the
//   callbacks of the one thread are run by the threads that wait for them instead: an IdleWaiter
//   runs what is queued on its own thread, one at a time and in the order posted, until nothing
//   is left (the clock's driver thus delivers them itself, with no thread woken and waited for per
//   callback). What no waiter has run when this is turned off again goes to the callback thread,
//   so only a thread that waits for callbacks while this is on needs to run them (the driver
//   turns it on for its own steps only).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace twap::sim {

void UseOneCallbackThread(bool shared);
void RunCallbacksOnWaiters(bool on);
// Whether RunCallbacksOnWaiters is on (any thread, without a lock).
bool CallbacksRunOnWaiters();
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
    std::condition_variable cv;        // a callback ended, or the thread stops (idle waiters)
    std::condition_variable threadCv;  // something for the thread to take
    std::deque<Item> queue;
    bool running = false;  // a callback is being run
    const CallbackThread* runningOwner = nullptr;
    bool runningStarted = false;  // the running callback has begun (past its barrier)
    std::thread::id runningOn;    // the thread that runs it
    bool stop = false;     // own thread only: the thread ends
    bool shared = false;   // the one process-wide thread
    bool waitersRun = false;  // shared only: the waiters run the callbacks (RunCallbacksOnWaiters)
    std::thread::id threadId;
  };
  static void ThreadMain(std::shared_ptr<State> st);
  static std::shared_ptr<State> SharedState();
  // Takes the first queued callback and runs it on this thread; `lock` holds st->mu, is released
  // while the callback runs and held again when it returns.
  static void RunFront(State& st, std::unique_lock<std::mutex>& lock);
  // What a waiter does while the waiters run the callbacks: runs the queued ones until none is
  // left; false when a running one did not end within `realMs`.
  static bool RunQueued(State& st, int realMs);
  friend void RunCallbacksOnWaiters(bool on);
// Whether RunCallbacksOnWaiters is on (any thread, without a lock).
bool CallbacksRunOnWaiters();

  std::shared_ptr<State> m_state = std::make_shared<State>();
  std::mutex* m_barrier = nullptr;
  bool m_shared = false;
  bool m_stopped = false;  // guarded by m_state->mu
  std::thread m_thread;
};

}  // namespace twap::sim
