// The start-up query sequence: after the trading login, one worker thread fills the store by
// sending the account's queries one at a time and waiting for each answer to complete before the
// next (stock and credit accounts have their own lists of steps).
//
// - A step whose send returns a negative number, or whose answer is an error, ends the sequence
//   with the step's failure text in the log (stamp "%Y%m%d %H:%M:%S") and as a tip to the window
//   (with the broker's text when there is one).
// - Every wait has a time limit of at least the configured seconds of real time (default 30 s),
//   whatever the clock's speed: an answer that never comes ends the sequence with that step's
//   failure text instead of leaving the thread waiting for ever.
// - A sequence that failed waits for the next successful trading login (the store's login count
//   moves on) and then runs all its steps again; Finished()/ExitCode() describe the latest run.
//   The store's StartupFailureText() tells the window why Start is still unavailable.
// - Steps marked "old trades" run only when config.ini COMM/QryOldTrade is 1, read when the step
//   is reached; the day's orders are asked either way, and without QryOldTrade they fill only the
//   day book, not the orders tab.
// - After the last answer the start-up flag is cleared (later answers no longer signal the
//   QueryEvent). Exit code 1003 after success, 222 otherwise.
// - Stop (closing the main window) clears the running flag, wakes the wait and joins the thread;
//   the thread then ends without sending anything more.
//
// Thread safety: Start and Stop from one thread (the GUI thread); Finished/ExitCode from any.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages.h"

namespace twap {

class Store;

struct QueryStep {
  // Sends the query with the given request number; negative when it was not sent.
  std::function<int(int requestId)> send;
  const char* failureText;     // printf format with one %s (the stamp), ends in "\r\n"
  bool oldTradesOnly = false;  // only when QryOldTrade = 1
  // The day's orders: asked also without QryOldTrade, then for the day book alone (strategies
  // started again continue from it).
  bool dayOrders = false;
};

inline constexpr int kStartupQueriesDone = 1003;
inline constexpr int kStartupQueriesFailed = 222;
inline constexpr int kDefaultQueryTimeoutSeconds = 30;

// The steps of the two account kinds, sent through the query wrappers (gateway/queries.h).
std::vector<QueryStep> StockStartupSteps(Store& store);
std::vector<QueryStep> CreditStartupSteps(Store& store);

class StartupQuerySequence {
 public:
  struct Options {
    std::string configPath = "config.ini";   // where QryOldTrade is read
    // Per wait, in seconds of clock time. 0: config.ini COMM/QueryTimeout (default 30); values below
    // 1 give 30.
    int timeoutSeconds = 0;
    // Request numbers for the steps (default: the store's request counter).
    std::function<int()> nextRequestId;
    // Called on the sequence's thread once a run has ended (after Finished() turns true), with the
    // exit code; it may only post (e.g. to the desk, which then takes the start-of-day total).
    std::function<void(int exitCode)> onFinished;
    // Where the failure tip goes (UM_ADD_TIP); empty: no tip.
    WindowHandle tipWindow;
    // Runs the steps again after the next successful trading login when a run failed.
    bool rerunAfterLogin = true;
  };

  explicit StartupQuerySequence(Store& store) : m_store(store) {}
  ~StartupQuerySequence();  // Stop()
  StartupQuerySequence(const StartupQuerySequence&) = delete;
  StartupQuerySequence& operator=(const StartupQuerySequence&) = delete;

  // Starts the thread on the steps of the account kind (credit: the credit steps).
  void Start(bool credit, Options options);
  // Starts the thread on the given steps.
  void StartSteps(std::vector<QueryStep> steps, Options options);
  void Stop();

  bool Running() const { return m_bRunning.load(); }
  bool Finished() const { return m_finished.load(); }
  // 1003, 222, or 0 while running / never started.
  int ExitCode() const { return m_exitCode.load(); }
  // Index of the step that failed, -1 when none.
  int FailedStep() const { return m_failedStep.load(); }

 private:
  int Thread_StartupQuery(const std::vector<QueryStep>& steps, const Options& options);
  // Waits for a trading login after `loginCount`; false when stopped first.
  bool WaitForNextLogin(int loginCount);

  Store& m_store;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_finished{false};
  std::atomic<int> m_exitCode{0};
  std::atomic<int> m_failedStep{-1};
  std::thread m_thread;
};

}  // namespace twap
