// The broker interfaces over a standard FIX 4.4 sell side; docs/fix.md, "A standard sell side",
// lists the messages and fields.
#include "fix_adapter/standard_dialect.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fix_adapter/broker_call_codec_fields.h"
#include "fix_wire/fix_endpoint.h"
#include "platform/clock.h"

namespace twap::fix {

using namespace codec;

namespace {

// Translates broker calls into FIX 4.4 application messages and turns what comes back into broker
// callbacks; answers, messages to send and log lines are handed over in a StandardOutcome, and
// nothing here touches a socket. Request either answers on the spot or records a Pending and
// queues a message with its key, which the caller hands back to Sent with the sequence number, or
// to Unsent. Incoming finds the order or pending request a message belongs to, and Expire ends
// queries whose deadline has passed. The tables of orders, cancels, pending requests and quote
// books are shared under m_mu: Request, Incoming and Expire take it, and methods ending in Locked
// expect it held.
constexpr int kTransactTime = 60, kRefSeqNum = 45, kRefTagId = 371, kRefMsgType = 372, kSessionRejectReason = 373,
              kBusinessRejectRefId = 379, kBusinessRejectReason = 380, kOrdRejReason = 103, kTotNumReports = 911,
              kMdReqRejReason = 281, kTotalNumPosReports = 727, kPosReqResult = 728, kAccountType = 581,
              kClearingBusinessDate = 715, kCollInquiryStatus = 945, kCollInquiryResult = 946, kHandlInst = 21,
              kShortQty = 705;

// Appends without sorting or replacing, so the order of the calls is the order of the fields.
// Repeating groups depend on this: the count field goes first, then the fields of each entry.
void Add(FixMessage& m, int tagNumber, std::string value) { m.fields.push_back(FixField{tagNumber, std::move(value)}); }

// A missing field and an empty one look the same here; code that must tell them apart, as for
// CumQty or LastRptRequested, uses Find.
std::string Text(const FixMessage& m, int tagNumber) {
  const std::string* value = m.Find(tagNumber);
  return value ? *value : std::string();
}

// A number of a field; `fallback` when it is missing or not a number.
double Number(const FixMessage& m, int tagNumber, double fallback = 0) {
  const std::string* value = m.Find(tagNumber);
  if (!value || value->empty()) return fallback;
  double parsed = 0;
  // Infinities and NaN count as not a number, which keeps them out of the sums and integer casts
  // that callers do with the result.
  if (!ParseDouble(*value, &parsed) || !std::isfinite(parsed)) return fallback;
  return parsed;
}
// Rounds to whole shares: 99.6 gives 100, and zero or a negative value gives 0. The cap of 9e15
// keeps the cast to int64_t in range.
int64_t Quantity(double value) {
  // Written as a negation so that NaN, for which every comparison is false, also ends as 0.
  if (!(value > 0)) return 0;
  return value > 9e15 ? static_cast<int64_t>(9e15) : static_cast<int64_t>(std::llround(value));
}
// For the 32-bit record fields: 3000000000 becomes 2147483647 instead of wrapping to a negative
// volume.
int32_t Volume(double value) { return static_cast<int32_t>(std::min<int64_t>(Quantity(value), INT32_MAX)); }

// Null for any other exchange; callers then leave SecurityExchange out of the message instead of
// sending an empty field.
const char* MicOf(char exchange) {
  switch (exchange) {
    case kExchangeShanghai: return "XSHG";
    case kExchangeShenzhen: return "XSHE";
    case kExchangeBeijing: return "BJSE";
    default: return nullptr;
  }
}
// The way back from MicOf, but more tolerant: besides the MIC it takes short suffixes and
// one-digit codes. An unknown or missing value gives 0, which goes into the record as it is.
char ExchangeOfMic(const std::string& mic) {
  if (mic == "XSHG" || mic == "SS" || mic == "SH" || mic == "1") return kExchangeShanghai;
  if (mic == "XSHE" || mic == "SZ" || mic == "2") return kExchangeShenzhen;
  if (mic == "BJSE" || mic == "BJ" || mic == "4") return kExchangeBeijing;
  return 0;
}

// The order status our interfaces know for a FIX OrdStatus (39), given the state before.
char StatusOf(const std::string& ordStatus, const std::string& execType, char before, int64_t cumQty) {
  // OrdStatus describes the order and ExecType only the event, so ExecType is used just when the
  // report has no OrdStatus.
  const std::string& s = ordStatus.empty() ? execType : ordStatus;
  if (s == "0") return kStatusAccepted;
  if (s == "1") return kStatusPartTraded;
  if (s == "2") return kStatusAllTraded;
  // Canceled, expired and done for the day all end the order; the filled quantity picks the state.
  // With 300 of 1000 filled it is kStatusPartTradeCanceled, with 0 filled kStatusAllCanceled.
  if (s == "4" || s == "C" || s == "3") return cumQty > 0 ? kStatusPartTradeCanceled : kStatusAllCanceled;
  if (s == "8") return kStatusRejected;
  if (s == "A") return kStatusSendTradeEngine;
  if (s == "F") return before;  // a fill without OrdStatus: the quantities decide below
  // Pending cancel or replace, replaced, stopped, suspended, calculated: no change of our state.
  return before && before != kStatusSendTradeEngine ? before : kStatusAccepted;
}

// Only price kind '2' is a limit order; every other kind goes out as a market order, and
// kInsertOrder then sends no Price field.
std::string OrdTypeOf(char priceKind) { return priceKind == '2' ? "2" : "1"; }

// Makes counterparty text fit for one log line: at most 200 bytes, with control characters such as
// line breaks turned into '?'.
std::string Shown(const std::string& value) {
  std::string shown = value.substr(0, 200);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return shown;
}

// What a refusal says: "reason 3: Unsupported Message Type" and the like.
std::string ReasonOf(const FixMessage& m, int reasonTag) {
  // Builds the text from whichever parts are present: code 5, tag 55 and a text "bad symbol" give
  // "reason 5, tag 55: bad symbol", while a text alone stands without punctuation before it.
  std::string reason;
  if (const std::string* code = m.Find(reasonTag)) reason = "reason " + Shown(*code);
  if (const std::string* tagRef = m.Find(kRefTagId)) reason += (reason.empty() ? "" : ", ") + std::string("tag ") + Shown(*tagRef);
  const std::string text = Text(m, tag::kText);
  if (!text.empty()) reason += (reason.empty() ? "" : ": ") + Shown(text);
  return reason.empty() ? std::string("no reason given") : reason;
}

// Copies instead of casting, so the bytes need no alignment. A size that differs from the record's
// gives a zeroed record, not a partly filled one.
template <class Record>
Record FromBytes(const std::string& bytes) {
  Record r{};
  if (bytes.size() == sizeof(Record)) std::memcpy(&r, bytes.data(), sizeof(Record));
  return r;
}

// Resizes the string to one zeroed record and returns a pointer into its buffer, so fields a
// caller does not set stay 0. The pointer is good only while the string is neither resized, moved
// nor destroyed: fill the record first, then hand the call on.
template <class Record>
Record* As(std::string& bytes) {
  bytes.assign(sizeof(Record), '\0');
  return reinterpret_cast<Record*>(bytes.data());
}

// The common start of every callback: a successful answer that is also the last one. Callers with
// several rows set isLast themselves, and callbacks that answer no request clear hasInfo.
BrokerCall AnswerOf(BrokerMethod method, BrokerApiKind api, int channel, int requestId) {
  BrokerCall call;
  call.method = method;
  call.api = api;
  call.channel = channel;
  call.requestId = requestId;
  call.isLast = true;
  call.hasInfo = true;  // errorId 0: success
  return call;
}

// Turns an answer into a refusal with the one error number used for all refusals here; the
// counterparty's own code survives only in the text.
void SetError(BrokerCall& call, const std::string& text) {
  call.hasInfo = true;
  call.info = RspInfo{};
  call.info.m_errorId = kStandardRefusal;
  // One byte is left for the terminating zero, which the fresh RspInfo already holds; a longer
  // text is cut.
  const size_t n = std::min(text.size(), sizeof call.info.m_errorMsg - 1);
  std::memcpy(call.info.m_errorMsg, text.data(), n);
}

// The answer method of a request, on a channel of `api`.
BrokerMethod ResponseOf(BrokerMethod request, BrokerApiKind api) {
  switch (request) {
    case BrokerMethod::kGetConnectionInfo: return BrokerMethod::kOnRspGetConnectionInfo;
    case BrokerMethod::kUserLogin: return BrokerMethod::kOnRspUserLogin;
    case BrokerMethod::kUserLogout: return BrokerMethod::kOnRspUserLogout;
    case BrokerMethod::kInsertOrder: return BrokerMethod::kOnRspInsertOrder;
    case BrokerMethod::kCancelOrder: return BrokerMethod::kOnRspCancelOrder;
    case BrokerMethod::kQueryFunds:
      // Funds are the one query whose answer depends on the channel: a credit trader gets a
      // different callback, and CollateralLocked makes the same choice for its rows.
      return api == BrokerApiKind::kCreditTrader ? BrokerMethod::kOnRspQueryCreditFunds : BrokerMethod::kOnRspQueryFunds;
    case BrokerMethod::kQueryPositions: return BrokerMethod::kOnRspQueryPositions;
    case BrokerMethod::kQueryShareholderAccounts: return BrokerMethod::kOnRspQueryShareholderAccounts;
    case BrokerMethod::kQueryCommissionRates: return BrokerMethod::kOnRspQueryCommissionRates;
    case BrokerMethod::kQueryExchangeFeeRates: return BrokerMethod::kOnRspQueryExchangeFeeRates;
    case BrokerMethod::kQueryOrders: return BrokerMethod::kOnRspQueryOrders;
    case BrokerMethod::kQueryTrades: return BrokerMethod::kOnRspQueryTrades;
    case BrokerMethod::kQuerySecurities: return BrokerMethod::kOnRspQuerySecurities;
    case BrokerMethod::kQueryMaxOrderVolume: return BrokerMethod::kOnRspQueryMaxOrderVolume;
    case BrokerMethod::kInquiryJZFund: return BrokerMethod::kOnRspInquiryJZFund;
    case BrokerMethod::kInquiryBankAccountFund: return BrokerMethod::kOnRspInquiryBankAccountFund;
    case BrokerMethod::kTransferFund: return BrokerMethod::kOnRspTransferFund;
    case BrokerMethod::kQueryPriceTicks: return BrokerMethod::kOnRspQueryPriceTicks;
    case BrokerMethod::kQueryRepoInTransit: return BrokerMethod::kOnRspQueryRepoInTransit;
    case BrokerMethod::kQueryRealTimeMargin: return BrokerMethod::kOnRspQueryRealTimeMargin;
    case BrokerMethod::kQueryNewShareInfo: return BrokerMethod::kOnRspQueryNewShareInfo;
    case BrokerMethod::kQueryEligibleSecurities: return BrokerMethod::kOnRspQueryEligibleSecurities;
    case BrokerMethod::kQueryNewShareQuota: return BrokerMethod::kOnRspQueryNewShareQuota;
    case BrokerMethod::kQueryCreditInfo: return BrokerMethod::kOnRspQueryCreditInfo;
    case BrokerMethod::kQueryDebts: return BrokerMethod::kOnRspQueryDebts;
    case BrokerMethod::kQueryFinancingPositions: return BrokerMethod::kOnRspQueryFinancingPositions;
    case BrokerMethod::kQueryLendingPositions: return BrokerMethod::kOnRspQueryLendingPositions;
    case BrokerMethod::kVasUserLogin: return BrokerMethod::kOnRspVasUserLogin;
    case BrokerMethod::kQueryLastLogin: return BrokerMethod::kOnRspQueryLastLogin;
    // A request without an answer of its own is answered through the general error callback, so
    // the switch needs a new case whenever a request method gets its own response.
    default: return BrokerMethod::kOnRspError;
  }
}

// Names for log lines only, covering the types Request sends; any other type comes from the
// counterparty and goes through Shown.
std::string NameOfType(const std::string& type) {
  if (type == "D") return "NewOrderSingle";
  if (type == "F") return "OrderCancelRequest";
  if (type == "AF") return "OrderMassStatusRequest";
  if (type == "AN") return "RequestForPositions";
  if (type == "BB") return "CollateralInquiry";
  if (type == "x") return "SecurityListRequest";
  if (type == "V") return "MarketDataRequest";
  return "message type " + Shown(type);
}

}  // namespace

// Files the request and returns the key that travels with its outgoing message, by which Sent and
// Unsent find it again.
int StandardDialect::AddPendingLocked(Pending pending) {
  const int key = ++m_lastPending;
  m_pending.emplace(key, std::move(pending));
  // Orders and cancels the counterparty answered are removed as their reports come; keep the
  // table bounded against a counterparty that never answers.
  while (m_pending.size() > 10000) m_pending.erase(m_pending.begin());
  return key;
}

void StandardDialect::ErasePendingLocked(int key) { m_pending.erase(key); }

// Type and id must both match, so an answer to one kind of request cannot take the entry of
// another. The pointer leads into the table and must not be used once that entry is erased.
StandardDialect::Pending* StandardDialect::FindPendingLocked(const std::string& type, const std::string& id) {
  for (auto& [key, pending] : m_pending) {
    if (pending.messageType == type && pending.id == id) return &pending;
  }
  return nullptr;
}

// The sequence number is known only when the message goes out. It is stored because a reject may
// name the refused message by nothing but that number (RefSeqNum). An entry already gone is
// ignored.
void StandardDialect::Sent(int pending, int seqNum) {
  std::lock_guard<std::mutex> lock(m_mu);
  auto it = m_pending.find(pending);
  if (it != m_pending.end()) it->second.seqNum = seqNum;
}

// Undoes what Request recorded for a message that did not go out. Without it, a later cancel would
// find an order the broker has not seen. It produces no callback; telling the client is left to
// the caller.
void StandardDialect::Unsent(int pending) {
  std::lock_guard<std::mutex> lock(m_mu);
  auto it = m_pending.find(pending);
  if (it == m_pending.end()) return;
  if (it->second.messageType == "D") m_orders.erase(it->second.id);
  if (it->second.messageType == "F") m_cancels.erase(it->second.id);
  m_pending.erase(it);
}

// The earliest time at which Expire has work to do. Entries without a deadline, such as orders and
// cancels, are passed over; INT64_MAX means there is nothing to wait for.
int64_t StandardDialect::NextDeadline() const {
  std::lock_guard<std::mutex> lock(m_mu);
  int64_t next = INT64_MAX;
  for (const auto& [key, pending] : m_pending) {
    if (pending.deadlineMs > 0) next = std::min(next, pending.deadlineMs);
  }
  return next;
}

// Ends a query with a successful last answer that carries no record, so the client sees a finished
// query with no rows and not an error.
void StandardDialect::AnswerEmptyLocked(const Pending& pending, const std::string& why, StandardOutcome* out) {
  out->answers.push_back(AnswerOf(ResponseOf(pending.method, pending.api), pending.api, pending.channel, pending.requestId));
  if (!why.empty()) out->logLines.push_back(why);
}

// ---------------------------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------------------------

void StandardDialect::Request(const BrokerCall& call, int64_t nowRealMs, StandardOutcome* out) {
  // Held for the whole call, so the entry in m_orders or m_cancels and its Pending appear together
  // for the other threads.
  std::lock_guard<std::mutex> lock(m_mu);
  Pending pending;
  pending.method = call.method;
  pending.api = call.api;
  pending.channel = call.channel;
  pending.requestId = call.requestId;
  // A method that has a record must come with exactly its size; otherwise the order and cancel
  // cases leave without building a message and the check after the switch refuses them.
  const bool hasRecord = RecordSizeOf(call.method) > 0 && call.record.size() == RecordSizeOf(call.method);
  // Marks the request as a query: the id is what the answer will echo, and the deadline makes
  // Expire end it if no answer comes. Orders, cancels and market data requests skip this and so do
  // not time out.
  auto query = [&](const char* type, const std::string& id) {
    pending.messageType = type;
    pending.id = id;
    pending.deadlineMs = nowRealMs + m_queryTimeoutMs;
  };
  // One counter serves every prefix, so ids made here differ from each other even across kinds:
  // O1, P2, F3.
  auto newId = [&](const char* prefix) { return prefix + std::to_string(++m_lastId); };

  FixMessage m;
  switch (call.method) {
    // A standard counterparty knows no channels, so opening one sends nothing and the client hears
    // OnFrontConnected at once.
    case BrokerMethod::kOpenChannel: {
      BrokerCall connected = AnswerOf(BrokerMethod::kOnFrontConnected, call.api, call.channel, 0);
      connected.hasInfo = false;
      out->answers.push_back(connected);
      return;
    }
    case BrokerMethod::kCloseChannel:
      return;
    // Answered at once, without a message to the counterparty; it therefore says nothing about
    // requests still waiting for the broker.
    case BrokerMethod::kFence: {
      BrokerCall fence = AnswerOf(BrokerMethod::kOnFence, call.api, call.channel, call.requestId);
      fence.hasInfo = false;
      out->answers.push_back(fence);
      return;
    }
    // Answers with a zeroed record: the size is what the client expects, but no connection details
    // are filled in.
    case BrokerMethod::kGetConnectionInfo: {
      BrokerCall answer = AnswerOf(BrokerMethod::kOnRspGetConnectionInfo, call.api, call.channel, call.requestId);
      As<ConnectionInfo>(answer.record);
      out->answers.push_back(answer);
      return;
    }
    case BrokerMethod::kUserLogin: {
      // The FIX Logon carried the account's credentials (or the counterparty asks for none): the
      // session being up is the login's success.
      const LoginRecord login = RecordOf<LoginRecord>(call);
      BrokerCall answer = AnswerOf(BrokerMethod::kOnRspUserLogin, call.api, call.channel, call.requestId);
      LoginResponse* r = As<LoginResponse>(answer.record);
      // Kept for the whole dialect: later queries put this account in their messages, and the
      // shareholder rows are made from it. A query sent before a login goes out without Account.
      m_account = std::string(RawOf(login.m_account));
      // Made once and kept over later logins, so order reports stay with the same session. The
      // process id gives a value from 1 to 100000; the added 1 keeps it away from 0, which means
      // not yet made.
      if (m_sessionId == 0) m_sessionId = static_cast<int>(::getpid() % 100000) + 1;
      SetRaw(r->m_account, m_account);
      SetRaw(r->m_investorId, m_account);
      r->m_frontId = m_frontId;
      r->m_sessionId = m_sessionId;
      // Order references go on from the time of day, so that a program started again later the
      // same day never repeats a ClOrdID the sell side has seen.
      const LocalTime now = ToLocal(NowTicks());
      // Twenty references per second of the day: 09:30:00 is second 34200 and gives 684000. The
      // largest value, 86399 * 20 = 1727980, fits easily into an int.
      r->m_maxOrderRef = (now.hour * 3600 + now.minute * 60 + now.second) * 20;
      SetRaw(r->m_tradingDay, FormatLocal(NowTicks(), "%Y%m%d"));
      out->answers.push_back(answer);
      return;
    }
    case BrokerMethod::kQueryShareholderAccounts: {
      // A FIX order names the account alone: it stands for the shareholder account on every
      // exchange.
      const char exchanges[] = {kExchangeShanghai, kExchangeShenzhen, kExchangeBeijing};
      for (char exchange : exchanges) {
        BrokerCall row = AnswerOf(BrokerMethod::kOnRspQueryShareholderAccounts, call.api, call.channel, call.requestId);
        // Only the last exchange of the array above ends the answer; if the array is reordered or
        // extended, this test must name its new last element.
        row.isLast = exchange == kExchangeBeijing;
        ShareholderAccount* r = As<ShareholderAccount>(row.record);
        SetRaw(r->m_investorId, m_account);
        r->m_exchange = exchange;
        SetRaw(r->m_shareholderId, m_account);
        r->m_char28 = '0';
        r->m_char29 = '0';
        out->answers.push_back(row);
      }
      return;
    }
    case BrokerMethod::kUserLogout: {
      BrokerCall answer = AnswerOf(BrokerMethod::kOnRspUserLogout, call.api, call.channel, call.requestId);
      // The request's record is sent back as the answer. No message goes to the counterparty: the
      // FIX session is shared and outlives one channel's logout.
      answer.record = call.record;
      out->answers.push_back(answer);
      return;
    }
    case BrokerMethod::kInsertOrder: {
      if (!hasRecord) break;
      const OrderEntryRecord e = RecordOf<OrderEntryRecord>(call);
      // The client's order reference is itself the ClOrdID. Reports, cancels and order queries get
      // back to the reference through it, so references must not repeat within the session.
      const std::string clOrdId = std::to_string(e.m_orderRef);
      m.type = "D";
      Add(m, tag::kClOrdId, clOrdId);
      const std::string investor(RawOf(e.m_investorId));
      if (!investor.empty()) Add(m, tag::kAccount, investor);
      const std::string shareholder(RawOf(e.m_shareholderId));
      // The party group is sent only when the shareholder account says more than Account already
      // does. The rows of kQueryShareholderAccounts give both the same value, so orders built from
      // them go without it.
      if (!shareholder.empty() && shareholder != investor) {
        Add(m, tag::kNoPartyIds, "1");
        Add(m, tag::kPartyId, shareholder);
        Add(m, tag::kPartyIdSource, "D");
        Add(m, tag::kPartyRole, "5");
      }
      Add(m, kHandlInst, "1");
      Add(m, tag::kSymbol, std::string(RawOf(e.m_code)));
      if (const char* mic = MicOf(e.m_exchange)) Add(m, tag::kSecurityExchange, mic);
      // The two buy kinds map to side 1 and everything else to side 2; CashMargin below tells a
      // credit order from a cash one.
      const bool buy = e.m_side == kSideBuy || e.m_side == kSideCreditBuy;
      Add(m, tag::kSide, buy ? "1" : "2");
      Add(m, kTransactTime, FixUtcTimestampNow());
      Add(m, tag::kOrderQty, std::to_string(e.m_volume));
      if (e.m_side == kSideCreditBuy) Add(m, tag::kCashMargin, "2");
      if (e.m_side == kSideCreditSell) Add(m, tag::kCashMargin, "3");
      Add(m, tag::kOrdType, OrdTypeOf(e.m_priceKind));
      if (e.m_priceKind == '2') Add(m, tag::kPrice, FormatDouble(e.m_price));
      // Conditions '3' and 0 (not set) become a day order, any other an immediate-or-cancel one.
      // OrderQueryRowLocked maps the values back and must be kept in step.
      Add(m, tag::kTimeInForce, e.m_timeCondition == '3' || e.m_timeCondition == 0 ? "0" : "3");
      // The order is recorded before the message is sent, so that even the fastest report finds
      // it. The raw entry is kept because each later report is filled from it, not from the
      // counterparty's fields.
      Order order;
      order.channel = call.channel;
      order.api = call.api;
      order.requestId = call.requestId;
      order.entry = call.record;
      order.status = kStatusSendTradeEngine;
      order.insertTime = FormatLocal(NowTicks(), "%H:%M:%S");
      m_orders[clOrdId] = std::move(order);
      // No deadline here: silence says nothing about whether the broker has the order, so an order
      // is not closed by a timeout. The record is kept to go back with a refusal.
      pending.messageType = "D";
      pending.id = clOrdId;
      pending.record = call.record;
      break;
    }
    case BrokerMethod::kCancelOrder: {
      if (!hasRecord) break;
      const CancelRecord c = RecordOf<CancelRecord>(call);
      // The order is looked up by its reference first; when that is 0 or unknown, the broker's
      // OrderID from an earlier report is tried.
      std::string orderClOrdId = c.m_orderRef != 0 ? std::to_string(c.m_orderRef) : std::string();
      const std::string sysId(RawOf(c.m_orderSysId));
      if (orderClOrdId.empty() || !m_orders.count(orderClOrdId)) {
        auto byId = m_orderIds.find(sysId);
        if (byId != m_orderIds.end()) orderClOrdId = byId->second;
      }
      auto order = m_orders.find(orderClOrdId);
      // Refused on the spot, nothing sent: the cancel message repeats code, side and quantity,
      // which are known only from an order recorded here.
      if (order == m_orders.end()) {
        BrokerCall answer = AnswerOf(BrokerMethod::kOnRspCancelOrder, call.api, call.channel, call.requestId);
        answer.record = call.record;
        SetError(answer, "unknown order (not sent by this program since it started)");
        out->answers.push_back(answer);
        return;
      }
      const OrderEntryRecord e = FromBytes<OrderEntryRecord>(order->second.entry);
      // The "C" keeps cancel ids apart from order ids, which are plain numbers: cancel reference
      // 17 becomes C17. Without a reference the shared counter supplies the number.
      const std::string clOrdId = "C" + std::to_string(c.m_cancelRef != 0 ? c.m_cancelRef : ++m_lastId);
      m.type = "F";
      Add(m, tag::kOrigClOrdId, orderClOrdId);
      // Present only after a report has told it; until then the broker must find the order by
      // OrigClOrdID.
      if (!order->second.orderId.empty()) Add(m, tag::kOrderId, order->second.orderId);
      Add(m, tag::kClOrdId, clOrdId);
      const std::string investor(RawOf(e.m_investorId));
      if (!investor.empty()) Add(m, tag::kAccount, investor);
      Add(m, tag::kSymbol, std::string(RawOf(e.m_code)));
      if (const char* mic = MicOf(e.m_exchange)) Add(m, tag::kSecurityExchange, mic);
      Add(m, tag::kSide, e.m_side == kSideBuy || e.m_side == kSideCreditBuy ? "1" : "2");
      Add(m, kTransactTime, FixUtcTimestampNow());
      Add(m, tag::kOrderQty, std::to_string(e.m_volume));
      // Links the cancel's own ClOrdID to the order, because the reports on a cancel carry the
      // cancel's id; OrderOfLocked follows this link.
      m_cancels[clOrdId] = orderClOrdId;
      pending.messageType = "F";
      pending.id = clOrdId;
      pending.record = call.record;
      break;
    }
    // Asks for all orders, limited to the account when one is known. The answers are
    // ExecutionReports that carry this request id, which is how ExecutionReportLocked tells them
    // from live reports.
    case BrokerMethod::kQueryOrders: {
      query("AF", newId("O"));
      m.type = "AF";
      Add(m, tag::kMassStatusReqId, pending.id);
      Add(m, tag::kMassStatusReqType, "7");
      if (!m_account.empty()) Add(m, tag::kAccount, m_account);
      break;
    }
    case BrokerMethod::kQueryPositions: {
      query("AN", newId("P"));
      m.type = "AN";
      Add(m, tag::kPosReqId, pending.id);
      Add(m, tag::kPosReqType, "0");
      if (!m_account.empty()) Add(m, tag::kAccount, m_account);
      Add(m, kAccountType, "1");
      Add(m, kClearingBusinessDate, FormatLocal(NowTicks(), "%Y%m%d"));
      Add(m, kTransactTime, FixUtcTimestampNow());
      break;
    }
    // Funds are asked for with a CollateralInquiry; the answers come to CollateralLocked, where
    // pending.api decides between the cash and the credit record.
    case BrokerMethod::kQueryFunds: {
      query("BB", newId("F"));
      m.type = "BB";
      Add(m, tag::kCollInquiryId, pending.id);
      if (!m_account.empty()) Add(m, tag::kAccount, m_account);
      break;
    }
    case BrokerMethod::kQuerySecurities: {
      const QuerySecuritiesRequest q = RecordOf<QuerySecuritiesRequest>(call);
      query("x", newId("S"));
      m.type = "x";
      Add(m, tag::kSecurityReqId, pending.id);
      const std::string code(RawOf(q.m_code));
      // An empty code asks for the whole list, otherwise for the one symbol; the exchange is added
      // in both cases when it has a MIC.
      Add(m, tag::kSecurityListRequestType, code.empty() ? "4" : "0");
      if (!code.empty()) Add(m, tag::kSymbol, code);
      if (const char* mic = MicOf(q.m_exchange)) Add(m, tag::kSecurityExchange, mic);
      break;
    }
    case BrokerMethod::kSubscribeMarketData:
    case BrokerMethod::kUnsubscribeMarketData: {
      const bool subscribe = call.method == BrokerMethod::kSubscribeMarketData;
      const std::string id = "M" + std::to_string(call.channel) + "-" + std::to_string(++m_lastId);
      m.type = "V";
      Add(m, tag::kMdReqId, id);
      Add(m, tag::kSubscriptionRequestType, subscribe ? "1" : "2");
      Add(m, tag::kMarketDepth, "5");
      Add(m, tag::kMdUpdateType, "0");
      // Bid, offer, trade, open, close and volume: the entry types the snapshot and refresh
      // handlers read. A type added here needs a branch in both.
      static const char kEntryTypes[] = {'0', '1', '2', '4', '5', 'B'};
      Add(m, tag::kNoMdEntryTypes, std::to_string(sizeof kEntryTypes));
      for (char type : kEntryTypes) Add(m, tag::kMdEntryType, std::string(1, type));
      int symbols = 0;
      // Counted beforehand because the group's count must precede its entries; both loops skip
      // empty codes, so that count and entries agree.
      for (const std::string& code : call.codes) symbols += code.empty() ? 0 : 1;
      // With no usable code nothing is sent and nothing recorded, although the message is partly
      // built by then.
      if (symbols == 0) return;
      Add(m, tag::kNoRelatedSym, std::to_string(symbols));
      for (const std::string& code : call.codes) {
        if (code.empty()) continue;
        Add(m, tag::kSymbol, code);
        if (const char* mic = MicOf(call.exchange)) Add(m, tag::kSecurityExchange, mic);
        // The fallback route for quotes that do not repeat the request id. One channel per code: a
        // later subscription of the same code on another channel replaces it.
        if (subscribe) m_marketDataSymbols[code] = call.channel;
      }
      if (subscribe) m_marketDataRequests[id] = call.channel;
      pending.messageType = "V";
      pending.id = id;
      break;
    }
    default: {
      // FIX 4.4 has no message for it: the sell side serves nothing, which is an empty answer.
      const std::string name = NameOf(call.method);
      std::string why;
      // The insert succeeds only the first time, so each unserved method is logged once, however
      // often the client polls it. The empty answer is given every time.
      if (m_toldUnserved.insert(name).second) {
        why = std::string("FIX: ") + name + " is not served by a standard FIX 4.4 sell side: an empty answer";
      }
      Pending local = pending;
      AnswerEmptyLocked(local, why, out);
      return;
    }
  }
  // The type is still empty only when a case above left the switch without building a message.
  if (m.type.empty()) {
    // An order or cancel without its record.
    BrokerCall answer = AnswerOf(ResponseOf(call.method, call.api), call.api, call.channel, call.requestId);
    SetError(answer, "no record");
    out->answers.push_back(answer);
    return;
  }
  // The message is handed out with its key, not sent here; the caller reports back through Sent or
  // Unsent, which take the lock themselves.
  const int key = AddPendingLocked(std::move(pending));
  out->send.push_back(StandardOutgoing{std::move(m), key});
}

// ---------------------------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------------------------

StandardDialect::Order* StandardDialect::OrderOfLocked(const std::string& clOrdId, std::string* orderClOrdId) {
  auto order = m_orders.find(clOrdId);
  if (order != m_orders.end()) {
    *orderClOrdId = clOrdId;
    return &order->second;
  }
  // The id may be that of a cancel: its report belongs to the order it names, and the caller gets
  // the order's ClOrdID, not the cancel's.
  auto cancel = m_cancels.find(clOrdId);
  if (cancel == m_cancels.end()) return nullptr;
  order = m_orders.find(cancel->second);
  if (order == m_orders.end()) return nullptr;
  *orderClOrdId = cancel->second;
  return &order->second;
}

// Takes the lock once and passes the message on by type. A type without a handler is only logged,
// so an unexpected message changes no state.
void StandardDialect::Incoming(const FixMessage& message, StandardOutcome* out) {
  std::lock_guard<std::mutex> lock(m_mu);
  const std::string& type = message.type;
  if (type == "8") {
    ExecutionReportLocked(message, out);
  } else if (type == "9") {
    CancelRejectLocked(message, out);
  } else if (type == "3" || type == "j") {
    RejectLocked(message, out);
  } else if (type == "AP" || type == "AO") {
    PositionsLocked(message, out);
  } else if (type == "BA" || type == "BG") {
    CollateralLocked(message, out);
  } else if (type == "y") {
    SecurityListLocked(message, out);
  } else if (type == "W") {
    SnapshotLocked(message, out);
  } else if (type == "X") {
    IncrementalLocked(message, out);
  } else if (type == "Y") {
    // A refused subscription only leaves a log line: the client gets no callback for it.
    out->logLines.push_back("FIX: the broker refused market data " + Shown(Text(message, tag::kMdReqId)) + ": " +
                            ReasonOf(message, kMdReqRejReason));
  } else {
    out->logLines.push_back("FIX: message type " + Shown(type) + " from the broker is not used");
  }
}

void StandardDialect::ExecutionReportLocked(const FixMessage& m, StandardOutcome* out) {
  const std::string execType = Text(m, tag::kExecType);
  const std::string clOrdId = Text(m, tag::kClOrdId);
  const std::string massStatusId = Text(m, tag::kMassStatusReqId);
  // Reports that echo the id of a waiting order query are rows of its answer and leave the live
  // order state alone. When no such query is waiting, for example after its timeout, the report
  // goes on as an ordinary one.
  if (!massStatusId.empty()) {
    if (Pending* query = FindPendingLocked("AF", massStatusId)) {
      bool done = false;
      OrderQueryRowLocked(m, *query, &done, out);
      if (done) {
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
          if (&it->second == query) {
            m_pending.erase(it);
            break;
          }
        }
      }
      return;
    }
  }
  std::string orderClOrdId;
  Order* order = OrderOfLocked(clOrdId, &orderClOrdId);
  // The order is sought in three steps: by ClOrdID (an order's or a cancel's), by OrigClOrdID,
  // then by the broker's OrderID. Reports not asked for by this side may carry only the last.
  if (!order && m.Find(tag::kOrigClOrdId)) order = OrderOfLocked(Text(m, tag::kOrigClOrdId), &orderClOrdId);
  if (!order) {
    auto byId = m_orderIds.find(Text(m, tag::kOrderId));
    if (byId != m_orderIds.end()) order = OrderOfLocked(byId->second, &orderClOrdId);
  }
  if (!order) {
    // Nothing can be built without the recorded entry and channel, so such a report is only
    // logged.
    out->logLines.push_back("FIX: an ExecutionReport (ExecType " + Shown(execType) + ") of an order this program did not send: ClOrdID " +
                            Shown(clOrdId) + ", OrderID " + Shown(Text(m, tag::kOrderId)));
    return;
  }
  // The order's own pending entry and, for a cancel's report, the cancel's have their answer.
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    const bool answered = (it->second.messageType == "D" && it->second.id == orderClOrdId) ||
                          (it->second.messageType == "F" && it->second.id == clOrdId);
    it = answered ? m_pending.erase(it) : std::next(it);
  }
  if (const std::string* orderId = m.Find(tag::kOrderId)) {
    // "NONE" is what a broker sends when it has no order number, for instance on a rejected order;
    // storing it would make several orders share one key.
    if (!orderId->empty() && *orderId != "NONE") {
      order->orderId = *orderId;
      m_orderIds[*orderId] = orderClOrdId;
    }
  }
  const OrderEntryRecord e = FromBytes<OrderEntryRecord>(order->entry);
  const double lastQty = Number(m, tag::kLastQty);
  const double lastPx = Number(m, tag::kLastPx);
  // Types 1 and 2 are the older way to report fills, and the quantity test keeps out reports that
  // only state a status.
  const bool fill = (execType == "F" || execType == "1" || execType == "2") && lastQty > 0;
  const std::string execId = Text(m, tag::kExecId);
  // An execution id counts once, so a report sent again after a resend adds no second trade.
  // Without an ExecID a repeat cannot be recognized, and each such fill counts.
  const bool newFill = fill && (execId.empty() || m_execIds.insert(execId).second);
  if (newFill) {
    order->amount += lastQty * lastPx;
    // The fill is added only when the broker gives no running total; otherwise CumQty below would
    // count it twice.
    if (!m.Find(tag::kCumQty)) order->cumQty += Quantity(lastQty);
  }
  if (m.Find(tag::kCumQty)) {
    const int64_t cum = Quantity(Number(m, tag::kCumQty));
    // The filled quantity never goes down: after 500, a late report with 300 leaves 500.
    if (cum >= order->cumQty) order->cumQty = cum;
  }
  // The broker's average price, when given, replaces the summed amount: 10.50 over 300 shares
  // gives 3150. It comes after the quantity update because it multiplies by the new total.
  if (m.Find(tag::kAvgPx) && order->cumQty > 0) order->amount = Number(m, tag::kAvgPx) * static_cast<double>(order->cumQty);
  char status = StatusOf(Text(m, tag::kOrdStatus), execType, order->status, order->cumQty);
  // A fill without OrdStatus: of 1000 ordered, a total of 1000 means all traded, 400 means partly
  // traded.
  if (execType == "F" && !m.Find(tag::kOrdStatus)) {
    status = order->cumQty >= e.m_volume ? kStatusAllTraded : kStatusPartTraded;
  }
  if (IsFinalOrderStatus(order->status) && !IsFinalOrderStatus(status)) status = order->status;  // never back
  order->status = status;
  const std::string text = Text(m, tag::kText);
  if (execType == "8") {
    out->logLines.push_back("FIX: the broker rejected order " + orderClOrdId + ": " + ReasonOf(m, kOrdRejReason));
  }

  // The client's view of the order is rebuilt in full at each report: what was ordered comes from
  // the stored entry, what has happened from the running state. Request id 0 and no info mark it
  // as unsolicited; the original request id is in the record.
  BrokerCall report = AnswerOf(BrokerMethod::kOnOrderReport, order->api, order->channel, 0);
  report.hasInfo = false;
  OrderRecord* r = As<OrderRecord>(report.record);
  r->m_exchange = e.m_exchange;
  std::memcpy(r->m_investorId, e.m_investorId, sizeof r->m_investorId);
  std::memcpy(r->m_code, e.m_code, sizeof r->m_code);
  r->m_side = e.m_side;
  r->m_priceKind = e.m_priceKind;
  r->m_timeCondition = e.m_timeCondition;
  r->m_volumeCondition = e.m_volumeCondition;
  r->m_price = e.m_price;
  r->m_volume = e.m_volume;
  std::memcpy(r->m_remark, e.m_remark, sizeof r->m_remark);
  r->m_userInt = e.m_userInt;
  r->m_requestId = order->requestId;
  r->m_frontId = m_frontId;
  r->m_sessionId = m_sessionId;
  r->m_orderRef = e.m_orderRef;
  SetRaw(r->m_orderSysId, order->orderId);
  r->m_orderStatus = status;
  r->m_statusCode2 = status;
  SetRaw(r->m_statusMsg, text);
  r->m_tradedVolume = static_cast<int32_t>(std::min<int64_t>(order->cumQty, INT32_MAX));
  SetRaw(r->m_insertTime, order->insertTime);
  const std::string now = FormatLocal(NowTicks(), "%H:%M:%S");
  SetRaw(r->m_updateTime, now);
  // The cancel time is set for each final state other than a complete fill, and it is this
  // machine's time, not the broker's.
  if (IsFinalOrderStatus(status) && status != kStatusAllTraded) SetRaw(r->m_cancelTime, now);
  r->m_tradedAmount = order->amount;
  out->answers.push_back(report);

  // A new fill gives a second callback after the order report, so the client already knows the new
  // order state when the trade arrives.
  if (newFill) {
    BrokerCall trade = AnswerOf(BrokerMethod::kOnTradeReport, order->api, order->channel, 0);
    trade.hasInfo = false;
    TradeRecord* t = As<TradeRecord>(trade.record);
    t->m_exchange = e.m_exchange;
    SetRaw(t->m_investorId, std::string(RawOf(e.m_investorId)));
    std::memcpy(t->m_code, e.m_code, sizeof t->m_code);
    // Without an ExecID the trade gets an id from the order and its running total, such as
    // 684001-300 and then 684001-500, which differ as long as the total grows.
    SetRaw(t->m_tradeId, execId.empty() ? orderClOrdId + "-" + std::to_string(order->cumQty) : execId);
    t->m_side = e.m_side;
    SetRaw(t->m_orderSysId, order->orderId);
    t->m_price = lastPx;
    t->m_volume = Quantity(lastQty);
    SetRaw(t->m_tradeTime, now);
    t->m_orderRef = e.m_orderRef;
    out->answers.push_back(trade);
  }
}

// Turns one report into one row of the order query. It reads only the message, since the broker
// may list orders this program has not recorded. The caller erases the pending entry when done is
// set.
void StandardDialect::OrderQueryRowLocked(const FixMessage& m, Pending& pending, bool* done, StandardOutcome* out) {
  const std::string* total = m.Find(kTotNumReports);
  const std::string* last = m.Find(tag::kLastRptRequested);
  *done = !last || *last == "Y" || (total && Number(m, kTotNumReports) <= pending.rows + 1);
  const std::string clOrdId = Text(m, tag::kClOrdId);
  // The broker's way to say there are no orders: a total of 0 or a report without ClOrdID. It
  // yields no row, only the empty end of the answer.
  if ((total && Number(m, kTotNumReports) == 0) || clOrdId.empty()) {
    if (*done) AnswerEmptyLocked(pending, std::string(), out);
    return;
  }
  BrokerCall row = AnswerOf(BrokerMethod::kOnRspQueryOrders, pending.api, pending.channel, pending.requestId);
  row.isLast = *done;
  OrderRecord* r = As<OrderRecord>(row.record);
  r->m_exchange = ExchangeOfMic(Text(m, tag::kSecurityExchange));
  SetRaw(r->m_investorId, Text(m, tag::kAccount));
  SetRaw(r->m_code, Text(m, tag::kSymbol));
  r->m_side = Text(m, tag::kSide) == "1" ? kSideBuy : kSideSell;
  r->m_priceKind = Text(m, tag::kOrdType) == "2" ? '2' : '1';
  r->m_timeCondition = Text(m, tag::kTimeInForce) == "3" ? '1' : '3';
  r->m_volumeCondition = '1';
  r->m_price = Number(m, tag::kPrice);
  r->m_volume = Volume(Number(m, tag::kOrderQty));
  int ref = 0;
  // The reference is filled only when the whole ClOrdID is a number in int range. "684001" gives
  // 684001; "A12" or "12x", from another program, leaves 0.
  auto [end, ec] = std::from_chars(clOrdId.data(), clOrdId.data() + clOrdId.size(), ref);
  if (ec == std::errc() && end == clOrdId.data() + clOrdId.size()) r->m_orderRef = ref;
  r->m_frontId = m_frontId;
  SetRaw(r->m_orderSysId, Text(m, tag::kOrderId));
  r->m_tradedVolume = Volume(Number(m, tag::kCumQty));
  // There is no earlier state to go by, so an accepted order is assumed; a canceled one is told
  // apart by the traded volume just read.
  r->m_orderStatus = StatusOf(Text(m, tag::kOrdStatus), "", kStatusAccepted, r->m_tradedVolume);
  r->m_statusCode2 = r->m_orderStatus;
  r->m_tradedAmount = Number(m, tag::kAvgPx) * r->m_tradedVolume;
  // Counted after the row is built, because the test at the top compares the broker's total with
  // the rows so far plus this one.
  ++pending.rows;
  out->answers.push_back(row);
}

void StandardDialect::CancelRejectLocked(const FixMessage& m, StandardOutcome* out) {
  const std::string clOrdId = Text(m, tag::kClOrdId);
  const std::string reason = ReasonOf(m, tag::kCxlRejReason);
  out->logLines.push_back("FIX: the broker rejected cancel " + Shown(clOrdId) + " of order " +
                          Shown(Text(m, tag::kOrigClOrdId)) + ": " + reason);
  Pending* pending = FindPendingLocked("F", clOrdId);
  // The reject is logged in any case, but answered only while the cancel is waiting; one already
  // answered by a report gets no second answer.
  if (!pending) return;
  // Answer first, erase second: the method reads the entry through this reference.
  RefusedLocked(*pending, reason, out);
  for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
    if (&it->second == pending) {
      m_pending.erase(it);
      break;
    }
  }
}

// A refusal of the request itself: an order's or cancel's error answer, a query's empty answer.
void StandardDialect::RefusedLocked(const Pending& pending, const std::string& reason, StandardOutcome* out) {
  if (pending.messageType == "D" || pending.messageType == "F") {
    BrokerCall answer = AnswerOf(ResponseOf(pending.method, pending.api), pending.api, pending.channel, pending.requestId);
    // The client's own record goes back with the error, so it can tell which order or cancel was
    // refused.
    answer.record = pending.record;
    SetError(answer, reason);
    out->answers.push_back(answer);
    if (pending.messageType == "D") {
      auto order = m_orders.find(pending.id);
      // The order stays in the table, now in a rejected state, so later messages about it are
      // still recognized.
      if (order != m_orders.end()) order->second.status = kStatusRejected;
    }
    return;
  }
  // Subscriptions have no answer to give; the log line of the caller is all that remains of the
  // refusal.
  if (pending.messageType == "V") return;
  if (pending.rows == 0) {
    AnswerEmptyLocked(pending, std::string(), out);
  } else {
    // Rows came before the refusal: the last one ends the answer.
    BrokerCall end = AnswerOf(ResponseOf(pending.method, pending.api), pending.api, pending.channel, pending.requestId);
    out->answers.push_back(end);
  }
}

void StandardDialect::RejectLocked(const FixMessage& m, StandardOutcome* out) {
  // Serves both the session-level Reject and the BusinessMessageReject; they differ in the tag
  // that holds the reason and in the log text.
  const bool session = m.type == "3";
  const std::string refType = Text(m, kRefMsgType);
  const int refSeq = static_cast<int>(Number(m, kRefSeqNum));
  const std::string refId = Text(m, kBusinessRejectRefId);
  const std::string reason = ReasonOf(m, session ? kSessionRejectReason : kBusinessRejectReason);
  // Key 0 stands for not found; the keys are handed out by a counter incremented before use.
  int found = 0;
  for (auto& [key, pending] : m_pending) {
    // The sequence number is the surest match. A missing or unreadable one reads as 0 and must not
    // match entries whose number is not set yet.
    if (refSeq > 0 && pending.seqNum == refSeq) {
      found = key;
      break;
    }
  }
  // Next the id of the refused request, with its message type as a further check when the reject
  // names one.
  if (found == 0 && !refId.empty()) {
    for (auto& [key, pending] : m_pending) {
      if (pending.id == refId && (refType.empty() || pending.messageType == refType)) {
        found = key;
        break;
      }
    }
  }
  // Last resort when neither number nor id leads to an entry: the first waiting request of the
  // refused type, so that a client is not left without an answer.
  if (found == 0 && !refType.empty()) {
    for (auto& [key, pending] : m_pending) {
      if (pending.messageType == refType) {
        found = key;
        break;
      }
    }
  }
  std::string what = !refType.empty() ? NameOfType(refType) : std::string("a message");
  if (refSeq > 0) what += " (message " + std::to_string(refSeq) + ")";
  out->logLines.push_back(std::string("FIX: the broker rejected ") + what + (session ? " at session level: " : ": ") + reason);
  if (found == 0) return;
  // Copied before it is erased, so the refusal works on its own data.
  Pending pending = m_pending[found];
  m_pending.erase(found);
  RefusedLocked(pending, reason, out);
}

void StandardDialect::PositionsLocked(const FixMessage& m, StandardOutcome* out) {
  const std::string id = Text(m, tag::kPosReqId);
  Pending* pending = FindPendingLocked("AN", id);
  if (!pending) {
    out->logLines.push_back("FIX: a position message for no query of this program (PosReqID " + Shown(id) + ")");
    return;
  }
  // The entry is found by its address, as no key is at hand. After this call pending points to
  // nothing, so it must be the last use.
  auto finish = [&] {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
      if (&it->second == pending) {
        m_pending.erase(it);
        break;
      }
    }
  };
  // -1 marks a total that was not given, which has to differ from a real total of 0.
  const double total = Number(m, kTotalNumPosReports, -1);
  const std::string result = Text(m, kPosReqResult);
  // The acknowledgement (AO) ends the query only on a refusal or a total of 0; otherwise the
  // reports that follow bring the rows and the query stays open.
  if (m.type == "AO") {
    if (!result.empty() && result != "0") {
      // Result 2 means that no positions match. That is an ordinary empty account, so it is not
      // logged as a refusal, though the client gets the same empty answer.
      if (result != "2") out->logLines.push_back("FIX: the broker refused the position query: " + ReasonOf(m, kPosReqResult));
      RefusedLocked(*pending, std::string(), out);
      finish();
    } else if (total == 0) {
      AnswerEmptyLocked(*pending, std::string(), out);
      finish();
    }
    return;
  }
  const std::string* last = m.Find(tag::kLastRptRequested);
  // Three ways to know the last row: the broker says so, its total is reached (total 3 with 2 rows
  // before this one), or it gives neither and the report is taken to stand alone.
  const bool done = (last && *last == "Y") || (total >= 0 && total <= pending->rows + 1) || (!last && total < 0);
  BrokerCall row = AnswerOf(BrokerMethod::kOnRspQueryPositions, pending->api, pending->channel, pending->requestId);
  row.isLast = done;
  PositionRecord* r = As<PositionRecord>(row.record);
  r->m_exchange = ExchangeOfMic(Text(m, tag::kSecurityExchange));
  SetRaw(r->m_code, Text(m, tag::kSymbol));
  SetRaw(r->m_name, Text(m, tag::kSecurityDesc));
  bool haveBalance = false, haveSellable = false;
  const std::vector<FixField>& fields = m.fields;
  // Each PosType opens a group entry that runs to the next PosType; its quantity is long minus
  // short.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].tag != tag::kPosType) continue;
    double qty = 0;
    for (size_t j = i + 1; j < fields.size() && fields[j].tag != tag::kPosType; ++j) {
      double value = 0;
      if (fields[j].tag == tag::kLongQty && ParseDouble(fields[j].value, &value)) qty += value;
      if (fields[j].tag == kShortQty && ParseDouble(fields[j].value, &value)) qty -= value;
      // The last entry has no PosType after it; the start of the amounts group ends it instead.
      if (fields[j].tag == tag::kNoPosAmt) break;
    }
    const std::string& type = fields[i].value;
    // SOD is the start-of-day holding, XBAL or TOT the present balance and XSEL what can be sold;
    // the last two are values agreed with the sell side, as XCST is below.
    if (type == "SOD") r->m_previousVolume = Volume(qty);
    if (type == "XBAL" || type == "TOT") { r->m_balance = Volume(qty); haveBalance = true; }
    if (type == "XSEL") { r->m_sellableVolume = Volume(qty); haveSellable = true; }
  }
  // Without a balance the start-of-day figure stands in. This must come before the sellable
  // volume, which is limited by the balance: 1000 at the start and 400 left give 400.
  if (!haveBalance) r->m_balance = r->m_previousVolume;
  // Shares bought today are sold tomorrow: without the sell side's figure, what was held at the
  // start of the day is what can be sold.
  if (!haveSellable) r->m_sellableVolume = std::min(r->m_previousVolume, r->m_balance);
  // Type and amount must be neighbours, type first; the loop stops one field early so that i + 1
  // stays in range.
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    if (fields[i].tag == tag::kPosAmtType && fields[i].value == "XCST" && fields[i + 1].tag == tag::kPosAmt) {
      ParseDouble(fields[i + 1].value, &r->m_totalCost);
    }
  }
  ++pending->rows;
  out->answers.push_back(row);
  if (done) finish();
}

void StandardDialect::CollateralLocked(const FixMessage& m, StandardOutcome* out) {
  const std::string id = Text(m, tag::kCollInquiryId);
  Pending* pending = FindPendingLocked("BB", id);
  if (!pending) {
    out->logLines.push_back("FIX: a collateral message for no query of this program (CollInquiryID " + Shown(id) + ")");
    return;
  }
  auto finish = [&] {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
      if (&it->second == pending) {
        m_pending.erase(it);
        break;
      }
    }
  };
  // The acknowledgement (BG) gives no funds. It ends the query when it refuses it or announces 0
  // reports, and otherwise the query waits for the reports.
  if (m.type == "BG") {
    const std::string status = Text(m, kCollInquiryStatus);
    const std::string result = Text(m, kCollInquiryResult);
    const bool refused = status == "3" || status == "4" || (!result.empty() && result != "0");
    if (refused) {
      out->logLines.push_back("FIX: the broker refused the funds query: " + ReasonOf(m, kCollInquiryResult));
      RefusedLocked(*pending, std::string(), out);
      finish();
    } else if (Number(m, kTotNumReports, -1) == 0) {
      AnswerEmptyLocked(*pending, std::string(), out);
      finish();
    }
    return;
  }
  const std::string* last = m.Find(tag::kLastRptRequested);
  const double total = Number(m, kTotNumReports, -1);
  // The same rule for the last row as for positions: a flag, a total reached, or neither given.
  const bool done = (last && *last == "Y") || (total >= 0 && total <= pending->rows + 1) || (!last && total < 0);
  const bool credit = pending->api == BrokerApiKind::kCreditTrader;
  BrokerCall row = AnswerOf(credit ? BrokerMethod::kOnRspQueryCreditFunds : BrokerMethod::kOnRspQueryFunds, pending->api,
                            pending->channel, pending->requestId);
  row.isLast = done;
  // CashOutstanding is the one amount read from the report; the other amounts of the record stay
  // 0.
  const double available = Number(m, tag::kCashOutstanding);
  if (credit) {
    CreditFundRecord* r = As<CreditFundRecord>(row.record);
    SetRaw(r->m_account, Text(m, tag::kAccount));
    r->m_currency = '0';
    r->m_available = available;
    r->m_double48 = available;
  } else {
    FundRecord* r = As<FundRecord>(row.record);
    SetRaw(r->m_account, Text(m, tag::kAccount));
    r->m_currency = '0';
    r->m_available = available;
  }
  ++pending->rows;
  out->answers.push_back(row);
  if (done) finish();
}

void StandardDialect::SecurityListLocked(const FixMessage& m, StandardOutcome* out) {
  const std::string id = Text(m, tag::kSecurityReqId);
  Pending* pending = FindPendingLocked("x", id);
  if (!pending) {
    out->logLines.push_back("FIX: a security list for no query of this program (SecurityReqID " + Shown(id) + ")");
    return;
  }
  auto finish = [&] {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
      if (&it->second == pending) {
        m_pending.erase(it);
        break;
      }
    }
  };
  const std::string result = Text(m, tag::kSecurityRequestResult);
  // As with positions, result 2 (nothing found) ends the query quietly and other codes are logged;
  // the client gets an empty end in both cases.
  if (!result.empty() && result != "0") {
    if (result != "2") out->logLines.push_back("FIX: the broker refused the security list: " + ReasonOf(m, tag::kSecurityRequestResult));
    RefusedLocked(*pending, std::string(), out);
    finish();
    return;
  }
  const std::string* lastFragment = m.Find(tag::kLastFragment);
  // A long list may come in several messages. Without LastFragment the message is taken as the
  // whole list.
  const bool lastMessage = !lastFragment || *lastFragment == "Y";
  // Entries: each starts with Symbol (the group's first field).
  std::vector<BrokerCall> rows;
  const std::vector<FixField>& fields = m.fields;
  size_t i = 0;
  while (i < fields.size() && fields[i].tag != tag::kNoRelatedSym) ++i;
  // Starts behind the group's count field. If the message has no group, the index is already past
  // the end and no rows are made.
  for (++i; i < fields.size(); ++i) {
    if (fields[i].tag != tag::kSymbol) continue;
    // The entry's fields are copied into a message of their own, so that a lookup cannot pick up a
    // value of a neighbouring security.
    FixMessage entry;
    entry.fields.push_back(fields[i]);
    for (size_t j = i + 1; j < fields.size() && fields[j].tag != tag::kSymbol; ++j) entry.fields.push_back(fields[j]);
    BrokerCall row = AnswerOf(BrokerMethod::kOnRspQuerySecurities, pending->api, pending->channel, pending->requestId);
    // Which row is last is known only after the whole message is read, so rows are gathered first
    // and the last one is marked below.
    row.isLast = false;
    SecurityRecord* r = As<SecurityRecord>(row.record);
    r->m_exchange = ExchangeOfMic(Text(entry, tag::kSecurityExchange));
    SetRaw(r->m_code, Text(entry, tag::kSymbol));
    SetRaw(r->m_name, Text(entry, tag::kSecurityDesc));
    SetRaw(r->m_shortName, Text(entry, tag::kSecurityDesc));
    r->m_lot = Volume(Number(entry, tag::kRoundLot, 100));
    // A lot of 0 or less would be useless for rounding volumes, so it falls back to 100, as a
    // missing field does.
    if (r->m_lot <= 0) r->m_lot = 100;
    r->m_minStarVolume = Volume(Number(entry, tag::kMinTradeVol));
    r->m_priceTick = Number(entry, tag::kMinPriceIncrement, 0.01);
    r->m_preClosePrice = Number(entry, tag::kPriorSettlPrice);
    r->m_upperLimitPrice = Number(entry, tag::kSecurityHighLimitPrice);
    r->m_lowerLimitPrice = Number(entry, tag::kSecurityLowLimitPrice);
    rows.push_back(std::move(row));
  }
  pending->rows += static_cast<int>(rows.size());
  if (lastMessage) {
    // The end of the list takes one of three forms: an empty answer when no row came at all, a
    // closing answer without a record when rows came only in earlier messages, or the mark on the
    // last row.
    if (rows.empty() && pending->rows == 0) {
      AnswerEmptyLocked(*pending, std::string(), out);
    } else if (rows.empty()) {
      out->answers.push_back(AnswerOf(BrokerMethod::kOnRspQuerySecurities, pending->api, pending->channel, pending->requestId));
    } else {
      rows.back().isLast = true;
    }
  }
  for (BrokerCall& row : rows) out->answers.push_back(std::move(row));
  if (lastMessage) finish();
}

void StandardDialect::SnapshotLocked(const FixMessage& m, StandardOutcome* out) {
  const std::string symbol = Text(m, tag::kSymbol);
  // 0 means no channel found. The request id decides first, then the symbol's subscription; a
  // quote nobody asked for is dropped.
  int channel = 0;
  auto byRequest = m_marketDataRequests.find(Text(m, tag::kMdReqId));
  if (byRequest != m_marketDataRequests.end()) channel = byRequest->second;
  auto bySymbol = m_marketDataSymbols.find(symbol);
  if (channel == 0 && bySymbol != m_marketDataSymbols.end()) channel = bySymbol->second;
  if (channel == 0) return;
  BrokerCall quote = AnswerOf(BrokerMethod::kOnDepthMarketData, BrokerApiKind::kMarketData, channel, 0);
  quote.hasInfo = false;
  QuoteSnapshot* q = As<QuoteSnapshot>(quote.record);
  SetRaw(q->m_tradingDay, FormatLocal(NowTicks(), "%Y%m%d"));
  SetRaw(q->m_code, symbol);
  q->m_exchange = ExchangeOfMic(Text(m, tag::kSecurityExchange));
  // Date and time are this machine's clock at arrival, not times from the message.
  SetRaw(q->m_updateTime, FormatLocal(NowTicks(), "%H:%M:%S"));
  q->m_tradingPhase = '2';
  q->m_upperLimitPrice = Number(m, tag::kSecurityHighLimitPrice);
  q->m_lowerLimitPrice = Number(m, tag::kSecurityLowLimitPrice);
  // Pointers to the five numbered price and volume fields, so that level n can be reached as index
  // n - 1.
  double* bidPx[] = {&q->m_bidPrice1, &q->m_bidPrice2, &q->m_bidPrice3, &q->m_bidPrice4, &q->m_bidPrice5};
  int64_t* bidQty[] = {&q->m_bidVolume1, &q->m_bidVolume2, &q->m_bidVolume3, &q->m_bidVolume4, &q->m_bidVolume5};
  double* askPx[] = {&q->m_askPrice1, &q->m_askPrice2, &q->m_askPrice3, &q->m_askPrice4, &q->m_askPrice5};
  int64_t* askQty[] = {&q->m_askVolume1, &q->m_askVolume2, &q->m_askVolume3, &q->m_askVolume4, &q->m_askVolume5};
  int bids = 0, asks = 0;
  const std::vector<FixField>& fields = m.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].tag != tag::kMdEntryType) continue;
    FixMessage entry;
    // The entry ends at the next MDEntryType, as that is its first field in a snapshot; a refresh
    // instead starts each entry with its update action.
    for (size_t j = i + 1; j < fields.size() && fields[j].tag != tag::kMdEntryType; ++j) entry.fields.push_back(fields[j]);
    const std::string& type = fields[i].value;
    const double px = Number(entry, tag::kMdEntryPx);
    const double size = Number(entry, tag::kMdEntrySize);
    int level = static_cast<int>(Number(entry, tag::kMdEntryPositionNo, 0));
    if (type == "0" || type == "1") {
      int& count = type == "0" ? bids : asks;
      // Entries without a position are taken in the order they come, separately for bids and
      // offers: the first bid is level 1, the second level 2.
      if (level < 1) level = count + 1;
      count = std::max(count, level);
      // Deeper levels than the record has are skipped; this check also keeps the array index
      // within 0 to 4.
      if (level > 5) continue;
      *(type == "0" ? bidPx : askPx)[level - 1] = px;
      *(type == "0" ? bidQty : askQty)[level - 1] = Quantity(size);
    } else if (type == "2") {
      q->m_lastPrice = px;
    } else if (type == "4") {
      q->m_openPrice = px;
    } else if (type == "5") {
      q->m_closePrice = px;
    } else if (type == "B") {
      q->m_volume = size;
    }
  }
  // A snapshot replaces the whole book of the symbol, so nothing of earlier refreshes remains;
  // IncrementalLocked goes on from this copy.
  m_books[symbol] = quote;
  out->answers.push_back(quote);
}

// MarketDataIncrementalRefresh: each entry (from its MDUpdateAction 279) changes the book of its
// Symbol (an entry without one is of the entry before's): a bid or offer level is added (the
// levels below move down), changed or deleted (the levels below move up) at its
// MDEntryPositionNo (1 when not given); a trade sets the last price and adds its size to the
// volume; open, close and the day's volume are set. Each book changed is given once, as a whole
// quote, after the message.
constexpr int kMdUpdateAction = 279;

void StandardDialect::IncrementalLocked(const FixMessage& m, StandardOutcome* out) {
  // The codes touched, in order of first change and without repeats: several entries for one code
  // result in one quote.
  std::vector<std::string> changed;
  std::string symbol;
  const std::vector<FixField>& fields = m.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].tag != kMdUpdateAction) continue;
    FixMessage entry;
    for (size_t j = i + 1; j < fields.size() && fields[j].tag != kMdUpdateAction; ++j) entry.fields.push_back(fields[j]);
    const char action = fields[i].value.empty() ? '?' : fields[i].value[0];
    // Kept outside the loop on purpose: an entry without a symbol belongs to the one before it.
    if (const std::string* s = entry.Find(tag::kSymbol)) symbol = *s;
    auto book = m_books.find(symbol);
    if (book == m_books.end()) {
      // No snapshot of the code yet: the book starts empty, for the channel that asked for it.
      int channel = 0;
      auto byRequest = m_marketDataRequests.find(Text(m, tag::kMdReqId));
      if (byRequest != m_marketDataRequests.end()) channel = byRequest->second;
      auto bySymbol = m_marketDataSymbols.find(symbol);
      if (channel == 0 && bySymbol != m_marketDataSymbols.end()) channel = bySymbol->second;
      if (channel == 0 || symbol.empty()) continue;
      BrokerCall quote = AnswerOf(BrokerMethod::kOnDepthMarketData, BrokerApiKind::kMarketData, channel, 0);
      quote.hasInfo = false;
      QuoteSnapshot* q = As<QuoteSnapshot>(quote.record);
      SetRaw(q->m_code, symbol);
      q->m_exchange = ExchangeOfMic(Text(entry, tag::kSecurityExchange));
      q->m_tradingPhase = '2';
      book = m_books.emplace(symbol, quote).first;
    }
    // The record was made by As, here or in SnapshotLocked, so it has the size of a QuoteSnapshot;
    // changes go straight into the stored book.
    QuoteSnapshot* q = reinterpret_cast<QuoteSnapshot*>(book->second.record.data());
    const std::string type = Text(entry, tag::kMdEntryType);
    const double px = Number(entry, tag::kMdEntryPx);
    const double size = Number(entry, tag::kMdEntrySize);
    if (type == "0" || type == "1") {
      const bool bid = type == "0";
      double* prices[] = {&q->m_bidPrice1, &q->m_bidPrice2, &q->m_bidPrice3, &q->m_bidPrice4, &q->m_bidPrice5};
      int64_t* volumes[] = {&q->m_bidVolume1, &q->m_bidVolume2, &q->m_bidVolume3, &q->m_bidVolume4, &q->m_bidVolume5};
      double* askPrices[] = {&q->m_askPrice1, &q->m_askPrice2, &q->m_askPrice3, &q->m_askPrice4, &q->m_askPrice5};
      int64_t* askVolumes[] = {&q->m_askVolume1, &q->m_askVolume2, &q->m_askVolume3, &q->m_askVolume4, &q->m_askVolume5};
      double** px5 = bid ? prices : askPrices;
      int64_t** qty5 = bid ? volumes : askVolumes;
      const int level = static_cast<int>(Number(entry, tag::kMdEntryPositionNo, 1));
      // Levels outside the five kept are ignored before any index is formed, and such an entry
      // alone does not cause a quote.
      if (level < 1 || level > 5) continue;
      const int at = level - 1;
      if (action == '0') {
        // Runs from the bottom up so that no level is overwritten before it is copied: for a new
        // level 2, 4 goes to 5, 3 to 4 and 2 to 3, and the new values are then written to 2. The
        // old level 5 falls out.
        for (int k = 4; k > at; --k) {
          *px5[k] = *px5[k - 1];
          *qty5[k] = *qty5[k - 1];
        }
      } else if (action == '2') {
        // Runs from the top down: when level 2 goes, 3 moves to 2, 4 to 3 and 5 to 4. Level 5 is
        // then zeroed, as its successor is unknown until the broker sends it.
        for (int k = at; k < 4; ++k) {
          *px5[k] = *px5[k + 1];
          *qty5[k] = *qty5[k + 1];
        }
        *px5[4] = 0;
        *qty5[4] = 0;
      }
      if (action == '0' || action == '1') {
        *px5[at] = px;
        *qty5[at] = Quantity(size);
      }
    } else if (action == '2') {
      continue;
    } else if (type == "2") {
      q->m_lastPrice = px;
      // A trade adds to the day's volume, while a volume entry (type B) below sets it: 5000 and a
      // trade of 200 make 5200.
      if (size > 0) q->m_volume += size;
    } else if (type == "4") {
      q->m_openPrice = px;
    } else if (type == "5") {
      q->m_closePrice = px;
    } else if (type == "B") {
      q->m_volume = size;
    } else {
      // Entry types not kept in the book do not count as a change, so they cause no quote.
      continue;
    }
    if (std::find(changed.begin(), changed.end(), symbol) == changed.end()) changed.push_back(symbol);
  }
  // Quotes go out only after all entries are applied, so the client does not see a half-changed
  // book. Each is a copy of the whole stored book with fresh date and time.
  for (const std::string& code : changed) {
    BrokerCall& quote = m_books[code];
    QuoteSnapshot* q = reinterpret_cast<QuoteSnapshot*>(quote.record.data());
    SetRaw(q->m_tradingDay, FormatLocal(NowTicks(), "%Y%m%d"));
    SetRaw(q->m_updateTime, FormatLocal(NowTicks(), "%H:%M:%S"));
    out->answers.push_back(quote);
  }
}

// Ends queries that have waited too long; nowRealMs must be on the same clock as the value given
// to Request, from which the deadlines were made.
void StandardDialect::Expire(int64_t nowRealMs, StandardOutcome* out) {
  std::lock_guard<std::mutex> lock(m_mu);
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    const Pending& pending = it->second;
    // Entries without a deadline are skipped here too, so orders, cancels and subscriptions wait
    // on.
    if (pending.deadlineMs <= 0 || pending.deadlineMs > nowRealMs) {
      ++it;
      continue;
    }
    out->logLines.push_back("FIX: no answer of the broker to " + NameOfType(pending.messageType) + " within " +
                            std::to_string(m_queryTimeoutMs / 1000) + " s: an empty answer");
    // Ends the query as a refusal would: an empty answer if no rows came, otherwise a closing one
    // after them. Answers that arrive later no longer find the query.
    RefusedLocked(pending, std::string(), out);
    // erase returns the next entry, which keeps the loop valid while it removes; the reference to
    // the entry is not used after this.
    it = m_pending.erase(it);
  }
}

}  // namespace twap::fix
