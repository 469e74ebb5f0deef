// EventSequence: one ordered sequence of work - tasks posted from any thread and timers on the
// installed clock - that runs one piece of work at a time.
//
// Order: posted tasks run in the order they were posted; a timer runs once the clock has reached
// its due time, timers due at the same time in the order they were set; ready posted tasks run
// before due timers. Work that a task adds runs in the same pass when it is already ready.
//
// Two ways to run it:
// - RunDue() on the caller's thread runs everything ready at the clock's current time and returns
//   (a test or a clock driver steps time and calls it, so nothing waits in real time);
// - Start() gives the sequence its own thread, which sleeps on the installed clock until the next
//   timer is due or work is posted (a manual clock counts it as a sleeper).
// Never both at once.
//
// Thread safety: Post, At, After, Cancel, NextDue, HasReadyWork and Idle may be called from any
// thread, also from the sequence's own tasks. A task must not call RunDue, Start or Stop.
//
// Its tasks run as the sequence's own (SequenceToken::Current() is Token() while one runs, on
// whichever thread runs it); objects whose work it runs assert that with Checker()
// (TWAP_CHECK_SEQUENCE(sequence.Checker()), platform/sequence_checker.h).
//
// SequenceSlot: where the owner of a sequence makes it reachable by code that cannot see the owner
// and may post after the owner is gone (callback threads, blocks kept in a map). The owner installs
// its sequence and removes it before the sequence goes away; work handed to an empty slot is
// dropped. Every member may be called from any thread, also from the sequence's own tasks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/sequence_checker.h"

namespace twap {

class EventSequence {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;

  EventSequence();
  ~EventSequence();  // stops the thread; work not run by then is dropped
  EventSequence(const EventSequence&) = delete;
  EventSequence& operator=(const EventSequence&) = delete;

  void Post(Task task);
  // A timer due at `dueTicks` (at once when that has passed) or `delayMs` of clock time from now.
  // Ids are never 0 and never reused.
  TimerId At(int64_t dueTicks, Task task);
  TimerId After(int64_t delayMs, Task task);
  // Removes a timer that has not run yet; false when it ran, was cancelled or is unknown.
  bool Cancel(TimerId id);

  // Runs every task and timer ready at the clock's current time, in order; returns how many ran.
  size_t RunDue();
  // Runs the first piece of ready work, if any; false when there was none.
  bool RunOne();
  // The earliest due time of a waiting timer.
  std::optional<int64_t> NextDue() const;
  // A posted task is waiting or a timer is due.
  bool HasReadyWork() const;
  // No ready work and no task running: the sequence waits only for time or for new posts.
  bool Idle() const;

  void Start();
  void Stop();  // returns after the running task (if any) ended; idempotent

  // The sequence its tasks run as, and a checker bound to it.
  SequenceToken Token() const { return m_token; }
  const SequenceChecker& Checker() const { return m_checker; }

 private:
  // Takes the next ready piece of work out of the queues, or nothing.
  bool TakeReady(Task* out);
  bool ReadyLocked(int64_t now) const;
  void ThreadMain();

  const SequenceToken m_token = SequenceToken::Make();
  SequenceChecker m_checker;
  mutable std::mutex m_lock;
  // Posted tasks and timers in one ordered map: key (due, sequence number); posted tasks are due at
  // kPosted, which sorts before every time.
  static constexpr int64_t kPosted = INT64_MIN;
  std::map<std::pair<int64_t, TimerId>, Task> m_work;
  std::map<TimerId, int64_t> m_dueOf;  // waiting timers: id -> due
  TimerId m_nextId = 1;
  bool m_running = false;  // a task is running
  bool m_stopping = false;
  ClockEvent m_wake;  // set by every post and timer, so the thread looks again
  std::thread m_thread;
};

class SequenceSlot {
 public:
  // Makes `sequence` the one work goes to (replacing any other).
  void Install(EventSequence* sequence);
  // Empties the slot when `sequence` is the one installed; once it returns, nothing handed to the
  // slot reaches that sequence any more.
  void Remove(EventSequence* sequence);

  // As EventSequence::Post and After on the installed sequence; false and 0 when none is installed.
  bool Post(EventSequence::Task task);
  EventSequence::TimerId After(int64_t delayMs, EventSequence::Task task);
  // Cancels a timer of the installed sequence (one set through this slot).
  void Cancel(EventSequence::TimerId id);

 private:
  // Held while work is handed over, so that Remove waits for a hand-over under way.
  mutable std::mutex m_lock;
  EventSequence* m_sequence = nullptr;
};

}  // namespace twap
