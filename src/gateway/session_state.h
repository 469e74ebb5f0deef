// SessionState: today's session with the broker: connection and login flags, the login answers,
// the request and order-reference counters, the start-up sequence's state, the tips for the window
// and the position monitors that run in this session, with the sequence they run on.
//
// Contract:
// - Part of the Store (one per process, handed by reference); functions that only read or change
//   the session's flags and counters take a SessionState.
// - Flags and counters read by several threads are atomics. The request counter and the
//   order-reference counter hand out numbers with an atomic increment.
// - Single records written by a callback thread and read elsewhere (login responses, the connection
//   information, the texts) are GuardedRecords: read them as copies.
// - The password is kept only for re-login and the lock screen, wiped by WipePassword (at exit and
//   on destruction) and never logged.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateway/account_containers.h"
#include "gateway/login_retry.h"
#include "gateway/query_event.h"
#include "gateway/report_route.h"
#include "platform/event_sequence.h"

namespace twap {

class SessionState {
 public:
  SessionState() = default;
  ~SessionState();
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  // Last request number used. Requests take NextRequestId().
  std::atomic<int> RequestCounter{0};
  std::atomic<bool> m_requestCounterRefused{false};
  int NextRequestId() { return RequestCounter.fetch_add(1) + 1; }

  // Connection flags. m_tradeLoggedIn is the one every query wrapper tests.
  std::atomic<int> m_tradeConnected{0};
  std::atomic<int> m_marketDataConnected{0};
  std::atomic<int> m_marketDataLoggedIn{0};
  std::atomic<int> m_tradeLoggedIn{0};
  // Each trader front's own connection; m_tradeConnected is the one of the account kind in use.
  std::atomic<int> m_stockFrontConnected{0};
  std::atomic<int> m_creditFrontConnected{0};
  // The trading re-login after a reconnection, sent again while it is refused or unanswered.
  LoginRetry m_tradeLoginRetry;

  // Last login error text (UTF-8).
  std::string LastLoginError() const { return m_lastLoginError.Get(); }
  void SetLastLoginError(const std::string& text) { m_lastLoginError.Set(text); }

  // Connection information of the trading front (64 bytes).
  GuardedRecord<ConnectionInfo> m_connectionInfo;

  GuardedRecord<LoginResponse> m_loginResponse;        // stock
  GuardedRecord<LoginResponse> m_creditLoginResponse;  // credit

  // Starts at the highest order reference already used (login response); every order entry and
  // every cancel takes NextOrderRef().
  std::atomic<int> m_orderRefCounter{0};
  int NextOrderRef() { return m_orderRefCounter.fetch_add(1) + 1; }

  // Own front and session numbers (from the login response).
  std::atomic<int> m_frontId{0};
  std::atomic<int> m_sessionId{0};

  // Login state (1 logged in, 3 refused).
  std::atomic<int> m_loginState{0};
  // Successful trading logins of the account in use so far (the first one and every re-login);
  // whoever waits for the next login compares it.
  std::atomic<int> m_tradeLogins{0};
  std::string Account() const { return m_account.Get(); }
  void SetAccount(const std::string& account) { m_account.Set(account); }
  // The password entered at login, kept only for re-login and the lock screen; wiped by
  // WipePassword (at exit) and never logged.
  std::string Password() const;
  void SetPassword(std::string password);
  void WipePassword();
  bool PasswordEquals(std::string_view candidate) const;  // constant time

  // Start-up: the query answers signal m_queryEvent while m_startupFlag is 1 (from the start until
  // the start-up sequence completes). The failure text (without stamp) of the latest start-up run
  // that failed, empty while it runs or after it succeeded.
  std::atomic<int> m_startupFlag{1};
  // Set while the start-up asks for the day's orders for the day book alone (QryOldTrade is not 1):
  // the answers then stay out of the orders tab.
  std::atomic<bool> m_dayOrdersQueryOnly{false};
  QueryEvent m_queryEvent;
  std::string StartupFailureText() const { return m_startupFailure.Get(); }
  void SetStartupFailureText(const std::string& text) { m_startupFailure.Set(text); }

  // Tips for the window.
  TipFeed m_tipFeed;

  // The take-profit monitors of the positions.
  PositionMonitorMap m_positionMonitors;
  // 1 while the positions tab exists; clearing it makes every monitor leave at its next wake-up.
  std::atomic<int> m_monitorsEnabled{1};
  // The sequence the monitors run on: the engine's, installed by the desk that owns it and removed
  // before it goes away.
  SequenceSlot m_monitorSequence;
  // Where the trading callbacks hand strategy orders' reports: the desk's engine, installed by the
  // desk and removed before its sequence stops.
  ReportRoute m_reportRoute;

  // The request counter file (req.dat in the working directory). Restore reads it back when it was
  // written today and is not empty; the counter never goes below a number already used in this run.
  // A value no day can reach (0 or less, or above kMaxRestoredRequestId, where the counter would
  // soon pass the request number's range) is refused as corrupt: logged, and the counter is then
  // raised to the highest request number of the day's orders the broker reports
  // (RaiseRequestCounterToDayOrders). Save writes it (4 bytes, little-endian) atomically when the
  // counter is non-zero. Both return false on an I/O failure (Restore: also when the file was
  // ignored or refused).
  static constexpr int kMaxRestoredRequestId = 0x40000000;
  bool RestoreRequestCounter(const std::string& path = "req.dat");
  bool RequestCounterRefused() const { return m_requestCounterRefused.load(); }
  // The counter goes on above `highest` (a request number the broker reports for today).
  void RaiseRequestCounter(int highest);
  bool SaveRequestCounter(const std::string& path = "req.dat", std::string* error = nullptr) const;

 private:
  GuardedRecord<std::string> m_lastLoginError;
  GuardedRecord<std::string> m_account;
  GuardedRecord<std::string> m_startupFailure;
  // The password is wiped in place and compared in constant time, so it keeps a lock of its own.
  mutable std::mutex m_passwordLock;
  std::string m_password;
};

}  // namespace twap
