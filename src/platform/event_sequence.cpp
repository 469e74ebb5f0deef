/*
 * Runs posted tasks and clock timers one at a time from a single ordered map, on the caller's
 * thread or on a thread of its own. Both ways go through RunOne, which takes the first ready entry
 * under m_lock and runs it with the lock released, so a task can itself add or cancel work. New
 * work sets m_wake, so a waiting thread looks at the map again. The slot forwards calls to the
 * installed sequence under a lock of its own.
 */
#include "platform/event_sequence.h"

#include <algorithm>

namespace twap {

EventSequence::EventSequence() { m_checker.BindTo(m_token); }

EventSequence::~EventSequence() { Stop(); }

void EventSequence::Post(Task task) {
  {
    std::lock_guard<std::mutex> g(m_lock);
    // The rising id breaks ties between equal first keys: posts with ids 1 and 3 run in that
    // order, both ahead of timer 2.
    m_work.emplace(std::make_pair(kPosted, m_nextId++), std::move(task));
  }
  m_wake.Set();
}

EventSequence::TimerId EventSequence::At(int64_t dueTicks, Task task) {
  TimerId id;
  {
    std::lock_guard<std::mutex> g(m_lock);
    id = m_nextId++;
    // A due time at the smallest tick would sort among the posted tasks.
    dueTicks = std::max(dueTicks, kPosted + 1);
    m_work.emplace(std::make_pair(dueTicks, id), std::move(task));
    m_dueOf.emplace(id, dueTicks);
  }
  m_wake.Set();
  return id;
}

EventSequence::TimerId EventSequence::After(int64_t delayMs, Task task) {
  return At(NowTicks() + delayMs * kTicksPerMs, std::move(task));
}

bool EventSequence::Cancel(TimerId id) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_dueOf.find(id);
  if (it == m_dueOf.end()) return false;
  m_work.erase(std::make_pair(it->second, id));
  m_dueOf.erase(it);
  return true;
}

bool EventSequence::ReadyLocked(int64_t now) const {
  return !m_work.empty() && m_work.begin()->first.first <= now;
}

bool EventSequence::TakeReady(Task* out) {
  const int64_t now = NowTicks();
  std::lock_guard<std::mutex> g(m_lock);
  if (!ReadyLocked(now)) return false;
  auto first = m_work.begin();
  // Once taken, a timer is unknown to Cancel, which returns false even while the task is still
  // running.
  if (first->first.first != kPosted) m_dueOf.erase(first->first.second);
  *out = std::move(first->second);
  m_work.erase(first);
  // Set under the same lock as the removal, so Idle cannot see the work gone but not yet running.
  m_running = true;
  return true;
}

size_t EventSequence::RunDue() {
  // Each RunOne reads the clock afresh, so a timer that falls due during the pass runs in it too.
  size_t ran = 0;
  while (RunOne()) ++ran;
  return ran;
}

bool EventSequence::RunOne() {
  Task task;
  if (!TakeReady(&task)) return false;
  {
    ScopedRunningSequence running(m_token);
    task();
    // Destroys what the task captured while the sequence is still current and counts as busy.
    task = nullptr;
  }
  std::lock_guard<std::mutex> g(m_lock);
  m_running = false;
  return true;
}

std::optional<int64_t> EventSequence::NextDue() const {
  std::lock_guard<std::mutex> g(m_lock);
  for (const auto& [key, task] : m_work)
    if (key.first != kPosted) return key.first;
  return std::nullopt;
}

bool EventSequence::HasReadyWork() const {
  const int64_t now = NowTicks();
  std::lock_guard<std::mutex> g(m_lock);
  return ReadyLocked(now);
}

bool EventSequence::Idle() const {
  const int64_t now = NowTicks();
  std::lock_guard<std::mutex> g(m_lock);
  return !m_running && !ReadyLocked(now);
}

void EventSequence::Start() {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_thread.joinable()) return;
  m_stopping = false;
  m_thread = std::thread([this] { ThreadMain(); });
}

void EventSequence::Stop() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_thread.joinable()) return;
    m_stopping = true;
  }
  m_wake.Set();
  // Joined without m_lock, which the thread needs to see m_stopping and end.
  m_thread.join();
  std::lock_guard<std::mutex> g(m_lock);
  m_thread = std::thread();
}

void EventSequence::ThreadMain() {
  for (;;) {
    RunDue();
    int64_t wakeAt = INT64_MAX;
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (m_stopping) return;
      if (!m_work.empty()) {
        // A task posted since RunDue looked (its key sorts before every time) runs at once.
        const int64_t due = m_work.begin()->first.first;
        if (due == kPosted) continue;
        if (due <= NowTicks()) continue;
        wakeAt = due;
      }
    }
    // Woken early by a post, a new timer or Stop; otherwise at the next due time itself (not at
    // the next whole millisecond after it).
    m_wake.WaitUntil(wakeAt);
  }
}

void SequenceSlot::Install(EventSequence* sequence) {
  std::lock_guard<std::mutex> g(m_lock);
  m_sequence = sequence;
}

void SequenceSlot::Remove(EventSequence* sequence) {
  std::lock_guard<std::mutex> g(m_lock);
  // A late Remove from a former owner leaves a newer sequence installed.
  if (m_sequence == sequence) m_sequence = nullptr;
}

bool SequenceSlot::Post(EventSequence::Task task) {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_sequence == nullptr) return false;
  m_sequence->Post(std::move(task));
  return true;
}

EventSequence::TimerId SequenceSlot::After(int64_t delayMs, EventSequence::Task task) {
  std::lock_guard<std::mutex> g(m_lock);
  return m_sequence != nullptr ? m_sequence->After(delayMs, std::move(task)) : 0;
}

void SequenceSlot::Cancel(EventSequence::TimerId id) {
  std::lock_guard<std::mutex> g(m_lock);
  if (m_sequence != nullptr) m_sequence->Cancel(id);
}

}  // namespace twap
