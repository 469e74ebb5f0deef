#include "gateway/login_retry.h"

namespace twap {

LoginRetry::~LoginRetry() { Shutdown(); }

void LoginRetry::Arm(Hooks hooks, int64_t periodMs) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_hooks = std::move(hooks);
  if (m_running || m_stopping) return;
  // A rhythm that ended by itself left its thread to be joined (it no longer touches anything).
  if (m_thread.joinable()) m_thread.join();
  m_running = true;
  m_stop.Reset();
  // The first period counts from the caller's send, not from when the thread gets to run: a
  // thread started late would otherwise wait from a later moment of the clock.
  const int64_t firstDeadline = NowTicks() + periodMs * kTicksPerMs;
  m_thread = std::thread([this, periodMs, firstDeadline] { Run(periodMs, firstDeadline); });
}

bool LoginRetry::Running() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_running;
}

void LoginRetry::Run(int64_t periodMs, int64_t deadline) {
  for (;;) {
    // The period counts from the previous send; a stop ends the wait at once.
    if (m_stop.WaitUntil(deadline)) break;
    Hooks hooks;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      hooks = m_hooks;
    }
    if (hooks.loggedIn() || !hooks.connected()) break;
    deadline = NowTicks() + periodMs * kTicksPerMs;
    hooks.send();
  }
  std::lock_guard<std::mutex> lock(m_mu);
  m_running = false;
}

void LoginRetry::Shutdown() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_stopping = true;
    t = std::move(m_thread);
  }
  m_stop.Set();
  if (t.joinable()) t.join();
  std::lock_guard<std::mutex> lock(m_mu);
  m_stopping = false;
  m_running = false;
}

}  // namespace twap
