/*
 * Turns what the trader API's callback thread delivers into state the rest of the program can
 * read. Query answers come one row per call: the row goes into the store first, and Complete acts
 * only at the last row, so a reader woken by it finds the whole answer. An order entry stays in
 * flight until either OnRspInsertOrder refuses it or OnOrderReport reports it. Order and trade
 * news is offered to the report route first and goes to the window only when the route declines
 * it. Session callbacks keep a flag per front, while the shared connected flag follows only the
 * account in use.
 */
#include "gateway/trader_callbacks.h"

#include <cstdio>

#include "gateway/store.h"
#include "gateway/query_event.h"
#include "gateway/session_posting.h"
#include "gateway/sessions.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {
namespace {

std::string ErrorText(const RspInfo* info) { return info ? TextOf(info->m_errorMsg) : std::string(); }
// A null error record counts as no error. The login answer needs an explicit error number of 0, so
// it tests the record itself instead of using this.
bool IsError(const RspInfo* info) { return info && info->m_errorId != 0; }

}  // namespace

// "%f" gives six decimals, and the cut keeps the point and three digits after it: 10.5 becomes
// "10.500000" and then "10.500", while 10.9996 becomes "10.999". A text without a '.' is returned
// whole.
std::string PriceText3(double price) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", price);
  std::string s = buf;
  size_t dot = s.find('.');
  if (dot != std::string::npos && s.size() > dot + 4) s.resize(dot + 4);
  return s;
}

// The market and code part has the same form as MarketKey: a 5-character code gets "H" after the
// market prefix, so 00700 on exchange '2' reads SZH00700. An exchange without a prefix leaves just
// the code.
std::string OrderFailureText(const OrderEntryRecord& e, int requestId, const std::string& errorText) {
  std::string code(RawOf(e.m_code));
  std::string out = ",报单失败,";
  out += MarketPrefix(e.m_exchange);
  if (code.size() == 5) out += "H";
  out += code + "," + PriceText3(e.m_price) + "," + std::to_string(e.m_volume) + "," + std::to_string(requestId) +
         "," + errorText + "," + std::to_string(e.m_orderRef);
  return out;
}

// Compared afresh at each call, because the mode flag is chosen at login while both session
// objects exist side by side.
bool TraderCallbacks::InUse() const {
  return m_store.m_creditMode.load() == Credit();
}

// Runs before the row handler of the same answer, so a failure is signalled before any completion
// for that request. Does nothing for a null record or error number 0.
void TraderCallbacks::QueryError(const RspInfo* info, int requestId) {
  if (IsError(info)) SignalQueryFailed(m_store, requestId, ErrorText(info));
}

// Handlers call this after storing their row, and also when the row is null, so an answer with no
// rows still completes. The window message is posted before the completion is signalled; reversing
// them would let a waiting step go on before the message is queued.
void TraderCallbacks::Complete(uint32_t message, int64_t wParam, int requestId, bool isLast) {
  if (!isLast) return;
  m_window.Post(message, wParam);
  SignalQueryComplete(m_store, requestId);
}

// ---- Session ----------------------------------------------------------------------------------

void TraderCallbacks::OnFrontConnected() {
  (Credit() ? m_store.m_creditFrontConnected : m_store.m_stockFrontConnected) = 1;
  // Both trader fronts connect at start-up; only the account in use logs in again on a reconnect.
  if (InUse()) {
    m_store.m_tradeConnected = 1;
    m_window.Post(UM_FRONT_CONNECTED, 1);
  }
  PostTip(m_window, LoadText(Credit() ? kTextCreditTradeConnected : kTextTradeConnected));
  SessionLog(Credit() ? "[两融交易] 已连接" : "[普通交易] 已连接");
}

void TraderCallbacks::OnFrontDisconnected(int reason) {
  SessionLog(std::string(Credit() ? "[两融交易] 已断开 nReason：" : "[普通交易] 已断开 nReason：") +
             std::to_string(reason));
  (Credit() ? m_store.m_creditFrontConnected : m_store.m_stockFrontConnected) = 0;
  // The other account's front going away does not touch the session in use.
  if (!InUse()) return;
  // Losing the front ends the login too, so both flags fall before the window is told.
  m_store.m_tradeConnected = 0;
  m_store.m_tradeLoggedIn = 0;
  m_window.Post(UM_DISCONNECTED);
}

// The error number is not looked at, so a record with number 0 is logged and shown as well. The
// request number does not reach this method, so no waiting query is failed from here.
void TraderCallbacks::OnRspError(const RspInfo* info) {
  if (!info) return;
  std::string err = ErrorText(info);
  SessionLog(";TradeSpi::OnRspError;" + err);
  PostTip(m_window, err);
}

void TraderCallbacks::OnRspGetConnectionInfo(const ConnectionInfo* rec, const RspInfo* info) {
  if (IsError(info)) {
    std::string err = ErrorText(info);
    SessionLog(std::string(Credit() ? ";MTradeSpi::OnRspGetConnectionInfo;" : ";TradeSpi::OnRspGetConnectionInfo;") +
               err);
    PostTip(m_window, err);
  }
  // An error does not stop this: a record that comes with one is still stored.
  if (rec) m_store.m_connectionInfo.Set(*rec);
}

// Success needs an error record with number 0 and a login record. Anything else, a null error
// record included, takes the failure path, where the error text may then be empty.
void TraderCallbacks::OnRspUserLogin(const LoginResponse* rec, const RspInfo* info) {
  ApplyStoreLanguage(m_store);
  const char* name = Credit() ? "[两融交易] " : "[普通交易] ";
  if (info && info->m_errorId == 0 && rec) {
    (Credit() ? m_store.m_creditLoginResponse : m_store.m_loginResponse).Set(*rec);
    // New order entries take their reference from this counter, and OrderKey joins front, session
    // and reference. The three values must therefore come from the same login, or refused orders
    // would be filed under keys that match no order.
    m_store.m_orderRefCounter = rec->m_maxOrderRef;
    m_store.m_frontId = rec->m_frontId;
    m_store.m_sessionId = rec->m_sessionId;
    m_store.SetLastLoginError("");
    // Both sides are compared as eight-digit text: trading day 20240105 against local date
    // 20240106 is a mismatch. It only adds a warning to the tip and the log; the login still
    // succeeds.
    bool mismatch = std::string(RawOf(rec->m_tradingDay)) != NowText("%Y%m%d");
    std::string tip = LoadText(Credit() ? kTextCreditTradeLoggedIn : kTextTradeLoggedIn);
    if (mismatch) tip += LoadText(kTextLocalDateMismatch);
    AddTipDirect(m_store, tip);
    std::string line = std::string(",") + name + "登录成功";
    if (mismatch) line += ":本地日期与服务器日期不匹配,请修改!";
    SessionLog(line);
    // Published last: whoever waits for the login state (the login dialog, the start-up, the
    // desk's reconnection) reads the session numbers, the order reference and the log line it
    // implies.
    m_store.m_tradeLoggedIn = 1;
    m_store.m_loginState = 1;
    if (InUse()) m_store.m_tradeLogins.fetch_add(1);
    return;
  }
  std::string err = ErrorText(info);
  m_store.m_tradeLoggedIn = 0;
  m_store.SetLastLoginError(err);
  AddTipDirect(m_store, LoadText(Credit() ? kTextCreditTradeLoginFailed : kTextTradeLoginFailedReason) + err);
  SessionLog(std::string(",") + name + "登录失败: " + err);
  m_store.m_loginState = 3;  // after the error text, which the waiting login dialog shows
}

void TraderCallbacks::OnRspUserLogout(const RspInfo* info) {
  // A refused logout, or one of the other account, leaves the login flag as it is.
  if (info && info->m_errorId == 0 && InUse()) m_store.m_tradeLoggedIn = 0;
}

// ---- Orders -----------------------------------------------------------------------------------

void TraderCallbacks::OnRspInsertOrder(const OrderEntryRecord* rec, const RspInfo* info, int requestId) {
  // Only refusals are handled here; an order that was taken becomes known through OnOrderReport.
  if (!IsError(info)) return;
  std::string err = ErrorText(info);
  const std::string request = std::to_string(requestId);
  // Copied out before the erase, because the copy is the only description of the order left when
  // the answer carries no record.
  std::optional<OrderEntryRecord> sent = m_store.m_entriesInFlight.Get(request);
  m_store.m_entriesInFlight.Erase(request);
  if (!rec) {
    SessionLog(",报单失败," + request + "," + err);
    // The order this request sent is refused all the same: its volume goes back like the others'.
    if (sent && !m_store.m_reportRoute.OrderRejected(*sent)) m_window.Post(Message::WithPayload(UM_ORDER_REJECTED, *sent));
    return;
  }
  // The position monitor waits for its sells' answer by order key.
  m_store.m_refusedOrderKeys.Set(OrderKey(m_store.m_frontId.load(), m_store.m_sessionId.load(), rec->m_orderRef), requestId);
  // The refused key is stored before the monitor gets this news, so a monitor that wakes on it can
  // already find the key.
  if (RawOf(rec->m_remark) == kMonitorOrderRemark) {
    m_store.m_positionMonitors.OrderNews(MarketKey(RawOf(rec->m_code), rec->m_exchange));
  }
  if (!m_store.m_reportRoute.OrderRejected(*rec)) m_window.Post(Message::WithPayload(UM_ORDER_REJECTED, *rec));
  PostTip(m_window, std::string(RawOf(rec->m_code)) + LoadText(kTextRequestNumberField) + std::to_string(requestId) +
                        LoadText(kTextOrderRefField) + std::to_string(rec->m_orderRef) + "," + err);
  SessionLog(OrderFailureText(*rec, requestId, err));
}

void TraderCallbacks::OnRspCancelOrder(const CancelRecord* rec, const RspInfo* info, int requestId) {
  // An answer with no record or with order reference 0 names no order, so it is dropped without a
  // log line or a tip.
  if (!IsError(info) || !rec || rec->m_orderRef == 0) return;
  std::string err = ErrorText(info);
  std::string ref = std::to_string(rec->m_orderRef);
  SessionLog(",撤单失败," + err + "," + std::to_string(requestId) + "," + ref);
  if (!m_store.m_reportRoute.CancelRejected(*rec)) m_window.Post(Message::WithPayload(UM_CANCEL_REJECTED, *rec));
  PostTip(m_window,
          LoadText(kTextRequestNumber) + std::to_string(requestId) + LoadText(kTextOrderRefField) + ref + "," + err);
}

void TraderCallbacks::OnOrderReport(const OrderRecord* rec) {
  if (!rec) return;
  // Only stock reports refresh the available funds; credit reports leave the stock fund record
  // alone.
  if (!Credit()) {
    char s = rec->m_orderStatus;
    bool final = s == '1' || s == '3' || s == '4' || s == '5' || s == '6' || rec->m_statusCode2 == '7';
    double funds = rec->m_availableFunds;
    // The figure is taken only from a report in one of the states tested above and only inside
    // this range. A report with 25000.5 replaces the available amount, while one with 0 leaves the
    // earlier amount standing.
    if (final && funds > 0.001 && funds < 999999999999.985) {
      // Changes one field in place, so the rest of the fund record stays as the last funds answer
      // left it.
      m_store.m_fund.Update([funds](FundRecord& f) { f.m_available = funds; });
    }
  }
  // The report shows that the request was answered, so its entry is no longer needed to describe a
  // refusal.
  m_store.m_entriesInFlight.Erase(std::to_string(rec->m_requestId));
  // The result points to the store's own record. The route below gets a copy of it, while the
  // window messages refer to the stored record itself, which must therefore still exist when they
  // are handled.
  OrderRecord* stored = (Credit() ? m_store.m_creditOrders : m_store.m_orders).Upsert(*rec, m_kind);
  KeepInDayBook(*rec);
  // A limit-down sale of the position monitor waits for its cancelled orders to end and for the
  // counter's word on each sell.
  if (RawOf(rec->m_remark) == kMonitorOrderRemark) {
    // Comes after the update of the order container, so that the monitor finds the new state when
    // it looks.
    m_store.m_positionMonitors.OrderNews(MarketKey(RawOf(rec->m_code), rec->m_exchange));
  }
  // The desk's engine routes it to its strategy and then shows it; without a desk's engine the
  // window does both.
  if (!m_store.m_reportRoute.OrderReport(CopyRecord(stored))) {
    m_window.Post(Message::WithRef(UM_ORDER_REPORT, stored));
    m_window.Post(Message::WithRef(UM_ORDER_REPORT_VIEW, stored));
  }
}

void TraderCallbacks::OnOrderErrorReport(const RspInfo* info) {
  if (IsError(info)) m_window.Post(UM_ORDER_ERROR);
}

void TraderCallbacks::OnTradeReport(const TradeRecord* rec) {
  if (!rec) return;
  if (rec->m_side == '6') m_window.Post(UM_FUNDS_UPDATED);
  // Positions follow the trades between queries, as the funds follow the order reports: the total
  // assets, the positions tab, the ticket's maximum and the monitor read them.
  bool inserted = false;
  if ((Credit() ? m_store.m_creditPositions : m_store.m_positions).ApplyTrade(*rec, &inserted)) {
    // A code that had no position until this trade also needs its quotes; codes already held were
    // subscribed when their position was inserted.
    if (inserted) SubscribeCode(m_store, std::string(RawOf(rec->m_code)), rec->m_exchange, QuoteUser::kPosition);
    if (InUse()) m_window.Post(UM_FUNDS_UPDATED);
  }
  // The trades tab's row and the engine's routing do not depend on a window being there; without a
  // desk's engine the trade goes to the window (dropped when there is none yet).
  m_store.m_tradeRows.Append(MakeTradeRow(*rec), false);
  if (!m_store.m_reportRoute.TradeReport(*rec)) m_window.Post(Message::WithPayload(UM_TRADE_REPORT, *rec));
}

// ---- Transfers --------------------------------------------------------------------------------

void TraderCallbacks::OnTransferReport(const TransferReport* rec) {
  // Any other status is ignored, without a log line or a message.
  if (!rec || rec->m_status != '1') return;
  m_window.Post(UM_QUERY_FUNDS);
  if (!Credit()) m_window.Post(UM_TRANSFER_DONE);
}

void TraderCallbacks::OnRspTransferFund(const InputTransferFundField* rec, const RspInfo* info, int requestId) {
  // Both records are needed: the error number decides between success and failure, and the
  // transfer record supplies the kind and the amount.
  if (!rec || !info) {
    SessionLog(",OnRspTransferFund:pInputTransferFundField或pRspInfo为空," + std::to_string(requestId));
    return;
  }
  // A kind not listed below keeps this general name.
  int nameId = kTextTransferName;
  switch (rec->m_transferKind) {
    case '3': nameId = kTextSecuritiesToCounterName; break;
    case '2': nameId = kTextCounterToSecuritiesName; break;
    case '7': nameId = kTextBankToSecuritiesName; break;
    case '6': nameId = kTextSecuritiesToBankName; break;
    default: break;
  }
  char amount[64];
  std::snprintf(amount, sizeof amount, "%.2f", rec->m_amount);
  // The log keeps its Chinese name in every language.
  std::string logName = LoadText(nameId, kLangChinese);
  std::string serial = std::to_string(rec->m_requestId);
  if (info->m_errorId != 0) {
    std::string err = ErrorText(info);
    SessionLog(",转账回报,申请号" + serial + "," + logName + amount + "失败," + err);
    PostTip(m_window, LoadText(nameId) + amount + LoadText(kTextFailedReason) + err);
  } else {
    SessionLog(",转账回报,申请号" + serial + "," + logName + amount + "成功");
    PostTip(m_window, LoadText(nameId) + amount + LoadText(kTextSucceeded));
  }
}

void TraderCallbacks::OnRspInquiryJZFund(const FastSystemFundRecord* rec, const RspInfo* info) {
  if (IsError(info)) {
    std::string err = ErrorText(info);
    SessionLog(";TradeSpi::OnRspInquiryJZFund;" + err);
    PostTip(m_window, err);
  }
  if (!rec) return;
  // Zeroed first, so fields that are not copied below hold no leftover data.
  FastSystemFundBalance r{};
  std::memcpy(r.m_text0, rec->m_text0, sizeof r.m_text0);
  std::memcpy(r.m_text16, rec->m_text16, sizeof r.m_text16);
  // The two layouts differ here: the source's m_text32 goes into m_text40. Each copy takes the
  // size of its target, so the source field must be at least that long.
  std::memcpy(r.m_text40, rec->m_text32, sizeof r.m_text40);
  r.m_available = rec->m_available;
  (Credit() ? m_store.m_creditJzFund : m_store.m_jzFund).Set(r);
  m_window.Post(UM_TRANSFER_RESULT, 1);
}

void TraderCallbacks::OnRspInquiryBankAccountFund(const BankAccountFundRecord* rec, const RspInfo* info) {
  if (IsError(info)) SessionLog(";TradeSpi::OnRspInquiryBankAccountFund;" + ErrorText(info));
  if (!rec) return;
  m_store.m_bankFund.Set(*rec);
  m_window.Post(UM_TRANSFER_RESULT, 1);  // the transfer dialog shows the bank balance
}

void TraderCallbacks::OnRspQueryMaxOrderVolume(const MaxOrderVolumeRecord* rec) {
  if (!rec) return;
  // Each of the four sides has its own maximum. Another side stores nothing, but the message is
  // still posted.
  switch (rec->m_side) {
    case kSideBuy: m_store.m_maxBuyVolume = rec->m_maxVolume; break;
    case kSideSell: m_store.m_maxSellVolume = rec->m_maxVolume; break;
    case kSideCreditBuy: m_store.m_maxCreditBuyVolume = rec->m_maxVolume; break;
    case kSideCreditSell: m_store.m_maxCreditSellVolume = rec->m_maxVolume; break;
    default: break;
  }
  m_window.Post(UM_MAX_VOLUME);
}

// ---- Query answers ----------------------------------------------------------------------------

void TraderCallbacks::OnRspQueryPositions(const PositionRecord* rec, int requestId, bool isLast) {
  if (rec) {
    bool inserted = false;
    (Credit() ? m_store.m_creditPositions : m_store.m_positions).Upsert(*rec, m_kind, &inserted);
    if (inserted) SubscribeCode(m_store, std::string(RawOf(rec->m_code)), rec->m_exchange, QuoteUser::kPosition);
  }
  Complete(Credit() ? UM_FUNDS_UPDATED : UM_POSITIONS_UPDATED, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQueryShareholderAccounts(const ShareholderAccount* rec, int requestId, bool isLast) {
  if (rec) (Credit() ? m_store.m_creditShareholders : m_store.m_shareholders).Insert(*rec);
  Complete(UM_SHAREHOLDERS_LOADED, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQueryCommissionRates(const CommissionRate* rec, int requestId, bool isLast) {
  // A refresh answers the same rows again: the stock list keeps one of each.
  if (rec) (Credit() ? m_store.m_creditCommissions : m_store.m_commissions).Insert(*rec, !Credit());
  Complete(UM_COMMISSIONS_LOADED, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQueryExchangeFeeRates(const ExchangeFeeRate* rec, int requestId, bool isLast) {
  if (rec) (Credit() ? m_store.m_creditExchangeFees : m_store.m_exchangeFees).Append(*rec);
  // The message carries the exchange of the last row as a number, '1' giving 1 and '2' giving 2,
  // or 0 when the last call has no row.
  Complete(UM_FEES_LOADED, rec ? rec->m_exchange - '0' : 0, requestId, isLast);
}

void TraderCallbacks::KeepInDayBook(const OrderRecord& rec) {
  // Every field a later report may change is refreshed, in both account kinds.
  (Credit() ? m_store.m_creditDayOrders : m_store.m_dayOrders).Upsert(rec);
}

void TraderCallbacks::OnRspQueryOrders(const OrderRecord* rec, int requestId, bool isLast) {
  if (rec) {
    KeepInDayBook(*rec);
    // Without QryOldTrade the start-up asks for the day's orders only for the day book.
    if (!m_store.m_dayOrdersQueryOnly.load()) (Credit() ? m_store.m_creditOrders : m_store.m_orders).Upsert(*rec, m_kind);
  }
  // The request number also travels in the message, so its receiver can tell which query ended.
  Complete(UM_ORDERS_LOADED, requestId, requestId, isLast);
}

void TraderCallbacks::OnRspQueryTrades(const TradeRecord* rec, int requestId, bool isLast) {
  if (rec) m_store.m_tradeRows.Append(MakeTradeRow(*rec), true);
  Complete(UM_FUNDS_UPDATED, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQuerySecurities(const SecurityRecord* rec, const RspInfo* info, int requestId,
                                           bool isLast) {
  if (IsError(info)) AppendLogLine(LogStamp() + " " + ErrorText(info) + "[] \r\n");
  if (rec) (Credit() ? m_store.m_creditSecurities : m_store.m_securities).Insert(*rec);
  Complete(UM_SECURITY_INFO, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQueryFunds(const FundRecord* rec, int requestId, bool isLast) {
  // Replaces the whole record, including an available amount that order reports changed in the
  // meantime.
  if (rec) m_store.m_fund.Set(*rec);
  Complete(UM_FUNDS_LOADED, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQueryCreditFunds(const CreditFundRecord* rec, int requestId, bool isLast) {
  if (rec) m_store.m_creditFund.Set(*rec);
  Complete(UM_FUNDS_LOADED, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQueryPriceTicks(const PriceTickRow* rec, const RspInfo* info, int requestId,
                                           bool isLast) {
  if (IsError(info)) {
    AppendLogLine(LogStamp() + " " + ErrorText(info) + "[" + std::to_string(info->m_errorId) + "] \r\n");
  }
  if (rec) m_store.UpsertPriceTick(*rec);
  // Value 1 tells this answer apart from the account funds, which post the same message with 0.
  Complete(UM_FUNDS_LOADED, 1, requestId, isLast);
}

void TraderCallbacks::OnRspQueryRepoInTransit(const RepoInTransitRow* rec, int requestId, bool isLast) {
  // Each answer adds up its own rows; its total becomes the store's at its last row, so two answers
  // in flight at once (the start-up and the refresh chain) never count the same money twice.
  const std::string answer = std::to_string(requestId);
  // Stays 0 for a missing row and for a row dated on the trading day, so such a call adds nothing
  // to the sum.
  double rows = 0;
  if (rec) {
    LoginResponse login = m_store.m_loginResponse.Get();
    if (RawOf(rec->m_date) != RawOf(login.m_tradingDay)) {
      // m_double240 is used when it is above 0.001, otherwise m_double208 takes its place. With
      // m_double248 at 5, a row with m_double240 at 1000 gives 1005, and a row with m_double240 at
      // 0 and m_double208 at 990 gives 995.
      rows = rec->m_double248 + (rec->m_double240 > 0.001 ? rec->m_double240 : rec->m_double208);
    }
  }
  double total = 0;
  // Runs even when the row adds 0, because the last call must still pick up the sum of the earlier
  // ones: after rows of 1005 and 995, an empty last call reads 2000.
  m_store.m_repoAnswers.Update(answer, true, [&](double* sum) {
    *sum += rows;
    total = *sum;
  });
  if (isLast) {
    // The running sum is dropped once the answer ends, so a finished request leaves no entry
    // behind.
    m_store.m_repoAnswers.Erase(answer);
    m_store.m_repoInTransit = total;
  }
  Complete(UM_FUNDS_UPDATED, 0, requestId, isLast);
}

void TraderCallbacks::OnRspQueryRealTimeMargin(const RealTimeMarginRecord* rec, int requestId, bool isLast) {
  if (rec) m_store.m_realTimeMargin.Set(*rec);
  Complete(UM_FUNDS_LOADED, 1, requestId, isLast);
}

void TraderCallbacks::OnRspQueryCreditInfo(const CreditInfoRecord* rec, int requestId, bool isLast) {
  if (rec) m_store.m_creditInfo.Set(*rec);
  Complete(UM_FUNDS_LOADED, 1, requestId, isLast);
}

void TraderCallbacks::OnRspQueryRowsOnly(int requestId, bool isLast) {
  // No window message is posted; only whoever waits for this request learns that it ended.
  if (isLast) SignalQueryComplete(m_store, requestId);
}

}  // namespace twap
