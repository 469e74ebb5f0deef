/*
 * Moves the slices onto the day of `now`, sorts them, and runs each through the start's refusal
 * check. A slice with time left then becomes a plan, even when refused, so a warning does not by
 * itself remove its orders. PlannedOrders turns the plans into orders, from which the message
 * count and the busiest second are taken.
 */
#include "engine/schedule_preview.h"

#include <algorithm>

#include "engine/cancel_rules.h"
#include "engine/child_order_draws.h"
#include "engine/slice_start_rules.h"
#include "platform/clock.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

int64_t OnDayOf(int64_t day, int64_t t) {
  LocalTime lt = ToLocal(t);
  return SameDayAt(day, lt.hour, lt.minute, lt.second);
}

}  // namespace

SchedulePreview PreviewSchedule(const std::string& code, std::vector<TimeSlice> slices, const SecurityRecord* rec,
                                int64_t now, const std::vector<std::string>& moreWarnings,
                                const ChildOrderSettings& settings, uint64_t seed) {
  SchedulePreview p;
  for (TimeSlice& sl : slices) {
    sl.start = OnDayOf(now, sl.start);
    sl.end = OnDayOf(now, sl.end);
  }
  // The day shift has to come first, or slices saved on different days would sort by date. Slices
  // with equal starts keep the caller's order, and the position after this sort is the number the
  // warnings show.
  std::stable_sort(slices.begin(), slices.end(), [](const TimeSlice& a, const TimeSlice& b) { return a.start < b.start; });

  int32_t lotSize = kDefaultLot;
  std::vector<SlicePlan> plans;
  std::vector<int32_t> planSlice;  // index among all slices of each planned one
  std::string overNames;
  int64_t overVolume = 0;
  for (size_t i = 0; i < slices.size(); ++i) {
    const TimeSlice& sl = slices[i];
    const SliceLimits limits = SliceLimitsFor(sl.direction, sl.priceTypeName, rec);
    // Without a security limits.lotSize is 0, so the default lot stays in force.
    if (rec) lotSize = limits.lotSize;
    if (auto refusal = SliceStartRefusal(code, sl, static_cast<int>(i) + 1, now, limits, lotSize)) {
      p.warnings.push_back(refusal->box);
    }
    if (sl.end <= sl.start) continue;  // refused above; it has no time to plan orders in
    if (sl.end <= now) {  // over before the start: nothing of it is sent
      overNames += StrFormat("%s%zu", overNames.empty() ? "" : ",", i + 1);
      overVolume += sl.totalVolume;
      continue;
    }
    plans.push_back({sl.start, sl.end, sl.totalVolume, sl.orderVolume, limits.maxOrderVolume,
                     DrawsFor(settings, seed, static_cast<int32_t>(i), code, lotSize)});
    planSlice.push_back(static_cast<int32_t>(i));
  }
  if (overVolume > 0) {
    p.warnings.push_back(LoadText(kTextStrategyPrefix) + code +
                         StrFormat(LoadText(kTextSlicesOverAtStart).c_str(), overNames.c_str(),
                                   static_cast<long long>(overVolume)));
  }
  p.warnings.insert(p.warnings.end(), moreWarnings.begin(), moreWarnings.end());
  p.orders = PlannedOrders(plans, now);
  for (PlannedOrder& o : p.orders) {
    // PlannedOrders numbers slices by their place in `plans`. If slice 0 is over and slices 1 and
    // 2 are planned, planSlice is {1, 2} and an order's 0 becomes 1.
    o.slice = planSlice[static_cast<size_t>(o.slice)];
    p.messageCount += o.messages;
  }
  p.maxMessagesPerSecond = MaxMessagesPerSecond(p.orders);
  return p;
}

}  // namespace twap
