/*
 * Turns a slice's time span and volume into due times, order volumes and message sizes. The count
 * from OrderCountFor drives both DueTarget, which spaces the orders evenly over the span less the
 * noon break, and ScheduledVolume, which sizes them. Nothing is remembered between calls, so a
 * caller must pass the same anchor, end and count for each order of a slice to keep the spacing
 * steady.
 */
#include "engine/pacing.h"

#include <algorithm>

#include "engine/child_order_draws.h"
#include "platform/clock.h"

namespace twap {

int SecondOfDay(int64_t ticks) {
  LocalTime lt = ToLocal(ticks);
  return lt.hour * 3600 + lt.minute * 60 + lt.second;
}

bool InNoonBreakInclusive(int64_t ticks) {
  int s = SecondOfDay(ticks);
  return s >= kNoonBreakStartSecond && s <= kNoonBreakEndSecond;
}

// Compares whole seconds, so 11:30:00.5 still counts as 11:30:00 and lies outside.
bool InNoonBreakExclusive(int64_t ticks) {
  int s = SecondOfDay(ticks);
  return s > kNoonBreakStartSecond && s < kNoonBreakEndSecond;
}

int64_t BreakAllowance(int64_t anchor, int64_t end) {
  int a = SecondOfDay(anchor);
  int e = SecondOfDay(end);
  if (a >= kNoonBreakStartSecond && a <= kNoonBreakEndSecond) return SameDayAt(anchor, 13, 0, 0) - anchor;
  if (e >= kNoonBreakStartSecond && e <= kNoonBreakEndSecond) return end - SameDayAt(end, 11, 30, 0);
  if (a < kNoonBreakStartSecond && e > kNoonBreakEndSecond) return kFullBreakSeconds * kTicksPerSecond;
  return 0;
}

int64_t DueTarget(int64_t anchor, int64_t end, int64_t orderCount, int64_t currentOrder, int64_t now,
                  const ChildOrderDraws* draws) {
  // A target that is never reached, which also keeps the division below from a zero count.
  if (orderCount <= 0) return INT64_MAX;
  int64_t b = BreakAllowance(anchor, end);
  // From 09:30 to 14:30 with 60 orders, 18000 s less 5400 s gives one order each 210 s; the first
  // is due at the anchor, the last one interval before the end.
  int64_t interval = (end - anchor - b) / orderCount;
  int64_t target = anchor + (currentOrder - 1) * interval;
  // The shift works on the slice's trading time, before the break's allowance moves the target.
  if (draws) target = std::max(anchor, target + DueTimeShift(*draws, interval, currentOrder));
  // The clock decides, not the target: in that example order 36 aims at 11:32:30, but from 11:30
  // on its target reads 13:02:30, so it waits out the break.
  if (SecondOfDay(now) >= kNoonBreakStartSecond && b > 0) target += b;
  return target;
}

bool IsOrderDue(int64_t anchor, int64_t end, int64_t orderCount, int64_t currentOrder, int64_t now,
                const ChildOrderDraws* draws) {
  if (currentOrder > orderCount) return false;
  return now >= DueTarget(anchor, end, orderCount, currentOrder, now, draws);
}

int64_t OrderCountFor(int64_t volumeToSend, int64_t orderVolume) {
  if (volumeToSend <= 0 || orderVolume <= 0) return 0;
  int64_t n = volumeToSend / orderVolume;
  return n == 0 ? 1 : n;
}

int64_t ScheduledVolume(int64_t volumeToSend, int64_t orderCount, int64_t currentOrder, int64_t perOrder,
                        const ChildOrderDraws* draws) {
  if (draws) return VariedOrderVolume(*draws, volumeToSend, orderCount, currentOrder, perOrder);
  // 1050 shares at 100 make 10 orders, and the last takes 1050 - 900 = 150.
  if (currentOrder == orderCount) return volumeToSend - (orderCount - 1) * perOrder;
  return perOrder;
}

int64_t CarryOffset(std::atomic<int64_t>& offset, int32_t lotSize, bool fullOffset) {
  if (lotSize <= 0) lotSize = 100;
  int64_t f = offset.load();
  if (f <= 0) return 0;
  int64_t w = f - f % lotSize;
  if (w < lotSize) return 0;
  if (fullOffset) return offset.exchange(0);  // what the exchange took, not what was read before
  if (w > kMaxOffsetCarry) w = kMaxOffsetCarry;
  // Subtracting keeps the odd shares (250 with lots of 100 leaves 50) and whatever another thread
  // added since the load.
  offset.fetch_sub(w);
  return w;
}

std::vector<int64_t> SplitOrderVolume(int64_t volume, int64_t maxOrderVolume) {
  if (maxOrderVolume <= 0) maxOrderVolume = kDefaultMaxOrderVolume;
  std::vector<int64_t> parts;
  // A volume equal to the maximum stays whole, and a zero volume still yields one part of 0.
  while (volume > maxOrderVolume) {
    parts.push_back(maxOrderVolume);
    volume -= maxOrderVolume;
  }
  parts.push_back(volume);
  return parts;
}

RateCheck SecondsPerOrder(int64_t now, int64_t end, int64_t totalVolume, int64_t orderVolume) {
  RateCheck r;
  r.remainingSeconds = (end - now) / kTicksPerSecond;
  int n = SecondOfDay(now);
  int e = SecondOfDay(end);
  if (n >= kNoonBreakStartSecond && n <= kNoonBreakEndSecond) {
    r.breakSeconds = (SameDayAt(now, 13, 0, 0) - now) / kTicksPerSecond;
  } else if (e >= kNoonBreakStartSecond && e <= kNoonBreakEndSecond) {
    r.breakSeconds = (end - SameDayAt(end, 11, 30, 0)) / kTicksPerSecond;
  } else if (n < kNoonBreakStartSecond && e > kNoonBreakEndSecond) {
    r.breakSeconds = kFullBreakSeconds;
  }
  int64_t orders = orderVolume > 0 ? totalVolume / orderVolume : 0;
  if (orders <= 0) orders = 1;  // never divide by zero: a slice of less than one order is one order
  // 600 s for 6000 orders outside the break gives 0.1, below kMinSecondsPerOrder.
  r.secondsPerOrder = static_cast<double>(r.remainingSeconds - r.breakSeconds) / static_cast<double>(orders);
  return r;
}

}  // namespace twap
