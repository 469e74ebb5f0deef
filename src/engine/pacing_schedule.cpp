/*
 * Runs the pacing rule ahead of time to list a plan's orders, then answers questions about that
 * list. PlannedOrders returns it sorted by due time. MaxMessagesPerSecond depends on that sorting,
 * while PlannedBefore accepts the orders in any sequence.
 */
#include "engine/pacing_schedule.h"

#include <algorithm>

#include "engine/pacing.h"
#include "platform/clock.h"

namespace twap {

std::vector<PlannedOrder> PlannedOrders(const std::vector<SlicePlan>& slices, int64_t runStart) {
  std::vector<PlannedOrder> orders;
  bool anchored = false;
  for (size_t i = 0; i < slices.size(); ++i) {
    const SlicePlan& sl = slices[i];
    if (!anchored && runStart >= sl.end) continue;  // over before the start: left out
    const int64_t anchor = anchored ? sl.start : std::max(runStart, sl.start);
    anchored = true;
    const int64_t count = OrderCountFor(sl.volumeToSend, sl.orderVolume);
    // Before 11:30 on the slice's day the due test adds no break allowance.
    const int64_t morning = SameDayAt(anchor, 0, 0, 0);
    const ChildOrderDraws* draws = sl.draws ? &*sl.draws : nullptr;
    for (int64_t k = 1; k <= count; ++k) {
      const int64_t unshifted = DueTarget(anchor, sl.end, count, k, morning, draws);
      PlannedOrder o;
      // The second call uses the first target as the clock: 11:32:30 is past 11:30, so a full
      // break moves it to 13:02:30.
      o.due = DueTarget(anchor, sl.end, count, k, unshifted, draws);
      o.volume = ScheduledVolume(sl.volumeToSend, count, k, sl.orderVolume, draws);
      o.slice = static_cast<int32_t>(i);
      o.number = static_cast<int32_t>(k);
      o.messages = static_cast<int32_t>(SplitOrderVolume(o.volume, sl.maxOrderVolume).size());
      orders.push_back(o);
    }
  }
  // Stable, so orders due at the same tick stay in slice and number order.
  std::stable_sort(orders.begin(), orders.end(),
                   [](const PlannedOrder& a, const PlannedOrder& b) { return a.due < b.due; });
  return orders;
}

int64_t PlannedBefore(const std::vector<PlannedOrder>& orders, int64_t t) {
  int64_t sum = 0;
  for (const PlannedOrder& o : orders) {
    if (o.due < t) sum += o.volume;
  }
  return sum;
}

int32_t MaxMessagesPerSecond(const std::vector<PlannedOrder>& orders) {
  int32_t best = 0;
  int32_t inWindow = 0;
  size_t first = 0;
  for (size_t i = 0; i < orders.size(); ++i) {
    // Slides a window ending at this order: with single messages at 0, 0.5 and 1.0 s, the third
    // pushes out the first, and the best stays 2.
    inWindow += orders[i].messages;
    while (orders[i].due - orders[first].due >= kTicksPerSecond) inWindow -= orders[first++].messages;
    best = std::max(best, inWindow);
  }
  return best;
}

}  // namespace twap
