#include "sim/callback_thread.h"

#include <chrono>

namespace twap::sim {

void CallbackThread::Start(std::mutex* barrier) {
  if (thread_.joinable()) return;
  std::shared_ptr<State> st = state_;
  thread_ = std::thread([st, barrier] {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(st->mu);
        st->cv.wait(lock, [&] { return st->stop || !st->queue.empty(); });
        if (st->stop) return;
        fn = std::move(st->queue.front());
        st->queue.pop_front();
        st->running = true;
      }
      if (barrier) {
        // Wait until the request that posted this callback has returned.
        std::lock_guard<std::mutex> wait(*barrier);
      }
      {
        std::lock_guard<std::mutex> lock(st->mu);
        if (st->stop) return;
      }
      fn();
      std::lock_guard<std::mutex> lock(st->mu);
      st->running = false;
      st->cv.notify_all();
    }
  });
}

std::function<bool(int)> CallbackThread::IdleWaiter() const {
  std::shared_ptr<State> st = state_;
  return [st](int realMs) {
    std::unique_lock<std::mutex> lock(st->mu);
    return st->cv.wait_for(lock, std::chrono::milliseconds(realMs),
                           [&] { return st->stop || (st->queue.empty() && !st->running); });
  };
}

void CallbackThread::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->stop) return;
  state_->queue.push_back(std::move(fn));
  state_->cv.notify_all();  // the thread and any idle waiter share the condition
}

void CallbackThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stop = true;
    state_->queue.clear();
    state_->cv.notify_all();
  }
  if (!thread_.joinable()) return;
  if (OnThisThread()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

}  // namespace twap::sim
