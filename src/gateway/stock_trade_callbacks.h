// StockTradeCallbacks: the callback object of the stock trader API: the shared callbacks
// (TradeCallbacksOn) and the stock-only answers: funds, price steps and repurchases in transit.
#pragma once

#include "gateway/api/stock_trader_api.h"
#include "gateway/trade_callbacks_on.h"

namespace twap {

class StockTradeCallbacks final : public TradeCallbacksOn<StockTraderEvents> {
 public:
  explicit StockTradeCallbacks(Store& store) : TradeCallbacksOn(AccountKind::kStock, store) {}

  void OnRspQueryFunds(const FundRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryFunds(rec, requestId, isLast);
  }
  void OnRspQueryPriceTicks(const PriceTickRow* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryPriceTicks(rec, info, requestId, isLast);
  }
  void OnRspQueryRepoInTransit(const RepoInTransitRow* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRepoInTransit(rec, requestId, isLast);
  }

};

}  // namespace twap
