// The methods of the four broker APIs, written once. The API headers declare their operations and
// callbacks from these lists; the FIX adapter's client and server, its method catalogue
// (fix_adapter/broker_call.h) and the record layouts it looks up are made from them too.
//
// Each list takes four macros and calls, for every method of its group, in order:
//   REQUEST(Name, WireName, Record)       int Name(const Record* request, int requestId)
//   RESPONSE(Name, WireName, Record)      void Name(const Record* rec, const RspInfo* info, int requestId, bool isLast)
//   REPORT(Name, WireName, Record)        void Name(const Record* rec)
//   ERROR_REPORT(Name, WireName, Record)  void Name(const Record* rec, const RspInfo* info)
// Name is the method as the API spells it; WireName names it in the FIX adapter's catalogue
// (BrokerMethod::k<WireName>), where a name two APIs use with different records is told apart.
// Pass TWAP_NO_METHOD for the kinds a use does not want.
//
// What the lists leave to the headers: the life cycle (Create, RegisterCallbacks, front address,
// StartApi, ReleaseApi), GetConnectionInfo (a request without a record), the market data
// subscriptions (codes and an exchange) and the connection callbacks.
#pragma once

#include "gateway/api/broker_records.h"

#define TWAP_NO_METHOD(Name, WireName, Record)

// The login and logout every session of the trader and market data APIs has.
#define TWAP_SESSION_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)     \
  REQUEST(UserLogin, UserLogin, ::twap::LoginRecord)                      \
  REQUEST(UserLogout, UserLogout, ::twap::LogoutRecord)                   \
  /* A market data login is accepted as a stock quotation server only */  \
  /* with the text "VIP:正确". */                                          \
  RESPONSE(OnRspUserLogin, OnRspUserLogin, ::twap::LoginResponse)         \
  RESPONSE(OnRspUserLogout, OnRspUserLogout, ::twap::LogoutRecord)

// What the stock and the credit trader APIs share besides the session methods. The answer to
// QueryFunds differs by API and stands in each API's own list.
#define TWAP_TRADER_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)                                 \
  REQUEST(InsertOrder, InsertOrder, ::twap::OrderEntryRecord)                                        \
  REQUEST(CancelOrder, CancelOrder, ::twap::CancelRecord)                                            \
  REQUEST(QueryFunds, QueryFunds, ::twap::QueryFundsRequest)                                         \
  REQUEST(QueryPositions, QueryPositions, ::twap::QueryPositionsRequest)                             \
  REQUEST(QueryShareholderAccounts, QueryShareholderAccounts, ::twap::QueryShareholderAccountsRequest) \
  REQUEST(QueryCommissionRates, QueryCommissionRates, ::twap::QueryCommissionRatesRequest)           \
  REQUEST(QueryExchangeFeeRates, QueryExchangeFeeRates, ::twap::QueryExchangeFeeRatesRequest)        \
  REQUEST(QueryOrders, QueryOrders, ::twap::QueryOrdersRequest)                                      \
  REQUEST(QueryTrades, QueryTrades, ::twap::QueryTradesRequest)                                      \
  REQUEST(QuerySecurities, QuerySecurities, ::twap::QuerySecuritiesRequest)                          \
  REQUEST(QueryMaxOrderVolume, QueryMaxOrderVolume, ::twap::MaxOrderVolumeRecord)                    \
  REQUEST(InquiryJZFund, InquiryJZFund, ::twap::InquiryFundRequest)                                  \
  REQUEST(InquiryBankAccountFund, InquiryBankAccountFund, ::twap::InquiryFundRequest)                \
  REQUEST(TransferFund, TransferFund, ::twap::InputTransferFundField)                                \
  RESPONSE(OnRspGetConnectionInfo, OnRspGetConnectionInfo, ::twap::ConnectionInfo)                  \
  /* The submitted entry with the error that refused it. */                                         \
  RESPONSE(OnRspInsertOrder, OnRspInsertOrder, ::twap::OrderEntryRecord)                             \
  /* The submitted cancel with the error that refused it. */                                        \
  RESPONSE(OnRspCancelOrder, OnRspCancelOrder, ::twap::CancelRecord)                                 \
  REPORT(OnOrderReport, OnOrderReport, ::twap::OrderRecord)                                          \
  ERROR_REPORT(OnOrderErrorReport, OnOrderErrorReport, ::twap::OrderEntryRecord)                     \
  REPORT(OnTradeReport, OnTradeReport, ::twap::TradeRecord)                                          \
  REPORT(OnTransferReport, OnTransferReport, ::twap::TransferReport)                                 \
  RESPONSE(OnRspTransferFund, OnRspTransferFund, ::twap::InputTransferFundField)                     \
  RESPONSE(OnRspInquiryJZFund, OnRspInquiryJZFund, ::twap::FastSystemFundRecord)                     \
  RESPONSE(OnRspInquiryBankAccountFund, OnRspInquiryBankAccountFund, ::twap::BankAccountFundRecord)  \
  RESPONSE(OnRspQueryMaxOrderVolume, OnRspQueryMaxOrderVolume, ::twap::MaxOrderVolumeRecord)         \
  RESPONSE(OnRspQueryPositions, OnRspQueryPositions, ::twap::PositionRecord)                         \
  RESPONSE(OnRspQueryShareholderAccounts, OnRspQueryShareholderAccounts, ::twap::ShareholderAccount) \
  RESPONSE(OnRspQueryCommissionRates, OnRspQueryCommissionRates, ::twap::CommissionRate)             \
  RESPONSE(OnRspQueryExchangeFeeRates, OnRspQueryExchangeFeeRates, ::twap::ExchangeFeeRate)          \
  RESPONSE(OnRspQueryOrders, OnRspQueryOrders, ::twap::OrderRecord)                                  \
  RESPONSE(OnRspQueryTrades, OnRspQueryTrades, ::twap::TradeRecord)                                  \
  RESPONSE(OnRspQuerySecurities, OnRspQuerySecurities, ::twap::SecurityRecord)

// The stock trader API's own methods.
#define TWAP_STOCK_TRADER_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)                  \
  REQUEST(QueryPriceTicks, QueryPriceTicks, ::twap::QueryPriceTicksRequest)                \
  REQUEST(QueryRepoInTransit, QueryRepoInTransit, ::twap::QueryRepoInTransitRequest)       \
  RESPONSE(OnRspQueryFunds, OnRspQueryFunds, ::twap::FundRecord)                           \
  RESPONSE(OnRspQueryPriceTicks, OnRspQueryPriceTicks, ::twap::PriceTickRow)               \
  RESPONSE(OnRspQueryRepoInTransit, OnRspQueryRepoInTransit, ::twap::RepoInTransitRow)

// The credit trader API's own methods.
#define TWAP_CREDIT_TRADER_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)                                \
  REQUEST(QueryRealTimeMargin, QueryRealTimeMargin, ::twap::QueryRealTimeMarginRequest)                   \
  REQUEST(QueryNewShareInfo, QueryNewShareInfo, ::twap::QueryNewShareInfoRequest)                         \
  REQUEST(QueryEligibleSecurities, QueryEligibleSecurities, ::twap::QueryEligibleSecuritiesRequest)       \
  REQUEST(QueryNewShareQuota, QueryNewShareQuota, ::twap::QueryNewShareQuotaRequest)                      \
  REQUEST(QueryCreditInfo, QueryCreditInfo, ::twap::QueryCreditInfoRequest)                               \
  REQUEST(QueryDebts, QueryDebts, ::twap::QueryDebtsRequest)                                              \
  REQUEST(QueryFinancingPositions, QueryFinancingPositions, ::twap::QueryFinancingPositionsRequest)       \
  REQUEST(QueryLendingPositions, QueryLendingPositions, ::twap::QueryLendingPositionsRequest)             \
  RESPONSE(OnRspQueryFunds, OnRspQueryCreditFunds, ::twap::CreditFundRecord)                              \
  RESPONSE(OnRspQueryRealTimeMargin, OnRspQueryRealTimeMargin, ::twap::RealTimeMarginRecord)              \
  RESPONSE(OnRspQueryNewShareInfo, OnRspQueryNewShareInfo, ::twap::NewShareInfoRow)                       \
  RESPONSE(OnRspQueryEligibleSecurities, OnRspQueryEligibleSecurities, ::twap::EligibleSecurityRow)       \
  RESPONSE(OnRspQueryNewShareQuota, OnRspQueryNewShareQuota, ::twap::NewShareQuotaRow)                    \
  RESPONSE(OnRspQueryCreditInfo, OnRspQueryCreditInfo, ::twap::CreditInfoRecord)                          \
  RESPONSE(OnRspQueryDebts, OnRspQueryDebts, ::twap::DebtRow)                                             \
  RESPONSE(OnRspQueryFinancingPositions, OnRspQueryFinancingPositions, ::twap::FinancingPositionRow)      \
  RESPONSE(OnRspQueryLendingPositions, OnRspQueryLendingPositions, ::twap::LendingPositionRow)

// The market data API's own methods (its subscriptions take codes, see market_data_api.h).
#define TWAP_MARKET_DATA_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT) \
  REPORT(OnDepthMarketData, OnDepthMarketData, ::twap::QuoteSnapshot)

// The value-added information API's methods. Its login and logout carry records of their own.
#define TWAP_VALUE_ADDED_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)       \
  REQUEST(UserLogin, VasUserLogin, ::twap::VasLoginRecord)                       \
  REQUEST(QueryLastLogin, QueryLastLogin, ::twap::LastLoginQuery)                \
  RESPONSE(OnRspUserLogin, OnRspVasUserLogin, ::twap::VasLoginResponse)          \
  RESPONSE(OnRspUserLogout, OnRspVasUserLogout, ::twap::VasLogoutRecord)         \
  /* One call per login record, the current login first. */                     \
  RESPONSE(OnRspQueryLastLogin, OnRspQueryLastLogin, ::twap::LastLoginRecord)

// Every list once, in this order (the session methods once for the two APIs that share them).
#define TWAP_EVERY_API_METHOD(REQUEST, RESPONSE, REPORT, ERROR_REPORT)    \
  TWAP_SESSION_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)           \
  TWAP_TRADER_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)            \
  TWAP_STOCK_TRADER_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)      \
  TWAP_CREDIT_TRADER_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)     \
  TWAP_MARKET_DATA_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)       \
  TWAP_VALUE_ADDED_METHODS(REQUEST, RESPONSE, REPORT, ERROR_REPORT)

// Declarations made from the lists (inside the API and callback classes).
#define TWAP_DECLARE_REQUEST(Name, WireName, Record) virtual int Name(const Record* request, int requestId) = 0;
#define TWAP_DECLARE_RESPONSE(Name, WireName, Record) \
  virtual void Name(const Record* /*rec*/, const ::twap::RspInfo* /*info*/, int /*requestId*/, bool /*isLast*/) {}
#define TWAP_DECLARE_REPORT(Name, WireName, Record) virtual void Name(const Record* /*rec*/) {}
#define TWAP_DECLARE_ERROR_REPORT(Name, WireName, Record) \
  virtual void Name(const Record* /*rec*/, const ::twap::RspInfo* /*info*/) {}
#define TWAP_DECLARE_REQUESTS(LIST) LIST(TWAP_DECLARE_REQUEST, TWAP_NO_METHOD, TWAP_NO_METHOD, TWAP_NO_METHOD)
#define TWAP_DECLARE_CALLBACKS(LIST) \
  LIST(TWAP_NO_METHOD, TWAP_DECLARE_RESPONSE, TWAP_DECLARE_REPORT, TWAP_DECLARE_ERROR_REPORT)

// The connection callbacks of every API; the error callback of the trader and market data APIs.
#define TWAP_DECLARE_CONNECTION_CALLBACKS()    \
  virtual void OnFrontConnected() {}           \
  virtual void OnFrontDisconnected(int /*reason*/) {}
#define TWAP_DECLARE_ERROR_CALLBACK() \
  virtual void OnRspError(const ::twap::RspInfo* /*info*/, int /*requestId*/, bool /*isLast*/) {}

// The life cycle of both trader APIs:
// - ReleaseApi stops the API: after it returns no callback runs any more and the callback thread
//   is joined. Safe to call twice; the destructor calls it too.
// - RegisterCallbacks: the callback object must outlive the API object (the store owns both).
// - RegisterFrontAddress: front address text (at most 199 bytes, as in the 200-byte buffer the
//   sessions copy it into).
// - StartApi connects; OnFrontConnected follows on the callback thread.
// - GetConnectionInfo: 0 when sent, negative when not; the answer arrives on the callback thread
//   with the same request number, as for every request of the lists.
#define TWAP_DECLARE_TRADER_LIFE_CYCLE(Callbacks)                \
  virtual void ReleaseApi() = 0;                                 \
  virtual void RegisterCallbacks(Callbacks* callbacks) = 0;      \
  virtual void RegisterFrontAddress(const char* address) = 0;    \
  virtual void SubscribePrivateStream(int mode) = 0;             \
  virtual void SubscribePublicStream(int mode) = 0;              \
  virtual int StartApi() = 0;                                    \
  virtual int GetConnectionInfo(int requestId) = 0;
