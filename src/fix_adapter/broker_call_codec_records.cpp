// Where each method's record sits in its FIX message, and the standard fields derived from it for
// a FIX reader (Side, OrdType, OrdStatus ...). The decoder reads the record from the fields that
// carry its members; the derived fields are never read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "fix_adapter/broker_call_codec_fields.h"
#include "fix_adapter/broker_call_codec_messages.h"

namespace twap::fix::codec {

namespace {

// A FIX value as one line of an error: control characters as '?', at most 64 bytes.
std::string Shown(const std::string& value) {
  // The cut comes first, so at most 64 bytes are copied however long the value is. The dots mark a
  // cut and come on top: a 65-byte value is shown as 64 bytes plus "...".
  std::string shown = value.substr(0, 64);
  for (char& c : shown) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
    // hence below 0x20, and turn non-ASCII text into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return value.size() > 64 ? shown + "..." : shown;
}

// Fields go out in the order of these calls. The readers depend on that order: ReadNamed expects a
// value right behind its name, and ReadBook opens an entry at its type.
void Add(FixMessage& m, int tagNumber, std::string value) { m.fields.push_back(FixField{tagNumber, std::move(value)}); }

// The security list entry and a subscription's symbols cannot start without a Symbol: FIX's
// "not applicable" stands for an empty code.
const char kNoSymbol[] = "[N/A]";

// ---------------------------------------------------------------------------------------------
// Records as tagged fields and as named values
// ---------------------------------------------------------------------------------------------

void AddTagged(const RecordLayout& layout, const char* record, FixMessage& m, int skipTag = 0) {
  // No record means no fields; ReadTagged answers the same case by accepting the message
  // untouched.
  if (!record) return;
  std::string text;
  for (const MemberField& field : layout) {
    // Tag 0 marks a member without a field of its own, so the default skipTag of 0 leaves out
    // nothing more. A member FormatMember declines is simply absent, which ReadTagged accepts only
    // for kinds that are not numbers.
    if (field.tag == 0 || field.tag == skipTag || !FormatMember(field, record, &text)) continue;
    if (field.tag == tag::kPartyId) {
      // The shareholder account as the order's only party: a proprietary code, role investor id.
      Add(m, tag::kNoPartyIds, "1");
      // PartyID has to follow the count directly, because the first field of a FIX repeating group
      // marks where an entry begins.
      Add(m, tag::kPartyId, text);
      Add(m, tag::kPartyIdSource, "D");
      Add(m, tag::kPartyRole, "5");
      continue;
    }
    Add(m, field.tag, text);
  }
}

// `secretsOnly`: a user query, whose other members are named values.
bool ReadTagged(MessageReader& in, const RecordLayout& layout, char* record, bool secretsOnly = false) {
  if (!record) return true;
  std::string reason;
  for (const MemberField& field : layout) {
    // With secretsOnly the remaining members are left to ReadNamed, even those that have a tag.
    if (field.tag == 0 || (secretsOnly && !field.secret)) continue;
    const std::string* value = in.message().Find(field.tag);
    if (!value) {
      // A number left out is refused because the zero already in the record would pass for a value
      // that was sent. Absent text just keeps its zeroed bytes and reads as empty.
      if (IsNumber(field.kind)) return in.FailMissing(field.tag, field.name);
      continue;
    }
    // Parsing writes straight into the record, so after a refusal it may already hold the members
    // read before. A caller must not use it once false comes back.
    if (!ParseMember(field, *value, record, &reason)) return in.Fail(field.tag, *value, reason);
  }
  return true;
}

// Which members travel as named values: in a user query, every member but the secrets; in a
// position report, the untagged volumes (NoPositions) or amounts (NoPosAmt).
enum class NamedPart { kUserValues, kPositionVolumes, kPositionAmounts };
bool InPart(const MemberField& field, NamedPart part) {
  // The kind alone separates a position report's two groups: an untagged kInt32 is a volume, an
  // untagged kDouble an amount. An untagged position member of another kind would land in neither
  // group, and AddTagged skips it as well, so it would not be sent.
  switch (part) {
    case NamedPart::kUserValues: return !field.secret;
    case NamedPart::kPositionVolumes: return field.tag == 0 && field.kind == ValueKind::kInt32;
    case NamedPart::kPositionAmounts: return field.tag == 0 && field.kind == ValueKind::kDouble;
  }
  return false;
}

// Appends `countTag`=n and n entries of (nameTag=name, valueTag=value).
void AddNamed(const RecordLayout& layout, const char* record, NamedPart part, int countTag, int nameTag, int valueTag,
              FixMessage& m) {
  // The entries are collected first because their count has to precede them, and it is known only
  // after FormatMember has accepted or declined each member.
  std::vector<FixField> entries;
  std::string text;
  for (const MemberField& field : layout) {
    if (!InPart(field, part) || !FormatMember(field, record, &text)) continue;
    entries.push_back(FixField{nameTag, field.name});
    entries.push_back(FixField{valueTag, text});
  }
  // Each member adds two fields, so three accepted members give six fields and a count of 3. With
  // no member accepted the count still goes out, as 0.
  Add(m, countTag, std::to_string(entries.size() / 2));
  m.fields.insert(m.fields.end(), entries.begin(), entries.end());
}

// Reads every (nameTag, valueTag) pair of the message into the members of `part`: an unknown or
// repeated name is refused, a number left out is missing.
bool ReadNamed(MessageReader& in, const RecordLayout& layout, NamedPart part, int nameTag, int valueTag, char* record) {
  const std::vector<FixField>& fields = in.message().fields;
  // One flag for each member of the layout, by its position there; it serves both the check for
  // repeats and the final check for numbers left out.
  std::vector<bool> seen(layout.count, false);
  std::string reason;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].tag != nameTag) continue;
    const std::string& name = fields[i].value;
    // The search is limited to `part`, so the name of an amount given among the volumes is refused
    // like an unknown name, although the record has such a member.
    const MemberField* field = std::find_if(layout.begin(), layout.end(), [&](const MemberField& f) {
      return InPart(f, part) && name == f.name;
    });
    if (field == layout.end()) return in.Fail(nameTag, name, "not a value of this record");
    const size_t index = static_cast<size_t>(field - layout.begin());
    // Without this check the second value would silently replace the first.
    if (seen[index]) return in.Fail(nameTag, name, "given twice");
    seen[index] = true;
    // Only the very next field counts as the value. If another tag follows, or the message ends,
    // the value is taken as empty and ParseMember decides whether this member may be empty.
    const bool hasValue = i + 1 < fields.size() && fields[i + 1].tag == valueTag;
    const std::string value = hasValue ? fields[i + 1].value : std::string();
    if (!ParseMember(*field, value, record, &reason)) return in.Fail(valueTag, value, name + (": " + reason));
  }
  // This can run only after the whole message is scanned, since names may come in any order. Text
  // left out is accepted and keeps the zeroed bytes of the record.
  for (size_t i = 0; i < layout.count; ++i) {
    const MemberField& field = layout.fields[i];
    if (InPart(field, part) && !seen[i] && IsNumber(field.kind)) return in.FailMissing(nameTag, field.name);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Standard fields derived from the broker's codes
// ---------------------------------------------------------------------------------------------

void AddOrderTerms(char side, char priceKind, char timeCondition, FixMessage& m) {
  // One broker side code is split into two FIX fields: direction in Side, and cash or credit in
  // CashMargin. For example, kSideCreditSell gives Side 2 and CashMargin 3. A side that is none of
  // the four adds neither field.
  if (side == kSideBuy || side == kSideCreditBuy) Add(m, tag::kSide, "1");
  if (side == kSideSell || side == kSideCreditSell) Add(m, tag::kSide, "2");
  if (side == kSideBuy || side == kSideSell) Add(m, tag::kCashMargin, "1");
  if (side == kSideCreditBuy) Add(m, tag::kCashMargin, "2");
  if (side == kSideCreditSell) Add(m, tag::kCashMargin, "3");
  // Limit orders are '2'; every other price kind is one of the exchanges' market orders.
  if (priceKind != 0) Add(m, tag::kOrdType, priceKind == '2' ? "2" : "1");
  // Code '3' becomes FIX's 0 (day) and any other nonzero code 3 (immediate or cancel). Zero means
  // not known and adds nothing, which the trade report relies on when it passes 0 for the price
  // kind and the time condition.
  if (timeCondition != 0) Add(m, tag::kTimeInForce, timeCondition == '3' ? "0" : "3");
}

const char* OrdStatusOf(char status) {
  // Several broker states share one FIX status: an order canceled after a partial fill reports 4
  // (canceled), just like one canceled whole. A status not listed yields null, and AddOrderState
  // then leaves OrdStatus out.
  switch (status) {
    case kStatusSendTradeEngine:
    case kStatusCached:
    case kStatusUnknown: return "A";
    case kStatusAccepted: return "0";
    case kStatusPartTraded: return "1";
    case kStatusAllTraded: return "2";
    case kStatusPartTradeCanceled:
    case kStatusAllCanceled: return "4";
    case kStatusRejected: return "8";
    default: return nullptr;
  }
}

void AddOrderState(const OrderRecord& order, FixMessage& m) {
  AddOrderTerms(order.m_side, order.m_priceKind, order.m_timeCondition, m);
  if (const char* status = OrdStatusOf(order.m_orderStatus)) Add(m, tag::kOrdStatus, status);
  // A final order has nothing left to trade, whatever its volumes say. Otherwise an order for 1000
  // with 300 traded leaves 700; the subtraction is done in 64 bits, and a traded volume above the
  // ordered one gives 0, not a negative quantity.
  const int64_t leaves = IsFinalOrderStatus(order.m_orderStatus)
                             ? 0
                             : std::max<int64_t>(int64_t{order.m_volume} - order.m_tradedVolume, 0);
  Add(m, tag::kLeavesQty, std::to_string(leaves));
  // The average is amount over volume: 3150 for 300 shares gives 10.5. Testing the volume first
  // avoids dividing by zero before the first trade.
  Add(m, tag::kAvgPx, FormatDouble(order.m_tradedVolume > 0 ? order.m_tradedAmount / order.m_tradedVolume : 0.0));
}

// ---------------------------------------------------------------------------------------------
// Quotes: the five levels and the day's prices as MDEntries
// ---------------------------------------------------------------------------------------------

struct BookEntry {
  // Type and level together identify an entry; ReadBookEntry looks it up by both.
  char type;  // MDEntryType
  int level;  // MDEntryPositionNo, 0: none
  MemberField price;
  MemberField size;
};
// Describes a member of QuoteSnapshot in the form the record layouts use, so that FormatMember and
// ParseMember serve the book too. The offset holds only for a record that is a QuoteSnapshot.
#define TWAP_QUOTE_PRICE(m) \
  MemberField { tag::kMdEntryPx, #m, ValueKind::kDouble, offsetof(QuoteSnapshot, m), sizeof(double), false, false }
// The kind is a parameter because the level volumes are kInt64 while the day's volume is kDouble;
// the fixed size of 8 fits both.
#define TWAP_QUOTE_SIZE(m, kind) \
  MemberField { tag::kMdEntrySize, #m, ValueKind::kind, offsetof(QuoteSnapshot, m), 8, true, false }
// Stands for the half an entry does not have. Its tag 0 is what AddBook and ReadBookEntry test
// before they touch the member.
constexpr MemberField kNoMember{0, "", ValueKind::kDouble, 0, 0, false, false};
// The order here is the order on the wire, and an entry's index is its slot in ReadBook's `seen`.
// In FIX the types are 0 bid, 1 offer, 2 trade, 4 opening price, 5 closing price and B trade
// volume. A new entry here also becomes mandatory for the reader.
constexpr BookEntry kBookEntries[] = {
    {'0', 1, TWAP_QUOTE_PRICE(m_bidPrice1), TWAP_QUOTE_SIZE(m_bidVolume1, kInt64)},
    {'0', 2, TWAP_QUOTE_PRICE(m_bidPrice2), TWAP_QUOTE_SIZE(m_bidVolume2, kInt64)},
    {'0', 3, TWAP_QUOTE_PRICE(m_bidPrice3), TWAP_QUOTE_SIZE(m_bidVolume3, kInt64)},
    {'0', 4, TWAP_QUOTE_PRICE(m_bidPrice4), TWAP_QUOTE_SIZE(m_bidVolume4, kInt64)},
    {'0', 5, TWAP_QUOTE_PRICE(m_bidPrice5), TWAP_QUOTE_SIZE(m_bidVolume5, kInt64)},
    {'1', 1, TWAP_QUOTE_PRICE(m_askPrice1), TWAP_QUOTE_SIZE(m_askVolume1, kInt64)},
    {'1', 2, TWAP_QUOTE_PRICE(m_askPrice2), TWAP_QUOTE_SIZE(m_askVolume2, kInt64)},
    {'1', 3, TWAP_QUOTE_PRICE(m_askPrice3), TWAP_QUOTE_SIZE(m_askVolume3, kInt64)},
    {'1', 4, TWAP_QUOTE_PRICE(m_askPrice4), TWAP_QUOTE_SIZE(m_askVolume4, kInt64)},
    {'1', 5, TWAP_QUOTE_PRICE(m_askPrice5), TWAP_QUOTE_SIZE(m_askVolume5, kInt64)},
    {'2', 0, TWAP_QUOTE_PRICE(m_lastPrice), kNoMember},
    {'4', 0, TWAP_QUOTE_PRICE(m_openPrice), kNoMember},
    {'5', 0, TWAP_QUOTE_PRICE(m_closePrice), kNoMember},
    {'B', 0, kNoMember, TWAP_QUOTE_SIZE(m_volume, kDouble)},
};
#undef TWAP_QUOTE_PRICE
#undef TWAP_QUOTE_SIZE
constexpr size_t kBookEntryCount = std::size(kBookEntries);

void AddBook(const char* record, FixMessage& m) {
  // The whole table is sent for each quote: five bids, five offers, three prices and the volume
  // make 14 entries.
  Add(m, tag::kNoMdEntries, std::to_string(kBookEntryCount));
  std::string text;
  for (const BookEntry& entry : kBookEntries) {
    // The type has to lead its entry, since ReadBook assigns the price, size and level that follow
    // to the last type it saw.
    Add(m, tag::kMdEntryType, std::string(1, entry.type));
    if (entry.price.tag && FormatMember(entry.price, record, &text)) Add(m, tag::kMdEntryPx, text);
    if (entry.size.tag && FormatMember(entry.size, record, &text)) Add(m, tag::kMdEntrySize, text);
    if (entry.level) Add(m, tag::kMdEntryPositionNo, std::to_string(entry.level));
  }
}

// One MDEntry as received: its fields' values (null when absent).
struct ReceivedEntry {
  // These point into the message being read and copy nothing, so they are valid only as long as
  // its fields stay unchanged.
  const std::string* type = nullptr;
  const std::string* price = nullptr;
  const std::string* size = nullptr;
  const std::string* level = nullptr;
};

bool ReadBookEntry(MessageReader& in, const ReceivedEntry& received, std::vector<bool>& seen, char* record) {
  // Level 0 means no MDEntryPositionNo was sent, matching the table's entries without a level. A
  // "0" that was actually sent is refused, and a bid without a level finds no entry.
  int level = 0;
  if (received.level && (!ParseInt32(*received.level, &level) || level < 1 || level > 5)) {
    return in.Fail(tag::kMdEntryPositionNo, *received.level, "not a level 1 to 5");
  }
  const BookEntry* entry = std::find_if(std::begin(kBookEntries), std::end(kBookEntries), [&](const BookEntry& e) {
    // The caller must have set `type`; ReadBook calls only when it has. The length test keeps an
    // empty value from matching and a longer one from matching by its first character.
    return received.type->size() == 1 && (*received.type)[0] == e.type && e.level == level;
  });
  if (entry == std::end(kBookEntries)) return in.Fail(tag::kMdEntryType, *received.type, "not an entry of the snapshot");
  const size_t index = static_cast<size_t>(entry - std::begin(kBookEntries));
  if (seen[index]) return in.Fail(tag::kMdEntryType, *received.type, "entry given twice");
  seen[index] = true;
  std::string reason;
  const std::pair<const MemberField*, const std::string*> values[] = {{&entry->price, received.price},
                                                                      {&entry->size, received.size}};
  // Which halves are required comes from the table: a bid needs both price and size, the last
  // price only a price. A half the table lacks is skipped, so a size sent with the last price is
  // ignored.
  for (const auto& [field, value] : values) {
    if (!field->tag) continue;
    if (!value) return in.FailMissing(field->tag, field->name);
    if (!ParseMember(*field, *value, record, &reason)) return in.Fail(field->tag, *value, reason);
  }
  return true;
}

bool ReadBook(MessageReader& in, char* record) {
  std::vector<bool> seen(kBookEntryCount, false);
  // Holds the entry being collected. It can be stored only when the next MDEntryType or the end of
  // the message shows that it is complete.
  ReceivedEntry current;
  for (const FixField& field : in.message().fields) {
    if (field.tag == tag::kMdEntryType) {
      if (current.type && !ReadBookEntry(in, current, seen, record)) return false;
      // The reset keeps a price, size or level of the previous entry from leaking into this one.
      // It also drops such fields if they came before the first type.
      current = ReceivedEntry{};
      current.type = &field.value;
    } else if (field.tag == tag::kMdEntryPx) {
      current.price = &field.value;
    } else if (field.tag == tag::kMdEntrySize) {
      current.size = &field.value;
    } else if (field.tag == tag::kMdEntryPositionNo) {
      current.level = &field.value;
    }
  }
  // No further type follows the last entry to trigger its storing, so it is done here.
  if (current.type && !ReadBookEntry(in, current, seen, record)) return false;
  // A partial book is refused, so a missing level cannot pass for one with zero price and volume.
  // A missing third bid is reported as "0 level 3", a missing last price as "2".
  for (size_t i = 0; i < kBookEntryCount; ++i) {
    if (!seen[i]) {
      const BookEntry& entry = kBookEntries[i];
      return in.FailMissing(tag::kMdEntryType, std::string(1, entry.type) +
                                                   (entry.level ? " level " + std::to_string(entry.level) : ""));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Queries FIX 4.4 has no message for: UserQueryRequest / UserQueryReport by UserQueryType
// ---------------------------------------------------------------------------------------------

constexpr BrokerMethod kNoRequest = BrokerMethod::kCount;
struct QueryType {
  // The UserQueryType value on the wire, compared exactly by MethodOfQueryType, so both ends must
  // use the same spelling.
  const char* name;
  BrokerMethod request;  // kNoRequest: a callback the broker sends on its own
  BrokerMethod response;
};
// Read in both directions: QueryTypeOf goes from method to name, MethodOfQueryType from name to
// method. A request and its answer share one name, and the request flag tells them apart, so names
// must stay unique.
constexpr QueryType kQueryTypes[] = {
    {"ConnectionInfo", BrokerMethod::kGetConnectionInfo, BrokerMethod::kOnRspGetConnectionInfo},
    {"ShareholderAccounts", BrokerMethod::kQueryShareholderAccounts, BrokerMethod::kOnRspQueryShareholderAccounts},
    {"CommissionRates", BrokerMethod::kQueryCommissionRates, BrokerMethod::kOnRspQueryCommissionRates},
    {"ExchangeFeeRates", BrokerMethod::kQueryExchangeFeeRates, BrokerMethod::kOnRspQueryExchangeFeeRates},
    {"Trades", BrokerMethod::kQueryTrades, BrokerMethod::kOnRspQueryTrades},
    {"MaxOrderVolume", BrokerMethod::kQueryMaxOrderVolume, BrokerMethod::kOnRspQueryMaxOrderVolume},
    {"JZFund", BrokerMethod::kInquiryJZFund, BrokerMethod::kOnRspInquiryJZFund},
    {"BankAccountFund", BrokerMethod::kInquiryBankAccountFund, BrokerMethod::kOnRspInquiryBankAccountFund},
    {"TransferFund", BrokerMethod::kTransferFund, BrokerMethod::kOnRspTransferFund},
    {"TransferReport", kNoRequest, BrokerMethod::kOnTransferReport},
    {"PriceTicks", BrokerMethod::kQueryPriceTicks, BrokerMethod::kOnRspQueryPriceTicks},
    {"RepoInTransit", BrokerMethod::kQueryRepoInTransit, BrokerMethod::kOnRspQueryRepoInTransit},
    {"RealTimeMargin", BrokerMethod::kQueryRealTimeMargin, BrokerMethod::kOnRspQueryRealTimeMargin},
    {"NewShareInfo", BrokerMethod::kQueryNewShareInfo, BrokerMethod::kOnRspQueryNewShareInfo},
    {"EligibleSecurities", BrokerMethod::kQueryEligibleSecurities, BrokerMethod::kOnRspQueryEligibleSecurities},
    {"NewShareQuota", BrokerMethod::kQueryNewShareQuota, BrokerMethod::kOnRspQueryNewShareQuota},
    {"CreditInfo", BrokerMethod::kQueryCreditInfo, BrokerMethod::kOnRspQueryCreditInfo},
    {"Debts", BrokerMethod::kQueryDebts, BrokerMethod::kOnRspQueryDebts},
    {"FinancingPositions", BrokerMethod::kQueryFinancingPositions, BrokerMethod::kOnRspQueryFinancingPositions},
    {"LendingPositions", BrokerMethod::kQueryLendingPositions, BrokerMethod::kOnRspQueryLendingPositions},
    {"VasUserLogin", BrokerMethod::kVasUserLogin, BrokerMethod::kOnRspVasUserLogin},
    {"VasUserLogout", kNoRequest, BrokerMethod::kOnRspVasUserLogout},
    {"LastLogin", BrokerMethod::kQueryLastLogin, BrokerMethod::kOnRspQueryLastLogin},
};

const char* QueryTypeOf(BrokerMethod method) {
  // A method outside the table gets an empty name. A method that AddMethodFields leaves to its
  // default case and sends as a user query therefore needs a row here.
  for (const QueryType& type : kQueryTypes) {
    if (type.request == method || type.response == method) return type.name;
  }
  return "";
}

void AddSecrets(const RecordLayout& layout, const char* record, FixMessage& m) {
  std::string text;
  for (const MemberField& field : layout) {
    // Secrets go out under their own tags and not as name and value pairs, which is why InPart
    // excludes them. A secret member of a user query needs a nonzero tag, because ReadTagged skips
    // tag 0.
    if (field.secret && FormatMember(field, record, &text)) Add(m, field.tag, text);
  }
}

void AddUserQuery(const BrokerCall& call, const RecordLayout& layout, const char* record, FixMessage& m) {
  Add(m, tag::kUserQueryId, std::to_string(call.requestId));
  Add(m, tag::kUserQueryType, QueryTypeOf(call.method));
  // A request carries its values directly; the result, the last marker and the row fields belong
  // to reports only.
  if (IsRequest(call.method)) {
    if (!record) return;
    AddSecrets(layout, record, m);
    AddNamed(layout, record, NamedPart::kUserValues, tag::kNoUserValues, tag::kUserValueName, tag::kUserValue, m);
    return;
  }
  // 0: a row follows; 2: no row (an empty answer).
  Add(m, tag::kUserQueryResult, record ? "0" : "2");
  // Only a response is part of a series that can end; other reports carry no last marker.
  if (ShapeOf(call.method) == CallShape::kResponse) Add(m, tag::kLastFragment, call.isLast ? "Y" : "N");
  if (!record) return;
  AddSecrets(layout, record, m);
  // Each message carries one record, so this is row 1 of 1, and an answer of several rows takes
  // several messages. ReadUserQuery refuses any other row count.
  Add(m, tag::kNoUserRows, "1");
  Add(m, tag::kUserRowNumber, "1");
  AddNamed(layout, record, NamedPart::kUserValues, tag::kNoUserValues, tag::kUserValueName, tag::kUserValue, m);
}

bool ReadUserQuery(MessageReader& in, const RecordLayout& layout, char* record) {
  if (!record) return true;
  // Requests are read here too and have no row count, so an absent one is accepted. More than one
  // row would repeat the names, and one record cannot hold them.
  if (const std::string* rows = in.message().Find(tag::kNoUserRows); rows && *rows != "1") {
    return in.Fail(tag::kNoUserRows, *rows, "a report carries one row");
  }
  // The two reads complement each other: this one fills the secrets, the next every other member.
  // Both are needed for a full record.
  if (!ReadTagged(in, layout, record, true)) return false;
  return ReadNamed(in, layout, NamedPart::kUserValues, tag::kUserValueName, tag::kUserValue, record);
}

// ---------------------------------------------------------------------------------------------
// Subscriptions
// ---------------------------------------------------------------------------------------------

void AddSubscription(const BrokerCall& call, FixMessage& m) {
  // Offset 0 and size 1 let the call's exchange be treated as a record of a single member, so it
  // is written just as exchanges inside records are.
  static constexpr MemberField kExchangeField{tag::kBrokerExchange, "exchange", ValueKind::kExchange, 0, 1, false, false};
  std::string exchange;
  const bool hasExchange = FormatMember(kExchangeField, &call.exchange, &exchange);
  Add(m, tag::kMdReqId, std::to_string(call.channel));
  // Depth 5 asks for the five levels of the book, and update type 0 for full snapshots. The two
  // entry types named below are bid and offer.
  Add(m, tag::kMarketDepth, "5");
  Add(m, tag::kMdUpdateType, "0");
  if (hasExchange) Add(m, tag::kBrokerExchange, exchange);
  Add(m, tag::kNoMdEntryTypes, "2");
  Add(m, tag::kMdEntryType, "0");
  Add(m, tag::kMdEntryType, "1");
  // A code travels as its text without control characters; an empty one has nothing to subscribe.
  std::vector<std::string> codes;
  // FIX ends each field with the control character 0x01, so a code containing it would break the
  // message apart. For example, "600000" followed by a line feed travels as "600000", and a code
  // of control characters alone is dropped.
  for (const std::string& code : call.codes) {
    std::string clean;
    for (char c : code) {
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean.push_back(c);
    }
    if (!clean.empty()) codes.push_back(std::move(clean));
  }
  // Counted after the filtering, so it matches the Symbol fields that follow and can be lower than
  // the number of codes in the call.
  Add(m, tag::kNoRelatedSym, std::to_string(codes.size()));
  for (std::string& code : codes) {
    Add(m, tag::kSymbol, std::move(code));
    if (hasExchange) Add(m, tag::kSecurityExchange, exchange);
  }
}

bool ReadSubscription(MessageReader& in, BrokerCall* call) {
  // Without the field, call->exchange keeps the value the caller gave it.
  if (const std::string* exchange = in.message().Find(tag::kBrokerExchange)) {
    static constexpr MemberField kExchangeField{tag::kBrokerExchange, "exchange", ValueKind::kExchange, 0, 1, false, false};
    std::string reason;
    if (!ParseMember(kExchangeField, *exchange, &call->exchange, &reason)) return in.Fail(tag::kBrokerExchange, *exchange, reason);
  }
  for (const FixField& field : in.message().fields) {
    // Codes are appended in message order, repeats included, so the caller should pass a call
    // whose list is empty. The exchange repeated beside each symbol is not read, as the one above
    // covers them all.
    if (field.tag == tag::kSymbol) call->codes.push_back(field.value);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

const std::string* MessageReader::Require(int tagNumber) {
  // The result points into the message and lives no longer than it. On null the error line is
  // already written, so the caller only has to return.
  const std::string* value = m_message.Find(tagNumber);
  if (!value) FailMissing(tagNumber);
  return value;
}

bool MessageReader::ReadInt(int tagNumber, int* value) {
  // Absent and malformed values both return false but leave different error lines: "missing" from
  // Require, or the offending text from Fail.
  const std::string* text = Require(tagNumber);
  if (!text) return false;
  if (!ParseInt32(*text, value)) return Fail(tagNumber, *text, "not a 32-bit integer");
  return true;
}

bool MessageReader::Fail(int tagNumber, const std::string& value, const std::string& reason) {
  // The text is replaced, not appended to, so a later failure would overwrite the first. The
  // readers therefore return at once, and the constant false lets them write `return
  // in.Fail(...)`.
  if (m_error) {
    *m_error = "FIX message " + Shown(m_message.type) + ": tag " + std::to_string(tagNumber) + " value '" + Shown(value) +
               "' " + reason;
  }
  return false;
}

bool MessageReader::FailMissing(int tagNumber, const std::string& what) {
  // `what` is not passed through Shown. The callers here give it names from their own tables, not
  // text from the message.
  if (m_error) {
    *m_error = "FIX message " + Shown(m_message.type) + ": tag " + std::to_string(tagNumber) + " missing" +
               (what.empty() ? "" : " (" + what + ")");
  }
  return false;
}

bool MessageReader::FailType(const std::string& reason) {
  // Tag 35 is FIX's MsgType, kept in the message's `type` and not looked up among the fields.
  if (m_error) *m_error = "FIX message " + Shown(m_message.type) + ": tag 35 value '" + Shown(m_message.type) + "' " + reason;
  return false;
}

bool MethodOfQueryType(const std::string& queryType, bool request, BrokerMethod* method) {
  for (const QueryType& type : kQueryTypes) {
    if (queryType != type.name) continue;
    const BrokerMethod found = request ? type.request : type.response;
    // Some types are only sent by the broker: "TransferReport" asked for as a request is refused,
    // while as a report it gives kOnTransferReport. On false, `*method` is left unchanged.
    if (found == kNoRequest) return false;
    *method = found;
    return true;
  }
  return false;
}

void AddMethodFields(const BrokerCall& call, const char* record, FixMessage& m) {
  const RecordLayout layout = LayoutOf(call.method);
  const std::string requestId = std::to_string(call.requestId);
  switch (call.method) {
    case BrokerMethod::kUserLogin:
    case BrokerMethod::kUserLogout:
      Add(m, tag::kUserRequestId, requestId);
      AddTagged(layout, record, m);
      return;
    case BrokerMethod::kOnRspUserLogin:
    case BrokerMethod::kOnRspUserLogout: {
      Add(m, tag::kUserRequestId, requestId);
      // Error information may be present with code 0, which still counts as success. A login
      // answer with error 0 gives status 1, a logout answer 2, and either one with a nonzero error
      // 6.
      const bool refused = call.hasInfo && call.info.m_errorId != 0;
      // UserStatus: 1 logged in, 2 not logged in (logged out), 6 other (the error says why).
      Add(m, tag::kUserStatus, refused ? "6" : call.method == BrokerMethod::kOnRspUserLogin ? "1" : "2");
      AddTagged(layout, record, m);
      return;
    }
    case BrokerMethod::kInsertOrder:
    case BrokerMethod::kOnRspInsertOrder:
    case BrokerMethod::kOnOrderErrorReport: {
      // The answer to an insert and the order error report both go out as a rejected execution:
      // type and status 8, nothing open, nothing filled. The insert itself is a new order and has
      // none of these fields.
      if (call.method != BrokerMethod::kInsertOrder) {
        Add(m, tag::kExecType, "8");
        Add(m, tag::kOrdStatus, "8");
        Add(m, tag::kLeavesQty, "0");
        Add(m, tag::kCumQty, "0");
        Add(m, tag::kAvgPx, "0");
      }
      AddTagged(layout, record, m);
      if (record) {
        // AddTagged works on raw bytes through the layout; the derived terms need the typed
        // members, hence the typed copy.
        const OrderEntryRecord entry = RecordOf<OrderEntryRecord>(call);
        AddOrderTerms(entry.m_side, entry.m_priceKind, entry.m_timeCondition, m);
      }
      return;
    }
    case BrokerMethod::kCancelOrder:
      AddTagged(layout, record, m);
      return;
    case BrokerMethod::kOnRspCancelOrder:
      // 1 says that the refused request was a cancel, not a replace.
      Add(m, tag::kCxlRejResponseTo, "1");
      AddTagged(layout, record, m);
      return;
    case BrokerMethod::kOnOrderReport:
    case BrokerMethod::kOnRspQueryOrders:
      Add(m, tag::kExecType, "I");
      // Only the answer to a query has a request to refer to and a last row to mark; a report the
      // broker pushes has neither.
      if (call.method == BrokerMethod::kOnRspQueryOrders) {
        Add(m, tag::kMassStatusReqId, requestId);
        Add(m, tag::kLastRptRequested, call.isLast ? "Y" : "N");
      }
      AddTagged(layout, record, m);
      if (record) AddOrderState(RecordOf<OrderRecord>(call), m);
      return;
    case BrokerMethod::kOnTradeReport:
      Add(m, tag::kExecType, "F");
      AddTagged(layout, record, m);
      // Passing 0 for price kind and time condition suppresses OrdType and TimeInForce, leaving
      // Side and CashMargin.
      if (record) AddOrderTerms(RecordOf<TradeRecord>(call).m_side, 0, 0, m);
      return;
    case BrokerMethod::kQueryOrders:
      Add(m, tag::kMassStatusReqId, requestId);
      Add(m, tag::kMassStatusReqType, "7");  // all orders
      AddTagged(layout, record, m);
      return;
    case BrokerMethod::kQueryPositions:
      Add(m, tag::kPosReqId, requestId);
      Add(m, tag::kPosReqType, "0");  // positions
      AddTagged(layout, record, m);
      return;
    case BrokerMethod::kOnRspQueryPositions:
      Add(m, tag::kPosMaintRptId, requestId);
      Add(m, tag::kPosReqId, requestId);
      Add(m, tag::kPosReqType, "0");
      Add(m, tag::kLastRptRequested, call.isLast ? "Y" : "N");
      // An empty answer ends here, with the request id and the last marker but without the two
      // value groups.
      if (!record) return;
      AddTagged(layout, record, m);
      AddNamed(layout, record, NamedPart::kPositionVolumes, tag::kNoPositions, tag::kPosType, tag::kLongQty, m);
      AddNamed(layout, record, NamedPart::kPositionAmounts, tag::kNoPosAmt, tag::kPosAmtType, tag::kPosAmt, m);
      return;
    case BrokerMethod::kQueryFunds:
      Add(m, tag::kCollInquiryId, requestId);
      AddTagged(layout, record, m);
      return;
    case BrokerMethod::kOnRspQueryFunds:
    case BrokerMethod::kOnRspQueryCreditFunds:
      Add(m, tag::kCollRptId, requestId);
      Add(m, tag::kCollInquiryId, requestId);
      Add(m, tag::kLastRptRequested, call.isLast ? "Y" : "N");
      AddTagged(layout, record, m);
      return;
    case BrokerMethod::kQuerySecurities: {
      Add(m, tag::kSecurityReqId, requestId);
      // A first byte of zero is an empty code and asks for all securities, as does a call without
      // a record. The null test has to come first, since RecordOf needs a record.
      const bool oneCode = record && RecordOf<QuerySecuritiesRequest>(call).m_code[0] != 0;
      Add(m, tag::kSecurityListRequestType, oneCode ? "0" : "4");  // 0 one symbol, 4 all securities
      AddTagged(layout, record, m);
      return;
    }
    case BrokerMethod::kOnRspQuerySecurities: {
      Add(m, tag::kSecurityReqId, requestId);
      Add(m, tag::kSecurityResponseId, requestId);
      Add(m, tag::kSecurityRequestResult, record ? "0" : "2");  // 2: no securities
      Add(m, tag::kLastFragment, call.isLast ? "Y" : "N");
      if (!record) return;
      Add(m, tag::kNoRelatedSym, "1");
      std::string code;
      // Relies on the code being the first member of this layout, under tag kSymbol.
      // ReadMethodFields makes the same assumption, so reordering the layout would break both.
      FormatMember(layout.fields[0], record, &code);
      Add(m, tag::kSymbol, code.empty() ? kNoSymbol : code);
      // Symbol has to open the group entry and is already written, so it is skipped here;
      // otherwise it would appear twice.
      AddTagged(layout, record, m, tag::kSymbol);
      return;
    }
    case BrokerMethod::kSubscribeMarketData:
    case BrokerMethod::kUnsubscribeMarketData:
      AddSubscription(call, m);
      return;
    case BrokerMethod::kOnDepthMarketData:
      if (!record) return;
      AddTagged(layout, record, m);
      AddBook(record, m);
      return;
    default:
      // The caller must have set the message type beforehand, because it decides here. A method
      // without a case above, in a message of another type, gets no fields.
      if (m.type == "UQ" || m.type == "UR") AddUserQuery(call, layout, record, m);
      return;
  }
}

bool ReadMethodFields(MessageReader& in, char* record, BrokerCall* call) {
  const RecordLayout layout = LayoutOf(call->method);
  switch (call->method) {
    case BrokerMethod::kOnRspQueryPositions:
      // An answer without a row has nothing to fill and is accepted, as in the other cases that
      // return early on a null record.
      if (!record) return true;
      // Tagged members, volumes and amounts together make up the record. The chain stops at the
      // first refusal, so its error line is the one that stays.
      return ReadTagged(in, layout, record) &&
             ReadNamed(in, layout, NamedPart::kPositionVolumes, tag::kPosType, tag::kLongQty, record) &&
             ReadNamed(in, layout, NamedPart::kPositionAmounts, tag::kPosAmtType, tag::kPosAmt, record);
    case BrokerMethod::kOnRspQuerySecurities: {
      if (!record) return true;
      if (const std::string* count = in.message().Find(tag::kNoRelatedSym); !count || *count != "1") {
        return count ? in.Fail(tag::kNoRelatedSym, *count, "a security list message carries one security")
                     : in.FailMissing(tag::kNoRelatedSym);
      }
      // Symbol is read along with the other tagged members, so a placeholder first lands in the
      // record as if it were a code.
      if (!ReadTagged(in, layout, record)) return false;
      // The code "[N/A]" stands for none.
      if (std::strcmp(record + layout.fields[0].offset, kNoSymbol) == 0) {
        // The full width is cleared, not just the first byte, so the member looks the same as one
        // that was never filled.
        std::memset(record + layout.fields[0].offset, 0, layout.fields[0].size);
      }
      return true;
    }
    case BrokerMethod::kSubscribeMarketData:
    case BrokerMethod::kUnsubscribeMarketData:
      // Subscriptions have no use for the record; the codes and the exchange go into the call
      // itself.
      return ReadSubscription(in, call);
    case BrokerMethod::kOnDepthMarketData:
      if (!record) return true;
      return ReadTagged(in, layout, record) && ReadBook(in, record);
    default:
      // Mirrors the default case of AddMethodFields: the message type, not the method, selects the
      // user query format. The methods left over carry their whole record in tagged fields.
      if (in.message().type == "UQ" || in.message().type == "UR") return ReadUserQuery(in, layout, record);
      return ReadTagged(in, layout, record);
  }
}

}  // namespace twap::fix::codec
