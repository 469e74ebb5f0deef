#include "engine/desk.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "engine/decision_trace.h"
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

namespace {

constexpr int kRequestSpacingMs = 10;

std::map<int32_t, SliceOrderBook>& Live(Strategy& s, bool credit) { return credit ? s.m_liveOrdersCredit : s.m_liveOrders; }

std::string Str(const char* p, size_t n) {
  const void* nul = std::memchr(p, 0, n);
  return std::string(p, nul ? static_cast<const char*>(nul) - p : n);
}
template <size_t N>
std::string Raw(const char (&f)[N]) { return Str(f, N); }

// "买入委托," / "卖出委托," and, in credit mode, the two credit forms.
std::string DirectionText(char side, bool credit) {
  if (side == '0') return "买入委托,";
  if (credit && side == 'i') return "融资买入委托,";
  if (credit && side == 'j') return "融券卖出委托,";
  return "卖出委托,";
}

int32_t StrategyIdOf(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

void EraseFromBook(std::map<int32_t, SliceOrderBook>& book, int32_t slice, const std::string& key) {
  auto it = book.find(slice);
  if (it == book.end()) return;
  it->second.erase(key);
  if (it->second.empty()) book.erase(it);
}

}  // namespace

Desk::Desk(EngineServices& services, Dispatcher* dispatcher, DeskSessions* sessions, Store* store, EngineDrive drive)
    : m_services(services), m_store(store), m_sessions(sessions), m_endpoint(this, dispatcher), m_drive(drive) {
  if (m_drive == EngineDrive::kOwnThread) m_engine.Start();
  // The position monitors run on the engine's sequence too.
  if (m_store) m_store->m_monitorSequence.Install(&m_engine);
  // The trading callbacks hand strategy orders' reports straight to the engine's sequence.
  if (m_store) m_store->m_reportRoute.Install(this);
  m_requestHook = m_services.SetRequestSentHook([this](int64_t sentAt) { CountRequest(sentAt); });
}

Desk::~Desk() {
  Shutdown();
  m_endpoint.Close();
}

void Desk::Shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  m_queuesClosed = true;
  m_dispatchStopped = true;
  m_services.ClearRequestSentHook(m_requestHook);
  // The position monitors end before their sequence stops, and nothing reaches it afterwards.
  if (m_store) {
    StopAllPositionMonitors(*m_store);
    m_store->m_monitorSequence.Remove(&m_engine);
    m_store->m_reportRoute.Remove(this);
  }
  // From here nothing runs on the sequence any more, so its state is this thread's.
  m_engine.Stop();
  DispatchExit();
  // The exit is refused while a strategy runs, so what remains are the summaries of runs that
  // have just ended: they are written now rather than after their pause.
  for (const auto& s : m_strategies.Snapshot()) EndStoppedRun(*s);
  // The windows and the report read the strategies as they were left. The publisher's timer will
  // not run on the stopped sequence: it is emptied first, so that no strategy stays marked as
  // waiting for a publication.
  m_pictures.PublishNoted();
  PublishPictures(m_strategies.Snapshot());
}

void Desk::PublishPictures(const std::vector<std::shared_ptr<Strategy>>& changed) {
  for (const auto& s : changed) s->PublishPicture();
}

// ---------------------------------------------------------------------------------------------
// Messages

void Desk::HandleMessage(Message& msg) {
  bool credit = m_services.CreditMode();
  switch (msg.id) {
    case UM_STRATEGY_REFRESH:
      if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
      break;
    // Reports that no engine took (a desk without a store): routed here, on the desk's thread.
    case UM_ORDER_REPORT:
      if (const auto* rec = msg.Ref<OrderRecord>()) OnOrderReport(CopyRecord(rec));
      else if (auto* p = msg.Payload<OrderRecord>()) OnOrderReport(*p);
      break;
    case UM_ORDER_REPORT_VIEW:
      if (const auto* rec = msg.Ref<OrderRecord>()) OnOrderReportView(CopyRecord(rec));
      else if (auto* p = msg.Payload<OrderRecord>()) OnOrderReportView(*p);
      break;
    case UM_TRADE_REPORT:
      if (auto* p = msg.Payload<TradeRecord>()) {
        if (OnTradeReport(*p)) ShowTradeReport(*p);
      }
      break;
    case UM_TRADE_REPORT_VIEW:
      if (auto* p = msg.Payload<TradeRecord>()) ShowTradeReport(*p);
      break;
    case UM_ORDER_REJECTED:
      if (auto* p = msg.Payload<OrderEntryRecord>()) OnOrderRejected(*p);
      break;
    case UM_CANCEL_REJECTED:
      if (auto* p = msg.Payload<CancelRecord>()) OnCancelRejected(*p);
      break;
    case UM_ADD_TIP:
      if (auto* p = msg.Payload<std::string>()) AddTip(std::move(*p));
      break;
    case UM_DISCONNECTED:
      OnDisconnected();
      break;
    case UM_FRONT_CONNECTED:
      OnFrontConnected(msg.wParam);
      break;
    case UM_QUERY_FUNDS:
      if (m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryFunds();
      break;
    case UM_SHAREHOLDERS_LOADED:
      m_positionsWanted = true;
      if (m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryFunds();
      break;
    case UM_FUNDS_LOADED:
      OnFundsLoaded(msg.wParam, credit);
      break;
    case UM_POSITIONS_UPDATED:
      if (!credit && m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryRepoInTransit();
      if (m_observer.onForward) m_observer.onForward(msg);
      m_refreshAnswers.fetch_add(1);
      break;
    case UM_FUNDS_UPDATED:
      OnFundsUpdated();
      break;
    case UM_DESK_STARTUP_QUERIES_DONE:
      SetInitialTotalAssets();
      NoteEarlierExecutions();
      break;
    case UM_QUOTE_ARRIVED:
      WakeQuoteWatchers(msg.Ref<QuoteSnapshot>());
      if (m_observer.onForward) m_observer.onForward(msg);
      break;
    default:
      if (m_observer.onForward) m_observer.onForward(msg);
      break;
  }
}

void Desk::OnFrontConnected(int64_t which) {
  if (m_sessions == nullptr) return;
  if (which == 1) m_sessions->SendTradingLogin();
  else if (which == 2) m_sessions->SendMarketDataLogin();
  else if (which == 3) m_sessions->ResubscribeAll();
}

void Desk::OnFundsLoaded(int64_t complete, bool credit) {
  if (complete == 1) {
    if (m_positionsWanted && m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryPositions();
    if (m_observer.onFundsLoaded) m_observer.onFundsLoaded();
    m_refreshAnswers.fetch_add(1);
  } else if (m_sessions) {
    if (credit) m_sessions->QueryRealTimeMargin();
    else m_sessions->QueryPriceTicks();
  }
}

void Desk::AddTip(std::string tip) {
  if (tip.empty()) return;
  if (m_store) {
    m_store->m_tipFeed.Add(tip);
  } else {
    std::lock_guard<std::mutex> lock(m_localTipsLock);
    m_localTips.push_back(tip);
  }
  if (m_observer.onTip) m_observer.onTip(tip);
}

std::vector<std::string> Desk::LocalTips() const {
  std::lock_guard<std::mutex> lock(m_localTipsLock);
  return m_localTips;
}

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

void Desk::WakeQuoteWatchers(const QuoteSnapshot* quote) {
  if (quote == nullptr || m_quoteWatchers.load() <= 0) return;
  const std::string key = CodeKey(RawOf(quote->m_code), quote->m_exchange);
  for (const auto& s : m_strategies.Snapshot()) {
    if (s->m_state.load() == kStateRunning && CodeKeyOfStrategyCode(s->m_code) == key && WatchesQuotes(*s)) WakeRun(*s);
  }
}

void Desk::OnDisconnected() {
  if (m_sessions) m_sessions->Beep();
  std::vector<std::shared_ptr<Strategy>> paused;
  for (const auto& s : m_strategies.Snapshot()) {
    if (s->m_state.load() != kStateRunning) continue;
    Stop(*s, kStateAutoPaused, Env());
    paused.push_back(s);
  }
  PublishPictures(paused);
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
  if (!AnyRunning()) {
    m_dispatchStopped = true;
    KickDispatch();
  }
}

void Desk::OnFundsUpdated() {
  if (m_sessions == nullptr) return;
  double total = m_sessions->ComputeTotalAssets();
  m_totalAssets = total;
  if (m_store) m_store->m_totalAssets = total;
  bool startup = !m_startupAssetsDone && !m_deferInitialTotal;
  if (startup) {
    m_startupAssetsDone = true;
    AppendLogLine(StrFormat("%s,总资产=%.2f \r\n", LogStamp().c_str(), total));
    m_initialTotalAssets = total;
  }
  m_manualRefresh = false;
  if (m_observer.onTotalAssets) m_observer.onTotalAssets(total, startup);
}

void Desk::SetInitialTotalAssets() {
  if (m_sessions == nullptr) return;
  if (m_startupAssetsDone) {
    OnFundsUpdated();
    return;
  }
  m_deferInitialTotal = false;  // the next computation is the start-of-day one
  OnFundsUpdated();
}

bool Desk::AnyRunning() const {
  for (const auto& s : m_strategies.Snapshot()) {
    if (s->m_state.load() == kStateRunning) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Commands

int Desk::StartStrategies(const std::vector<int32_t>& ids) {
  bool credit = m_services.CreditMode();
  int started = 0;
  for (int32_t id : ids) {
    auto s = m_strategies.Find(id);
    if (s) m_services.SubscribeQuote(s->m_code);
  }
  std::vector<std::shared_ptr<Strategy>> changed;
  for (int32_t id : ids) {
    auto s = m_strategies.Find(id);
    if (!s || s->m_state.load() == kStateRunning) continue;
    SecurityRecord rec{};
    if (m_services.FindSecurity(CodeKeyOfStrategyCode(s->m_code), credit, &rec)) s->m_tickSize = rec.m_priceTick;
    s->m_oneKey = false;
    changed.push_back(s);
    if (StartWithEarlierExecutions(s)) {
      ++started;
      EnsureDispatchRunning();
    }
  }
  PublishPictures(changed);
  ReserveOrderRoom(started);
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
  return started;
}

namespace {

// A start that resumes a pause keeps its own figures; every other one looks at the broker's books.
// An order given up before it was sent: its volume is owed (the offset), unless a later run of
// the strategy is running, which planned every share neither traded nor working itself.
void GiveUpUnsent(Strategy& s, int64_t volume) {
  if (s.m_state.load() != kStateRunning) s.AddOffset(volume);
}

bool LooksAtEarlierExecutions(int state) { return state != kStatePaused && state != kStateAutoPaused; }

EarlierExecutions FindEarlierExecutionsOf(const Strategy& s, std::vector<OrderRecord> dayOrders,
                                          const ChildOrderRecord& record) {
  return FindEarlierExecutions(s.m_strategyId, s.m_code, s.m_direction, s.CopySlices(), dayOrders,
                               record.SlicesOf(s.m_strategyId));
}

}  // namespace

bool Desk::StartWithEarlierExecutions(const std::shared_ptr<Strategy>& s) {
  if (!LooksAtEarlierExecutions(s->m_state.load())) {
    // A resume still has to trade what its run has neither traded nor left working.
    const int64_t working = s->m_ledger.InFlight();
    if (!AccountCoversStart(*s, s->TotalVolume() - s->m_tradedVolume.load() - working)) return false;
    return Start(s, Handle(), Env());
  }
  const EarlierExecutions found = FindEarlierExecutionsOf(*s, m_services.DayOrders(), m_childOrders);
  s->m_earlierTradedVolume = found.tradedVolume;
  s->m_earlierOrders = found.orders;
  if (!found.Any()) return AccountCoversStart(*s, s->TotalVolume()) && Start(s, Handle(), Env());
  const bool resume = !m_askContinue || m_askContinue(*s, found);
  LogStamped(StrategyTag(*s) +
             StrFormat(LoadText(kTextEarlierExecutionsFound).c_str(), found.orders,
                       static_cast<long long>(found.tradedVolume), found.tradedAmount,
                       static_cast<int>(found.working.size()), static_cast<long long>(found.WorkingVolume())) +
             LoadText(resume ? kTextEarlierContinued : kTextEarlierStartedAfresh));
  if (resume && found.byInsertTime > 0) {
    LogStamped(StrategyTag(*s) + StrFormat(",%d笔委托在委托记录中没有时间片,按委托时间归入时间片", found.byInsertTime));
  }
  const int64_t toTrade = s->TotalVolume() - (resume ? found.tradedVolume + found.WorkingVolume() : 0);
  if (!AccountCoversStart(*s, toTrade)) return false;
  return Start(s, Handle(), Env(), resume ? &found : nullptr);
}

bool Desk::AccountCoversStart(const Strategy& s, int64_t volumeToTrade) {
  StartNeeds needs;
  needs.direction = s.m_direction;
  needs.volume = volumeToTrade;
  const std::string codeKey = CodeKeyOfStrategyCode(s.m_code);
  QuoteSnapshot quote{};
  const QuoteSnapshot* live = m_services.FindQuote(codeKey);
  if (live != nullptr) quote = m_services.CopyQuote(live);
  SecurityRecord security{};
  const bool known = m_services.FindSecurity(codeKey, m_services.CreditMode(), &security);
  needs.latestPrice = StartCheckPrice(live != nullptr ? &quote : nullptr, known ? &security : nullptr);
  if (needs.direction == '0') needs.availableFunds = m_services.AvailableFunds();
  if (needs.direction == '1') needs.sellableShares = m_services.SellableShares(s.m_code);
  const std::string shortfall = StartShortfall(needs);
  if (shortfall.empty()) return true;
  const bool start = !m_askShortfall || m_askShortfall(s, shortfall);
  LogStamped(StrategyTag(s) + "," + shortfall + LoadText(start ? kTextStartedAnyway : kTextStartCancelled));
  return start;
}

bool Desk::OpenChildOrderRecord(const std::string& path) {
  const bool open = m_childOrders.Open(path, FormatLocal(NowTicks(), "%Y%m%d"));
  if (!open) LogStamped(",委托记录" + path + "无法写入,重启后按委托时间归入时间片");
  return open;
}

void Desk::NoteEarlierExecutions() {
  const std::vector<OrderRecord> dayOrders = m_services.DayOrders();
  // The day's orders count against the account's daily limit of orders and cancels.
  m_rateGuard.CountAtLeast(static_cast<int64_t>(dayOrders.size()));
  for (const auto& s : m_strategies.Snapshot()) {
    if (s->m_state.load() == kStateRunning || !LooksAtEarlierExecutions(s->m_state.load())) continue;
    const EarlierExecutions found = FindEarlierExecutionsOf(*s, dayOrders, m_childOrders);
    s->m_earlierTradedVolume = found.tradedVolume;
    s->m_earlierOrders = found.orders;
    s->PublishPicture();
  }
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

void Desk::StopStrategies(const std::vector<int32_t>& ids, int code) {
  for (int32_t id : ids) {
    if (auto s = m_strategies.Find(id)) {
      Stop(*s, code, Env());
      s->PublishPicture();
    }
  }
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

void Desk::EmergencyStop() {
  for (const auto& s : m_strategies.Snapshot()) {
    if (s->m_state.load() != kStateRunning) continue;
    Stop(*s, kStateManualStop, Env());
    s->PublishPicture();
  }
  m_dispatchStopped = true;
  KickDispatch();
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

void Desk::FinishCompleted() {
  bool changed = false;
  int64_t now = NowTicks();
  for (const auto& s : m_strategies.Snapshot()) {
    if (s->m_state.load() != kStateRunning) continue;
    bool done = s->m_oneKey ? s->m_tradedVolume.load() >= s->TotalVolume() : now > s->m_lastSliceEnd.load();
    if (done) {
      Stop(*s, kStateFinished, Env());
      s->PublishPicture();
      changed = true;
    }
  }
  if (changed && m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

bool Desk::PrepareOneKey(Strategy& s, const OneKeySettings& st, bool credit) {
  SecurityRecord rec{};
  bool found = m_services.FindSecurity(CodeKeyOfStrategyCode(s.m_code), credit, &rec);
  int32_t lot = 100;
  bool star = false;
  int32_t max = kDefaultMaxOrderVolume;
  char lastDirection = 0;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    if (!s.m_slices.empty()) lastDirection = s.m_slices.back().direction;
  }
  if (found) {
    s.m_tickSize = rec.m_priceTick;
    if (rec.m_lot > 0) lot = rec.m_lot;
    star = rec.m_productKind == 'i';
    int32_t v = st.priceType == kPriceNameMarket ? rec.m_maxMarketVolume
                : IsBuyDirection(lastDirection)  ? rec.m_maxLimitBuyVolume
                                                 : rec.m_maxLimitSellVolume;
    max = v <= 0 ? kDefaultMaxOrderVolume : std::min(v, kDefaultMaxOrderVolume);
  }
  int v = st.orderVolume;
  int64_t remaining = s.TotalVolume() - s.m_tradedVolume.load();
  if (star && v < 200) {
    ShowMessageBox(StrFormat(LoadText(kTextCellStarUnder200Shares).c_str(), s.m_code.c_str()));
    return false;
  }
  if (!star && (v <= 0 || v % lot != 0)) {
    ShowMessageBox(StrFormat(LoadText(kTextCellNotMultipleOf).c_str(), s.m_code.c_str(), lot));
    return false;
  }
  if (v > remaining) {
    ShowMessageBox(StrFormat(LoadText(kTextCellSingleOverRemaining).c_str(), s.m_code.c_str(),
                             static_cast<long long>(remaining)));
    return false;
  }
  if (v > max) {
    ShowMessageBox(StrFormat(LoadText(kTextCellSingleOverTenThousands).c_str(), max / 10000));
    return false;
  }
  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  if (s.m_slices.empty()) return false;
  TimeSlice& last = s.m_slices.back();
  last.keyPriceTypeName = st.priceType;
  last.keyMarketTypeName = st.priceType == kPriceNameMarket ? "最优五档成交剩余转撤销" : "";
  last.keyOrderSeconds = st.orderSeconds;
  last.keyCancelSeconds = st.cancelSeconds;
  last.keyOrderVolume = v;
  return true;
}

int Desk::RunOneKey(const std::vector<int32_t>& ids, const OneKeySettings& st) {
  bool credit = m_services.CreditMode();
  std::vector<std::shared_ptr<Strategy>> chosen;
  for (int32_t id : ids) {
    auto s = m_strategies.Find(id);
    if (!s) continue;
    if (PrepareOneKey(*s, st, credit)) chosen.push_back(s);
  }
  if (m_sessions != nullptr) {
    if (!m_sessions->TradingLoggedIn()) {
      ShowMessageBox(LoadText(kTextTradeLinkDown));
      return 0;
    }
    if (!m_sessions->MarketDataLoggedIn()) {
      ShowMessageBox(LoadText(kTextMarketLinkDown));
      return 0;
    }
  }
  for (const auto& s : chosen) {
    int state = s->m_state.load();
    if (state == kStateRunning || state == kStatePaused) {
      Stop(*s, kStateManualStop, Env());
    } else if (state == kStateAutoPaused) {
      // Its orders are still working: cancel them before one-key sends the volume again.
      CancelAll(*s, Env());
      s->m_state = kStateManualStop;
    }
  }
  for (const auto& s : chosen) m_services.SubscribeQuote(s->m_code);
  int started = 0;
  for (const auto& s : chosen) {
    if (s->m_state.load() == kStateRunning) continue;
    s->m_oneKey = true;
    if (Start(s, Handle(), Env())) {
      ++started;
      EnsureDispatchRunning();
    }
  }
  PublishPictures(chosen);
  ReserveOrderRoom(started);
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
  return started;
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void Desk::ReserveOrderRoom(int started) {
  // Every run just started may have its first order due at the same instant: room for them all
  // in the order queue now rather than while they come in (growing it, or touching its memory for
  // the first time, would be paid in the middle of that burst of decisions). The dispatch swaps
  // the queue with the batch it sends from, so both get the room, on the sequence that owns the
  // batch.
  if (started <= 0) return;
  m_engine.Post([this, room = static_cast<size_t>(started)] {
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

size_t Desk::ActiveWork() const {
  return static_cast<size_t>(std::max(0, m_activeRuns.load())) + (m_dispatchAlive.load() ? 1 : 0);
}

size_t Desk::QueuedOrderCount() const {
  std::lock_guard<std::mutex> lock(m_orderQueueLock);
  return m_orderQueue.size() + m_orderQueueCredit.size();
}

size_t Desk::PendingQuoteCount() const {
  std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
  return m_pendingQuotes.size() + m_pendingQuotesCredit.size();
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
        CancelRefused(*s, key);
        m_pictures.Note(s);
      }
    }
  }
  // Every cancel taken keeps the spacing, sent or not.
  return true;
}

void Desk::DispatchExit() {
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
  bool credit = m_services.CreditMode();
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
  std::string priceText = StrFormat("%.3f", msg.price);
  if (priceText.size() >= 20 || !std::isfinite(msg.price)) {
    s->AddOffset(msg.volume);
    LogStamped(",股票" + msg.code + "价格有误:" + priceText);
    return false;
  }
  if (!PassesRiskLimits(*s, msg)) return false;
  OrderEntryRecord entry{};
  if (!m_services.MakeOrderEntry(msg.exchange, msg.code, msg.direction, msg.price, msg.volume, &entry)) {
    // This is the dispatch thread: the tip goes to the desk's thread like every other tip.
    Handle().Post(Message::WithPayload(UM_ADD_TIP, ShortStamp() + msg.code + LoadText(kTextNoShareholderAccount)));
    LogStamped(std::string("交易所") + msg.exchange + ",未找到股东账号,股票" + msg.code + "无法下单");
    s->AddOffset(msg.volume);
    return false;
  }
  SetRaw(entry.m_remark, msg.strategyText);
  entry.m_userInt = msg.chaseNumber;
  const char* cond = ConditionChars(msg.marketTypeCode);
  entry.m_priceKind = cond[0];
  entry.m_timeCondition = cond[1];
  entry.m_volumeCondition = cond[2];
  std::string key = MakeOrderKey(m_services.FrontId(), m_services.SessionId(), entry.m_orderRef);
  // Everything a report of this order needs is in place before it is sent: the broker may answer
  // before InsertOrder returns, and a report of an unknown key would be taken for a manual order.
  RecordBeforeSend(*s, msg, entry, key);
  decision_trace::Sent(s->m_strategyId, msg.handedAt, NowTicks());
  int rc = m_services.InsertOrder(entry);
  if (rc < 0) {
    ForgetUnsent(*s, key);
    LogStamped(",[策略" + msg.strategyText + "]" + DirectionText(msg.direction, true) +
               MarketCodeText(msg.exchange, msg.code) + "," + StrFormat("%.3f", msg.price) + "," +
               std::to_string(msg.volume) + "," + LetterAndQuoteText(msg.quote, credit) + ",retcode " +
               std::to_string(rc) + "," +
               (msg.chaseNumber < 1 ? std::string("报单发送失败") : ",追单发送失败:" + std::to_string(msg.chaseNumber)));
    if (ReleaseOnce(key)) s->AddOffset(msg.volume);
    ++s->m_refusedOrders;
  } else {
    // Codes 0..6 are market orders; every limit order carries kMarketTypeCount.
    if (CrossesSpread(IsBuyDirection(msg.direction), msg.marketTypeCode < kMarketTypeCount, msg.price,
                      msg.quote.m_bidPrice1, msg.quote.m_askPrice1)) {
      s->m_crossedOrders.fetch_add(1);
    }
  }
  return true;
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
    for (const auto& other : m_strategies.Snapshot()) {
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
  {
    std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
    (credit ? m_pendingQuotesCredit : m_pendingQuotes)[key] = msg.quote;
  }
  m_services.SetPlacedOrderKey(key, -1);
  if (!credit) return;  // in stock mode the row is made from the first report
  StrategyOrderRow row;
  row.exchange = entry.m_exchange;
  row.code = msg.code.size() == 5 ? "H" + msg.code : msg.code;
  row.name = SecurityName(msg.exchange, msg.code);
  row.price = static_cast<int32_t>((msg.price + 0.00001) * 1000);
  row.volume = msg.volume;
  row.side = msg.direction;
  row.orderRef = entry.m_orderRef;
  row.chaseNumber = msg.chaseNumber;
  row.marketTypeCode = msg.marketTypeCode;
  row.strategyId = s.m_strategyId;
  std::lock_guard<std::mutex> lock(m_rowsLock);
  m_orderRows[key] = row;
}

void Desk::ForgetUnsent(Strategy& s, const std::string& key) {
  s.m_ledger.Unsent(key);
  s.EraseOrderSlice(key);
  s.ForgetSent(key);
  {
    std::unique_lock<std::shared_mutex> lock(s.m_orderRunLock);
    s.m_orderRun.erase(key);
  }
  {
    std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
    m_pendingQuotes.erase(key);
    m_pendingQuotesCredit.erase(key);
  }
  m_services.ErasePlacedOrderKey(key);
  std::lock_guard<std::mutex> lock(m_rowsLock);
  m_orderRows.erase(key);
}

bool Desk::ReleaseOnce(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_releasedLock);
  return m_released.insert(key).second;
}

// ---------------------------------------------------------------------------------------------
// Reports

void Desk::RouteOrderReport(const OrderRecord& order) {
  m_engine.Post([this, order] {
    OnOrderReport(order);
    Handle().Post(Message::WithPayload(UM_ORDER_REPORT_VIEW, order));
  });
}

void Desk::RouteTradeReport(const TradeRecord& trade) {
  m_engine.Post([this, trade] {
    // A repeated trade is shown once, like it is counted once.
    if (OnTradeReport(trade)) Handle().Post(Message::WithPayload(UM_TRADE_REPORT_VIEW, trade));
  });
}

void Desk::RouteOrderRejected(const OrderEntryRecord& entry) {
  m_engine.Post([this, entry] { OnOrderRejected(entry); });
}

void Desk::RouteCancelRejected(const CancelRecord& cancel) {
  m_engine.Post([this, cancel] { OnCancelRejected(cancel); });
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
    if (s->m_oneKey) WakeRun(*s, kWakeBoth);
    else if (entered) WakeRun(*s, kWakeCancelCheck);
  }
}

void Desk::ShowCancelledOrder(const OrderRecord& rec) {
  if (rec.m_orderStatus != kStatusPartTradeCanceled && rec.m_orderStatus != kStatusAllCanceled) return;
  const std::string remark = Raw(rec.m_remark);
  std::string key = OrderKeyOf(rec);
  int placed = 0;
  bool automatic = m_services.PlacedOrderValue(key, &placed) && (placed & 1) != 0;
  int untraded = rec.m_volume - rec.m_tradedVolume;
  std::string line = automatic ? ",自动报单," : ",手动报单,";
  if (!remark.empty()) line += "[策略" + remark + "]";
  line += "撤单成功," + MarketCodeText(rec.m_exchange, Raw(rec.m_code)) + "," + CutThree(rec.m_price) + ",总量" +
          std::to_string(rec.m_volume) + ",已成交" + std::to_string(rec.m_tradedVolume) + ",未成交" +
          std::to_string(untraded) + ",请求号" + std::to_string(rec.m_requestId) + "," +
          std::to_string(rec.m_orderRef) + "," + Raw(rec.m_orderSysId);
  LogStamped(line);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_rowsLock);
    auto it = m_orderRows.find(key);
    if (it != m_orderRows.end()) {
      it->second.cancelledVolume = untraded;
      changed = true;
    }
  }
  if (changed && m_observer.onOrderRowsChanged) m_observer.onOrderRowsChanged();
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

bool Desk::StrategyOrderReport(Strategy& s, const OrderRecord& rec) {
  bool credit = m_services.CreditMode();
  std::string key = OrderKeyOf(rec);
  int32_t slice = 0;
  int64_t run = 0;
  if (!FindOrderRunAndSlice(s, key, &run, &slice)) return false;
  std::string sysId = Raw(rec.m_orderSysId);
  if (!sysId.empty()) {
    {
      std::lock_guard<std::recursive_mutex> book(s.m_orderBookMutex);
      s.m_sysIdToKey[sysId] = key;
    }
    m_services.SetStrategySysId(sysId, key, s.m_strategyId);
  }
  // A re-placed order (it carries a chase number) of this run that has just become final. One the
  // strategy asked to cancel ended by its own choice, not the market's: it does not count as unfilled.
  bool replacedEnded = false;
  bool cancelAsked = false;
  bool entered = false;
  const OrderReportEntry ledger =
      s.m_ledger.OnOrderReport(key, rec.m_tradedVolume, rec.m_tradedAmount, rec.m_orderStatus, rec.m_price);
  if (ledger.stale) {
    // The same report again, or one older than what is known of the order: it changes nothing.
    LogStamped(StrategyTag(s) + ",重复或过时的委托回报,忽略,KEY" + key + ",状态" + std::string(1, rec.m_orderStatus) +
               ",已成交" + std::to_string(rec.m_tradedVolume));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(s.m_cancelLock);
    cancelAsked = s.m_cancelRequested.count(key) != 0;
  }
  {
    std::lock_guard<std::recursive_mutex> book(s.m_orderBookMutex);
    auto& live = Live(s, credit);
    char status = rec.m_orderStatus;
    if (rec.m_tradedVolume == rec.m_volume) {
      replacedEnded = true;  // a repeated report only resets the count again
      EraseFromBook(live, slice, key);
      s.ForgetSent(key);
    } else if (status == kStatusRejected) {
      // A refused order is final: it leaves the books and its volume goes back to the offset once.
      EraseFromBook(live, slice, key);
      s.ForgetSent(key);
      if (ReleaseOnce(key)) {
        s.AddOffset(rec.m_volume - rec.m_tradedVolume);
        ++s.m_refusedOrders;
        replacedEnded = true;
      }
    } else if (status != kStatusPartTradeCanceled && status != kStatusAllCanceled) {
      auto it = live.find(slice);
      bool entering = it == live.end() || it->second.count(key) == 0;
      entered = entering;
      live[slice][key] = rec;
      // Sent while the strategy stopped: the stop's cancel all may have walked the books before.
      if (entering) CancelLateOrder(s, rec, slice, Env());
    } else {
      if (s.m_cancelHandled.count(key) != 0) return false;
      s.m_cancelHandled.insert(key);
      EraseFromBook(live, slice, key);
      s.ForgetSent(key);
      s.m_cancelledVolume += rec.m_volume - rec.m_tradedVolume;
      replacedEnded = !cancelAsked || rec.m_tradedVolume > 0;
      OrderRecord copy = rec;
      CancelledRemainder(s, copy, slice, run, Env());
    }
  }
  // A taken-over order counts what it trades from its order reports.
  if (ledger.moreTraded > 0) PublishTraded(s);
  if (replacedEnded && rec.m_userInt > 0 && run == s.m_startCount.load()) {
    ReplacedOrderEnded(s, rec.m_tradedVolume > 0, Env());
  }
  return entered;
}

void Desk::LogStrategyOrderView(const OrderRecord& rec, const std::string& key, const QuoteSnapshot& quote,
                                bool credit) {
  const std::string remark = Raw(rec.m_remark);
  const std::string code = Raw(rec.m_code);
  const int untraded = rec.m_volume - rec.m_tradedVolume;
  const std::string chase = rec.m_userInt > 0 ? ",追单:" + std::to_string(rec.m_userInt) : "";
  bool writeLine = false;
  {
    std::lock_guard<std::mutex> lock(m_rowsLock);
    auto it = m_orderRows.find(key);
    if (!credit) {
      if (it != m_orderRows.end()) return;
      m_orderRows[key] = MakeRow(rec);
      writeLine = true;
    } else if (it != m_orderRows.end()) {
      it->second.insertTime = Raw(rec.m_insertTime);
      it->second.requestId = rec.m_requestId;
      writeLine = true;
    }
  }
  if (m_observer.onOrderRowsChanged) m_observer.onOrderRowsChanged();
  if (writeLine) {
    LogStamped(",[策略" + remark + "]" + DirectionText(rec.m_side, credit) + MarketCodeText(rec.m_exchange, code) +
               "," + CutThree(rec.m_price + 0.0001) + "," + std::to_string(rec.m_volume) + "," +
               LetterAndQuoteText(quote, credit) + ",已成交:" + std::to_string(rec.m_tradedVolume) + "," +
               ",剩余未完成数量:" + std::to_string(untraded) + "," + "报单成功," + std::to_string(rec.m_requestId) +
               "," + std::to_string(rec.m_orderRef) + "," + Raw(rec.m_orderSysId) + "," + Raw(rec.m_updateTime) +
               "," + Raw(rec.m_insertTime) + chase);
  }
  std::unique_lock<std::mutex> lock(m_pendingQuoteLock, std::try_to_lock);
  if (lock.owns_lock()) (credit ? m_pendingQuotesCredit : m_pendingQuotes).erase(key);
}

void Desk::LogPlacedOrderView(const OrderRecord& rec, const std::string& key, bool credit) {
  const std::string remark = Raw(rec.m_remark);
  const std::string code = Raw(rec.m_code);
  const int untraded = rec.m_volume - rec.m_tradedVolume;
  const std::string chase = rec.m_userInt > 0 ? ",追单:" + std::to_string(rec.m_userInt) : "";
  int placed = 0;
  if (!m_services.PlacedOrderValue(key, &placed)) return;
  bool automatic = (placed & 1) != 0;
  std::string line;
  if (!remark.empty()) line += ",[策略" + remark + "]";
  line += automatic ? "自动报单," : ",手动报单,";
  line += DirectionText(rec.m_side, credit);
  line += MarketCodeText(rec.m_exchange, code) + "," + CutThree(rec.m_price) + ",已成交:" +
          std::to_string(rec.m_tradedVolume) + "," + ",剩余未完成数量:" + std::to_string(untraded) + "," +
          "报单成功,请求号" + std::to_string(rec.m_requestId) + "," + std::to_string(rec.m_orderRef) + "," +
          Raw(rec.m_orderSysId) + "," + Raw(rec.m_updateTime) + "," + Raw(rec.m_insertTime) + chase;
  LogStamped(line);
  m_services.AddPlacedOrderValue(key, 2);
}

void Desk::OnOrderReportView(const OrderRecord& rec) {
  ShowCancelledOrder(rec);
  if (m_observer.onOrderReportView) m_observer.onOrderReportView(rec);
  bool credit = m_services.CreditMode();
  std::string key = OrderKeyOf(rec);
  // A strategy order sent by the dispatch left its quotation here for its first report's line.
  bool pending = false;
  QuoteSnapshot quote{};
  {
    std::lock_guard<std::mutex> lock(m_pendingQuoteLock);
    auto& map = credit ? m_pendingQuotesCredit : m_pendingQuotes;
    auto it = map.find(key);
    if (it != map.end()) {
      pending = true;
      quote = it->second;
    }
  }
  if (pending) LogStrategyOrderView(rec, key, quote, credit);
  else LogPlacedOrderView(rec, key, credit);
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
  if (s->m_oneKey) WakeRun(*s, kWakeOrderPass);  // one-key ends once everything is traded
  return counted;
}

void Desk::ShowTradeReport(const TradeRecord& trade) {
  std::string sysId = Raw(trade.m_orderSysId);
  std::string code = Raw(trade.m_code);
  std::string key;
  int32_t strategyId = 0;
  std::string rest = MarketCodeText(trade.m_exchange, code) + ",价格" + CutThree(trade.m_price) + ",成交量" +
                     std::to_string(trade.m_volume) + "," + std::to_string(trade.m_orderRef) + "," + sysId + "," +
                     Raw(trade.m_tradeTime);
  if (sysId.empty() || !m_services.FindStrategySysId(sysId, &key, &strategyId)) {
    LogStamped(std::string(trade.m_side == '1' ? ",手动报单,卖出成交," : ",手动报单,买入成交,") + rest);
    if (m_observer.onTrade) m_observer.onTrade(trade);
    return;
  }
  LogStamped(",[策略" + std::to_string(strategyId) + "]" + (trade.m_side == '1' ? "卖出成交," : "买入成交,") + rest);
  if (m_observer.onStrategyTrade) m_observer.onStrategyTrade(strategyId, key, trade);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(m_rowsLock);
    auto it = m_orderRows.find(key);
    if (it != m_orderRows.end()) {
      it->second.tradedAmount += std::llround(trade.m_price * 100.0 * static_cast<double>(trade.m_volume));
      it->second.tradedVolume += static_cast<int32_t>(trade.m_volume);
      changed = true;
    }
  }
  if (m_observer.onTrade) m_observer.onTrade(trade);
  if (changed && m_observer.onOrderRowsChanged) m_observer.onOrderRowsChanged();
}

bool Desk::StrategyTrade(Strategy& s, const TradeRecord& trade, const std::string& knownKey) {
  std::string sysId = Raw(trade.m_orderSysId);
  std::string key = knownKey;
  {
    std::lock_guard<std::recursive_mutex> book(s.m_orderBookMutex);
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
    std::lock_guard<std::recursive_mutex> book(s->m_orderBookMutex);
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
  WakeRun(*s);
}

void Desk::OnCancelRejected(const CancelRecord& cancel) {
  std::string key = MakeOrderKey(cancel.m_frontId, cancel.m_sessionId, cancel.m_orderRef);
  OrderRecord stored{};
  if (!m_services.FindOrder(key, &stored)) return;
  std::string remark = Raw(stored.m_remark);
  if (remark.empty()) return;  // a manual order: the user asks again
  if (auto s = m_strategies.Find(StrategyIdOf(remark))) {
    CancelRefused(*s, key);
    s->PublishPicture();
  }
}

// ---------------------------------------------------------------------------------------------
// Rows

std::string Desk::SecurityName(char exchange, const std::string& code) const {
  std::string c = code;
  if (!c.empty() && c[0] == 'H') c.erase(0, 1);
  SecurityRecord rec{};
  std::string codeKey = (c.size() == 5 ? "H" : "") + c + "_" + std::string(1, exchange);
  if (!m_services.FindSecurity(codeKey, m_services.CreditMode(), &rec)) return "";
  std::string name = TextOf(rec.m_name);
  return name.empty() ? TextOf(rec.m_shortName) : name;
}

StrategyOrderRow Desk::MakeRow(const OrderRecord& rec) const {
  StrategyOrderRow row;
  std::string code = Raw(rec.m_code);
  row.exchange = rec.m_exchange;
  row.code = code.size() == 5 ? "H" + code : code;
  row.name = SecurityName(rec.m_exchange, code);
  row.price = static_cast<int32_t>((rec.m_price + 0.00001) * 1000);
  row.volume = rec.m_volume;
  row.insertTime = Raw(rec.m_insertTime);
  row.side = rec.m_side;
  row.requestId = rec.m_requestId;
  row.orderRef = rec.m_orderRef;
  row.chaseNumber = rec.m_userInt;
  row.marketTypeCode = MarketTypeFromConditions(rec.m_priceKind, rec.m_timeCondition, rec.m_volumeCondition);
  return row;
}

std::vector<std::pair<std::string, StrategyOrderRow>> Desk::OrderRows() const {
  std::lock_guard<std::mutex> lock(m_rowsLock);
  return {m_orderRows.begin(), m_orderRows.end()};
}

bool Desk::FindOrderRow(const std::string& key, StrategyOrderRow* out) const {
  std::lock_guard<std::mutex> lock(m_rowsLock);
  auto it = m_orderRows.find(key);
  if (it == m_orderRows.end()) return false;
  *out = it->second;
  return true;
}

}  // namespace twap
