// The callbacks of a trader session, shared by the stock (StockTradeCallbacks) and the credit (CreditTradeCallbacks)
// callback objects: store updates, log lines, tips, window messages and query completion. Where the
// two accounts differ (texts, containers, refreshed fields, messages) the account kind decides.
//
// Runs on the API object's callback thread. Store writes follow the store's rules; messages go to
// the attached main window only.
#pragma once

#include "gateway/account_containers.h"
#include "gateway/api/broker_records.h"
#include "platform/messages.h"

namespace twap {

class Store;

class TraderCallbacks {
 public:
  TraderCallbacks(AccountKind kind, Store& store, PostTarget& window)
      : m_kind(kind), m_store(store), m_window(window) {}

  void OnFrontConnected();
  void OnFrontDisconnected(int reason);
  void OnRspError(const RspInfo* info);
  void OnRspGetConnectionInfo(const ConnectionInfo* rec, const RspInfo* info);
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info);
  void OnRspUserLogout(const RspInfo* info);
  void OnRspInsertOrder(const OrderEntryRecord* rec, const RspInfo* info, int requestId);
  void OnRspCancelOrder(const CancelRecord* rec, const RspInfo* info, int requestId);
  void OnOrderReport(const OrderRecord* rec);
  void OnOrderErrorReport(const RspInfo* info);
  void OnTradeReport(const TradeRecord* rec);
  void OnTransferReport(const TransferReport* rec);
  void OnRspTransferFund(const InputTransferFundField* rec, const RspInfo* info, int requestId);
  void OnRspInquiryJZFund(const FastSystemFundRecord* rec, const RspInfo* info);
  void OnRspInquiryBankAccountFund(const BankAccountFundRecord* rec, const RspInfo* info);
  void OnRspQueryMaxOrderVolume(const MaxOrderVolumeRecord* rec);

  // Query answers: rows into the store; at the last row the query's message and the completion.
  void OnRspQueryPositions(const PositionRecord* rec, int requestId, bool isLast);
  void OnRspQueryShareholderAccounts(const ShareholderAccount* rec, int requestId, bool isLast);
  void OnRspQueryCommissionRates(const CommissionRate* rec, int requestId, bool isLast);
  void OnRspQueryExchangeFeeRates(const ExchangeFeeRate* rec, int requestId, bool isLast);
  void OnRspQueryOrders(const OrderRecord* rec, int requestId, bool isLast);
  void OnRspQueryTrades(const TradeRecord* rec, int requestId, bool isLast);
  void OnRspQuerySecurities(const SecurityRecord* rec, const RspInfo* info, int requestId, bool isLast);
  void OnRspQueryFunds(const FundRecord* rec, int requestId, bool isLast);
  void OnRspQueryCreditFunds(const CreditFundRecord* rec, int requestId, bool isLast);
  void OnRspQueryPriceTicks(const PriceTickRow* rec, const RspInfo* info, int requestId, bool isLast);
  void OnRspQueryRepoInTransit(const RepoInTransitRow* rec, int requestId, bool isLast);
  void OnRspQueryRealTimeMargin(const RealTimeMarginRecord* rec, int requestId, bool isLast);
  void OnRspQueryCreditInfo(const CreditInfoRecord* rec, int requestId, bool isLast);
  // Every query answer passes its error record here first: an error fails the start-up step
  // waiting for that request (the rows, if any, are still taken as usual).
  void QueryError(const RspInfo* info, int requestId);
  // Answers kept nowhere (credit rows shown as received elsewhere): only the completion.
  void OnRspQueryRowsOnly(int requestId, bool isLast);

 private:
  bool Credit() const { return m_kind == AccountKind::kCredit; }
  // An order report or answer row goes into the day's order book too.
  void KeepInDayBook(const OrderRecord& rec);
  // True when this session's account is the one in use (the mode chosen at login).
  bool InUse() const;
  void Complete(uint32_t message, int64_t wParam, int requestId, bool isLast);

  AccountKind m_kind;
  Store& m_store;
  PostTarget& m_window;
};

// The order failure log text (without the stamp): ",报单失败,SH600000,10.500,100,7,X,3".
std::string OrderFailureText(const OrderEntryRecord& entry, int requestId, const std::string& errorText);
// "%f" of a price cut (not rounded) to three decimals.
std::string PriceText3(double price);

}  // namespace twap
