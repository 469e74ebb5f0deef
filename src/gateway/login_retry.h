// The trading re-login's retry rhythm: after a reconnection the desk sends one login; when it is
// refused or never answered, the login is sent again every period (3 s of clock time, as the
// market data session does) for as long as the front stays connected and the session is not
// logged in. A front that goes away ends the rhythm; its next connection starts a new one.
//
// Ownership and threads: owned by the store; one retry thread at most, started by Arm and ended
// by itself (logged in, front gone) or by Shutdown, which joins it. Arm and Shutdown from any
// thread; the callbacks run on the retry thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace twap {

class LoginRetry {
 public:
  struct Hooks {
    std::function<bool()> loggedIn;
    std::function<bool()> connected;
    std::function<void()> send;
  };

  LoginRetry() = default;
  ~LoginRetry();
  LoginRetry(const LoginRetry&) = delete;
  LoginRetry& operator=(const LoginRetry&) = delete;

  // Starts the rhythm (the first send is the caller's, this one follows after `periodMs`); a
  // running rhythm keeps going with the new hooks.
  void Arm(Hooks hooks, int64_t periodMs);
  // Ends the rhythm and joins its thread; Arm works again afterwards.
  void Shutdown();
  bool Running();

 private:
  void Run(int64_t periodMs, int64_t deadline);

  std::mutex m_mu;
  Hooks m_hooks;
  std::thread m_thread;
  bool m_running = false;
  bool m_stopping = false;
  ClockEvent m_stop{true};
};

}  // namespace twap
