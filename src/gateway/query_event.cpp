#include "gateway/query_event.h"

#include "gateway/store.h"

namespace twap {


void QueryEvent::Expect(int requestId) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_expected = requestId;
  m_completed = false;
  m_failed = false;
}

void QueryEvent::Complete(int requestId) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // 0 means nothing is expected: after Expect(7) and a timeout, a late Complete(7) is dropped.
    if (requestId != m_expected || m_expected == 0) return;
    m_completed = true;
  }
  m_event.Set();
}

void QueryEvent::Fail(int requestId, const std::string& errorText) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    if (requestId != m_expected || m_expected == 0) return;
    m_completed = true;
    m_failed = true;
    m_errorText = errorText;
  }
  m_event.Set();
}

std::string QueryEvent::ErrorText() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_errorText;
}

void QueryEvent::Wake() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_woken = true;
  }
  m_event.Set();
}

void QueryEvent::ClearWake() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_woken = false;
}

int64_t QueryEvent::WaitingUntil() {
  std::lock_guard<std::mutex> lock(m_mu);
  if (m_woken || m_completed || m_expected == 0) return 0;
  return m_waitDeadline;
}

QueryEvent::WaitResult QueryEvent::Wait(int64_t timeoutMs) {
  const int64_t deadline = timeoutMs < 0 ? -1 : NowTicks() + timeoutMs * kTicksPerMs;
  struct Waiting {
    QueryEvent& e;
    explicit Waiting(QueryEvent& event, int64_t until) : e(event) {
      std::lock_guard<std::mutex> lock(e.m_mu);
      e.m_waitDeadline = until;
    }
    ~Waiting() {
      std::lock_guard<std::mutex> lock(e.m_mu);
      e.m_waitDeadline = 0;
    }
  } waiting(*this, deadline < 0 ? INT64_MAX : deadline);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (m_woken) return WaitResult::kWoken;
      if (m_completed) {
        m_completed = false;
        m_expected = 0;
        return m_failed ? WaitResult::kFailed : WaitResult::kCompleted;
      }
    }
    int64_t left = -1;
    if (deadline >= 0) {
      int64_t now = NowTicks();
      if (now >= deadline) {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_completed) continue;  // answered at the last moment
        m_expected = 0;
        return WaitResult::kTimedOut;
      }
      left = (deadline - now + kTicksPerMs - 1) / kTicksPerMs;
    }
    m_event.Wait(left);
  }
}

void SignalQueryComplete(SessionState& store, int requestId) {
  if (store.m_startupFlag.load() == 1) store.m_queryEvent.Complete(requestId);
}

void SignalQueryFailed(SessionState& store, int requestId, const std::string& errorText) {
  if (store.m_startupFlag.load() == 1) store.m_queryEvent.Fail(requestId, errorText);
}

}  // namespace twap
