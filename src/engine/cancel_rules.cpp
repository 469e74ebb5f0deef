/*
 * Does the tick arithmetic of the cancel check and splits a cancelled order's remainder into lots,
 * keeping no state.
 */
#include "engine/cancel_rules.h"

#include "platform/clock.h"

namespace twap {

int EffectiveCancelSeconds(int cancelSeconds) { return cancelSeconds <= 0 ? kDefaultCancelSeconds : cancelSeconds; }

bool IsCancelOverdue(int64_t now, int64_t sentAt, int limitSeconds) {
  return now - sentAt > static_cast<int64_t>(limitSeconds) * 1000 * kTicksPerMs;
}

int64_t CancelDeadline(int64_t sentAt, int limitSeconds) {
  // The extra tick matches the strict comparison in IsCancelOverdue, which is still false at
  // exactly the limit.
  return sentAt + static_cast<int64_t>(limitSeconds) * 1000 * kTicksPerMs + 1;
}

RemainderPlan PlanRemainder(int64_t rest, int32_t lot, bool fullOffset) {
  RemainderPlan plan;
  if (lot <= 0) lot = kDefaultLot;
  if (rest <= 0) return plan;
  if (rest < lot) {
    plan.toOffset = rest;
    return plan;
  }
  plan.replace = true;
  if (fullOffset) {
    plan.replaceVolume = rest;
  } else {
    // A rest of 250 with lot 100 hands 50 to the offset and re-places 200.
    plan.toOffset = rest % lot;
    plan.replaceVolume = rest - plan.toOffset;
  }
  return plan;
}

}  // namespace twap
