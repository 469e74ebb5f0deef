// The desk's report routing: order and trade reports, refused orders and refused cancels of
// strategy orders reach their strategy's books on the engine's sequence; quotes wake the runs that
// wait for one.
#include "engine/desk.h"

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "engine/decision_trace.h"
#include "engine/desk_text.h"
#include "engine/execution_figures.h"
#include "engine/pacing.h"
#include "gateway/position_monitor.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

using namespace desk_text;

namespace {

std::map<int32_t, SliceOrderBook>& Live(Strategy& s, bool credit) { return credit ? s.m_liveOrdersCredit : s.m_liveOrders; }

void EraseFromBook(std::map<int32_t, SliceOrderBook>& book, int32_t slice, const std::string& key) {
  auto it = book.find(slice);
  if (it == book.end()) return;
  it->second.erase(key);
  if (it->second.empty()) book.erase(it);
}

}  // namespace

bool Desk::HandleReportMessage(Message& msg) {
  switch (msg.id) {
    // Reports that no engine took (a desk without a store): routed here, on the desk's thread.
    case UM_ORDER_REPORT:
      if (const auto* rec = msg.Ref<OrderRecord>()) OnOrderReport(CopyRecord(rec));
      else if (auto* p = msg.Payload<OrderRecord>()) OnOrderReport(*p);
      return true;
    case UM_ORDER_REPORT_VIEW:
      if (const auto* rec = msg.Ref<OrderRecord>()) m_rows.OnOrderReportView(CopyRecord(rec));
      else if (auto* p = msg.Payload<OrderRecord>()) m_rows.OnOrderReportView(*p);
      return true;
    case UM_TRADE_REPORT:
      if (auto* p = msg.Payload<TradeRecord>()) {
        if (OnTradeReport(*p)) m_rows.ShowTradeReport(*p);
      }
      return true;
    case UM_TRADE_REPORT_VIEW:
      if (auto* p = msg.Payload<TradeRecord>()) m_rows.ShowTradeReport(*p);
      return true;
    case UM_ORDER_REJECTED:
      if (auto* p = msg.Payload<OrderEntryRecord>()) OnOrderRejected(*p);
      return true;
    case UM_CANCEL_REJECTED:
      if (auto* p = msg.Payload<CancelRecord>()) OnCancelRejected(*p);
      return true;
    default:
      return false;
  }
}

void Desk::WakeQuoteWatchers(const QuoteSnapshot* quote) {
  if (quote == nullptr || m_quoteWatchers.load() <= 0) return;
  const std::string key = CodeKey(RawOf(quote->m_code), quote->m_exchange);
  for (const auto& s : m_strategies.All()) {
    if (s->m_state.load() == kStateRunning && CodeKeyOfStrategyCode(s->m_code) == key && WatchesQuotes(*s, Env())) WakeRun(*s, Env());
  }
}

void Desk::RouteOrderReport(const OrderRecord& order) {
  m_engine.Post([this, order] {
  TWAP_CHECK_SEQUENCE(m_engineSequence);
    OnOrderReport(order);
    Handle().Post(Message::WithPayload(UM_ORDER_REPORT_VIEW, order));
  });
}

void Desk::RouteTradeReport(const TradeRecord& trade) {
  m_engine.Post([this, trade] {
  TWAP_CHECK_SEQUENCE(m_engineSequence);
    // A repeated trade is shown once, like it is counted once.
    if (OnTradeReport(trade)) Handle().Post(Message::WithPayload(UM_TRADE_REPORT_VIEW, trade));
  });
}

void Desk::RouteOrderRejected(const OrderEntryRecord& entry) {
  m_engine.Post([this, entry] {
    TWAP_CHECK_SEQUENCE(m_engineSequence);
    OnOrderRejected(entry);
  });
}

void Desk::RouteCancelRejected(const CancelRecord& cancel) {
  m_engine.Post([this, cancel] {
    TWAP_CHECK_SEQUENCE(m_engineSequence);
    OnCancelRejected(cancel);
  });
}

void Desk::OnOrderReport(const OrderRecord& rec) {
  std::string remark = Raw(rec.m_remark);
  if (remark.empty()) return;
  if (auto s = m_strategies.Find(StrategyIdOf(remark))) {
    const bool entered = StrategyOrderReport(*s, rec);
    // The window's part of the report, which follows, shows the strategy as the report left it.
    s->PublishPicture();
    // A new live order has a cancel deadline; one-key also has room for its next order whenever
    // an order of it changes.
    if (s->m_oneKey) WakeRun(*s, Env(), kWakeBoth);
    else if (entered) WakeRun(*s, Env(), kWakeCancelCheck);
  }
}

bool Desk::FindOrderRunAndSlice(Strategy& s, const std::string& key, int64_t* run, int32_t* slice) {
  {
    std::shared_lock<std::shared_mutex> lock(s.m_orderRunLock);
    auto it = s.m_orderRun.find(key);
    if (it == s.m_orderRun.end()) return false;
    *run = it->second;
  }
  std::shared_lock<std::shared_mutex> lock(s.m_orderSliceLock);
  auto it = s.m_orderSlice.find(key);
  if (it == s.m_orderSlice.end()) return false;
  *slice = it->second;
  return true;
}

void Desk::NoteSysIdOf(Strategy& s, const OrderRecord& rec, const std::string& key) {
  std::string sysId = Raw(rec.m_orderSysId);
  if (sysId.empty()) return;
  {
    std::lock_guard<std::mutex> book(s.m_orderBookMutex);
    s.m_sysIdToKey[sysId] = key;
  }
  m_services.SetStrategySysId(sysId, key, s.m_strategyId);
}

Desk::BookChange Desk::EnterInLiveBook(Strategy& s, const OrderRecord& rec, const std::string& key, int32_t slice,
                                       int64_t run, bool cancelAsked) {
  BookChange change;
  auto& live = Live(s, m_services.CreditMode());
  char status = rec.m_orderStatus;
  if (rec.m_tradedVolume == rec.m_volume) {
    change.replacedEnded = true;  // a repeated report only resets the count again
    EraseFromBook(live, slice, key);
    s.ForgetSent(key);
  } else if (status == kStatusRejected) {
    // A refused order is final: it leaves the books and its volume goes back to the offset once.
    EraseFromBook(live, slice, key);
    s.ForgetSent(key);
    if (ReleaseOnce(key)) {
      s.AddOffset(rec.m_volume - rec.m_tradedVolume);
      ++s.m_refusedOrders;
      change.replacedEnded = true;
    }
  } else if (status != kStatusPartTradeCanceled && status != kStatusAllCanceled) {
    auto it = live.find(slice);
    bool entering = it == live.end() || it->second.count(key) == 0;
    change.entered = entering;
    live[slice][key] = rec;
    // Sent while the strategy stopped: the stop's cancel all may have walked the books before.
    if (entering) CancelLateOrder(s, rec, slice, Env());
  } else {
    if (s.m_cancelHandled.count(key) != 0) {
      change.repeatedCancel = true;
      return change;
    }
    s.m_cancelHandled.insert(key);
    EraseFromBook(live, slice, key);
    s.ForgetSent(key);
    s.m_cancelledVolume += rec.m_volume - rec.m_tradedVolume;
    change.replacedEnded = !cancelAsked || rec.m_tradedVolume > 0;
    OrderRecord copy = rec;
    CancelledRemainder(s, copy, slice, run, Env());
  }
  return change;
}

bool Desk::StrategyOrderReport(Strategy& s, const OrderRecord& rec) {
  std::string key = OrderKeyOf(rec);
  int32_t slice = 0;
  int64_t run = 0;
  if (!FindOrderRunAndSlice(s, key, &run, &slice)) return false;
  NoteSysIdOf(s, rec, key);
  const OrderReportEntry ledger =
      s.m_ledger.OnOrderReport(key, rec.m_tradedVolume, rec.m_tradedAmount, rec.m_orderStatus, rec.m_price);
  if (ledger.stale) {
    // The same report again, or one older than what is known of the order: it changes nothing.
    LogStamped(StrategyTag(s) + ",重复或过时的委托回报,忽略,KEY" + key + ",状态" + std::string(1, rec.m_orderStatus) +
               ",已成交" + std::to_string(rec.m_tradedVolume));
    return false;
  }
  // One the strategy asked to cancel ended by its own choice, not the market's: it does not count
  // as unfilled.
  bool cancelAsked = false;
  {
    std::lock_guard<std::mutex> lock(s.m_cancelLock);
    cancelAsked = s.m_cancelRequested.count(key) != 0;
  }
  BookChange change;
  {
    std::lock_guard<std::mutex> book(s.m_orderBookMutex);
    change = EnterInLiveBook(s, rec, key, slice, run, cancelAsked);
  }
  if (change.repeatedCancel) return false;
  // A taken-over order counts what it trades from its order reports.
  if (ledger.moreTraded > 0) PublishTraded(s);
  if (change.replacedEnded && rec.m_userInt > 0 && run == s.m_startCount.load()) {
    ReplacedOrderEnded(s, rec.m_tradedVolume > 0, Env());
  }
  return change.entered;
}

bool Desk::OnTradeReport(const TradeRecord& trade) {
  std::string sysId = Raw(trade.m_orderSysId);
  std::string key;
  int32_t strategyId = 0;
  if (sysId.empty() || !m_services.FindStrategySysId(sysId, &key, &strategyId)) return true;
  auto s = m_strategies.Find(strategyId);
  if (!s) return true;
  const bool counted = StrategyTrade(*s, trade, key);
  s->PublishPicture();
  if (s->m_oneKey) WakeRun(*s, Env(), kWakeOrderPass);  // one-key ends once everything is traded
  return counted;
}

bool Desk::StrategyTrade(Strategy& s, const TradeRecord& trade, const std::string& knownKey) {
  std::string sysId = Raw(trade.m_orderSysId);
  std::string key = knownKey;
  {
    std::lock_guard<std::mutex> book(s.m_orderBookMutex);
    auto k = s.m_sysIdToKey.find(sysId);
    if (k != s.m_sysIdToKey.end()) key = k->second;
  }
  {
    // Not an order of the strategy (or one that could not be sent): nothing to count.
    std::shared_lock<std::shared_mutex> lock(s.m_orderSliceLock);
    if (s.m_orderSlice.count(key) == 0) return true;
  }
  const std::string tradeId = Raw(trade.m_tradeId);
  switch (s.m_ledger.OnTrade(key, sysId, tradeId, trade.m_volume, trade.m_price)) {
    case TradeEntry::kCounted:
      PublishTraded(s);
      return true;
    case TradeEntry::kDuplicate:
      LogStamped(StrategyTag(s) + ",重复成交回报,不再计入,成交编号" + tradeId + "," + sysId + ",成交量" +
                 std::to_string(trade.m_volume));
      return false;
    case TradeEntry::kByReports:  // a taken-over order counts its trades from its order reports
    case TradeEntry::kUnknown:
      return true;
  }
  return true;
}

void Desk::PublishTraded(Strategy& s) {
  // Under the slice lock, so that two reports counted at once publish in the ledger's order.
  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  const CountedTrades counted = s.m_ledger.Counted();
  s.m_tradeAmount = counted.amount;
  s.m_tradedVolume = counted.volume;
  if (counted.volume > 0) s.m_avgTradePrice = counted.amount / static_cast<double>(counted.volume);
  for (const auto& [slice, volume] : counted.bySlice) {
    if (slice >= 0 && slice < static_cast<int32_t>(s.m_slices.size())) s.m_slices[slice].tradedVolume = volume;
  }
}

void Desk::OnOrderRejected(const OrderEntryRecord& entry) {
  std::string remark = Raw(entry.m_remark);
  if (remark.empty()) return;
  auto s = m_strategies.Find(StrategyIdOf(remark));
  if (!s) return;
  std::string key = MakeOrderKey(m_services.FrontId(), m_services.SessionId(), entry.m_orderRef);
  int32_t slice = -1;
  {
    std::shared_lock<std::shared_mutex> lock(s->m_orderSliceLock);
    auto it = s->m_orderSlice.find(key);
    if (it == s->m_orderSlice.end()) return;
    slice = it->second;
  }
  {
    std::lock_guard<std::mutex> book(s->m_orderBookMutex);
    EraseFromBook(Live(*s, m_services.CreditMode()), slice, key);
  }
  s->ForgetSent(key);
  s->m_ledger.Refused(key);
  if (ReleaseOnce(key)) {
    s->m_offsetNumber += entry.m_volume;
    ++s->m_refusedOrders;
    int64_t run = -1;
    {
      std::shared_lock<std::shared_mutex> lock(s->m_orderRunLock);
      auto it = s->m_orderRun.find(key);
      if (it != s->m_orderRun.end()) run = it->second;
    }
    if (entry.m_userInt > 0 && run == s->m_startCount.load()) ReplacedOrderEnded(*s, false, Env());
  }
  s->PublishPicture();
  WakeRun(*s, Env());
}

void Desk::OnCancelRejected(const CancelRecord& cancel) {
  std::string key = MakeOrderKey(cancel.m_frontId, cancel.m_sessionId, cancel.m_orderRef);
  OrderRecord stored{};
  if (!m_services.FindOrder(key, &stored)) return;
  std::string remark = Raw(stored.m_remark);
  if (remark.empty()) return;  // a manual order: the user asks again
  if (auto s = m_strategies.Find(StrategyIdOf(remark))) {
    CancelRefused(*s, key, Env());
    s->PublishPicture();
  }
}

}  // namespace twap
