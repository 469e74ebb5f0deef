#include "sim/callback_thread.h"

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
    }
  });
}

void CallbackThread::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->stop) return;
  state_->queue.push_back(std::move(fn));
  state_->cv.notify_one();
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
