// The execution report of a headless run: one record per started strategy, its JSON form (written
// atomically, so a reader never sees half a report) and the summary table printed at the end.
//
// JSON: {"strategies": [{"id", "code", "direction", "state", "planned", "ordered", "traded",
// "avg_price", "market_twap", "market_vwap", "slippage_bps", "orders", "cancels", "replaces",
// "offset"}]}
// - direction: "buy", "sell", "credit_buy" or "credit_sell"; state: the strategy's state number
//   (1 running, 0 never started, -1 stopped by the engine, -2 finished, -3 stopped by the user,
//   -4 paused, -5 paused automatically);
// - market_twap, market_vwap and slippage_bps are null when they cannot be computed
//   (execution_metrics.h); avg_price is 0 when nothing traded.
// Pure functions apart from WriteReportFile; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

// "buy", "sell", "credit_buy", "credit_sell" ("unknown" for anything else).
const char* DirectionKey(char direction);
std::string ReportJson(const std::vector<StrategyReport>& reports);
// Writes the JSON atomically; false with a reason.
bool WriteReportFile(const std::string& path, const std::vector<StrategyReport>& reports, std::string* error);
// Fixed-width table, one header line and one line per strategy (UTF-8, ends with a newline).
std::string SummaryTable(const std::vector<StrategyReport>& reports);

}  // namespace twap::cli
