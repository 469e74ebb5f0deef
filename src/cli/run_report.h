// The execution report of a headless run: one record per started strategy, its JSON form (written
// atomically, so a reader never sees half a report), the summary table printed at the end, and the
// fills file (CSV, one line per fill of a started strategy).
//
// JSON: {"strategies": [{"id", "code", "direction", "state", "planned", "ordered", "traded",
// "traded_before", "avg_price", "market_twap", "market_vwap", "slippage_bps", "orders", "cancels",
// "replaces", "offset", "arrival_price", "slippage_arrival_bps", "slippage_vwap_bps",
// "participation", "fill_ratio", "crossed", "fees", "max_schedule_shortfall", "working_orders", "participation_cap",
// "time_variation", "size_variation", "seed", "cap_unsent", "slice_participation"}]}
// - participation_cap, time_variation, size_variation: the child-order settings in percent (0: off);
//   seed: the run's seed of the variations (16 hexadecimal digits), null without a variation;
//   cap_unsent: what the participation cap held back or left unsent; slice_participation: the
//   strategy's share of the market's volume in each slice (null where it cannot be computed);
// - direction: "buy", "sell", "credit_buy" or "credit_sell"; state: the strategy's state number
//   (1 running, 0 never started, -1 stopped by the engine, -2 finished, -3 stopped by the user,
//   -4 paused, -5 paused automatically);
// - the market figures are null when they cannot be computed (engine/execution_figures.h);
//   avg_price is 0 when nothing traded.
// Fills CSV: the header "time,strategy,code,order_ref,price,volume,market_last,market_vwap", then
// one line per fill in the order they came; an absent market figure is an empty field.
// Pure functions apart from the two file writers; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "strategy/strategy_types.h"

namespace twap::cli {

struct StrategyReport {
  int32_t id = 0;
  std::string code;     // MarketKey form, e.g. SH600000
  char direction = 0;   // '0' buy, '1' sell, 'i' credit buy, 'j' credit sell
  int32_t state = 0;
  int64_t planned = 0;  // total volume of the slices
  int64_t ordered = 0;
  int64_t traded = 0;
  int64_t tradedBefore = 0;  // traded earlier today before this run (in `traded` when it continued)
  double avgPrice = 0;
  std::optional<double> marketTwap;
  std::optional<double> marketVwap;
  std::optional<double> slippageBps;
  int64_t orders = 0;    // orders placed
  int64_t cancels = 0;   // orders that ended cancelled (wholly or partly)
  int64_t replaces = 0;  // orders that re-placed a cancelled remainder
  int64_t offset = 0;    // volume still owed to the schedule (m_offsetNumber)
  std::optional<double> arrivalPrice;
  std::optional<double> slippageArrivalBps;
  std::optional<double> slippageVwapBps;
  std::optional<double> participation;  // own traded volume over the market's, 0..1
  std::optional<double> fillRatio;      // traded over planned
  int64_t crossed = 0;                  // orders that crossed the spread
  double fees = 0;                      // estimated from the broker's fee rows
  int64_t maxScheduleShortfall = 0;
  int64_t workingOrders = 0;  // orders still working at the broker when the run ended
  ChildOrderSettings childOrders;       // the settings in force
  std::optional<uint64_t> seed;         // the run's seed, when a variation is on
  int64_t capUnsent = 0;                // what the participation cap held back or left unsent
  std::vector<std::optional<double>> sliceParticipation;  // per slice, 0..1
};

struct FillLine {
  std::string time;  // clock time the fill was seen, "%H:%M:%S"
  int32_t strategy = 0;
  std::string code;
  int32_t orderRef = 0;
  double price = 0;
  int64_t volume = 0;
  std::optional<double> marketLast;  // the market's last price then
  std::optional<double> marketVwap;  // the market's VWAP over the strategy's measured time until then
};

// "buy", "sell", "credit_buy", "credit_sell" ("unknown" for anything else).
const char* DirectionKey(char direction);
std::string ReportJson(const std::vector<StrategyReport>& reports);
// Writes the JSON atomically; false with a reason.
bool WriteReportFile(const std::string& path, const std::vector<StrategyReport>& reports, std::string* error);
std::string FillsCsv(const std::vector<FillLine>& fills);
// Writes the CSV atomically; false with a reason.
bool WriteFillsFile(const std::string& path, const std::vector<FillLine>& fills, std::string* error);
// Fixed-width table, one header line and one line per strategy (UTF-8, ends with a newline).
std::string SummaryTable(const std::vector<StrategyReport>& reports);

}  // namespace twap::cli
