// The meaningful members of every record of the broker interfaces and where each travels
// (docs/fix.md, "Mapping", lists the same). Members not listed are the records' m_reservedNNN bytes.
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "fix_adapter/broker_call_codec_fields.h"

namespace twap::fix::codec {

namespace {

// Each table names its record once (TWAP_LAYOUT); its rows name the member of that record (R).
#define TWAP_MEMBER(m, tagNumber, name, kind, nonNegative, secret) \
  MemberField { tagNumber, name, ValueKind::kind, offsetof(R, m), sizeof(R::m), nonNegative, secret }
#define TEXT(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kText, false, false)
#define SECRET(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kText, false, true)
#define CHAR(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kChar, false, false)
#define EXCHANGE(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kExchange, false, false)
#define INT32(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kInt32, false, false)
#define VOLUME32(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kInt32, true, false)
#define VOLUME64(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kInt64, true, false)
#define DOUBLE(m, tagNumber, name) TWAP_MEMBER(m, tagNumber, name, kDouble, false, false)
#define BYTES(m, name) TWAP_MEMBER(m, 0, name, kBytes, false, false)

// The member table of each record, looked up by its type.
template <class Record>
struct LayoutTable;
#define TWAP_LAYOUT(Record, ...)                                         \
  template <>                                                            \
  struct LayoutTable<Record> {                                           \
    using R = Record;                                                    \
    static constexpr MemberField kFields[] = {__VA_ARGS__};              \
    static RecordLayout Get() { return {kFields, std::size(kFields)}; } \
  };

using namespace tag;

TWAP_LAYOUT(ConnectionInfo,
    TEXT(m_localIp, 0, "localIp"),   INT32(m_localPort, 0, "localPort"),
    TEXT(m_publicIp, 0, "publicIp"), INT32(m_publicPort, 0, "publicPort"),
    TEXT(m_mac, 0, "mac"))

TWAP_LAYOUT(LoginRecord,
    TEXT(m_account, kUsername, "account"),
    CHAR(m_accountKind, kLoginAccountKind, "accountKind"),
    SECRET(m_password, kPassword, "password"),
    TEXT(m_productName, kProductName, "productName"),
    TEXT(m_productName2, kProductName2, "productName2"),
    TEXT(m_terminalInfo, kTerminalInfo, "terminalInfo"),
    TEXT(m_localIp, kLocalIp, "localIp"),
    TEXT(m_mac, kMacAddress, "mac"),
    CHAR(m_flag428, kLoginFlag428, "flag428"),
    TEXT(m_diskSerial, kDiskSerial, "diskSerial"))

TWAP_LAYOUT(LoginResponse,
    TEXT(m_account, kUsername, "account"),
    INT32(m_frontId, kFrontId, "frontId"),
    INT32(m_sessionId, kSessionNumber, "sessionId"),
    INT32(m_maxOrderRef, kMaxOrderRef, "maxOrderRef"),
    TEXT(m_tradingDay, kTradeDate, "tradingDay"),
    TEXT(m_investorId, kAccount, "investorId"))

TWAP_LAYOUT(LogoutRecord, TEXT(m_account, kUsername, "account"))

TWAP_LAYOUT(OrderEntryRecord,
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    TEXT(m_investorId, kAccount, "investorId"),
    TEXT(m_shareholderId, kPartyId, "shareholderId"),
    TEXT(m_code, kSymbol, "code"),
    CHAR(m_side, kBrokerSide, "side"),
    DOUBLE(m_price, kPrice, "price"),
    VOLUME32(m_volume, kOrderQty, "volume"),
    CHAR(m_priceKind, kBrokerPriceKind, "priceKind"),
    CHAR(m_timeCondition, kBrokerTimeCondition, "timeCondition"),
    CHAR(m_volumeCondition, kBrokerVolumeCondition, "volumeCondition"),
    INT32(m_orderRef, kClOrdId, "orderRef"),
    CHAR(m_flag100, kOrderFlag100, "flag100"),
    CHAR(m_flag132, kOrderFlag132, "flag132"),
    TEXT(m_remark, kStrategyRemark, "remark"),
    INT32(m_userInt, kChaseNumber, "chaseNumber"))

TWAP_LAYOUT(CancelRecord,
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    INT32(m_frontId, kFrontId, "frontId"),
    INT32(m_sessionId, kSessionNumber, "sessionId"),
    INT32(m_orderRef, kOrigClOrdId, "orderRef"),
    TEXT(m_orderSysId, kOrderId, "orderSysId"),
    CHAR(m_actionFlag, kCancelActionFlag, "actionFlag"),
    INT32(m_cancelRef, kClOrdId, "cancelRef"))

TWAP_LAYOUT(OrderRecord,
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    TEXT(m_investorId, kAccount, "investorId"),
    TEXT(m_code, kSymbol, "code"),
    CHAR(m_side, kBrokerSide, "side"),
    CHAR(m_priceKind, kBrokerPriceKind, "priceKind"),
    CHAR(m_timeCondition, kBrokerTimeCondition, "timeCondition"),
    CHAR(m_volumeCondition, kBrokerVolumeCondition, "volumeCondition"),
    DOUBLE(m_price, kPrice, "price"),
    VOLUME32(m_volume, kOrderQty, "volume"),
    TEXT(m_remark, kStrategyRemark, "remark"),
    INT32(m_userInt, kChaseNumber, "chaseNumber"),
    INT32(m_requestId, kOrderRequestNumber, "requestId"),
    INT32(m_frontId, kFrontId, "frontId"),
    INT32(m_sessionId, kSessionNumber, "sessionId"),
    INT32(m_orderRef, kClOrdId, "orderRef"),
    TEXT(m_orderSysId, kOrderId, "orderSysId"),
    CHAR(m_orderStatus, kBrokerOrderStatus, "orderStatus"),
    CHAR(m_statusCode2, kBrokerStatusCode2, "statusCode2"),
    TEXT(m_statusMsg, kOrderStatusText, "statusMsg"),
    VOLUME32(m_tradedVolume, kCumQty, "tradedVolume"),
    TEXT(m_insertTime, kOrderInsertTime, "insertTime"),
    TEXT(m_cancelTime, kOrderCancelTime, "cancelTime"),
    TEXT(m_updateTime, kOrderUpdateTime, "updateTime"),
    DOUBLE(m_tradedAmount, kGrossTradeAmt, "tradedAmount"),
    DOUBLE(m_availableFunds, kAvailableFunds, "availableFunds"),
    INT32(m_int528, kOrderInt528, "int528"))

TWAP_LAYOUT(TradeRecord,
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    TEXT(m_investorId, kAccount, "investorId"),
    TEXT(m_text12, kTradeText12, "text12"),
    TEXT(m_code, kSymbol, "code"),
    TEXT(m_tradeId, kExecId, "tradeId"),
    CHAR(m_side, kBrokerSide, "side"),
    TEXT(m_orderSysId, kOrderId, "orderSysId"),
    DOUBLE(m_price, kLastPx, "price"),
    VOLUME64(m_volume, kLastQty, "volume"),
    TEXT(m_tradeTime, kTradeTime, "tradeTime"),
    INT32(m_orderRef, kClOrdId, "orderRef"))

// The snapshot's members outside the book; the book, the last, open and close prices and the
// day's volume travel as MDEntries (broker_call_codec.cpp).
TWAP_LAYOUT(QuoteSnapshot,
    TEXT(m_tradingDay, kQuoteTradingDay, "tradingDay"),
    TEXT(m_code, kSymbol, "code"),
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    DOUBLE(m_preClosePrice, kPreClosePrice, "preClosePrice"),
    INT32(m_int144, kQuoteInt144, "int144"),
    INT32(m_int148, kQuoteInt148, "int148"),
    DOUBLE(m_double152, kQuoteDouble152, "double152"),
    INT32(m_int160, kQuoteInt160, "int160"),
    INT32(m_int164, kQuoteInt164, "int164"),
    DOUBLE(m_turnover, kTurnover, "turnover"),
    DOUBLE(m_upperLimitPrice, kSecurityHighLimitPrice, "upperLimitPrice"),
    DOUBLE(m_lowerLimitPrice, kSecurityLowLimitPrice, "lowerLimitPrice"),
    DOUBLE(m_double240, kQuoteDouble240, "double240"),
    DOUBLE(m_double248, kQuoteDouble248, "double248"),
    TEXT(m_updateTime, kQuoteUpdateTime, "updateTime"),
    INT32(m_int420, kQuoteInt420, "int420"),
    CHAR(m_tradingPhase, kTradingSessionSubId, "tradingPhase"),
    INT32(m_int444, kQuoteInt444, "int444"))

// The security list entry starts with the code (Symbol is the group's first field).
TWAP_LAYOUT(SecurityRecord,
    TEXT(m_code, kSymbol, "code"),
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    TEXT(m_shortName, kSecurityShortName, "shortName"),
    TEXT(m_name, kSecurityDesc, "name"),
    CHAR(m_productKind, kBrokerProductKind, "productKind"),
    CHAR(m_securityType, kSecurityType, "securityType"),
    VOLUME32(m_lot, kRoundLot, "lot"),
    VOLUME32(m_maxLimitBuyVolume, kSecurityMaxOrderQty, "maxLimitBuyVolume"),
    VOLUME32(m_minStarVolume, kMinTradeVol, "minStarVolume"),
    VOLUME32(m_maxLimitSellVolume, kMaxSellOrderQty, "maxLimitSellVolume"),
    VOLUME32(m_lot2, kSecondRoundLot, "lot2"),
    VOLUME32(m_maxMarketVolume, kMaxMarketOrderQty, "maxMarketVolume"),
    DOUBLE(m_priceTick, kMinPriceIncrement, "priceTick"),
    DOUBLE(m_preClosePrice, kPriorSettlPrice, "preClosePrice"),
    DOUBLE(m_upperLimitPrice, kSecurityHighLimitPrice, "upperLimitPrice"),
    DOUBLE(m_lowerLimitPrice, kSecurityLowLimitPrice, "lowerLimitPrice"))

// Members without a tag travel in the report's groups, named by their PosType (volumes, in
// NoPositions as LongQty) or PosAmtType (amounts, in NoPosAmt as PosAmt).
TWAP_LAYOUT(PositionRecord,
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    TEXT(m_code, kSymbol, "code"),
    TEXT(m_name, kSecurityDesc, "name"),
    DOUBLE(m_double176, kPositionDouble176, "double176"),
    DOUBLE(m_double184, kPositionDouble184, "double184"),
    INT32(m_int192, kPositionInt192, "int192"),
    INT32(m_int196, kPositionInt196, "int196"),
    DOUBLE(m_totalCost, 0, "XCST"),
    VOLUME32(m_previousVolume, 0, "SOD"),
    VOLUME32(m_sellableVolume, 0, "XSEL"),
    VOLUME32(m_balance, 0, "XBAL"),
    VOLUME32(m_financingVolume, 0, "XFNV"),
    VOLUME32(m_lendingVolume, 0, "XLDV"),
    INT32(m_int248, kPositionInt248, "int248"),
    DOUBLE(m_creditDouble180, kPositionCreditDouble180, "creditDouble180"),
    DOUBLE(m_creditDouble188, kPositionCreditDouble188, "creditDouble188"),
    DOUBLE(m_financingAmount, 0, "XFNA"),
    DOUBLE(m_lendingAmount, 0, "XLDA"))

TWAP_LAYOUT(FundRecord,
    TEXT(m_department, kDepartment, "department"),
    TEXT(m_account, kAccount, "account"),
    CHAR(m_currency, kBrokerCurrency, "currency"),
    DOUBLE(m_double48, kFundDouble48, "double48"),
    DOUBLE(m_available, kCashOutstanding, "available"),
    DOUBLE(m_double80, kFundDouble80, "double80"),
    DOUBLE(m_double88, kFundDouble88, "double88"),
    DOUBLE(m_double96, kFundDouble96, "double96"),
    DOUBLE(m_double112, kFundDouble112, "double112"),
    DOUBLE(m_double128, kFundDouble128, "double128"),
    CHAR(m_char161, kFundChar161, "char161"),
    TEXT(m_text162, kFundText162, "text162"))

TWAP_LAYOUT(CreditFundRecord,
    TEXT(m_department, kDepartment, "department"),
    TEXT(m_account, kAccount, "account"),
    CHAR(m_currency, kBrokerCurrency, "currency"),
    DOUBLE(m_double40, kFundDouble40, "double40"),
    DOUBLE(m_double48, kFundDouble48, "double48"),
    DOUBLE(m_available, kCashOutstanding, "available"),
    DOUBLE(m_double80, kFundDouble80, "double80"),
    DOUBLE(m_double88, kFundDouble88, "double88"),
    DOUBLE(m_double96, kFundDouble96, "double96"),
    DOUBLE(m_double112, kFundDouble112, "double112"),
    DOUBLE(m_double128, kFundDouble128, "double128"),
    CHAR(m_char144, kFundChar144, "char144"),
    TEXT(m_text145, kFundText145, "text145"),
    CHAR(m_char161, kFundChar161, "char161"),
    TEXT(m_text162, kFundText162, "text162"),
    DOUBLE(m_double200, kFundDouble200, "double200"),
    DOUBLE(m_double208, kFundDouble208, "double208"),
    DOUBLE(m_double216, kFundDouble216, "double216"),
    DOUBLE(m_double224, kFundDouble224, "double224"))

TWAP_LAYOUT(RealTimeMarginRecord, BYTES(m_bytes, "bytes"))
TWAP_LAYOUT(CreditInfoRecord,
    DOUBLE(m_frozenCash, 0, "frozenCash"),
    DOUBLE(m_netAssets, 0, "netAssets"),
    DOUBLE(m_maintenanceRatio, 0, "maintenanceRatio"))
TWAP_LAYOUT(ShareholderAccount,
    TEXT(m_investorId, 0, "investorId"),
    EXCHANGE(m_exchange, 0, "exchange"),
    TEXT(m_shareholderId, 0, "shareholderId"),
    CHAR(m_char28, 0, "char28"),
    CHAR(m_char29, 0, "char29"))
TWAP_LAYOUT(CommissionRate,
    TEXT(m_text0, 0, "text0"), CHAR(m_code14, 0, "code14"),
    CHAR(m_code15, 0, "code15"), CHAR(m_code48, 0, "code48"),
    DOUBLE(m_rate, 0, "rate"), DOUBLE(m_minimum, 0, "minimum"))
TWAP_LAYOUT(ExchangeFeeRate,
    EXCHANGE(m_exchange, 0, "exchange"),
    DOUBLE(m_transferRate, 0, "transferRate"),
    DOUBLE(m_stampTaxRate, 0, "stampTaxRate"))
TWAP_LAYOUT(PriceTickRow,
    TEXT(m_text0, 0, "text0"), TEXT(m_text16, 0, "text16"),
    DOUBLE(m_priceTick, 0, "priceTick"))
TWAP_LAYOUT(RepoInTransitRow,
    TEXT(m_date, 0, "date"), DOUBLE(m_double208, 0, "double208"),
    DOUBLE(m_double240, 0, "double240"), DOUBLE(m_double248, 0, "double248"))
TWAP_LAYOUT(NewShareInfoRow, BYTES(m_bytes, "bytes"))
TWAP_LAYOUT(EligibleSecurityRow,
    EXCHANGE(m_exchange, 0, "exchange"), TEXT(m_code, 0, "code"))
TWAP_LAYOUT(NewShareQuotaRow, BYTES(m_bytes, "bytes"))
TWAP_LAYOUT(DebtRow, BYTES(m_bytes, "bytes"))
TWAP_LAYOUT(FinancingPositionRow, BYTES(m_bytes, "bytes"))
TWAP_LAYOUT(LendingPositionRow, BYTES(m_bytes, "bytes"))

TWAP_LAYOUT(QueryFundsRequest, TEXT(m_account, kAccount, "account"))
TWAP_LAYOUT(QueryPositionsRequest, TEXT(m_investorId, kAccount, "investorId"))
TWAP_LAYOUT(QueryShareholderAccountsRequest,
    TEXT(m_investorId, 0, "investorId"))
TWAP_LAYOUT(QueryCommissionRatesRequest,
    TEXT(m_investorId, 0, "investorId"))
TWAP_LAYOUT(QueryExchangeFeeRatesRequest, CHAR(m_zero, 0, "zero"))
TWAP_LAYOUT(QueryOrdersRequest,
    TEXT(m_investorId, kAccount, "investorId"),
    INT32(m_maxCount, kMaxReportCount, "maxCount"))
TWAP_LAYOUT(QueryTradesRequest, TEXT(m_investorId, 0, "investorId"))
TWAP_LAYOUT(QuerySecuritiesRequest,
    EXCHANGE(m_exchange, kSecurityExchange, "exchange"),
    TEXT(m_code, kSymbol, "code"))
TWAP_LAYOUT(QueryPriceTicksRequest, CHAR(m_zero, 0, "zero"))
TWAP_LAYOUT(QueryRepoInTransitRequest, TEXT(m_investorId, 0, "investorId"))
TWAP_LAYOUT(QueryRealTimeMarginRequest,
    TEXT(m_investorId, 0, "investorId"))
TWAP_LAYOUT(QueryNewShareInfoRequest, BYTES(m_zero, "zero"))
TWAP_LAYOUT(QueryEligibleSecuritiesRequest, BYTES(m_zero, "zero"))
TWAP_LAYOUT(QueryNewShareQuotaRequest, TEXT(m_investorId, 0, "investorId"))
TWAP_LAYOUT(QueryCreditInfoRequest, BYTES(m_zero, "zero"))
TWAP_LAYOUT(QueryDebtsRequest, BYTES(m_zero, "zero"))
TWAP_LAYOUT(QueryFinancingPositionsRequest, BYTES(m_zero, "zero"))
TWAP_LAYOUT(QueryLendingPositionsRequest, BYTES(m_zero, "zero"))

TWAP_LAYOUT(MaxOrderVolumeRecord,
    EXCHANGE(m_exchange, 0, "exchange"),
    TEXT(m_code, 0, "code"),
    TEXT(m_shareholderId, 0, "shareholderId"),
    CHAR(m_side, 0, "side"),
    CHAR(m_priceKind, 0, "priceKind"),
    CHAR(m_timeCondition, 0, "timeCondition"),
    CHAR(m_volumeCondition, 0, "volumeCondition"),
    DOUBLE(m_price, 0, "price"),
    CHAR(m_flag88, 0, "flag88"),
    VOLUME32(m_maxVolume, 0, "maxVolume"),
    CHAR(m_flag117, 0, "flag117"))
TWAP_LAYOUT(InputTransferFundField,
    TEXT(m_department, 0, "department"),
    TEXT(m_account, 0, "account"),
    CHAR(m_currency, 0, "currency"),
    INT32(m_requestId, 0, "requestId"),
    CHAR(m_transferKind, 0, "transferKind"),
    DOUBLE(m_amount, 0, "amount"),
    CHAR(m_char56, 0, "char56"),
    SECRET(m_fundPassword, kPassword, "fundPassword"),
    SECRET(m_bankPassword, kBankPassword, "bankPassword"),
    CHAR(m_flag171, 0, "flag171"))
TWAP_LAYOUT(TransferReport,
    TEXT(m_department, 0, "department"),
    TEXT(m_account, 0, "account"),
    CHAR(m_currency, 0, "currency"),
    INT32(m_requestId, 0, "requestId"),
    CHAR(m_transferKind, 0, "transferKind"),
    DOUBLE(m_amount, 0, "amount"),
    CHAR(m_status, 0, "status"),
    TEXT(m_statusMsg, 0, "statusMsg"))
TWAP_LAYOUT(InquiryFundRequest,
    TEXT(m_account, 0, "account"),
    CHAR(m_currency, 0, "currency"),
    TEXT(m_department, 0, "department"))
TWAP_LAYOUT(FastSystemFundRecord,
    TEXT(m_text0, 0, "text0"), TEXT(m_text16, 0, "text16"),
    TEXT(m_text32, 0, "text32"), DOUBLE(m_available, 0, "available"))
TWAP_LAYOUT(BankAccountFundRecord, DOUBLE(m_bankBalance, 0, "bankBalance"))

TWAP_LAYOUT(VasLoginRecord,
    TEXT(m_account, 0, "account"),
    SECRET(m_password, kPassword, "password"),
    CHAR(m_flag544, 0, "flag544"))
TWAP_LAYOUT(VasLoginResponse, TEXT(m_account, 0, "account"))
TWAP_LAYOUT(VasLogoutRecord, TEXT(m_userId, 0, "userId"))
TWAP_LAYOUT(LastLoginQuery,
    TEXT(m_account, 0, "account"), CHAR(m_accountKind, 0, "accountKind"),
    CHAR(m_flag14, 0, "flag14"),   CHAR(m_flag52, 0, "flag52"),
    INT32(m_int56, 0, "int56"))
TWAP_LAYOUT(LastLoginRecord,
    TEXT(m_account, 0, "account"), TEXT(m_ip, 0, "ip"),
    TEXT(m_mac, 0, "mac"),         TEXT(m_date, 0, "date"),
    TEXT(m_time, 0, "time"))

#undef TWAP_MEMBER
#undef TEXT
#undef SECRET
#undef CHAR
#undef EXCHANGE
#undef INT32
#undef VOLUME32
#undef VOLUME64
#undef DOUBLE
#undef BYTES

#undef TWAP_LAYOUT
template <>
struct LayoutTable<void> {
  static RecordLayout Get() { return {}; }
};

}  // namespace

RecordLayout LayoutOf(BrokerMethod method) {
  switch (method) {
#define TWAP_LAYOUT_OF_METHOD(name, shape, record) \
  case BrokerMethod::k##name:                      \
    return LayoutTable<std::remove_cv_t<record>>::Get();
#define TWAP_LAYOUT_OF_LISTED(Name, WireName, Record) TWAP_LAYOUT_OF_METHOD(WireName, , Record)
    TWAP_BROKER_METHODS(TWAP_LAYOUT_OF_METHOD, TWAP_LAYOUT_OF_LISTED, TWAP_LAYOUT_OF_LISTED, TWAP_LAYOUT_OF_LISTED,
                        TWAP_LAYOUT_OF_LISTED)
#undef TWAP_LAYOUT_OF_LISTED
#undef TWAP_LAYOUT_OF_METHOD
    case BrokerMethod::kCount:
      break;
  }
  return {};
}

}  // namespace twap::fix::codec
