// The market measures of the execution report: which stretches of time a strategy is measured
// over, the market's time-weighted and volume-weighted prices over them, and the slippage.
//
// Definitions (ticks of the installed clock, 100 ns):
// - Measured time: the strategy's slices intersected with the periods it was running, without the
//   noon break (the market does not trade then, so the price standing at 11:30 must not weigh an
//   hour and a half).
// - Market TWAP: the latest price weighted by how long it stood within the measured time. The
//   price standing at the start of a stretch is the last sample at or before it; before the first
//   sample of the day nothing counts. Samples without a last price (abnormal snapshots) are
//   skipped.
// - Market VWAP: the differences of the cumulative turnover over the differences of the cumulative
//   volume between successive samples, each difference counted at the time of the later sample
//   when that time lies within the measured time (start excluded, end included). A difference
//   that goes down (a feed reset) is ignored.
// - Slippage in basis points against the market TWAP, positive when worse for the strategy:
//   (average - TWAP) / TWAP for a buy, (TWAP - average) / TWAP for a sell.
// Each measure is absent (nullopt) when it cannot be computed: no measured time with a price, no
// traded volume in the market, nothing traded by the strategy.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/market_tape.h"

namespace twap::cli {

struct TimeSpan {
  int64_t from = 0;
  int64_t to = 0;  // from <= to
  bool operator==(const TimeSpan&) const = default;
};

// Slices intersected with the running periods, minus [noonFrom, noonTo); sorted, merged, empty
// stretches dropped.
std::vector<TimeSpan> MeasuredSpans(const std::vector<TimeSpan>& slices, const std::vector<TimeSpan>& running,
                                    int64_t noonFrom, int64_t noonTo);

std::optional<double> MarketTwap(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans);
std::optional<double> MarketVwap(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans);

// `buy`: the strategy buys (buy or credit buy). Absent when the strategy traded nothing
// (avgPrice <= 0) or the TWAP is absent or not positive.
std::optional<double> SlippageBps(bool buy, double avgPrice, std::optional<double> twap);

}  // namespace twap::cli
