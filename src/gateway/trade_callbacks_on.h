// The callbacks the stock and the credit trader APIs share, each handed to TraderCallbacks, which
// holds the rules; StockTradeCallbacks and CreditTradeCallbacks add the callbacks of their own API.
//
// Lifetime: owned by the store for its whole life; registered with its API object, whose callback
// thread is the only caller of the On... functions. m_window is empty until the main window
// attaches itself: until then nothing is posted, but log lines and store updates happen.
#pragma once

#include "gateway/trader_callbacks.h"

namespace twap {

// A query answer handed on: its error first (an error fails the start-up step waiting for that
// request), then the row to TraderCallbacks::Handler (with the error record too, or none of the
// row: the answers kept nowhere but counted to their completion).
#define TWAP_ROWS_ANSWER(Callback, Record, Handler)                                             \
  void Callback(const Record* rec, const RspInfo* info, int requestId, bool isLast) override { \
    m_impl.QueryError(info, requestId);                                                         \
    m_impl.Handler(rec, requestId, isLast);                                                     \
  }
#define TWAP_ROWS_WITH_INFO_ANSWER(Callback, Record, Handler)                                   \
  void Callback(const Record* rec, const RspInfo* info, int requestId, bool isLast) override { \
    m_impl.QueryError(info, requestId);                                                         \
    m_impl.Handler(rec, info, requestId, isLast);                                               \
  }
#define TWAP_ROWS_ONLY_ANSWER(Callback, Record)                                              \
  void Callback(const Record*, const RspInfo* info, int requestId, bool isLast) override { \
    m_impl.QueryError(info, requestId);                                                      \
    m_impl.OnRspQueryRowsOnly(requestId, isLast);                                            \
  }

template <typename Events>
class TradeCallbacksOn : public Events {
 public:
  TradeCallbacksOn(AccountKind kind, Store& store) : m_impl(kind, store, m_window) {}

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
  TWAP_ROWS_ANSWER(OnRspQueryPositions, PositionRecord, OnRspQueryPositions)
  TWAP_ROWS_ANSWER(OnRspQueryShareholderAccounts, ShareholderAccount, OnRspQueryShareholderAccounts)
  TWAP_ROWS_ANSWER(OnRspQueryCommissionRates, CommissionRate, OnRspQueryCommissionRates)
  TWAP_ROWS_ANSWER(OnRspQueryExchangeFeeRates, ExchangeFeeRate, OnRspQueryExchangeFeeRates)
  TWAP_ROWS_ANSWER(OnRspQueryOrders, OrderRecord, OnRspQueryOrders)
  TWAP_ROWS_ANSWER(OnRspQueryTrades, TradeRecord, OnRspQueryTrades)
  TWAP_ROWS_WITH_INFO_ANSWER(OnRspQuerySecurities, SecurityRecord, OnRspQuerySecurities)

 protected:
  TraderCallbacks m_impl;
};

}  // namespace twap
