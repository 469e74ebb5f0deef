// The desk's dispatch: the order and cancel queues, sent on the engine's sequence one request
// every 10 ms (cancels first), the pre-trade risk limits, and what an order needs before it is sent.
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

constexpr int kRequestSpacingMs = 10;

// An order given up before it was sent: its volume is owed (the offset), unless a later run of
// the strategy is running, which planned every share neither traded nor working itself.
void GiveUpUnsent(Strategy& s, int64_t volume) {
  if (s.m_state.load() != kStateRunning) s.AddOffset(volume);
}

}  // namespace

bool Desk::QueueOrder(StrategyOrderMsg order) {
  if (m_queuesClosed.load()) return false;
  {
    std::lock_guard<std::mutex> lock(m_orderQueueLock);
    (m_services.CreditMode() ? m_orderQueueCredit : m_orderQueue).push_back(std::move(order));
  }
  KickDispatch();
  return true;
}

void Desk::QueueCancel(const OrderRecord& order) {
  if (m_queuesClosed.load()) return;
  {
    std::lock_guard<std::mutex> lock(m_cancelQueueLock);
    (m_services.CreditMode() ? m_cancelQueueCredit : m_cancelQueue).push_back(order);
  }
  KickDispatch();
}

void Desk::ReserveOrderRoom(int started) {
  // Every run just started may have its first order due at the same instant: room for them all
  // in the order queue now rather than while they come in (growing it, or touching its memory for
  // the first time, would be paid in the middle of that burst of decisions). The dispatch swaps
  // the queue with the batch it sends from, so both get the room, on the sequence that owns the
  // batch.
  if (started <= 0) return;
  m_engine.Post([this, room = static_cast<size_t>(started)] {
  TWAP_CHECK_SEQUENCE(m_engineSequence);
    auto touch = [room](std::vector<StrategyOrderMsg>& v) {
      const size_t size = v.size();
      v.resize(size + room);
      v.resize(size);
    };
    {
      std::lock_guard<std::mutex> lock(m_orderQueueLock);
      touch(m_services.CreditMode() ? m_orderQueueCredit : m_orderQueue);
    }
    touch(m_orderBatch);
  });
}

void Desk::EnsureDispatchRunning() {
  if (!m_dispatchStopped.load()) return;
  m_dispatchStopped = false;
  m_dispatchAlive = true;
  KickDispatch();
}

size_t Desk::QueuedOrderCount() const {
  std::lock_guard<std::mutex> lock(m_orderQueueLock);
  return m_orderQueue.size() + m_orderQueueCredit.size();
}

void Desk::KickDispatch() {
  if (m_dispatchKicked.exchange(true)) return;
  m_engine.Post([this] {
    m_dispatchKicked = false;
    DispatchStep();
  });
}

void Desk::SetDispatchTimer(int64_t due) {
  if (m_dispatchTimer != 0) m_engine.Cancel(m_dispatchTimer);
  m_dispatchTimer = m_engine.At(due, [this] {
    m_dispatchTimer = 0;
    DispatchStep();
  });
}

void Desk::DispatchStep() {
  TWAP_CHECK_SEQUENCE(m_engineSequence);
  if (!m_dispatchAlive.load()) return;
  const int64_t now = NowTicks();
  // Requests keep their spacing: a kick before it has passed waits for the timer.
  if (now < m_nextSendAt) {
    if (m_dispatchTimer == 0) SetDispatchTimer(m_nextSendAt);
    return;
  }
  if (m_dispatchTimer != 0) {
    m_engine.Cancel(m_dispatchTimer);
    m_dispatchTimer = 0;
  }
  const bool credit = m_services.CreditMode();
  for (;;) {
    if (m_dispatchPhase == DispatchPhase::kCancels) {
      if (m_batchNext == 0 && m_cancelBatch.empty()) {
        std::lock_guard<std::mutex> lock(m_cancelQueueLock);
        m_cancelBatch.swap(credit ? m_cancelQueueCredit : m_cancelQueue);
      }
      if (SendNextCancel()) {
        m_nextSendAt = now + kRequestSpacingMs * kTicksPerMs;
        return SetDispatchTimer(m_nextSendAt);
      }
      // The cancels are out: the dispatch stops here when asked to, the orders wait over the noon
      // break (cancels still go), and otherwise every order queued now is taken.
      if (m_dispatchStopped.load()) return DispatchExit();
      if (InNoonBreakExclusive(now)) return SetDispatchTimer(SameDayAt(now, 13, 0, 0));
      {
        std::lock_guard<std::mutex> lock(m_orderQueueLock);
        m_orderBatch.swap(credit ? m_orderQueueCredit : m_orderQueue);
      }
      m_dispatchPhase = DispatchPhase::kOrders;
      m_batchNext = 0;
      if (m_orderBatch.empty()) {
        m_dispatchPhase = DispatchPhase::kCancels;
        // Idle until something is queued (a kick), unless a cancel came in meanwhile.
        std::lock_guard<std::mutex> lock(m_cancelQueueLock);
        if ((credit ? m_cancelQueueCredit : m_cancelQueue).empty()) return;
        continue;
      }
    }
    while (m_batchNext < m_orderBatch.size()) {
      StrategyOrderMsg msg = std::move(m_orderBatch[m_batchNext++]);
      if (SendOne(msg)) {
        m_nextSendAt = now + kRequestSpacingMs * kTicksPerMs;
        return SetDispatchTimer(m_nextSendAt);
      }
    }
    m_orderBatch.clear();
    m_batchNext = 0;
    m_dispatchPhase = DispatchPhase::kCancels;
  }
}

bool Desk::SendNextCancel() {
  if (m_batchNext >= m_cancelBatch.size()) {
    m_cancelBatch.clear();
    m_batchNext = 0;
    return false;
  }
  const OrderRecord req = m_cancelBatch[m_batchNext++];
  std::string key = OrderKeyOf(req);
  OrderRecord stored{};
  if (m_services.FindOrder(key, &stored) && stored.m_orderStatus != kStatusAllTraded &&
      stored.m_orderStatus != kStatusPartTradeCanceled && stored.m_orderStatus != kStatusAllCanceled) {
    CancelRecord c = CancelOf(stored);
    int rc = m_services.SendCancel(c);
    std::string remark = Raw(req.m_remark);
    std::string line = ",";
    if (!remark.empty()) line += "[策略" + remark + "]";
    line += "撤单," + MarketCodeText(req.m_exchange, Raw(req.m_code)) + "," + CutThree(req.m_price) + "," +
            (rc >= 0 ? "发送撤单成功," : "发送撤单失败,") + std::to_string(req.m_orderRef) + "," +
            Raw(stored.m_orderSysId);
    LogStamped(line);
    if (rc < 0 && !remark.empty()) {
      if (auto s = m_strategies.Find(StrategyIdOf(remark))) {
        CancelRefused(*s, key, Env());
        m_pictures.Note(s);
      }
    }
  }
  // Every cancel taken keeps the spacing, sent or not.
  return true;
}

void Desk::DispatchExit() {
  TWAP_CHECK_SEQUENCE(m_engineSequence);
  if (!m_dispatchAlive.exchange(false)) return;
  if (m_dispatchTimer != 0) {
    m_engine.Cancel(m_dispatchTimer);
    m_dispatchTimer = 0;
  }
  // Orders of the batch under way go back to the front of the queue, as if never taken.
  if (m_dispatchPhase == DispatchPhase::kOrders && m_batchNext < m_orderBatch.size()) {
    std::lock_guard<std::mutex> lock(m_orderQueueLock);
    auto& queue = m_services.CreditMode() ? m_orderQueueCredit : m_orderQueue;
    queue.insert(queue.begin(), std::make_move_iterator(m_orderBatch.begin() + static_cast<std::ptrdiff_t>(m_batchNext)),
                 std::make_move_iterator(m_orderBatch.end()));
  }
  m_orderBatch.clear();
  m_cancelBatch.clear();
  m_batchNext = 0;
  m_dispatchPhase = DispatchPhase::kCancels;
  if (!m_services.CreditMode()) LogStamped(",主报单线程Thread_SendOrder退出");
  DropQueuedOnExit();
}

void Desk::DropQueuedOnExit() {
  // Orders still queued for a strategy that no longer runs this run are given up: their volume
  // goes to the offset as a refused send's would. Orders of a running run wait for the next start
  // of the dispatch.
  std::vector<StrategyOrderMsg> keep;
  std::vector<StrategyOrderMsg> drop;
  {
    std::lock_guard<std::mutex> lock(m_orderQueueLock);
    for (auto* queue : {&m_orderQueue, &m_orderQueueCredit}) {
      for (auto& m : *queue) {
        auto s = m_strategies.Find(StrategyIdOf(m.strategyText));
        bool current = s && s->m_state.load() == kStateRunning && s->m_startCount.load() == m.runNumber;
        (current ? keep : drop).push_back(std::move(m));
      }
      queue->clear();
    }
    (m_services.CreditMode() ? m_orderQueueCredit : m_orderQueue) = std::move(keep);
  }
  for (auto& m : drop) {
    LogStamped(",[策略" + m.strategyText + "]报单线程退出,未发送委托作废," + MarketCodeText(m.exchange, m.code) + "," +
               StrFormat("%.3f", m.price) + "," + std::to_string(m.volume));
    if (auto s = m_strategies.Find(StrategyIdOf(m.strategyText))) {
      s->m_queuedVolume -= m.volume;
      GiveUpUnsent(*s, m.volume);
      m_pictures.Note(s);
    }
  }
}

bool Desk::SendOne(StrategyOrderMsg& msg) {
  auto s = m_strategies.Find(StrategyIdOf(msg.strategyText));
  if (!s) return false;
  m_pictures.Note(s);
  // Taken off the queue: from here the volume is either sent (and counted as such) or given up.
  struct Unqueue {
    Strategy& s;
    int64_t v;
    ~Unqueue() { s.m_queuedVolume -= v; }
  } unqueue{*s, msg.volume};
  // An order of a run that has ended (the strategy stopped or paused, or started again since) is
  // not sent: the stop's cancel all has already walked the books, so nothing would ever cancel it,
  // and a resumed run sends the slice's remaining volume itself.
  if (s->m_state.load() != kStateRunning || s->m_startCount.load() != msg.runNumber) {
    LogStamped(",[策略" + msg.strategyText + "]策略未运行,未发送委托作废," + MarketCodeText(msg.exchange, msg.code) + "," +
               StrFormat("%.3f", msg.price) + "," + std::to_string(msg.volume));
    GiveUpUnsent(*s, msg.volume);
    return false;
  }
  OrderEntryRecord entry{};
  if (!PrepareEntry(*s, msg, &entry)) return false;
  std::string key = MakeOrderKey(m_services.FrontId(), m_services.SessionId(), entry.m_orderRef);
  // Everything a report of this order needs is in place before it is sent: the broker may answer
  // before InsertOrder returns, and a report of an unknown key would be taken for a manual order.
  RecordBeforeSend(*s, msg, entry, key);
  decision_trace::Sent(s->m_strategyId, msg.handedAt, NowTicks());
  int rc = m_services.InsertOrder(entry);
  if (rc < 0) {
    InsertFailed(*s, msg, key, rc);
  } else {
    // Codes 0..6 are market orders; every limit order carries kMarketTypeCount.
    if (CrossesSpread(IsBuyDirection(msg.direction), msg.marketTypeCode < kMarketTypeCount, msg.price,
                      msg.quote.m_bidPrice1, msg.quote.m_askPrice1)) {
      s->m_crossedOrders.fetch_add(1);
    }
  }
  return true;
}

bool Desk::PrepareEntry(Strategy& s, const StrategyOrderMsg& msg, OrderEntryRecord* entry) {
  std::string priceText = StrFormat("%.3f", msg.price);
  if (priceText.size() >= 20 || !std::isfinite(msg.price)) {
    s.AddOffset(msg.volume);
    LogStamped(",股票" + msg.code + "价格有误:" + priceText);
    return false;
  }
  if (!PassesRiskLimits(s, msg)) return false;
  if (!m_services.MakeOrderEntry(msg.exchange, msg.code, msg.direction, msg.price, msg.volume, entry)) {
    // The dispatch runs on the engine's sequence: the tip goes to the desk's thread like every
    // other tip.
    Handle().Post(Message::WithPayload(UM_ADD_TIP, ShortStamp() + msg.code + LoadText(kTextNoShareholderAccount)));
    LogStamped(std::string("交易所") + msg.exchange + ",未找到股东账号,股票" + msg.code + "无法下单");
    s.AddOffset(msg.volume);
    return false;
  }
  SetRaw(entry->m_remark, msg.strategyText);
  entry->m_userInt = msg.chaseNumber;
  const char* cond = ConditionChars(msg.marketTypeCode);
  entry->m_priceKind = cond[0];
  entry->m_timeCondition = cond[1];
  entry->m_volumeCondition = cond[2];
  return true;
}

void Desk::InsertFailed(Strategy& s, const StrategyOrderMsg& msg, const std::string& key, int rc) {
  ForgetUnsent(s, key);
  LogStamped(",[策略" + msg.strategyText + "]" + DirectionText(msg.direction, true) +
             MarketCodeText(msg.exchange, msg.code) + "," + StrFormat("%.3f", msg.price) + "," +
             std::to_string(msg.volume) + "," + LetterAndQuoteText(msg.quote, m_services.CreditMode()) +
             ",retcode " + std::to_string(rc) + "," +
             (msg.chaseNumber < 1 ? std::string("报单发送失败") : ",追单发送失败:" + std::to_string(msg.chaseNumber)));
  if (ReleaseOnce(key)) s.AddOffset(msg.volume);
  ++s.m_refusedOrders;
}

bool Desk::PassesRiskLimits(Strategy& s, const StrategyOrderMsg& msg) {
  const std::string order = ",[策略" + msg.strategyText + "]" + MarketCodeText(msg.exchange, msg.code) + "," +
                            StrFormat("%.3f", msg.price) + "," + std::to_string(msg.volume);
  RequestRateGuard::Outcome rate = m_rateGuard.MayPlaceOrder(m_riskLimits, NowTicks());
  std::string why = rate.text;
  if (why.empty()) {
    why = CheckOrderLimits(m_riskLimits, OrderToCheck{IsBuyDirection(msg.direction), msg.marketTypeCode == 7, msg.price,
                                                      msg.volume, msg.quote.m_lastPrice});
  }
  if (why.empty()) return true;
  LogStamped(order + LoadText(kTextRiskRefused) + why);
  Handle().Post(Message::WithPayload(UM_ADD_TIP, ShortStamp() + LoadText(kTextStrategyPrefix) + s.m_code +
                                                      LoadText(kTextRiskRefused) + why));
  s.AddOffset(msg.volume);
  ++s.m_refusedOrders;
  if (rate.verdict == RequestRateGuard::Verdict::kLimit) {
    // No new order may go: every running strategy pauses (its cancels still go out).
    for (const auto& other : m_strategies.All()) {
      if (other->m_state.load() != kStateRunning) continue;
      LogStamped(StrategyTag(*other) + LoadText(kTextRiskPaused) + why);
      Stop(*other, kStatePaused, Env());
      other->PublishPicture();  // before the refresh posted below
    }
    Handle().Post(UM_STRATEGY_REFRESH);
  }
  return false;
}

void Desk::CountRequest(int64_t sentAt) {
  RequestRateGuard::Outcome out = m_rateGuard.Count(m_riskLimits, sentAt);
  if (out.verdict != RequestRateGuard::Verdict::kWarning) return;
  LogStamped("," + LoadText(kTextRiskTip) + out.text);
  Handle().Post(Message::WithPayload(UM_ADD_TIP, ShortStamp() + LoadText(kTextRiskTip) + out.text));
}

void Desk::RecordBeforeSend(Strategy& s, const StrategyOrderMsg& msg, const OrderEntryRecord& entry,
                            const std::string& key) {
  bool credit = m_services.CreditMode();
  s.EnterOrderSlice(key, msg.sliceIndex);
  s.RecordSent(key, NowText("%H:%M:%S"));
  const ChildOrderKind kind = msg.chaseNumber > 0 ? ChildOrderKind::kReplaced
                              : s.m_oneKey        ? ChildOrderKind::kOneKey
                                                  : ChildOrderKind::kScheduled;
  s.m_ledger.Sent(key, msg.sliceIndex, msg.runNumber, kind, msg.volume);
  m_childOrders.Append(s.m_strategyId, key, msg.sliceIndex, msg.runNumber,
                       kind == ChildOrderKind::kReplaced ? 'R' : kind == ChildOrderKind::kOneKey ? 'K' : 'S');
  {
    std::unique_lock<std::shared_mutex> lock(s.m_orderRunLock);
    s.m_orderRun[key] = msg.runNumber;
  }
  m_rows.NotePendingQuote(key, msg.quote, credit);
  m_services.SetPlacedOrderKey(key, -1);
  if (!credit) return;  // in stock mode the row is made from the first report
  m_rows.AddSentRow(key, msg, entry, s.m_strategyId);
}

void Desk::ForgetUnsent(Strategy& s, const std::string& key) {
  s.m_ledger.Unsent(key);
  s.EraseOrderSlice(key);
  s.ForgetSent(key);
  {
    std::unique_lock<std::shared_mutex> lock(s.m_orderRunLock);
    s.m_orderRun.erase(key);
  }
  m_rows.Forget(key);
  m_services.ErasePlacedOrderKey(key);
}

bool Desk::ReleaseOnce(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_releasedLock);
  return m_released.insert(key).second;
}

}  // namespace twap
