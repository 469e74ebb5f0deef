// Rules of the cancel check and of a cancelled order's remainder: when an order is overdue, the
// cancel time used, and how a remainder splits into a re-placed volume and an offset.
// Pure functions; callable from any thread.
#pragma once

#include <cstdint>

namespace twap {

inline constexpr int kDefaultCancelSeconds = 5;
inline constexpr int32_t kDefaultLot = 100;

// Cancel time of a slice: a value <= 0 (the import does not check it) means the default 5 s.
int EffectiveCancelSeconds(int cancelSeconds);

// An order sent at `sentAt` is overdue at `now` when more than `limitSeconds` have passed.
bool IsCancelOverdue(int64_t now, int64_t sentAt, int limitSeconds);
// The first moment at which such an order is overdue.
int64_t CancelDeadline(int64_t sentAt, int limitSeconds);

// What becomes of the unfilled remainder `rest` of a cancelled order with the lot `lot`.
struct RemainderPlan {
  bool replace = false;        // a new order is placed
  int64_t replaceVolume = 0;   // its volume (whole lots unless full offset)
  int64_t toOffset = 0;        // volume handed to the offset right away
};
RemainderPlan PlanRemainder(int64_t rest, int32_t lot, bool fullOffset);

}  // namespace twap
