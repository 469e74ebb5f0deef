// The rules a start applies to each slice before a strategy may run, as pure functions, so that
// the runner and the parameter editor's schedule preview give the same verdicts with the same
// texts: the largest volume per order and the lot the security fixes, and the refusals (a total
// below 100, a volume per order outside the lot and the maximum, a buy total that is not whole
// lots, more than five orders a second in the slice running at the start).
//
// Pure functions of their arguments; the texts come from the string table of the calling thread's
// language. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gateway/api/broker_records.h"
#include "strategy/strategy_types.h"

namespace twap {

struct SliceLimits {
  int32_t maxOrderVolume = 0;  // by price type and side; the default 1,000,000 without a security
  int32_t lotSize = 0;         // the lot the offset carries (STAR: the STAR minimum); 0 without a security
  bool fullOffset = false;     // STAR: the whole offset is carried
  int32_t buyUnit = 0;         // the trading unit a buy total must be a multiple of
};

// `rec` null: the security is unknown.
SliceLimits SliceLimitsFor(char direction, const std::string& priceType, const SecurityRecord* rec);

struct StartRefusal {
  std::string box;  // the text the start shows (auto-closing box)
  std::string log;  // the log line's rest after the strategy tag
};

// The refusal of slice number `n` (from 1) of strategy `code` at a start at `now`; `lotSize` is
// the strategy's lot (the default 100 while the security is unknown). Absent when the slice may
// start.
std::optional<StartRefusal> SliceStartRefusal(const std::string& code, const TimeSlice& slice, int n, int64_t now,
                                              const SliceLimits& limits, int32_t lotSize);

}  // namespace twap
