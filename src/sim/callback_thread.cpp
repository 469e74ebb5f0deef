#include "sim/callback_thread.h"

#include <chrono>

namespace twap::sim {

void CallbackThread::Start(std::mutex* barrier) {
  if (m_thread.joinable()) return;
  std::shared_ptr<State> st = m_state;
  m_thread = std::thread([st, barrier] {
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
  std::shared_ptr<State> st = m_state;
  return [st](int realMs) {
    std::unique_lock<std::mutex> lock(st->mu);
    return st->cv.wait_for(lock, std::chrono::milliseconds(realMs),
                           [&] { return st->stop || (st->queue.empty() && !st->running); });
  };
}

void CallbackThread::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(m_state->mu);
  if (m_state->stop) return;
  m_state->queue.push_back(std::move(fn));
  m_state->cv.notify_all();  // the thread and any idle waiter share the condition
}

void CallbackThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_state->mu);
    m_state->stop = true;
    m_state->queue.clear();
    m_state->cv.notify_all();
  }
  if (!m_thread.joinable()) return;
  if (OnThisThread()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

}  // namespace twap::sim
