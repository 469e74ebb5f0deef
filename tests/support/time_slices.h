// Time slices for the tests: a limit-type slice between two moments, with its order and limit
// prices unset, as the editor leaves a new slice.
#pragma once

#include <cstdint>

#include "strategy/strategy.h"

namespace twap::testing {

inline TimeSlice SliceBetween(int64_t start, int64_t end, int64_t total, int32_t per, const char* priceType,
                              int cancelType, int cancelSeconds, char direction, int risingGate = 0) {
  TimeSlice s;
  s.start = start;
  s.end = end;
  s.totalVolume = total;
  s.orderVolume = per;
  s.priceTypeName = priceType;
  s.cancelType = cancelType;
  s.cancelSeconds = cancelSeconds;
  s.orderPrice = -1;
  s.limitPrice = -1;
  s.direction = direction;
  s.risingGate = risingGate;
  return s;
}

}  // namespace twap::testing
