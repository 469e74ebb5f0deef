// The order slots of a strategy's run: how many orders it may post in one second (scheduled and
// re-placed together, and scheduled ones alone while a run catches up with its schedule), and when
// a re-place that waits for a slot gets one.
#include <mutex>

#include "engine/strategy_run.h"
#include "platform/clock.h"

namespace twap::runner {

namespace {

// Orders a strategy may post in one second, scheduled and re-placed together.
constexpr size_t kMaxOrdersPerSecond = 5;

// Scheduled orders a strategy may post in one second: a run that is behind its schedule catches up
// at this pace, not all at once.
constexpr size_t kMaxScheduledPerSecond = 10;

// Forgets post times older than one second; the caller holds m_replaceLock.
void TrimRecentOrders(Strategy& s, int64_t now) {
  while (!s.m_recentOrders.empty() && s.m_recentOrders.front() <= now - kTicksPerSecond) s.m_recentOrders.pop_front();
}

}  // namespace

void NoteOrdersPosted(Strategy& s, int64_t now, size_t count) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  TrimRecentOrders(s, now);
  s.m_recentOrders.insert(s.m_recentOrders.end(), count, now);
}

int64_t NextScheduledSlot(Strategy& s, int64_t now) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  while (!s.m_recentScheduled.empty() && s.m_recentScheduled.front() <= now - kTicksPerSecond) {
    s.m_recentScheduled.pop_front();
  }
  if (s.m_recentScheduled.size() < kMaxScheduledPerSecond) return now;
  return s.m_recentScheduled[s.m_recentScheduled.size() - kMaxScheduledPerSecond] + kTicksPerSecond;
}

void NoteScheduledPosted(Strategy& s, int64_t now) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  s.m_recentScheduled.push_back(now);
}

bool TakeOrderSlotLocked(Strategy& s, int64_t now) {
  TrimRecentOrders(s, now);
  if (s.m_recentOrders.size() >= kMaxOrdersPerSecond) return false;
  s.m_recentOrders.push_back(now);
  return true;
}

int64_t NextFreeSlot(Strategy& s) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  if (s.m_heldReplaces.empty()) return INT64_MAX;
  if (s.m_recentOrders.size() < kMaxOrdersPerSecond) return NowTicks();
  return s.m_recentOrders.front() + kTicksPerSecond;
}

}  // namespace twap::runner
