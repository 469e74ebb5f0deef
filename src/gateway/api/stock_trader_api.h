// Stock trader API: the operations the system calls and the callback interface it implements.
//
// Contract:
// - Lifecycle: Create(flow directory ".\jy\", true) -> RegisterCallbacks ->
//   RegisterFrontAddress -> SubscribePrivateStream(1) / SubscribePublicStream(1) -> StartApi ->
//   requests ... -> ReleaseApi. The owner (Store) deletes the object after ReleaseApi.
// - Every operation may be called from several threads at once (the GUI thread, the dispatch
//   thread, strategy threads, the monitor thread); an implementation serialises internally.
// - Requests return 0 when the request was sent and a negative number when it was not. Request
//   records are read during the call only; the caller keeps ownership.
// - Callbacks arrive on the API object's own callback thread, one at a time, always after the
//   request that caused them has returned. Record pointers passed to callbacks are valid only during
//   the call (the callee copies what it keeps); any of them may be null. List answers come one row
//   per call, the last one with isLast = true (an empty list: one call with a null row and isLast).
// - Errors are reported by return codes and error records; nothing throws across this interface.
#pragma once

#include <functional>
#include <memory>

#include "gateway/api/broker_records.h"

namespace twap {

class StockTraderEvents {
 public:
  virtual ~StockTraderEvents() = default;
  virtual void OnFrontConnected() {}
  virtual void OnFrontDisconnected(int reason) { (void)reason; }
  virtual void OnRspError(const twap::RspInfo* info, int requestId, bool isLast) { (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspGetConnectionInfo(const twap::ConnectionInfo* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspUserLogin(const twap::LoginResponse* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspUserLogout(const twap::LogoutRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  // The submitted entry with the error that refused it.
  virtual void OnRspInsertOrder(const twap::OrderEntryRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  // The submitted cancel with the error that refused it.
  virtual void OnRspCancelOrder(const twap::CancelRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnOrderReport(const twap::OrderRecord* rec) { (void)rec; }
  virtual void OnOrderErrorReport(const twap::OrderEntryRecord* rec, const twap::RspInfo* info) { (void)rec; (void)info; }
  virtual void OnTradeReport(const twap::TradeRecord* rec) { (void)rec; }
  virtual void OnTransferReport(const twap::TransferReport* rec) { (void)rec; }
  virtual void OnRspTransferFund(const twap::InputTransferFundField* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspInquiryJZFund(const twap::FastSystemFundRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspInquiryBankAccountFund(const twap::BankAccountFundRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryMaxOrderVolume(const twap::MaxOrderVolumeRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryPositions(const twap::PositionRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryShareholderAccounts(const twap::ShareholderAccount* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryCommissionRates(const twap::CommissionRate* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryExchangeFeeRates(const twap::ExchangeFeeRate* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryOrders(const twap::OrderRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryTrades(const twap::TradeRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQuerySecurities(const twap::SecurityRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryFunds(const twap::FundRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryPriceTicks(const twap::PriceTickRow* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspQueryRepoInTransit(const twap::RepoInTransitRow* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
};

class StockTraderApi {
 public:
  // Makes the implementation chosen at start-up (see SetFactory). Returns null when none is
  // installed or the implementation refuses.
  using Factory = std::function<std::unique_ptr<StockTraderApi>(const char* flowDir, bool usePrivate)>;
  static std::unique_ptr<StockTraderApi> Create(const char* flowDir, bool usePrivate);
  // Installs the factory used by Create (start-up and test fixtures; not thread-safe
  // against a concurrent Create).
  static void SetFactory(Factory factory);

  virtual ~StockTraderApi() = default;
  // Stops the API: after it returns no callback runs any more and the callback thread is joined.
  // Safe to call twice; the destructor calls it too.
  virtual void ReleaseApi() = 0;
  // The callback object must outlive the API object (the store owns both).
  virtual void RegisterCallbacks(StockTraderEvents* spi) = 0;
  // Front address text (at most 199 bytes, as in the 200-byte buffer the sessions copy it into).
  virtual void RegisterFrontAddress(const char* address) = 0;
  virtual void SubscribePrivateStream(int mode) = 0;
  virtual void SubscribePublicStream(int mode) = 0;
  // Connects; OnFrontConnected follows on the callback thread.
  virtual int StartApi() = 0;

  // Requests: 0 when sent, negative when not; the answer arrives on the callback thread with the
  // same request number.
  virtual int GetConnectionInfo(int requestId) = 0;
  virtual int UserLogin(const twap::LoginRecord* login, int requestId) = 0;
  virtual int UserLogout(const twap::LogoutRecord* logout, int requestId) = 0;
  virtual int InsertOrder(const twap::OrderEntryRecord* entry, int requestId) = 0;
  virtual int CancelOrder(const twap::CancelRecord* cancel, int requestId) = 0;
  virtual int QueryFunds(const twap::QueryFundsRequest* req, int requestId) = 0;
  virtual int QueryPositions(const twap::QueryPositionsRequest* req, int requestId) = 0;
  virtual int QueryShareholderAccounts(const twap::QueryShareholderAccountsRequest* req, int requestId) = 0;
  virtual int QueryCommissionRates(const twap::QueryCommissionRatesRequest* req, int requestId) = 0;
  virtual int QueryExchangeFeeRates(const twap::QueryExchangeFeeRatesRequest* req, int requestId) = 0;
  virtual int QueryOrders(const twap::QueryOrdersRequest* req, int requestId) = 0;
  virtual int QueryTrades(const twap::QueryTradesRequest* req, int requestId) = 0;
  virtual int QuerySecurities(const twap::QuerySecuritiesRequest* req, int requestId) = 0;
  virtual int QueryMaxOrderVolume(const twap::MaxOrderVolumeRecord* req, int requestId) = 0;
  virtual int InquiryJZFund(const twap::InquiryFundRequest* req, int requestId) = 0;
  virtual int InquiryBankAccountFund(const twap::InquiryFundRequest* req, int requestId) = 0;
  virtual int TransferFund(const twap::InputTransferFundField* req, int requestId) = 0;
  virtual int QueryPriceTicks(const twap::QueryPriceTicksRequest* req, int requestId) = 0;
  virtual int QueryRepoInTransit(const twap::QueryRepoInTransitRequest* req, int requestId) = 0;
};

}  // namespace twap
