// What the views observe of the desk; every callback runs on the desk's thread. Unset callbacks
// are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gateway/api/broker_records.h"
#include "platform/messages.h"

namespace twap {

struct DeskObserver {
  std::function<void(const std::string& tip)> onTip;              // a tip was added (show the tips tab)
  std::function<void()> onStrategiesChanged;                      // redraw the strategy rows
  std::function<void()> onOrderRowsChanged;                       // redraw the orders view
  std::function<void(const TradeRecord& trade)> onTrade;          // hand the trade to the trades tab
  // A trade of a strategy's order, before the strategy counts it (the execution figures' fills).
  std::function<void(int32_t strategyId, const std::string& orderKey, const TradeRecord& trade)> onStrategyTrade;
  std::function<void(const OrderRecord& order)> onOrderReportView;  // forwards to the open dialogs
  std::function<void(double total, bool startup)> onTotalAssets;  // label and positions refresh
  std::function<void()> onFundsLoaded;                            // refill the fund list
  std::function<void(const Message& msg)> onForward;              // other messages for the windows
};

}  // namespace twap
