#include "gateway/query_event.h"

namespace twap {

std::atomic<int> g_startupFlag{1};

void QueryEvent::Expect(int requestId) {
  std::lock_guard<std::mutex> lock(mu_);
  expected_ = requestId;
  completed_ = false;
  failed_ = false;
}

void QueryEvent::Complete(int requestId) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (requestId != expected_ || expected_ == 0) return;
    completed_ = true;
  }
  event_.Set();
}

void QueryEvent::Fail(int requestId, const std::string& errorText) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (requestId != expected_ || expected_ == 0) return;
    completed_ = true;
    failed_ = true;
    errorText_ = errorText;
  }
  event_.Set();
}

std::string QueryEvent::ErrorText() {
  std::lock_guard<std::mutex> lock(mu_);
  return errorText_;
}

void QueryEvent::Wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
  }
  event_.Set();
}

void QueryEvent::ClearWake() {
  std::lock_guard<std::mutex> lock(mu_);
  woken_ = false;
}

QueryEvent::WaitResult QueryEvent::Wait(int64_t timeoutMs) {
  const int64_t deadline = timeoutMs < 0 ? -1 : NowTicks() + timeoutMs * kTicksPerMs;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (woken_) return WaitResult::kWoken;
      if (completed_) {
        completed_ = false;
        expected_ = 0;
        return failed_ ? WaitResult::kFailed : WaitResult::kCompleted;
      }
    }
    int64_t left = -1;
    if (deadline >= 0) {
      int64_t now = NowTicks();
      if (now >= deadline) {
        std::lock_guard<std::mutex> lock(mu_);
        if (completed_) continue;  // answered at the last moment
        expected_ = 0;
        return WaitResult::kTimedOut;
      }
      left = (deadline - now + kTicksPerMs - 1) / kTicksPerMs;
    }
    event_.Wait(left);
  }
}

QueryEvent& GetQueryEvent() {
  static QueryEvent* e = new QueryEvent();  // lives for the whole process
  return *e;
}

void SignalQueryComplete(int requestId) {
  if (g_startupFlag.load() == 1) GetQueryEvent().Complete(requestId);
}

void SignalQueryFailed(int requestId, const std::string& errorText) {
  if (g_startupFlag.load() == 1) GetQueryEvent().Fail(requestId, errorText);
}

}  // namespace twap
