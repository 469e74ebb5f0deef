// The rules a start applies to each slice before a strategy may run, as pure functions, so that
// the runner (the window's Start and twap-run's --start) and the parameter editor's schedule preview
// give the same verdicts with the same texts: the largest volume per order and the lot the
// security fixes, and the refusals (a code the broker's security list does not hold, a slice that
// ends before it starts or lies outside the trading day, a total below 100, a volume per order
// outside the lot and the maximum, a buy total that is not whole lots, more than five orders a
// second in the slice running at the start).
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

// The trading day of a code, as clock texts: 09:15:00-15:00:00 (from the opening call auction to
// the close), Hong Kong connect codes 09:00:00-16:10:00.
struct TradingDay {
  const char* open;
  const char* close;
};
TradingDay TradingDayOf(const std::string& code);

// The refusal of a strategy whose security is unknown (`known` false) while the broker served a
// security list (`listServed`): nothing could be priced or sent for it. Absent otherwise.
std::optional<StartRefusal> UnknownSecurityRefusal(const std::string& code, bool known, bool listServed);

// The refusal of slice number `n` (from 1) of strategy `code` at a start at `now`; `lotSize` is
// the strategy's lot (the default 100 while the security is unknown). Absent when the slice may
// start.
std::optional<StartRefusal> SliceStartRefusal(const std::string& code, const TimeSlice& slice, int n, int64_t now,
                                              const SliceLimits& limits, int32_t lotSize);

}  // namespace twap
