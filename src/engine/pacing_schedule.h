// The child orders the pacing rule will make for a plan: the due time, the volume and the number of
// order messages of every scheduled order of every slice, as a run started at a given moment would
// make them when every order is priced and nothing is carried. It is what the parameter editor
// previews before a start and what the execution figures measure a run against.
//
// The walk uses the pacing rule itself (DueTarget, OrderCountFor, ScheduledVolume,
// SplitOrderVolume), anchored as a start anchors a run: slices that end at or before the start plan
// nothing (a start leaves them out), the first slice that ends after it is paced from the later of
// the start and its own start, every later slice from its own start. Orders whose target falls in
// the noon break move behind it by the break allowance, as the due test moves them.
//
// Pure functions of their arguments; times are ticks of the installed clock on one day; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/child_order_draws.h"

namespace twap {

// What the walk needs of one slice (times already on the run's day).
struct SlicePlan {
  int64_t start = 0;
  int64_t end = 0;
  int64_t volumeToSend = 0;    // the slice total for a fresh run
  int64_t orderVolume = 0;     // 每笔数量
  int64_t maxOrderVolume = 0;  // per-order maximum; <= 0 means the default 1,000,000
  std::optional<ChildOrderDraws> draws;  // the strategy varies its orders (times, volumes)
};

struct PlannedOrder {
  int64_t due = 0;       // ticks
  int64_t volume = 0;    // scheduled volume of the order
  int32_t slice = 0;     // index of its slice
  int32_t number = 0;    // 1-based within its slice
  int32_t messages = 1;  // order messages after the split by the per-order maximum
};

// Every scheduled order of `slices` (sorted by start) for a run started at `runStart`, in due order.
std::vector<PlannedOrder> PlannedOrders(const std::vector<SlicePlan>& slices, int64_t runStart);

// Volume of the orders due strictly before `t` (the schedule's cumulative volume just before t).
int64_t PlannedBefore(const std::vector<PlannedOrder>& orders, int64_t t);

// Largest number of order messages due within any one second [t, t + 1 s).
int32_t MaxMessagesPerSecond(const std::vector<PlannedOrder>& orders);

}  // namespace twap
