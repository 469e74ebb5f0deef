// The meaningful members of every record of the broker interfaces and where each travels
// (docs/fix.md, "Mapping", lists the same). Members not listed are the records' m_reservedNNN bytes.
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "fix_adapter/broker_call_codec_fields.h"

namespace twap::fix::codec {

namespace {

#define TWAP_MEMBER(R, m, tagNumber, name, kind, nonNegative, secret) \
  MemberField { tagNumber, name, ValueKind::kind, offsetof(R, m), sizeof(R::m), nonNegative, secret }
#define TEXT(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kText, false, false)
#define SECRET(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kText, false, true)
#define CHAR(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kChar, false, false)
#define EXCHANGE(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kExchange, false, false)
#define INT32(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kInt32, false, false)
#define VOLUME32(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kInt32, true, false)
#define VOLUME64(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kInt64, true, false)
#define DOUBLE(R, m, tagNumber, name) TWAP_MEMBER(R, m, tagNumber, name, kDouble, false, false)
#define BYTES(R, m, name) TWAP_MEMBER(R, m, 0, name, kBytes, false, false)

using namespace tag;

constexpr MemberField kConnectionInfo[] = {
    TEXT(ConnectionInfo, m_localIp, 0, "localIp"),   INT32(ConnectionInfo, m_localPort, 0, "localPort"),
    TEXT(ConnectionInfo, m_publicIp, 0, "publicIp"), INT32(ConnectionInfo, m_publicPort, 0, "publicPort"),
    TEXT(ConnectionInfo, m_mac, 0, "mac"),
};

constexpr MemberField kLoginRecord[] = {
    TEXT(LoginRecord, m_account, kUsername, "account"),
    CHAR(LoginRecord, m_accountKind, kLoginAccountKind, "accountKind"),
    SECRET(LoginRecord, m_password, kPassword, "password"),
    TEXT(LoginRecord, m_productName, kProductName, "productName"),
    TEXT(LoginRecord, m_productName2, kProductName2, "productName2"),
    TEXT(LoginRecord, m_terminalInfo, kTerminalInfo, "terminalInfo"),
    TEXT(LoginRecord, m_localIp, kLocalIp, "localIp"),
    TEXT(LoginRecord, m_mac, kMacAddress, "mac"),
    CHAR(LoginRecord, m_flag428, kLoginFlag428, "flag428"),
    TEXT(LoginRecord, m_diskSerial, kDiskSerial, "diskSerial"),
};

constexpr MemberField kLoginResponse[] = {
    TEXT(LoginResponse, m_account, kUsername, "account"),
    INT32(LoginResponse, m_frontId, kFrontId, "frontId"),
    INT32(LoginResponse, m_sessionId, kSessionNumber, "sessionId"),
    INT32(LoginResponse, m_maxOrderRef, kMaxOrderRef, "maxOrderRef"),
    TEXT(LoginResponse, m_tradingDay, kTradeDate, "tradingDay"),
    TEXT(LoginResponse, m_investorId, kAccount, "investorId"),
};

constexpr MemberField kLogoutRecord[] = {TEXT(LogoutRecord, m_account, kUsername, "account")};

constexpr MemberField kOrderEntryRecord[] = {
    EXCHANGE(OrderEntryRecord, m_exchange, kSecurityExchange, "exchange"),
    TEXT(OrderEntryRecord, m_investorId, kAccount, "investorId"),
    TEXT(OrderEntryRecord, m_shareholderId, kPartyId, "shareholderId"),
    TEXT(OrderEntryRecord, m_code, kSymbol, "code"),
    CHAR(OrderEntryRecord, m_side, kBrokerSide, "side"),
    DOUBLE(OrderEntryRecord, m_price, kPrice, "price"),
    VOLUME32(OrderEntryRecord, m_volume, kOrderQty, "volume"),
    CHAR(OrderEntryRecord, m_priceKind, kBrokerPriceKind, "priceKind"),
    CHAR(OrderEntryRecord, m_timeCondition, kBrokerTimeCondition, "timeCondition"),
    CHAR(OrderEntryRecord, m_volumeCondition, kBrokerVolumeCondition, "volumeCondition"),
    INT32(OrderEntryRecord, m_orderRef, kClOrdId, "orderRef"),
    CHAR(OrderEntryRecord, m_flag100, kOrderFlag100, "flag100"),
    CHAR(OrderEntryRecord, m_flag132, kOrderFlag132, "flag132"),
    TEXT(OrderEntryRecord, m_remark, kStrategyRemark, "remark"),
    INT32(OrderEntryRecord, m_userInt, kChaseNumber, "chaseNumber"),
};

constexpr MemberField kCancelRecord[] = {
    EXCHANGE(CancelRecord, m_exchange, kSecurityExchange, "exchange"),
    INT32(CancelRecord, m_frontId, kFrontId, "frontId"),
    INT32(CancelRecord, m_sessionId, kSessionNumber, "sessionId"),
    INT32(CancelRecord, m_orderRef, kOrigClOrdId, "orderRef"),
    TEXT(CancelRecord, m_orderSysId, kOrderId, "orderSysId"),
    CHAR(CancelRecord, m_actionFlag, kCancelActionFlag, "actionFlag"),
    INT32(CancelRecord, m_cancelRef, kClOrdId, "cancelRef"),
};

constexpr MemberField kOrderRecord[] = {
    EXCHANGE(OrderRecord, m_exchange, kSecurityExchange, "exchange"),
    TEXT(OrderRecord, m_investorId, kAccount, "investorId"),
    TEXT(OrderRecord, m_code, kSymbol, "code"),
    CHAR(OrderRecord, m_side, kBrokerSide, "side"),
    CHAR(OrderRecord, m_priceKind, kBrokerPriceKind, "priceKind"),
    CHAR(OrderRecord, m_timeCondition, kBrokerTimeCondition, "timeCondition"),
    CHAR(OrderRecord, m_volumeCondition, kBrokerVolumeCondition, "volumeCondition"),
    DOUBLE(OrderRecord, m_price, kPrice, "price"),
    VOLUME32(OrderRecord, m_volume, kOrderQty, "volume"),
    TEXT(OrderRecord, m_remark, kStrategyRemark, "remark"),
    INT32(OrderRecord, m_userInt, kChaseNumber, "chaseNumber"),
    INT32(OrderRecord, m_requestId, kOrderRequestNumber, "requestId"),
    INT32(OrderRecord, m_frontId, kFrontId, "frontId"),
    INT32(OrderRecord, m_sessionId, kSessionNumber, "sessionId"),
    INT32(OrderRecord, m_orderRef, kClOrdId, "orderRef"),
    TEXT(OrderRecord, m_orderSysId, kOrderId, "orderSysId"),
    CHAR(OrderRecord, m_orderStatus, kBrokerOrderStatus, "orderStatus"),
    CHAR(OrderRecord, m_statusCode2, kBrokerStatusCode2, "statusCode2"),
    TEXT(OrderRecord, m_statusMsg, kOrderStatusText, "statusMsg"),
    VOLUME32(OrderRecord, m_tradedVolume, kCumQty, "tradedVolume"),
    TEXT(OrderRecord, m_insertTime, kOrderInsertTime, "insertTime"),
    TEXT(OrderRecord, m_cancelTime, kOrderCancelTime, "cancelTime"),
    TEXT(OrderRecord, m_updateTime, kOrderUpdateTime, "updateTime"),
    DOUBLE(OrderRecord, m_tradedAmount, kGrossTradeAmt, "tradedAmount"),
    DOUBLE(OrderRecord, m_availableFunds, kAvailableFunds, "availableFunds"),
    INT32(OrderRecord, m_int528, kOrderInt528, "int528"),
};

constexpr MemberField kTradeRecord[] = {
    EXCHANGE(TradeRecord, m_exchange, kSecurityExchange, "exchange"),
    TEXT(TradeRecord, m_investorId, kAccount, "investorId"),
    TEXT(TradeRecord, m_text12, kTradeText12, "text12"),
    TEXT(TradeRecord, m_code, kSymbol, "code"),
    TEXT(TradeRecord, m_tradeId, kExecId, "tradeId"),
    CHAR(TradeRecord, m_side, kBrokerSide, "side"),
    TEXT(TradeRecord, m_orderSysId, kOrderId, "orderSysId"),
    DOUBLE(TradeRecord, m_price, kLastPx, "price"),
    VOLUME64(TradeRecord, m_volume, kLastQty, "volume"),
    TEXT(TradeRecord, m_tradeTime, kTradeTime, "tradeTime"),
    INT32(TradeRecord, m_orderRef, kClOrdId, "orderRef"),
};

// The snapshot's members outside the book; the book, the last, open and close prices and the
// day's volume travel as MDEntries (broker_call_codec.cpp).
constexpr MemberField kQuoteSnapshot[] = {
    TEXT(QuoteSnapshot, m_tradingDay, kQuoteTradingDay, "tradingDay"),
    TEXT(QuoteSnapshot, m_code, kSymbol, "code"),
    EXCHANGE(QuoteSnapshot, m_exchange, kSecurityExchange, "exchange"),
    DOUBLE(QuoteSnapshot, m_preClosePrice, kPreClosePrice, "preClosePrice"),
    INT32(QuoteSnapshot, m_int144, kQuoteInt144, "int144"),
    INT32(QuoteSnapshot, m_int148, kQuoteInt148, "int148"),
    DOUBLE(QuoteSnapshot, m_double152, kQuoteDouble152, "double152"),
    INT32(QuoteSnapshot, m_int160, kQuoteInt160, "int160"),
    INT32(QuoteSnapshot, m_int164, kQuoteInt164, "int164"),
    DOUBLE(QuoteSnapshot, m_turnover, kTurnover, "turnover"),
    DOUBLE(QuoteSnapshot, m_upperLimitPrice, kSecurityHighLimitPrice, "upperLimitPrice"),
    DOUBLE(QuoteSnapshot, m_lowerLimitPrice, kSecurityLowLimitPrice, "lowerLimitPrice"),
    DOUBLE(QuoteSnapshot, m_double240, kQuoteDouble240, "double240"),
    DOUBLE(QuoteSnapshot, m_double248, kQuoteDouble248, "double248"),
    TEXT(QuoteSnapshot, m_updateTime, kQuoteUpdateTime, "updateTime"),
    INT32(QuoteSnapshot, m_int420, kQuoteInt420, "int420"),
    CHAR(QuoteSnapshot, m_tradingPhase, kTradingSessionSubId, "tradingPhase"),
    INT32(QuoteSnapshot, m_int444, kQuoteInt444, "int444"),
};

// The security list entry starts with the code (Symbol is the group's first field).
constexpr MemberField kSecurityRecord[] = {
    TEXT(SecurityRecord, m_code, kSymbol, "code"),
    EXCHANGE(SecurityRecord, m_exchange, kSecurityExchange, "exchange"),
    TEXT(SecurityRecord, m_shortName, kSecurityShortName, "shortName"),
    TEXT(SecurityRecord, m_name, kSecurityDesc, "name"),
    CHAR(SecurityRecord, m_productKind, kBrokerProductKind, "productKind"),
    CHAR(SecurityRecord, m_securityType, kSecurityType, "securityType"),
    VOLUME32(SecurityRecord, m_lot, kRoundLot, "lot"),
    VOLUME32(SecurityRecord, m_maxLimitBuyVolume, kSecurityMaxOrderQty, "maxLimitBuyVolume"),
    VOLUME32(SecurityRecord, m_minStarVolume, kMinTradeVol, "minStarVolume"),
    VOLUME32(SecurityRecord, m_maxLimitSellVolume, kMaxSellOrderQty, "maxLimitSellVolume"),
    VOLUME32(SecurityRecord, m_lot2, kSecondRoundLot, "lot2"),
    VOLUME32(SecurityRecord, m_maxMarketVolume, kMaxMarketOrderQty, "maxMarketVolume"),
    DOUBLE(SecurityRecord, m_priceTick, kMinPriceIncrement, "priceTick"),
    DOUBLE(SecurityRecord, m_preClosePrice, kPriorSettlPrice, "preClosePrice"),
    DOUBLE(SecurityRecord, m_upperLimitPrice, kSecurityHighLimitPrice, "upperLimitPrice"),
    DOUBLE(SecurityRecord, m_lowerLimitPrice, kSecurityLowLimitPrice, "lowerLimitPrice"),
};

// Members without a tag travel in the report's groups, named by their PosType (volumes, in
// NoPositions as LongQty) or PosAmtType (amounts, in NoPosAmt as PosAmt).
constexpr MemberField kPositionRecord[] = {
    EXCHANGE(PositionRecord, m_exchange, kSecurityExchange, "exchange"),
    TEXT(PositionRecord, m_code, kSymbol, "code"),
    TEXT(PositionRecord, m_name, kSecurityDesc, "name"),
    DOUBLE(PositionRecord, m_double176, kPositionDouble176, "double176"),
    DOUBLE(PositionRecord, m_double184, kPositionDouble184, "double184"),
    INT32(PositionRecord, m_int192, kPositionInt192, "int192"),
    INT32(PositionRecord, m_int196, kPositionInt196, "int196"),
    DOUBLE(PositionRecord, m_totalCost, 0, "XCST"),
    VOLUME32(PositionRecord, m_previousVolume, 0, "SOD"),
    VOLUME32(PositionRecord, m_sellableVolume, 0, "XSEL"),
    VOLUME32(PositionRecord, m_balance, 0, "XBAL"),
    VOLUME32(PositionRecord, m_financingVolume, 0, "XFNV"),
    VOLUME32(PositionRecord, m_lendingVolume, 0, "XLDV"),
    INT32(PositionRecord, m_int248, kPositionInt248, "int248"),
    DOUBLE(PositionRecord, m_creditDouble180, kPositionCreditDouble180, "creditDouble180"),
    DOUBLE(PositionRecord, m_creditDouble188, kPositionCreditDouble188, "creditDouble188"),
    DOUBLE(PositionRecord, m_financingAmount, 0, "XFNA"),
    DOUBLE(PositionRecord, m_lendingAmount, 0, "XLDA"),
};

constexpr MemberField kFundRecord[] = {
    TEXT(FundRecord, m_department, kDepartment, "department"),
    TEXT(FundRecord, m_account, kAccount, "account"),
    CHAR(FundRecord, m_currency, kBrokerCurrency, "currency"),
    DOUBLE(FundRecord, m_double48, kFundDouble48, "double48"),
    DOUBLE(FundRecord, m_available, kCashOutstanding, "available"),
    DOUBLE(FundRecord, m_double80, kFundDouble80, "double80"),
    DOUBLE(FundRecord, m_double88, kFundDouble88, "double88"),
    DOUBLE(FundRecord, m_double96, kFundDouble96, "double96"),
    DOUBLE(FundRecord, m_double112, kFundDouble112, "double112"),
    DOUBLE(FundRecord, m_double128, kFundDouble128, "double128"),
    CHAR(FundRecord, m_char161, kFundChar161, "char161"),
    TEXT(FundRecord, m_text162, kFundText162, "text162"),
};

constexpr MemberField kCreditFundRecord[] = {
    TEXT(CreditFundRecord, m_department, kDepartment, "department"),
    TEXT(CreditFundRecord, m_account, kAccount, "account"),
    CHAR(CreditFundRecord, m_currency, kBrokerCurrency, "currency"),
    DOUBLE(CreditFundRecord, m_double40, kFundDouble40, "double40"),
    DOUBLE(CreditFundRecord, m_double48, kFundDouble48, "double48"),
    DOUBLE(CreditFundRecord, m_available, kCashOutstanding, "available"),
    DOUBLE(CreditFundRecord, m_double80, kFundDouble80, "double80"),
    DOUBLE(CreditFundRecord, m_double88, kFundDouble88, "double88"),
    DOUBLE(CreditFundRecord, m_double96, kFundDouble96, "double96"),
    DOUBLE(CreditFundRecord, m_double112, kFundDouble112, "double112"),
    DOUBLE(CreditFundRecord, m_double128, kFundDouble128, "double128"),
    CHAR(CreditFundRecord, m_char144, kFundChar144, "char144"),
    TEXT(CreditFundRecord, m_text145, kFundText145, "text145"),
    CHAR(CreditFundRecord, m_char161, kFundChar161, "char161"),
    TEXT(CreditFundRecord, m_text162, kFundText162, "text162"),
    DOUBLE(CreditFundRecord, m_double200, kFundDouble200, "double200"),
    DOUBLE(CreditFundRecord, m_double208, kFundDouble208, "double208"),
    DOUBLE(CreditFundRecord, m_double216, kFundDouble216, "double216"),
    DOUBLE(CreditFundRecord, m_double224, kFundDouble224, "double224"),
};

constexpr MemberField kRealTimeMarginRecord[] = {BYTES(RealTimeMarginRecord, m_bytes, "bytes")};
constexpr MemberField kCreditInfoRecord[] = {
    DOUBLE(CreditInfoRecord, m_frozenCash, 0, "frozenCash"),
    DOUBLE(CreditInfoRecord, m_netAssets, 0, "netAssets"),
    DOUBLE(CreditInfoRecord, m_maintenanceRatio, 0, "maintenanceRatio"),
};
constexpr MemberField kShareholderAccount[] = {
    TEXT(ShareholderAccount, m_investorId, 0, "investorId"),
    EXCHANGE(ShareholderAccount, m_exchange, 0, "exchange"),
    TEXT(ShareholderAccount, m_shareholderId, 0, "shareholderId"),
    CHAR(ShareholderAccount, m_char28, 0, "char28"),
    CHAR(ShareholderAccount, m_char29, 0, "char29"),
};
constexpr MemberField kCommissionRate[] = {
    TEXT(CommissionRate, m_text0, 0, "text0"), CHAR(CommissionRate, m_code14, 0, "code14"),
    CHAR(CommissionRate, m_code15, 0, "code15"), CHAR(CommissionRate, m_code48, 0, "code48"),
    DOUBLE(CommissionRate, m_rate, 0, "rate"), DOUBLE(CommissionRate, m_minimum, 0, "minimum"),
};
constexpr MemberField kExchangeFeeRate[] = {
    EXCHANGE(ExchangeFeeRate, m_exchange, 0, "exchange"),
    DOUBLE(ExchangeFeeRate, m_transferRate, 0, "transferRate"),
    DOUBLE(ExchangeFeeRate, m_stampTaxRate, 0, "stampTaxRate"),
};
constexpr MemberField kPriceTickRow[] = {
    TEXT(PriceTickRow, m_text0, 0, "text0"), TEXT(PriceTickRow, m_text16, 0, "text16"),
    DOUBLE(PriceTickRow, m_priceTick, 0, "priceTick"),
};
constexpr MemberField kRepoInTransitRow[] = {
    TEXT(RepoInTransitRow, m_date, 0, "date"), DOUBLE(RepoInTransitRow, m_double208, 0, "double208"),
    DOUBLE(RepoInTransitRow, m_double240, 0, "double240"), DOUBLE(RepoInTransitRow, m_double248, 0, "double248"),
};
constexpr MemberField kNewShareInfoRow[] = {BYTES(NewShareInfoRow, m_bytes, "bytes")};
constexpr MemberField kEligibleSecurityRow[] = {
    EXCHANGE(EligibleSecurityRow, m_exchange, 0, "exchange"), TEXT(EligibleSecurityRow, m_code, 0, "code"),
};
constexpr MemberField kNewShareQuotaRow[] = {BYTES(NewShareQuotaRow, m_bytes, "bytes")};
constexpr MemberField kDebtRow[] = {BYTES(DebtRow, m_bytes, "bytes")};
constexpr MemberField kFinancingPositionRow[] = {BYTES(FinancingPositionRow, m_bytes, "bytes")};
constexpr MemberField kLendingPositionRow[] = {BYTES(LendingPositionRow, m_bytes, "bytes")};

constexpr MemberField kQueryFundsRequest[] = {TEXT(QueryFundsRequest, m_account, kAccount, "account")};
constexpr MemberField kQueryPositionsRequest[] = {TEXT(QueryPositionsRequest, m_investorId, kAccount, "investorId")};
constexpr MemberField kQueryShareholderAccountsRequest[] = {
    TEXT(QueryShareholderAccountsRequest, m_investorId, 0, "investorId")};
constexpr MemberField kQueryCommissionRatesRequest[] = {
    TEXT(QueryCommissionRatesRequest, m_investorId, 0, "investorId")};
constexpr MemberField kQueryExchangeFeeRatesRequest[] = {CHAR(QueryExchangeFeeRatesRequest, m_zero, 0, "zero")};
constexpr MemberField kQueryOrdersRequest[] = {
    TEXT(QueryOrdersRequest, m_investorId, kAccount, "investorId"),
    INT32(QueryOrdersRequest, m_maxCount, kMaxReportCount, "maxCount"),
};
constexpr MemberField kQueryTradesRequest[] = {TEXT(QueryTradesRequest, m_investorId, 0, "investorId")};
constexpr MemberField kQuerySecuritiesRequest[] = {
    EXCHANGE(QuerySecuritiesRequest, m_exchange, kSecurityExchange, "exchange"),
    TEXT(QuerySecuritiesRequest, m_code, kSymbol, "code"),
};
constexpr MemberField kQueryPriceTicksRequest[] = {CHAR(QueryPriceTicksRequest, m_zero, 0, "zero")};
constexpr MemberField kQueryRepoInTransitRequest[] = {TEXT(QueryRepoInTransitRequest, m_investorId, 0, "investorId")};
constexpr MemberField kQueryRealTimeMarginRequest[] = {
    TEXT(QueryRealTimeMarginRequest, m_investorId, 0, "investorId")};
constexpr MemberField kQueryNewShareInfoRequest[] = {BYTES(QueryNewShareInfoRequest, m_zero, "zero")};
constexpr MemberField kQueryEligibleSecuritiesRequest[] = {BYTES(QueryEligibleSecuritiesRequest, m_zero, "zero")};
constexpr MemberField kQueryNewShareQuotaRequest[] = {TEXT(QueryNewShareQuotaRequest, m_investorId, 0, "investorId")};
constexpr MemberField kQueryCreditInfoRequest[] = {BYTES(QueryCreditInfoRequest, m_zero, "zero")};
constexpr MemberField kQueryDebtsRequest[] = {BYTES(QueryDebtsRequest, m_zero, "zero")};
constexpr MemberField kQueryFinancingPositionsRequest[] = {BYTES(QueryFinancingPositionsRequest, m_zero, "zero")};
constexpr MemberField kQueryLendingPositionsRequest[] = {BYTES(QueryLendingPositionsRequest, m_zero, "zero")};

constexpr MemberField kMaxOrderVolumeRecord[] = {
    EXCHANGE(MaxOrderVolumeRecord, m_exchange, 0, "exchange"),
    TEXT(MaxOrderVolumeRecord, m_code, 0, "code"),
    TEXT(MaxOrderVolumeRecord, m_shareholderId, 0, "shareholderId"),
    CHAR(MaxOrderVolumeRecord, m_side, 0, "side"),
    CHAR(MaxOrderVolumeRecord, m_priceKind, 0, "priceKind"),
    CHAR(MaxOrderVolumeRecord, m_timeCondition, 0, "timeCondition"),
    CHAR(MaxOrderVolumeRecord, m_volumeCondition, 0, "volumeCondition"),
    DOUBLE(MaxOrderVolumeRecord, m_price, 0, "price"),
    CHAR(MaxOrderVolumeRecord, m_flag88, 0, "flag88"),
    VOLUME32(MaxOrderVolumeRecord, m_maxVolume, 0, "maxVolume"),
    CHAR(MaxOrderVolumeRecord, m_flag117, 0, "flag117"),
};
constexpr MemberField kInputTransferFundField[] = {
    TEXT(InputTransferFundField, m_department, 0, "department"),
    TEXT(InputTransferFundField, m_account, 0, "account"),
    CHAR(InputTransferFundField, m_currency, 0, "currency"),
    INT32(InputTransferFundField, m_requestId, 0, "requestId"),
    CHAR(InputTransferFundField, m_transferKind, 0, "transferKind"),
    DOUBLE(InputTransferFundField, m_amount, 0, "amount"),
    CHAR(InputTransferFundField, m_char56, 0, "char56"),
    SECRET(InputTransferFundField, m_fundPassword, kPassword, "fundPassword"),
    SECRET(InputTransferFundField, m_bankPassword, kBankPassword, "bankPassword"),
    CHAR(InputTransferFundField, m_flag171, 0, "flag171"),
};
constexpr MemberField kTransferReport[] = {
    TEXT(TransferReport, m_department, 0, "department"),
    TEXT(TransferReport, m_account, 0, "account"),
    CHAR(TransferReport, m_currency, 0, "currency"),
    INT32(TransferReport, m_requestId, 0, "requestId"),
    CHAR(TransferReport, m_transferKind, 0, "transferKind"),
    DOUBLE(TransferReport, m_amount, 0, "amount"),
    CHAR(TransferReport, m_status, 0, "status"),
    TEXT(TransferReport, m_statusMsg, 0, "statusMsg"),
};
constexpr MemberField kInquiryFundRequest[] = {
    TEXT(InquiryFundRequest, m_account, 0, "account"),
    CHAR(InquiryFundRequest, m_currency, 0, "currency"),
    TEXT(InquiryFundRequest, m_department, 0, "department"),
};
constexpr MemberField kFastSystemFundRecord[] = {
    TEXT(FastSystemFundRecord, m_text0, 0, "text0"), TEXT(FastSystemFundRecord, m_text16, 0, "text16"),
    TEXT(FastSystemFundRecord, m_text32, 0, "text32"), DOUBLE(FastSystemFundRecord, m_available, 0, "available"),
};
constexpr MemberField kBankAccountFundRecord[] = {DOUBLE(BankAccountFundRecord, m_bankBalance, 0, "bankBalance")};

constexpr MemberField kVasLoginRecord[] = {
    TEXT(VasLoginRecord, m_account, 0, "account"),
    SECRET(VasLoginRecord, m_password, kPassword, "password"),
    CHAR(VasLoginRecord, m_flag544, 0, "flag544"),
};
constexpr MemberField kVasLoginResponse[] = {TEXT(VasLoginResponse, m_account, 0, "account")};
constexpr MemberField kVasLogoutRecord[] = {TEXT(VasLogoutRecord, m_userId, 0, "userId")};
constexpr MemberField kLastLoginQuery[] = {
    TEXT(LastLoginQuery, m_account, 0, "account"), CHAR(LastLoginQuery, m_accountKind, 0, "accountKind"),
    CHAR(LastLoginQuery, m_flag14, 0, "flag14"),   CHAR(LastLoginQuery, m_flag52, 0, "flag52"),
    INT32(LastLoginQuery, m_int56, 0, "int56"),
};
constexpr MemberField kLastLoginRecord[] = {
    TEXT(LastLoginRecord, m_account, 0, "account"), TEXT(LastLoginRecord, m_ip, 0, "ip"),
    TEXT(LastLoginRecord, m_mac, 0, "mac"),         TEXT(LastLoginRecord, m_date, 0, "date"),
    TEXT(LastLoginRecord, m_time, 0, "time"),
};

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

template <class Record>
struct LayoutTable;
#define TWAP_LAYOUT(Record)                                                 \
  template <>                                                               \
  struct LayoutTable<Record> {                                              \
    static RecordLayout Get() { return {k##Record, std::size(k##Record)}; } \
  };
TWAP_LAYOUT(ConnectionInfo)
TWAP_LAYOUT(LoginRecord)
TWAP_LAYOUT(LoginResponse)
TWAP_LAYOUT(LogoutRecord)
TWAP_LAYOUT(OrderEntryRecord)
TWAP_LAYOUT(CancelRecord)
TWAP_LAYOUT(OrderRecord)
TWAP_LAYOUT(TradeRecord)
TWAP_LAYOUT(QuoteSnapshot)
TWAP_LAYOUT(SecurityRecord)
TWAP_LAYOUT(PositionRecord)
TWAP_LAYOUT(FundRecord)
TWAP_LAYOUT(CreditFundRecord)
TWAP_LAYOUT(RealTimeMarginRecord)
TWAP_LAYOUT(CreditInfoRecord)
TWAP_LAYOUT(ShareholderAccount)
TWAP_LAYOUT(CommissionRate)
TWAP_LAYOUT(ExchangeFeeRate)
TWAP_LAYOUT(PriceTickRow)
TWAP_LAYOUT(RepoInTransitRow)
TWAP_LAYOUT(NewShareInfoRow)
TWAP_LAYOUT(EligibleSecurityRow)
TWAP_LAYOUT(NewShareQuotaRow)
TWAP_LAYOUT(DebtRow)
TWAP_LAYOUT(FinancingPositionRow)
TWAP_LAYOUT(LendingPositionRow)
TWAP_LAYOUT(QueryFundsRequest)
TWAP_LAYOUT(QueryPositionsRequest)
TWAP_LAYOUT(QueryShareholderAccountsRequest)
TWAP_LAYOUT(QueryCommissionRatesRequest)
TWAP_LAYOUT(QueryExchangeFeeRatesRequest)
TWAP_LAYOUT(QueryOrdersRequest)
TWAP_LAYOUT(QueryTradesRequest)
TWAP_LAYOUT(QuerySecuritiesRequest)
TWAP_LAYOUT(QueryPriceTicksRequest)
TWAP_LAYOUT(QueryRepoInTransitRequest)
TWAP_LAYOUT(QueryRealTimeMarginRequest)
TWAP_LAYOUT(QueryNewShareInfoRequest)
TWAP_LAYOUT(QueryEligibleSecuritiesRequest)
TWAP_LAYOUT(QueryNewShareQuotaRequest)
TWAP_LAYOUT(QueryCreditInfoRequest)
TWAP_LAYOUT(QueryDebtsRequest)
TWAP_LAYOUT(QueryFinancingPositionsRequest)
TWAP_LAYOUT(QueryLendingPositionsRequest)
TWAP_LAYOUT(MaxOrderVolumeRecord)
TWAP_LAYOUT(InputTransferFundField)
TWAP_LAYOUT(TransferReport)
TWAP_LAYOUT(InquiryFundRequest)
TWAP_LAYOUT(FastSystemFundRecord)
TWAP_LAYOUT(BankAccountFundRecord)
TWAP_LAYOUT(VasLoginRecord)
TWAP_LAYOUT(VasLoginResponse)
TWAP_LAYOUT(VasLogoutRecord)
TWAP_LAYOUT(LastLoginQuery)
TWAP_LAYOUT(LastLoginRecord)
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
