#include "sim/callback_thread.h"

#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

namespace twap::sim {

namespace {
std::atomic<bool> g_oneThread{false};
std::atomic<bool> g_waitersRun{false};
}  // namespace

bool CallbacksRunOnWaiters() { return g_waitersRun.load(std::memory_order_relaxed); }

void UseOneCallbackThread(bool shared) { g_oneThread = shared; }

std::mutex& CallbackTurn() {
  static std::mutex turn;
  return turn;
}

std::shared_ptr<CallbackThread::State> CallbackThread::SharedState() {
  // Made once and never ended: it serves every object for the rest of the process.
  static std::shared_ptr<State> shared = [] {
    auto st = std::make_shared<State>();
    st->shared = true;
    std::thread(ThreadMain, st).detach();
    return st;
  }();
  return shared;
}

void RunCallbacksOnWaiters(bool on) {
  std::shared_ptr<CallbackThread::State> st = CallbackThread::SharedState();
  std::lock_guard<std::mutex> lock(st->mu);
  st->waitersRun = on;
  g_waitersRun = on;
  // The thread takes what the waiters left (the driver turns this on and off around each of its
  // steps, so it is not woken otherwise).
  if (!on && !st->queue.empty()) st->threadCv.notify_all();
}

void CallbackThread::RunFront(State& st, std::unique_lock<std::mutex>& lock) {
  Item item = std::move(st.queue.front());
  st.queue.pop_front();
  st.running = true;
  st.runningOwner = item.owner;
  st.runningOn = std::this_thread::get_id();
  lock.unlock();
  if (item.barrier) {
    // Wait until the request that posted this callback has returned.
    std::lock_guard<std::mutex> wait(*item.barrier);
  }
  lock.lock();
  if (st.stop) return;
  // An object stopped meanwhile takes its callbacks with it (Stop waits for a running one).
  const bool run = st.runningOwner != nullptr;
  st.runningStarted = run;
  lock.unlock();
  if (run) {
    if (st.shared) {
      std::lock_guard<std::mutex> turn(CallbackTurn());
      item.fn();
    } else {
      item.fn();
    }
  }
  lock.lock();
  st.running = false;
  st.runningStarted = false;
  st.runningOwner = nullptr;
  st.runningOn = std::thread::id();
  st.cv.notify_all();
  if (!st.waitersRun && !st.queue.empty()) st.threadCv.notify_all();
}

void CallbackThread::ThreadMain(std::shared_ptr<State> st) {
  std::unique_lock<std::mutex> lock(st->mu);
  st->threadId = std::this_thread::get_id();
  st->cv.notify_all();
  for (;;) {
    if (st->stop) return;
    // While the waiters run the callbacks the thread leaves them to them.
    if (!st->queue.empty() && !st->running && !st->waitersRun) {
      RunFront(*st, lock);
      continue;
    }
    st->threadCv.wait(lock);
  }
}

bool CallbackThread::RunQueued(State& st, int realMs) {
  std::unique_lock<std::mutex> lock(st.mu);
  // The clock is read only when a callback runs elsewhere and has to be waited for.
  std::optional<int64_t> deadlineMs;
  for (;;) {
    if (!st.stop && st.running) {
      if (!deadlineMs) deadlineMs = RealElapsedMs() + realMs;
      const int64_t leftMs = std::max<int64_t>(0, *deadlineMs - RealElapsedMs());
      if (!st.cv.wait_for(lock, std::chrono::milliseconds(leftMs), [&] { return st.stop || !st.running; }))
        return false;
    }
    if (st.stop || st.queue.empty()) return true;
    RunFront(st, lock);
  }
}

void CallbackThread::Start(std::mutex* barrier) {
  if (m_thread.joinable() || m_shared) return;
  m_barrier = barrier;
  if (g_oneThread.load()) {
    m_shared = true;
    m_state = SharedState();
    return;
  }
  m_thread = std::thread(ThreadMain, m_state);
}

bool CallbackThread::OnThisThread() const {
  std::lock_guard<std::mutex> lock(m_state->mu);
  return m_state->threadId == std::this_thread::get_id();
}

std::function<bool(int)> CallbackThread::IdleWaiter() const {
  std::shared_ptr<State> st = m_state;
  return [st](int realMs) {
    if (st->shared) {
      bool waitersRun;
      {
        std::lock_guard<std::mutex> lock(st->mu);
        waitersRun = st->waitersRun;
      }
      if (waitersRun) return RunQueued(*st, realMs);
    }
    std::unique_lock<std::mutex> lock(st->mu);
    return st->cv.wait_for(lock, std::chrono::milliseconds(realMs),
                           [&] { return st->stop || (st->queue.empty() && !st->running); });
  };
}

void CallbackThread::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(m_state->mu);
  if (m_state->stop || m_stopped) return;
  m_state->queue.push_back(Item{std::move(fn), m_barrier, this});
  // While the waiters run the callbacks the thread is not woken for each one.
  if (!m_state->waitersRun) m_state->threadCv.notify_all();
}

void CallbackThread::Stop() {
  if (m_shared) {
    std::unique_lock<std::mutex> lock(m_state->mu);
    m_stopped = true;
    auto& q = m_state->queue;
    q.erase(std::remove_if(q.begin(), q.end(), [this](const Item& i) { return i.owner == this; }), q.end());
    if (m_state->runningOwner == this && !m_state->runningStarted) {
      m_state->runningOwner = nullptr;  // taken but not begun: it is skipped
    } else if (m_state->runningOwner == this) {
      if (m_state->runningOn == std::this_thread::get_id()) {
        return;  // a callback releasing its own object: it finishes, nothing else of ours runs
      }
      m_state->cv.wait(lock, [&] { return m_state->runningOwner != this; });
    }
    m_state->cv.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_state->mu);
    m_stopped = true;
    m_state->stop = true;
    m_state->queue.clear();
    m_state->cv.notify_all();
    m_state->threadCv.notify_all();
  }
  if (!m_thread.joinable()) return;
  if (OnThisThread()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

}  // namespace twap::sim
