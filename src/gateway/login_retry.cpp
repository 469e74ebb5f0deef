#include "gateway/login_retry.h"

namespace twap {

LoginRetry::~LoginRetry() { Shutdown(); }

void LoginRetry::Arm(Hooks hooks, int64_t periodMs) {
  std::lock_guard<std::mutex> lock(mu_);
  hooks_ = std::move(hooks);
  if (running_ || stopping_) return;
  // A rhythm that ended by itself left its thread to be joined (it no longer touches anything).
  if (thread_.joinable()) thread_.join();
  running_ = true;
  stop_.Reset();
  thread_ = std::thread([this, periodMs] { Run(periodMs); });
}

bool LoginRetry::Running() {
  std::lock_guard<std::mutex> lock(mu_);
  return running_;
}

void LoginRetry::Run(int64_t periodMs) {
  for (;;) {
    // The period counts from the previous send; a stop ends the wait at once.
    if (stop_.Wait(periodMs)) break;
    Hooks hooks;
    {
      std::lock_guard<std::mutex> lock(mu_);
      hooks = hooks_;
    }
    if (hooks.loggedIn() || !hooks.connected()) break;
    hooks.send();
  }
  std::lock_guard<std::mutex> lock(mu_);
  running_ = false;
}

void LoginRetry::Shutdown() {
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    t = std::move(thread_);
  }
  stop_.Set();
  if (t.joinable()) t.join();
  std::lock_guard<std::mutex> lock(mu_);
  stopping_ = false;
  running_ = false;
}

}  // namespace twap
