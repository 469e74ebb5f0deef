// StockTradeCallbacks: the callback object of the stock trader API: the shared callbacks
// (TradeCallbacksOn) and the stock-only answers: funds, price steps and repurchases in transit.
#pragma once

#include "gateway/api/stock_trader_api.h"
#include "gateway/trade_callbacks_on.h"

namespace twap {

class StockTradeCallbacks final : public TradeCallbacksOn<StockTraderEvents> {
 public:
  explicit StockTradeCallbacks(Store& store) : TradeCallbacksOn(AccountKind::kStock, store) {}

  TWAP_ROWS_ANSWER(OnRspQueryFunds, FundRecord, OnRspQueryFunds)
  TWAP_ROWS_WITH_INFO_ANSWER(OnRspQueryPriceTicks, PriceTickRow, OnRspQueryPriceTicks)
  TWAP_ROWS_ANSWER(OnRspQueryRepoInTransit, RepoInTransitRow, OnRspQueryRepoInTransit)
};

}  // namespace twap
