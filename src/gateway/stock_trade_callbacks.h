// StockTradeCallbacks: the callback object of the stock trader API. Every callback becomes store updates, log
// lines, tips and messages to the main window (see TraderCallbacks for the rules).
//
// Lifetime: owned by the manager for its whole life; registered with the stock API object, whose
// callback thread is the only caller of the On... functions. m_window is empty until the main
// window attaches itself: until then nothing is posted, but log lines and store updates happen.
#pragma once

#include "gateway/api/stock_trader_api.h"
#include "gateway/trader_callbacks.h"

namespace twap {

class StockTradeCallbacks final : public StockTraderEvents {
 public:
  explicit StockTradeCallbacks(Store& store) : m_impl(AccountKind::kStock, store, m_window) {}

  PostTarget m_window;  // the main window

  void OnFrontConnected() override { m_impl.OnFrontConnected(); }
  void OnFrontDisconnected(int reason) override { m_impl.OnFrontDisconnected(reason); }
  void OnRspError(const RspInfo* info, int, bool) override { m_impl.OnRspError(info); }
  void OnRspGetConnectionInfo(const ConnectionInfo* rec, const RspInfo* info, int, bool) override {
    m_impl.OnRspGetConnectionInfo(rec, info);
  }
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int, bool) override {
    m_impl.OnRspUserLogin(rec, info);
  }
  void OnRspUserLogout(const LogoutRecord*, const RspInfo* info, int, bool) override { m_impl.OnRspUserLogout(info); }
  void OnRspInsertOrder(const OrderEntryRecord* rec, const RspInfo* info, int requestId, bool) override {
    m_impl.OnRspInsertOrder(rec, info, requestId);
  }
  void OnRspCancelOrder(const CancelRecord* rec, const RspInfo* info, int requestId, bool) override {
    m_impl.OnRspCancelOrder(rec, info, requestId);
  }
  void OnOrderReport(const OrderRecord* rec) override { m_impl.OnOrderReport(rec); }
  void OnOrderErrorReport(const OrderEntryRecord*, const RspInfo* info) override { m_impl.OnOrderErrorReport(info); }
  void OnTradeReport(const TradeRecord* rec) override { m_impl.OnTradeReport(rec); }
  void OnTransferReport(const TransferReport* rec) override { m_impl.OnTransferReport(rec); }
  void OnRspTransferFund(const InputTransferFundField* rec, const RspInfo* info, int requestId, bool) override {
    m_impl.OnRspTransferFund(rec, info, requestId);
  }
  void OnRspInquiryJZFund(const FastSystemFundRecord* rec, const RspInfo* info, int, bool) override {
    m_impl.OnRspInquiryJZFund(rec, info);
  }
  void OnRspInquiryBankAccountFund(const BankAccountFundRecord* rec, const RspInfo* info, int, bool) override {
    m_impl.OnRspInquiryBankAccountFund(rec, info);
  }
  void OnRspQueryMaxOrderVolume(const MaxOrderVolumeRecord* rec, const RspInfo*, int, bool) override {
    m_impl.OnRspQueryMaxOrderVolume(rec);
  }
  void OnRspQueryPositions(const PositionRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryPositions(rec, requestId, isLast);
  }
  void OnRspQueryShareholderAccounts(const ShareholderAccount* rec, const RspInfo* info, int requestId,
                                     bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryShareholderAccounts(rec, requestId, isLast);
  }
  void OnRspQueryCommissionRates(const CommissionRate* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryCommissionRates(rec, requestId, isLast);
  }
  void OnRspQueryExchangeFeeRates(const ExchangeFeeRate* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryExchangeFeeRates(rec, requestId, isLast);
  }
  void OnRspQueryOrders(const OrderRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryOrders(rec, requestId, isLast);
  }
  void OnRspQueryTrades(const TradeRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryTrades(rec, requestId, isLast);
  }
  void OnRspQuerySecurities(const SecurityRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQuerySecurities(rec, info, requestId, isLast);
  }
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

 private:
  TraderCallbacks m_impl;
};

}  // namespace twap
