/*
 * Sequences are plain numbers drawn from one process-wide counter, with 0 standing for none.
 * ScopedRunningSequence puts its token's number into a thread-local slot; Current reads that slot,
 * or falls back to a number the thread draws on first need. A checker compares the result with the
 * number it is bound to, and Check passes a mismatch to the installed handler or aborts.
 */
#include "platform/sequence_checker.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace twap {
namespace {

std::atomic<uint64_t> g_nextToken{1};
// The EventSequence running a task on this thread (0: none), and the thread's own token.
thread_local uint64_t t_running = 0;
thread_local uint64_t t_thread = 0;

std::mutex& HandlerLock() {
  static std::mutex lock;
  return lock;
}
SequenceChecker::FailureHandler& Handler() {
  static SequenceChecker::FailureHandler handler;
  return handler;
}

}  // namespace

SequenceToken SequenceToken::Make() { return SequenceToken(g_nextToken.fetch_add(1, std::memory_order_relaxed)); }

SequenceToken SequenceToken::Current() {
  if (t_running != 0) return SequenceToken(t_running);
  if (t_thread == 0) t_thread = g_nextToken.fetch_add(1, std::memory_order_relaxed);
  return SequenceToken(t_thread);
}

// Keeping the previous number lets scopes nest: when 5 runs inside 3, the end of the inner scope
// puts 3 back.
ScopedRunningSequence::ScopedRunningSequence(SequenceToken token) : m_previous(t_running) {
  t_running = token.m_value;
}

ScopedRunningSequence::~ScopedRunningSequence() { t_running = m_previous; }

void SequenceChecker::BindTo(SequenceToken token) { m_bound.store(token.Value(), std::memory_order_release); }

bool SequenceChecker::CalledOnValidSequence() const {
  const uint64_t current = SequenceToken::Current().Value();
  uint64_t bound = 0;
  // Succeeds only while unbound. Otherwise it loads the bound number into `bound`, so when two
  // first callers race, the loser is compared with the winner's number.
  if (m_bound.compare_exchange_strong(bound, current, std::memory_order_acq_rel)) return true;
  return bound == current;
}

void SequenceChecker::DetachFromSequence() { m_bound.store(0, std::memory_order_release); }

SequenceChecker::FailureHandler SequenceChecker::SetFailureHandler(FailureHandler handler) {
  std::lock_guard<std::mutex> g(HandlerLock());
  FailureHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

void SequenceChecker::Check(const char* file, int line, const char* function) const {
  if (CalledOnValidSequence()) return;
  const Failure failure{file, line, function, BoundValue(), SequenceToken::Current().Value()};
  FailureHandler handler;
  {
    // The handler is copied and called outside the lock, so it may itself call SetFailureHandler
    // without a deadlock.
    std::lock_guard<std::mutex> g(HandlerLock());
    handler = Handler();
  }
  if (handler) {
    handler(failure);
    return;
  }
  std::fprintf(stderr, "%s:%d: %s called on sequence %llu, bound to sequence %llu\n", file, line, function,
               static_cast<unsigned long long>(failure.current), static_cast<unsigned long long>(failure.bound));
  std::fflush(stderr);
  std::abort();
}

}  // namespace twap
