// QueryEvent and the start-up flag: how the start-up query sequence learns that the query it sent
// has been answered completely.
//
// The sequence announces the request number it is about to send (Expect), sends, and waits. The
// response callbacks call SignalQueryComplete with the request number of the list they finished;
// only the number the sequence expects, and only while the start-up flag is 1, wakes it. Answers to
// other requests (the refresh chain, the ticket) never end a wait early.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace twap {

class QueryEvent {
 public:
  // Announces the request number the next Wait is for (before the request is sent, so an answer
  // that comes back at once is not missed).
  void Expect(int requestId);
  // Called by a response callback at the last row of request `requestId`.
  void Complete(int requestId);
  // Called by a response callback when request `requestId` was answered with an error: the wait
  // ends with kFailed and ErrorText() gives the broker's text.
  void Fail(int requestId, const std::string& errorText);
  enum class WaitResult { kCompleted, kTimedOut, kWoken, kFailed };
  // Waits until the expected request completed, `timeoutMs` of clock time passed (negative: no
  // limit) or Wake was called.
  WaitResult Wait(int64_t timeoutMs);
  // Ends every wait now (closing the main window).
  void Wake();
  void ClearWake();
  // The broker's text of the last kFailed wait.
  std::string ErrorText();
  // The deadline of a wait in progress whose answer has not come (nor failed, nor been woken);
  // 0 when no thread waits so. What moves a virtual clock looks here to know the sequence rests.
  int64_t WaitingUntil();

 private:
  std::mutex m_mu;
  int m_expected = 0;
  bool m_completed = false;
  bool m_failed = false;
  std::string m_errorText;
  bool m_woken = false;
  int64_t m_waitDeadline = 0;  // of the wait in progress, 0: none
  ClockEvent m_event;
};

class SessionState;

// What every query response callback calls at its last row: signals the QueryEvent when the
// start-up flag is 1 (both are the store's).
void SignalQueryComplete(SessionState& store, int requestId);
// What a response callback calls when the answer is an error: fails the QueryEvent's wait when the
// start-up flag is 1.
void SignalQueryFailed(SessionState& store, int requestId, const std::string& errorText);

}  // namespace twap
