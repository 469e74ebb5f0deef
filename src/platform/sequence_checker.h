// SequenceChecker: says whether code runs on the sequence an object belongs to.
//
// A sequence is either an EventSequence (while one of its tasks runs, whatever thread runs it: its
// own thread, or a test or a clock driver stepping it) or, outside every such task, the calling
// thread itself. SequenceToken::Current() names the sequence of the caller.
//
// A checker is bound to the sequence it is first asked on, or explicitly (BindTo) to the sequence
// that will run the object's work; DetachFromSequence lets the next caller bind it again (an object
// handed over to another sequence).
//
// Use the macros: in debug builds and in the sanitizer builds (TWAP_SEQUENCE_CHECKS=1) a call on
// another sequence reports the object, the function and both sequences and aborts; in release
// builds the checker member and every check compile to nothing.
//
//   class Dispatch {
//     TWAP_SEQUENCE_CHECKER(m_sequence);
//     void Step() { TWAP_CHECK_SEQUENCE(m_sequence); ... }
//   };
//
// Thread safety: every member may be called from any thread (binding is atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#if !defined(TWAP_SEQUENCE_CHECKS)
#if defined(NDEBUG)
#define TWAP_SEQUENCE_CHECKS 0
#else
#define TWAP_SEQUENCE_CHECKS 1
#endif
#endif

namespace twap {

class SequenceToken {
 public:
  // The sequence of the caller: the EventSequence running the current task, else the thread's own.
  static SequenceToken Current();
  // A token no sequence has yet (given to each new EventSequence).
  static SequenceToken Make();

  bool operator==(const SequenceToken& other) const = default;
  uint64_t Value() const { return m_value; }

 private:
  explicit SequenceToken(uint64_t value) : m_value(value) {}
  uint64_t m_value = 0;
  friend class ScopedRunningSequence;
};

// Makes `token` the caller's sequence until it goes out of scope (EventSequence runs each task
// inside one).
class ScopedRunningSequence {
 public:
  explicit ScopedRunningSequence(SequenceToken token);
  ~ScopedRunningSequence();
  ScopedRunningSequence(const ScopedRunningSequence&) = delete;
  ScopedRunningSequence& operator=(const ScopedRunningSequence&) = delete;

 private:
  uint64_t m_previous;
};

class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) = delete;
  SequenceChecker& operator=(const SequenceChecker&) = delete;

  // Binds the checker to `token` (the sequence that will run the object's work).
  void BindTo(SequenceToken token);
  // True when the caller runs on the bound sequence; an unbound checker binds to the caller's.
  bool CalledOnValidSequence() const;
  // Unbinds: the next check binds again.
  void DetachFromSequence();
  // The bound sequence's value, 0 while unbound.
  uint64_t BoundValue() const { return m_bound.load(std::memory_order_acquire); }

  // What a failed check does: by default it writes the place and both sequences to standard error
  // and aborts. A test may install its own (returns the one it replaces; null restores the default).
  struct Failure {
    const char* file;
    int line;
    const char* function;
    uint64_t bound;
    uint64_t current;
  };
  using FailureHandler = std::function<void(const Failure&)>;
  static FailureHandler SetFailureHandler(FailureHandler handler);
  // The check behind TWAP_CHECK_SEQUENCE: calls the failure handler when the caller is on another
  // sequence.
  void Check(const char* file, int line, const char* function) const;

 private:
  mutable std::atomic<uint64_t> m_bound{0};
};

}  // namespace twap

#if TWAP_SEQUENCE_CHECKS
#define TWAP_SEQUENCE_CHECKER(name) ::twap::SequenceChecker name
#define TWAP_CHECK_SEQUENCE(name) (name).Check(__FILE__, __LINE__, __func__)
#define TWAP_BIND_SEQUENCE(name, token) (name).BindTo(token)
#define TWAP_DETACH_SEQUENCE(name) (name).DetachFromSequence()
#else
#define TWAP_SEQUENCE_CHECKER(name) static_assert(true, "")
#define TWAP_CHECK_SEQUENCE(name) ((void)0)
#define TWAP_BIND_SEQUENCE(name, token) ((void)0)
#define TWAP_DETACH_SEQUENCE(name) ((void)0)
#endif
