// StrategyPicture: what the windows show of one strategy, copied from it in one go.
//
// The engine publishes a strategy's picture after every piece of work it did for the strategy (a
// run's pass, the routing of a report, a send of the dispatch) and the desk after every command;
// the windows (the strategy list, the details, the strategy view, twap-run's progress and report)
// read the picture and never the strategy's live members, which the engine changes meanwhile.
// A picture never changes once published: readers share it (std::shared_ptr<const ...>).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "strategy/strategy_types.h"

namespace twap {

struct StrategyPicture {
  int32_t strategyId = 0;
  std::string code;          // MarketKey form (SH600000, SZH00700)
  std::string securityName;  // as set at creation
  char direction = 0;
  bool oneKey = false;
  int32_t state = kStateNeverStarted;
  int32_t curSlice = -1;
  std::string stateTime;
  std::string lastTip;
  std::vector<TimeSlice> slices;  // with their progress, sorted by start
  int64_t lastSliceEnd = 0;
  int64_t anchorTime = 0;
  int64_t plannedVolume = 0;
  int64_t tradedVolume = 0;
  int64_t orderedVolume = 0;
  int64_t cancelledVolume = 0;
  int64_t offsetNumber = 0;
  int64_t missedVolume = 0;
  double avgTradePrice = 0;
  double tradeAmount = 0;
  int64_t earlierTradedVolume = 0;
  int32_t earlierOrders = 0;
  int64_t endedShortBy = 0;
  int32_t refusedOrders = 0;
  int64_t crossedOrders = 0;
  ChildOrderSettings childOrders;
  uint64_t childOrderSeed = 0;  // seed of the current or last run's variations
  int32_t lotSize = 100;        // the lot the variations move in
  int64_t capHeldVolume = 0;    // volume the participation cap holds back or left unsent in this run
  // Volume of every child order of the day: the earlier ones found at the start and those the
  // ledger holds (sent in this process, or taken over).
  int64_t dayOrderedVolume = 0;
  // The offset when the strategy last stopped running (the log's last "剩余偏移量"): volume it still
  // owed then.
  int64_t owedAtEnd = 0;
  // The orders the strategy sent in this process or took over (their OrderKey texts, in key
  // order): the figures read them against the desk's order rows. Never null; pictures taken while
  // the orders did not change share one list.
  std::shared_ptr<const std::vector<std::string>> orderKeys;

  // Sum of the slices' total volumes (总任务量).
  int64_t TotalVolume() const;
};

}  // namespace twap
