// Order sizing and pacing rules of the runner: when the next scheduled order of a slice is due,
// how many shares it carries, how the offset is carried into it and how an order is split by the
// exchange's per-order maximum. Also the start-time rate check (at most 5 orders per second).
//
// Everything here is a pure function of its arguments (times are ticks of the installed clock;
// clock comparisons are made on the local time of day, which orders exactly like the "%H:%M:%S"
// texts). CarryOffset works on the caller's atomic counter and may run on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace twap {

struct ChildOrderDraws;

inline constexpr int kNoonBreakStartSecond = 11 * 3600 + 30 * 60;  // 11:30:00
inline constexpr int kNoonBreakEndSecond = 13 * 3600;              // 13:00:00
inline constexpr int64_t kFullBreakSeconds = 5400;
inline constexpr int64_t kMaxOffsetCarry = 100'000'000;
inline constexpr int32_t kDefaultMaxOrderVolume = 1'000'000;
inline constexpr double kMinSecondsPerOrder = 0.2;

// Local second of the day of `ticks`.
int SecondOfDay(int64_t ticks);
// True when the clock time of `ticks` lies within 11:30:00..13:00:00, both included.
bool InNoonBreakInclusive(int64_t ticks);
// True strictly after 11:30:00 and strictly before 13:00:00 (the dispatch and the cancel checker
// hold back in this interval).
bool InNoonBreakExclusive(int64_t ticks);

// Break allowance of a slice paced from `anchor` to `end`, in ticks.
int64_t BreakAllowance(int64_t anchor, int64_t end);

// Time at which order number `currentOrder` (1-based) of a slice is due, seen at `now`. With
// `draws` (a strategy that varies its orders) the time moves by the order's seeded shift, never
// before `anchor` (child_order_draws.h).
int64_t DueTarget(int64_t anchor, int64_t end, int64_t orderCount, int64_t currentOrder, int64_t now,
                  const ChildOrderDraws* draws = nullptr);
// Whole due test after the slice checks: false once every order of the slice is made.
bool IsOrderDue(int64_t anchor, int64_t end, int64_t orderCount, int64_t currentOrder, int64_t now,
                const ChildOrderDraws* draws = nullptr);

// Number of orders of a slice for `volumeToSend`; a positive remainder smaller than one order still
// gets one order that carries it.
int64_t OrderCountFor(int64_t volumeToSend, int64_t orderVolume);

// Volume scheduled for order `currentOrder`: the per-order volume, and on the last order the whole
// remainder of the integer division as well. With `draws` each order's volume moves by its seeded
// lots and the last one takes the rest, so the slice's sum is unchanged.
int64_t ScheduledVolume(int64_t volumeToSend, int64_t orderCount, int64_t currentOrder, int64_t perOrder,
                        const ChildOrderDraws* draws = nullptr);

// Carries the offset into an order: returns the shares to add and takes them from `offset`.
// Whole-lot mode carries whole lots only (at most kMaxOffsetCarry); full mode carries everything.
// Nothing is carried while the offset is below one lot.
int64_t CarryOffset(std::atomic<int64_t>& offset, int32_t lotSize, bool fullOffset);

// Splits an order volume into messages no larger than `maxOrderVolume` (a maximum <= 0 means the
// default 1,000,000); the remainder comes last.
std::vector<int64_t> SplitOrderVolume(int64_t volume, int64_t maxOrderVolume);

// Start-time rate check of the slice that runs at `now`: seconds available per order over the
// remaining time without the noon break. A slice of fewer than one whole order counts as one.
struct RateCheck {
  int64_t remainingSeconds = 0;
  int64_t breakSeconds = 0;
  double secondsPerOrder = 0;
};
RateCheck SecondsPerOrder(int64_t now, int64_t end, int64_t totalVolume, int64_t orderVolume);

}  // namespace twap
