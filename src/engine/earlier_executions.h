// What a strategy already did today before the run about to start: its orders at the broker (the
// day's order book: the start-up query and every report since), attributed by the order's remark
// (the strategy number), its code and its side, each to the slice its insert time falls in.
//
// A restarted program, or a strategy started again after a stop, continues from here instead of
// trading its plan a second time: each slice sends only what was neither traded nor is still
// working, and the working orders are adopted by the new run under their slice's cancel rules.
// Orders without a strategy remark (manual orders, the position monitor's, other software's) are
// never attributed.
//
// Thread safety: pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"
#include "strategy/strategy_types.h"

namespace twap {

struct EarlierOrder {
  OrderRecord order;   // as the day's book holds it
  int32_t slice = 0;   // the slice that made it (the record's), else the one its insert time falls in
};

struct EarlierExecutions {
  int orders = 0;                    // orders of the strategy found (refused ones included)
  int64_t tradedVolume = 0;
  int64_t orderedVolume = 0;         // Σ volume of the orders found
  double tradedAmount = 0;
  std::vector<int64_t> sliceTraded;  // per slice, as many as the strategy has
  std::vector<double> sliceAmount;
  std::vector<EarlierOrder> working;  // not final yet
  int byInsertTime = 0;               // orders the record of child orders did not name: given by time

  bool Any() const { return orders > 0; }
  int64_t WorkingVolume() const;      // untraded volume of the working orders
  int64_t WorkingOrderedVolume() const;  // whole volume of the working orders
  int64_t WorkingVolumeOf(int32_t slice) const;
};

// The strategy's own code (SH600000, SZH00700) of an order's exchange and code.
std::string StrategyCodeOfOrder(char exchange, const std::string& code);

// Index of the slice an order inserted at `secondOfDay` belongs to: the last slice that had started
// by then (the first one for an order before every slice). Slices are in start order; -1 without
// slices.
int32_t SliceOfInsertTime(const std::vector<TimeSlice>& slices, int secondOfDay);

// The orders of `dayOrders` that are the strategy's: remark equal to its number, the same code and
// a side of the same class (buy or sell) as its direction. Each goes to the slice `recorded` names
// for its order key (the record of child orders), else to the slice its insert time falls in.
EarlierExecutions FindEarlierExecutions(int32_t strategyId, const std::string& code, char direction,
                                        const std::vector<TimeSlice>& slices,
                                        const std::vector<OrderRecord>& dayOrders,
                                        const std::map<std::string, int32_t>& recorded = {});

// "Earlier today: N shares traded (K orders)" in the interface language, for the views.
std::string EarlierDoneText(int64_t tradedVolume, int32_t orders);

}  // namespace twap
