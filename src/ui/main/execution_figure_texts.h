// The texts of a strategy's execution figures as the strategy view and the strategy list's
// optional columns show them: one heading (string-table number) and one text per figure, "-" for
// a figure that cannot be computed yet. The figures themselves are engine/execution_figures.h.
// Pure functions; the calling thread's language. GUI thread in practice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/execution_figures.h"
#include "engine/execution_watch.h"
#include "strategy/strategy_types.h"

namespace twap {

struct StrategyFigures {
  MarketFigures market;
  OrderFigures orders;
  double avgPrice = 0;  // 0 when nothing traded
  int priceDecimals = 2;  // of the security's prices: every price figure has them
};

// Every figure, in the view's order: arrival, average, market TWAP and VWAP, the three slippages,
// participation, fill ratio, orders, cancels, re-places, crossed, fees, schedule deviation, planned
// so far, largest shortfall.
std::vector<int> FigureHeadingIds();
std::vector<std::string> FigureTexts(const StrategyFigures& f);
// The child-order settings in force, what the participation cap left unsent and the participation
// in each slice, in one text ("子单设置: ...").
std::string ChildOrderText(const ChildOrderSettings& settings, int64_t capUnsent,
                           const std::vector<std::optional<double>>& sliceParticipation);

// The figures the strategy list's optional columns show (indexes into the lists above): all but
// the average price.
std::vector<int> ListFigureIndexes();

}  // namespace twap
