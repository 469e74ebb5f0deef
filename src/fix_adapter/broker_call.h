// One request or callback of the broker interfaces (gateway/api) as a plain value: what the FIX
// adapter sends over the wire and the FIX server of the simulated broker replays against its
// in-process broker objects.
//
// Contract:
// - A client process holds one FIX session per front address. Every broker API object the
//   program makes over that address is a channel of the session, numbered by the client
//   (`channel`), of one API kind. Requests go client -> broker, callbacks broker -> client.
// - `record` holds the bytes of the method's record (RecordSizeOf(method) bytes, the fixed layout
//   of gateway/api/broker_records.h) or is empty for a null record pointer / a method without
//   one. What crosses the wire is the record's meaningful fields; reserved bytes arrive as zero.
// - `info` is the error record of the callbacks that carry one (hasInfo false: a null pointer).
// - OpenChannel (client -> broker) makes the broker side's API object of `api` and starts it;
//   OnFrontConnected / OnFrontDisconnected(reason) come back on the channel as the broker object
//   says. CloseChannel releases it. Fence / OnFence: a request the broker answers once every
//   callback its objects had queued has been sent (tests use it to wait until the wire is idle).
// - Plain values, no locking: each holder owns its copy. The record's bytes are wiped when a copy
//   is dropped (a login record holds the password).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"
#include "platform/secret_memory.h"

namespace twap::fix {

// The API object a channel stands for.
enum class BrokerApiKind : char {
  kStockTrader = 'S',
  kCreditTrader = 'C',
  kMarketData = 'M',
  kValueAdded = 'V',
};

// How a method's arguments look.
enum class CallShape {
  kRequest,       // client -> broker: record (may be none), requestId
  kSubscription,  // client -> broker: codes, exchange
  kConnected,     // OnFrontConnected()
  kDisconnected,  // OnFrontDisconnected(reason)
  kResponse,      // (record, info, requestId, isLast)
  kError,         // OnRspError(info, requestId, isLast)
  kReport,        // (record)
  kErrorReport,   // (record, info)
  kFence,         // Fence / OnFence: requestId only
};

// X(name, shape, record type or void). The record type of a response names the record its
// callback receives; a method whose record differs by API kind has a name of its own
// (QueryFunds answers OnRspQueryFunds on a stock channel and OnRspQueryCreditFunds on a credit one).
#define TWAP_BROKER_METHODS(X)                                                  \
  /* requests */                                                                \
  X(OpenChannel, kRequest, void)                                                \
  X(CloseChannel, kRequest, void)                                               \
  X(Fence, kFence, void)                                                        \
  X(GetConnectionInfo, kRequest, void)                                          \
  X(UserLogin, kRequest, ::twap::LoginRecord)                                   \
  X(UserLogout, kRequest, ::twap::LogoutRecord)                                 \
  X(InsertOrder, kRequest, ::twap::OrderEntryRecord)                            \
  X(CancelOrder, kRequest, ::twap::CancelRecord)                                \
  X(QueryFunds, kRequest, ::twap::QueryFundsRequest)                            \
  X(QueryPositions, kRequest, ::twap::QueryPositionsRequest)                    \
  X(QueryShareholderAccounts, kRequest, ::twap::QueryShareholderAccountsRequest) \
  X(QueryCommissionRates, kRequest, ::twap::QueryCommissionRatesRequest)        \
  X(QueryExchangeFeeRates, kRequest, ::twap::QueryExchangeFeeRatesRequest)      \
  X(QueryOrders, kRequest, ::twap::QueryOrdersRequest)                          \
  X(QueryTrades, kRequest, ::twap::QueryTradesRequest)                          \
  X(QuerySecurities, kRequest, ::twap::QuerySecuritiesRequest)                  \
  X(QueryMaxOrderVolume, kRequest, ::twap::MaxOrderVolumeRecord)                \
  X(InquiryJZFund, kRequest, ::twap::InquiryFundRequest)                        \
  X(InquiryBankAccountFund, kRequest, ::twap::InquiryFundRequest)               \
  X(TransferFund, kRequest, ::twap::InputTransferFundField)                     \
  X(QueryPriceTicks, kRequest, ::twap::QueryPriceTicksRequest)                  \
  X(QueryRepoInTransit, kRequest, ::twap::QueryRepoInTransitRequest)            \
  X(QueryRealTimeMargin, kRequest, ::twap::QueryRealTimeMarginRequest)          \
  X(QueryNewShareInfo, kRequest, ::twap::QueryNewShareInfoRequest)              \
  X(QueryEligibleSecurities, kRequest, ::twap::QueryEligibleSecuritiesRequest)  \
  X(QueryNewShareQuota, kRequest, ::twap::QueryNewShareQuotaRequest)            \
  X(QueryCreditInfo, kRequest, ::twap::QueryCreditInfoRequest)                  \
  X(QueryDebts, kRequest, ::twap::QueryDebtsRequest)                            \
  X(QueryFinancingPositions, kRequest, ::twap::QueryFinancingPositionsRequest)  \
  X(QueryLendingPositions, kRequest, ::twap::QueryLendingPositionsRequest)      \
  X(SubscribeMarketData, kSubscription, void)                                   \
  X(UnsubscribeMarketData, kSubscription, void)                                 \
  X(VasUserLogin, kRequest, ::twap::VasLoginRecord)                             \
  X(QueryLastLogin, kRequest, ::twap::LastLoginQuery)                           \
  /* callbacks */                                                               \
  X(OnFence, kFence, void)                                                      \
  X(OnFrontConnected, kConnected, void)                                         \
  X(OnFrontDisconnected, kDisconnected, void)                                   \
  X(OnRspError, kError, void)                                                   \
  X(OnRspGetConnectionInfo, kResponse, ::twap::ConnectionInfo)                  \
  X(OnRspUserLogin, kResponse, ::twap::LoginResponse)                           \
  X(OnRspUserLogout, kResponse, ::twap::LogoutRecord)                           \
  X(OnRspInsertOrder, kResponse, ::twap::OrderEntryRecord)                      \
  X(OnRspCancelOrder, kResponse, ::twap::CancelRecord)                          \
  X(OnOrderReport, kReport, ::twap::OrderRecord)                                \
  X(OnOrderErrorReport, kErrorReport, ::twap::OrderEntryRecord)                 \
  X(OnTradeReport, kReport, ::twap::TradeRecord)                                \
  X(OnTransferReport, kReport, ::twap::TransferReport)                          \
  X(OnRspTransferFund, kResponse, ::twap::InputTransferFundField)               \
  X(OnRspInquiryJZFund, kResponse, ::twap::FastSystemFundRecord)                \
  X(OnRspInquiryBankAccountFund, kResponse, ::twap::BankAccountFundRecord)      \
  X(OnRspQueryMaxOrderVolume, kResponse, ::twap::MaxOrderVolumeRecord)          \
  X(OnRspQueryPositions, kResponse, ::twap::PositionRecord)                     \
  X(OnRspQueryShareholderAccounts, kResponse, ::twap::ShareholderAccount)       \
  X(OnRspQueryCommissionRates, kResponse, ::twap::CommissionRate)               \
  X(OnRspQueryExchangeFeeRates, kResponse, ::twap::ExchangeFeeRate)             \
  X(OnRspQueryOrders, kResponse, ::twap::OrderRecord)                           \
  X(OnRspQueryTrades, kResponse, ::twap::TradeRecord)                           \
  X(OnRspQuerySecurities, kResponse, ::twap::SecurityRecord)                    \
  X(OnRspQueryFunds, kResponse, ::twap::FundRecord)                             \
  X(OnRspQueryCreditFunds, kResponse, ::twap::CreditFundRecord)                 \
  X(OnRspQueryPriceTicks, kResponse, ::twap::PriceTickRow)                      \
  X(OnRspQueryRepoInTransit, kResponse, ::twap::RepoInTransitRow)               \
  X(OnRspQueryRealTimeMargin, kResponse, ::twap::RealTimeMarginRecord)          \
  X(OnRspQueryNewShareInfo, kResponse, ::twap::NewShareInfoRow)                 \
  X(OnRspQueryEligibleSecurities, kResponse, ::twap::EligibleSecurityRow)       \
  X(OnRspQueryNewShareQuota, kResponse, ::twap::NewShareQuotaRow)               \
  X(OnRspQueryCreditInfo, kResponse, ::twap::CreditInfoRecord)                  \
  X(OnRspQueryDebts, kResponse, ::twap::DebtRow)                                \
  X(OnRspQueryFinancingPositions, kResponse, ::twap::FinancingPositionRow)      \
  X(OnRspQueryLendingPositions, kResponse, ::twap::LendingPositionRow)          \
  X(OnDepthMarketData, kReport, ::twap::QuoteSnapshot)                          \
  X(OnRspVasUserLogin, kResponse, ::twap::VasLoginResponse)                     \
  X(OnRspVasUserLogout, kResponse, ::twap::VasLogoutRecord)                     \
  X(OnRspQueryLastLogin, kResponse, ::twap::LastLoginRecord)

enum class BrokerMethod : int {
#define TWAP_BROKER_METHOD_ENUM(name, shape, record) k##name,
  TWAP_BROKER_METHODS(TWAP_BROKER_METHOD_ENUM)
#undef TWAP_BROKER_METHOD_ENUM
      kCount
};

struct BrokerCall {
  BrokerApiKind api = BrokerApiKind::kStockTrader;
  int channel = 0;
  BrokerMethod method = BrokerMethod::kOpenChannel;
  int requestId = 0;
  bool isLast = true;
  bool hasInfo = false;
  RspInfo info{};
  // A login record holds a password: every copy is wiped when it goes.
  WipedString record;
  // SubscribeMarketData / UnsubscribeMarketData: the codes (no leading 'H') and the exchange.
  std::vector<std::string> codes;
  char exchange = 0;
  // OnFrontDisconnected: the reason; OpenChannel: the private stream mode (SubscribePrivateStream).
  int reason = 0;
};

CallShape ShapeOf(BrokerMethod method);
// Bytes of the method's record; 0 for a method without one.
size_t RecordSizeOf(BrokerMethod method);
// "InsertOrder", "OnOrderReport" ... (for log lines and errors); "?" out of range.
const char* NameOf(BrokerMethod method);
// True for a request (client -> broker), false for a callback.
bool IsRequest(BrokerMethod method);

// The record of a call as its type (zero-filled when the call has none or its size differs).
template <class Record>
Record RecordOf(const BrokerCall& call) {
  Record r{};
  if (call.record.size() == sizeof(Record)) std::memcpy(&r, call.record.data(), sizeof(Record));
  return r;
}
template <class Record>
void SetRecord(BrokerCall& call, const Record* record) {
  if (record) {
    call.record.assign(reinterpret_cast<const char*>(record), sizeof(Record));
  } else {
    call.record.clear();
  }
}

}  // namespace twap::fix
