// The schedule preview of the parameter editor: for a strategy's slices as edited, the child
// orders the pacing rule will make if it is started now (time, volume and order messages of each,
// per slice, across the noon break), how many there are, the busiest second, and the warnings the
// start would give (the slice refusals of slice_start_rules.h and the slices already over).
//
// The start's funds and sellable-shares check lives with the desk; its texts are passed in by the
// caller (`moreWarnings`) so that the preview shows them once that check exists.
// Pure function of its arguments; texts in the calling thread's language. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pacing_schedule.h"
#include "gateway/api/broker_records.h"
#include "strategy/strategy_types.h"

namespace twap {

struct SchedulePreview {
  std::vector<PlannedOrder> orders;  // in due order; slice indexes are those of the sorted slices
  int64_t messageCount = 0;          // order messages after the split by the per-order maximum
  int32_t maxMessagesPerSecond = 0;
  std::vector<std::string> warnings;
};

// `code`: the strategy's code (MarketKey form); `slices`: its slices in any order, their times read
// as clock times of the day of `now`; `rec`: its security, null when unknown.
// With `settings` that vary the orders, their times and volumes are those a start with `seed`
// makes (child_order_draws.h).
SchedulePreview PreviewSchedule(const std::string& code, std::vector<TimeSlice> slices, const SecurityRecord* rec,
                                int64_t now, const std::vector<std::string>& moreWarnings = {},
                                const ChildOrderSettings& settings = {}, uint64_t seed = 0);

}  // namespace twap
