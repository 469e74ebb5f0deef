// Internal to the FIX mapping of the broker interfaces (broker_call_codec*.cpp): the tags we use,
// one record member as a FIX value, and the table of each record's meaningful members.
//
// Contract:
// - A MemberField names one member of a record by offset and size, and where it travels: its tag
//   in a standard FIX message, its name among the named values of UserQueryRequest /
//   UserQueryReport (or the entry types of a PositionReport group).
// - FormatMember writes a member's value as its FIX text; it returns false when the member is left
//   out: an empty text, a zero (or control) character, bytes that are all zero. Numbers are always
//   written. Texts are cut to their field's size less one on a GBK character boundary and lose
//   their control characters; a non-finite double is written as 0.
// - ParseMember stores a FIX text into the member and nothing else; false with the reason when the
//   text does not parse or does not fit (a number out of its type's range, a negative volume, a
//   text longer than its field less one, bytes of the wrong length, NaN or infinity).
// Thread safety: pure functions and constant tables.
#pragma once

#include <cstddef>
#include <string>

#include "fix_adapter/broker_call.h"

namespace twap::fix::codec {

// Standard FIX 4.4 tags.
namespace tag {
inline constexpr int kAccount = 1, kAvgPx = 6, kClOrdId = 11, kCumQty = 14, kExecId = 17, kLastPx = 31,
                     kLastQty = 32, kOrderId = 37, kOrderQty = 38, kOrdStatus = 39, kOrdType = 40,
                     kOrigClOrdId = 41, kPrice = 44, kSide = 54, kSymbol = 55, kText = 58, kTimeInForce = 59,
                     kTradeDate = 75, kCxlRejReason = 102, kSecurityDesc = 107, kNoRelatedSym = 146,
                     kExecType = 150, kLeavesQty = 151, kSecurityType = 167, kSecurityExchange = 207,
                     kMdReqId = 262, kSubscriptionRequestType = 263, kMarketDepth = 264, kMdUpdateType = 265,
                     kNoMdEntryTypes = 267, kNoMdEntries = 268, kMdEntryType = 269, kMdEntryPx = 270,
                     kMdEntrySize = 271, kMdEntryPositionNo = 290, kSecurityReqId = 320,
                     kSecurityResponseId = 322, kGrossTradeAmt = 381, kCxlRejResponseTo = 434,
                     kPartyIdSource = 447, kPartyId = 448, kPartyRole = 452, kNoPartyIds = 453,
                     kCashMargin = 544, kUsername = 553, kPassword = 554, kSecurityListRequestType = 559,
                     kSecurityRequestResult = 560, kRoundLot = 561, kMinTradeVol = 562,
                     kMassStatusReqId = 584, kMassStatusReqType = 585, kTradingSessionSubId = 625,
                     kNoPositions = 702, kPosType = 703, kLongQty = 704, kPosAmtType = 707, kPosAmt = 708,
                     kPosReqId = 710, kPosMaintRptId = 721, kPosReqType = 724, kPriorSettlPrice = 734,
                     kNoPosAmt = 753, kLastFragment = 893, kCashOutstanding = 901, kCollRptId = 908,
                     kCollInquiryId = 909, kLastRptRequested = 912, kUserRequestId = 923,
                     kUserRequestType = 924, kUserStatus = 926, kMinPriceIncrement = 969;
// User-defined, agreed between this client and its broker (docs/fix.md lists them).
inline constexpr int kUserQueryId = 20010, kUserQueryType = 20011, kUserQueryResult = 20012, kNoUserRows = 20013,
                     kUserRowNumber = 20014, kNoUserValues = 20015, kUserValueName = 20016, kUserValue = 20017,
                     kSecurityHighLimitPrice = 20020, kSecurityLowLimitPrice = 20021, kSecurityMaxOrderQty = 20022;
inline constexpr int kBrokerApiKind = 20030, kBrokerChannel = 20031, kBrokerRequestId = 20032,
                     kBrokerIsLast = 20033, kBrokerErrorId = 20034, kBrokerReason = 20035,
                     kBrokerExchange = 20036, kChannelAction = 20037, kChannelEvent = 20038,
                     kBrokerNoRecord = 20039;
inline constexpr int kBrokerSide = 20040, kBrokerPriceKind = 20041, kBrokerTimeCondition = 20042,
                     kBrokerVolumeCondition = 20043, kOrderFlag100 = 20044, kOrderFlag132 = 20045,
                     kStrategyRemark = 20046, kChaseNumber = 20047, kCancelActionFlag = 20048,
                     kOrderRequestNumber = 20049, kBrokerOrderStatus = 20050, kBrokerStatusCode2 = 20051,
                     kOrderStatusText = 20052, kOrderInsertTime = 20053, kOrderCancelTime = 20054,
                     kOrderUpdateTime = 20055, kAvailableFunds = 20056, kOrderInt528 = 20057,
                     kTradeText12 = 20058, kTradeTime = 20059;
inline constexpr int kFrontId = 20060, kSessionNumber = 20061, kMaxOrderRef = 20062, kLoginAccountKind = 20063,
                     kProductName = 20064, kProductName2 = 20065, kTerminalInfo = 20066, kLocalIp = 20067,
                     kMacAddress = 20068, kLoginFlag428 = 20069, kDiskSerial = 20070;
inline constexpr int kQuoteTradingDay = 20100, kQuoteUpdateTime = 20101, kPreClosePrice = 20102,
                     kTurnover = 20103, kQuoteInt144 = 20104, kQuoteInt148 = 20105, kQuoteDouble152 = 20106,
                     kQuoteInt160 = 20107, kQuoteInt164 = 20108, kQuoteDouble240 = 20109,
                     kQuoteDouble248 = 20110, kQuoteInt420 = 20111, kQuoteInt444 = 20112;
inline constexpr int kPositionDouble176 = 20120, kPositionDouble184 = 20121, kPositionInt192 = 20122,
                     kPositionInt196 = 20123, kPositionInt248 = 20124, kPositionCreditDouble180 = 20125,
                     kPositionCreditDouble188 = 20126;
inline constexpr int kDepartment = 20130, kBrokerCurrency = 20131, kFundDouble48 = 20132, kFundDouble80 = 20133,
                     kFundDouble88 = 20134, kFundDouble96 = 20135, kFundDouble112 = 20136,
                     kFundDouble128 = 20137, kFundChar161 = 20138, kFundText162 = 20139,
                     kFundDouble40 = 20140, kFundChar144 = 20141, kFundText145 = 20142,
                     kFundDouble200 = 20143, kFundDouble208 = 20144, kFundDouble216 = 20145,
                     kFundDouble224 = 20146;
inline constexpr int kSecurityShortName = 20160, kBrokerProductKind = 20161, kMaxSellOrderQty = 20162,
                     kSecondRoundLot = 20163, kMaxMarketOrderQty = 20164, kMaxReportCount = 20165;
inline constexpr int kBankPassword = 20170;
}  // namespace tag

enum class ValueKind {
  kText,      // NUL-terminated GBK bytes
  kChar,      // one code character
  kExchange,  // exchange code: '1' XSHG, '2' XSHE, '4' BJSE, any other character as itself
  kInt32,
  kInt64,
  kDouble,
  kBytes,     // raw bytes as lower-case hex (records kept whole)
};

struct MemberField {
  int tag;           // in a standard message; 0 for a member that travels only by name
  const char* name;  // among named values (UserQueryReport rows, PositionReport entry types)
  ValueKind kind;
  size_t offset;
  size_t size;
  bool nonNegative;  // a volume: a negative value is refused
  bool secret;       // a password: travels in its tag even in UserQueryRequest (masked in logs)
};

struct RecordLayout {
  const MemberField* fields = nullptr;
  size_t count = 0;
  const MemberField* begin() const { return fields; }
  const MemberField* end() const { return fields + count; }
};

// The layout of the record of `method` (empty for a method without a record).
RecordLayout LayoutOf(BrokerMethod method);

bool IsNumber(ValueKind kind);
bool FormatMember(const MemberField& field, const char* record, std::string* text);
bool ParseMember(const MemberField& field, const std::string& text, char* record, std::string* reason);

// Shortest fixed-notation text that reads back to the same double (0 for NaN and infinities).
std::string FormatDouble(double value);
bool ParseDouble(const std::string& text, double* value);
bool ParseInt32(const std::string& text, int* value);

}  // namespace twap::fix::codec
