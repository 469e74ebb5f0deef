/*
 * Watches one held position and sells it in slices as the last price moves away from the open, or
 * whole at the lower limit price. Quotations, order news, stop requests and timers become tasks on
 * the store's monitor sequence, and the current phase, guarded by m_lock, decides what each task
 * does. Sell orders go out through the store directly, while cancels, tips and the end are posted
 * as messages to the positions tab. The functions at the bottom start, stop and remove monitors; a
 * monitor that has ended stays in the store's map until FinishPositionMonitor erases it.
 */
#include "gateway/position_monitor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gateway/market_data_callbacks.h"
#include "gateway/sessions.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/event_log.h"
#include "platform/string_table.h"

namespace twap {

namespace {

// Tolerance of the drop comparisons: 1.2 % below the open is 12 steps, not 11.
constexpr double kEps = 1e-9;

double Round2(double v) { return std::round(v * 100.0) / 100.0; }


}  // namespace

// m_marketKey is built from m_code and m_exchange, so the class must declare both before it; the
// parameter code has already been moved from by then.
PositionMonitor::PositionMonitor(Store& store, char exchange, std::string code, bool credit, WindowHandle positionsTab)
    : m_exchange(exchange),
      m_code(std::move(code)),
      m_credit(credit),
      m_window(std::move(positionsTab)),
      m_store(store),
      m_marketKey(MarketKey(m_code, m_exchange)) {}

// ---- Wake-ups and timers --------------------------------------------------------------------

void PositionMonitor::Signal() { PostWake(kWakeQuote); }

// Matters during a limit-down sale, when a cancel or an order answer may have come in; the other
// phases ignore this bit.
void PositionMonitor::OrderNews() { PostWake(kWakeOrders); }

// The flag is set before the wake-up so that the pass it causes sees it. It goes out as a
// quotation wake-up because the first-quote and watching phases react to no other kind.
void PositionMonitor::RequestStop() {
  m_stopRequest = true;
  PostWake(kWakeQuote);
}

void PositionMonitor::PostWake(int what) {
  // One posted wake-up at a time looks at whatever was asked until it runs.
  if (m_wakesQueued.fetch_or(what) != 0) return;
  // The task holds a reference, so the monitor outlives its removal from the map until the task
  // has run.
  std::shared_ptr<PositionMonitor> self = shared_from_this();
  // The bits are taken before the work starts, so a request made during a pass posts a new task
  // instead of being lost. If the post is refused they are cleared, or all later wake-ups would be
  // taken for already queued.
  if (!m_store.m_monitorSequence.Post([self] { self->OnWake(self->m_wakesQueued.exchange(0)); })) m_wakesQueued = 0;
}

void PositionMonitor::OnWake(int what) {
  TWAP_CHECK_SEQUENCE(m_sequence);
  std::lock_guard<std::mutex> lock(m_lock);
  switch (m_phase) {
    case Phase::kAwaitingFirstQuote:
      if (what & kWakeQuote) LookForFirstQuote(true);
      break;
    case Phase::kWatching:
      if (what & kWakeQuote) WatchPass();
      break;
    case Phase::kAwaitingCancels:
    case Phase::kAwaitingAnswer:
      // A sale does not act on quotations; it remembers that one came, and EndSale replays it.
      if (what & kWakeQuote) m_quoteDuringSale = true;
      CheckSaleWait(false);
      break;
    case Phase::kStarting:  // no wake-up comes before the start, which is posted first
    case Phase::kEnded:
      break;
  }
}

// Replaces any timer still armed. The generation tells a late callback from the current one: armed
// at 5 and then cancelled, the count is 6, and a callback carrying 5 returns without effect.
void PositionMonitor::SetTimer(int64_t delayMs) {
  CancelTimer();
  const uint64_t generation = m_timerGeneration;
  std::shared_ptr<PositionMonitor> self = shared_from_this();
  m_timer = m_store.m_monitorSequence.After(delayMs, [self, generation] { self->OnTimer(generation); });
}

void PositionMonitor::CancelTimer() {
  if (m_timer != 0) m_store.m_monitorSequence.Cancel(m_timer);
  m_timer = 0;
  ++m_timerGeneration;
}

void PositionMonitor::OnTimer(uint64_t generation) {
  TWAP_CHECK_SEQUENCE(m_sequence);
  std::lock_guard<std::mutex> lock(m_lock);
  if (generation != m_timerGeneration) return;
  // Cleared before the dispatch, because LookForFirstQuote arms a new timer only when none is set.
  m_timer = 0;
  if (m_phase == Phase::kAwaitingFirstQuote) Resubscribe();
  else if (m_phase == Phase::kAwaitingCancels || m_phase == Phase::kAwaitingAnswer) CheckSaleWait(true);
}

// ---- Start and the first quotation -------------------------------------------------------------

void PositionMonitor::Begin() {
  TWAP_CHECK_SEQUENCE(m_sequence);
  std::lock_guard<std::mutex> lock(m_lock);
  // EndDisabled may have run the start and ended the monitor before this task got its turn.
  if (m_phase == Phase::kStarting) RunStart();
}

void PositionMonitor::RunStart() {
  AppendLogLine(Text("%s%s持仓卖出开始\r\n"));
  m_position = Positions().Find(m_marketKey);
  if (!m_position) return End(Text("%s%s持仓卖出停止[无持仓]\r\n"), kMonitorNoPosition);
  if (!LoadAccountAndSecurity()) return;
  SubscribeCode(m_store, m_code, m_exchange, QuoteUser::kMonitor);
  // The phase is set before the lookup, which may move it on to watching at once when the
  // quotation is already stored.
  m_phase = Phase::kAwaitingFirstQuote;
  LookForFirstQuote(false);
}

// On false the monitor has already been ended with its own text, so the caller just returns.
bool PositionMonitor::LoadAccountAndSecurity() {
  auto holder = (m_credit ? m_store.m_creditShareholders : m_store.m_shareholders).FirstForExchange(m_exchange);
  if (!holder) {
    End(Text("%s%s持仓卖出停止[无股东帐户]\r\n"), kMonitorNoAccountOrSecurity);
    return false;
  }
  m_shareholderId = std::string(RawOf(holder->m_shareholderId));
  const SecurityRecord* sec = (m_credit ? m_store.m_creditSecurities : m_store.m_securities).Find(m_code, m_exchange);
  if (!sec) {
    End(Text("%s%s持仓卖出停止[无此证券信息]\r\n"), kMonitorNoAccountOrSecurity);
    return false;
  }
  SecurityRecord security = CopyRecord(sec);
  // A security without a trading unit would divide by zero below; the board's usual lot applies.
  m_lot = security.m_lot > 0 ? security.m_lot : 100;
  m_lot2 = security.m_lot2;
  // Largest volume of one order: 1,000,000, or less if the security says so; a limit of 0 or below
  // counts as none given. The result is at least 1, which the splitting loop in Sell needs to
  // advance.
  m_cap = security.m_maxLimitSellVolume > 0 ? std::min(security.m_maxLimitSellVolume, 1000000) : 1000000;
  // Smallest slice worth selling: the larger of the two lot sizes.
  m_unit = std::max(m_lot, m_lot2);
  return true;
}

// With woken false a stored quotation starts the watch but sells nothing yet; the first pass then
// waits for the next wake-up. Without a quotation the monitor ends if disabled or stopped, and
// otherwise keeps one timer running.
void PositionMonitor::LookForFirstQuote(bool woken) {
  if (const QuoteSnapshot* quote = m_store.m_quotes.Find(CodeKey(m_code, m_exchange))) {
    CancelTimer();
    // The pointer to the stored record is kept, and each pass copies the latest quotation through
    // it.
    m_live = quote;
    // Fixed here as the base of all slices, so a tenth or a sixtieth stays the same size while the
    // position shrinks.
    m_initial = CopyRecord(m_position).m_sellableVolume;
    AppendLogLine(StrFormat("%s%s持仓%d\r\n", ShortStamp().c_str(), m_code.c_str(), m_initial));
    m_phase = Phase::kWatching;
    if (!Enabled()) return End("", kMonitorFinished);
    // The snapshot that woke the monitor belongs to the first pass.
    if (woken) WatchPass();
    return;
  }
  if (!Enabled()) return End("", kMonitorFinished);
  if (m_stopRequest.load()) return End(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
  // Asked again at the market data session's own retry rhythm, not in a burst.
  if (m_timer == 0) SetTimer(kMdLoginRetryMs);
}

// Runs when the timer expires. The subscription is sent again only while there is still no
// quotation, and LookForFirstQuote then starts the watch or arms the next wait.
void PositionMonitor::Resubscribe() {
  if (!m_store.m_quotes.Find(CodeKey(m_code, m_exchange))) {
    if (!Enabled()) return End("", kMonitorFinished);
    if (m_stopRequest.load()) return End(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
    SubscribeCode(m_store, m_code, m_exchange, QuoteUser::kMonitor);
  }
  LookForFirstQuote(false);
}

// ---- The watch --------------------------------------------------------------------------------

void PositionMonitor::WatchPass() {
  if (!Enabled()) return End("", kMonitorFinished);
  m_passes.fetch_add(1);
  OnQuotation();
}

void PositionMonitor::OnQuotation() {
  // The cancel command wakes the monitor without a quotation: it ends the watch at once, before
  // the first-trigger rule could swallow the wake-up.
  if (m_stopRequest.load()) return End(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
  const QuoteSnapshot q = CopyRecord(m_live);
  // A zero byte and '2' let the pass go on; any other phase ends the monitor rather than pausing
  // it.
  if (q.m_tradingPhase != 0 && q.m_tradingPhase != '2') {
    return End(Text("%s%s持仓卖出停止[当前交易状态非连续交易阶段，请稍后再试]\r\n"), kMonitorFinished);
  }
  const Thresholds yz{m_store.m_dThreshold1.load(), m_store.m_dThreshold2.load(), m_store.m_dThreshold3.load()};
  // The first pass counts as the trigger, whatever its price: it is logged, and selling can begin
  // with the second.
  if (m_store.m_nSkipFirstTrigger.load() != 0 && !m_firstTriggerSeen.load()) {
    std::string text = Text("%s%s持仓卖出第一次触发不处理\r\n");
    AppendLogLine(text);
    Tip(text);
    m_firstTriggerSeen = true;
    return;
  }
  if (m_stopRequest.load()) return End(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
  const int sellable = SellableNow();
  if (sellable == 0) return End(Text("%s%s持仓卖出停止[可卖数量0]\r\n"), kMonitorFinished);
  const double last = q.m_lastPrice;

  // Prices are doubles, so within 0.001 counts as equal, and a limit price near zero is taken as
  // absent. At the lower limit everything is sold; at the upper limit nothing is.
  if (q.m_lowerLimitPrice > 0.001 && std::fabs(last - q.m_lowerLimitPrice) < 0.001) return StartLimitDownSale(last);
  if (q.m_upperLimitPrice > 0.001 && std::fabs(q.m_upperLimitPrice - last) < 0.001) return;

  // With an open of 10.00 and thresholds of 1 and 3, the band runs from 10.10 to 10.30, both ends
  // excluded. At or above its top nothing is sold.
  if (last > q.m_openPrice * (1 + yz.yz1 / 100) && last < q.m_openPrice * (1 + yz.yz2 / 100)) {
    return SellInRiseBand(q, yz, sellable);
  }
  if (q.m_openPrice > last) SellOnDrop(q, yz, sellable);
}

// Each pass in the band asks for one sixtieth of the initial position, after cancelling what
// earlier passes left unfilled.
void PositionMonitor::SellInRiseBand(const QuoteSnapshot& q, const Thresholds& yz, int sellable) {
  const double open = q.m_openPrice;
  int outstanding = CancelWorking();
  int tranche = m_initial / 60;
  // With a unit of 100, an initial 6000 gives 100 and goes on, while 5900 gives 98 and ends the
  // watch.
  if (tranche < m_unit) return End(Text("%s%s持仓卖出停止[持仓不够分成60均份取消盯盘]\r\n"), kMonitorFinished);
  // Skips the sale when unfilled orders tie up nearly everything: of 12,000 with a tranche of 200,
  // 11,900 outstanding leaves 100, which is too few.
  if (m_initial - outstanding < tranche) return;
  // The tranche is cut to whole lots, 205 to 200 with a lot of 100; a smaller sellable volume is
  // taken as it is.
  int amount = std::min(sellable, tranche - tranche % m_lot);
  if (amount >= 1) {
    // The limit is the band's top or the second bid, whichever is lower: open 10.00 and threshold
    // 3 give 10.30, and a second bid of 10.18 makes it 10.18.
    double price = Round2(open * (1 + yz.yz2 / 100));
    if (q.m_bidPrice2 > 0 && q.m_bidPrice2 < price) price = q.m_bidPrice2;
    Sell(amount, price, [] {});
    AppendLogLine(StrFormat("%s%s持仓卖出[高于开盘价%.3f介于阈值%.2f%%和阈值%.2f%%之间]\r\n", ShortStamp().c_str(),
                            m_code.c_str(), open, yz.yz1, yz.yz2));
  }
}

// Sells a tenth of the initial position for each 0.1 % below the open. m_dropCounter holds the
// steps already asked for, so a price that recovers and falls again to the same depth does not
// sell twice.
void PositionMonitor::SellOnDrop(const QuoteSnapshot& q, const Thresholds& yz, int sellable) {
  const double last = q.m_lastPrice, open = q.m_openPrice;
  if (m_initial / 10 < m_unit) return End(Text("%s%s持仓卖出停止[持仓不够分成10均份取消盯盘]\r\n"), kMonitorFinished);
  const double drop = (open - last) / open;
  // drop is a fraction and yz3 a percentage: with yz3 at 2, drops from 0.001 to 0.02 are handled,
  // and smaller or deeper ones do nothing.
  if (drop < 0.001 - kEps || drop > yz.yz3 / 100 + kEps) return;
  if (m_dropCounter == 10) {
    if (m_initial == 0) return End("", kMonitorFinished);
    m_dropCounter = 0;
  }
  const int steps = static_cast<int>(std::floor(drop / 0.001 + kEps));
  int target;
  // From an open of 10.00, a last price of 9.97 is 3 steps and asks for three tenths; 9.95 then
  // makes 5 and asks for two more, and 9.98 afterwards asks for none. A first drop of 11 steps or
  // more asks for the whole position at once.
  if (steps < 11 || m_dropCounter != 0) {
    if (m_dropCounter >= steps) return;
    target = (m_initial / 10) * (steps - m_dropCounter);
    m_dropCounter = steps;
  } else {
    target = m_initial;
    m_dropCounter = 10;
  }
  int outstanding = CancelWorking();
  if (m_initial - outstanding < target) return;
  int amount = std::min(sellable, target - target % m_lot);
  if (amount >= 1) {
    // The limit is the price at the third threshold or the second bid, whichever is higher: open
    // 10.00 and threshold 2 give 9.80, and a second bid of 9.94 raises it to 9.94.
    double price = Round2(open * (1 - yz.yz3 / 100));
    if (q.m_bidPrice2 > 0 && q.m_bidPrice2 > price) price = q.m_bidPrice2;
    Sell(amount, price, [&] {
      AppendLogLine(
          StrFormat("%s%s持仓卖出[低于开盘价%.3f达到%.4f%%]\r\n", ShortStamp().c_str(), m_code.c_str(), open, drop));
    });
  }
}

// ---- The limit-down sale ------------------------------------------------------------------------

void PositionMonitor::StartLimitDownSale(double last) {
  // The monitor's own working orders still freeze shares: they must be gone before the sellable
  // volume means anything.
  m_salePrice = last;
  CancelWorking();
  m_phase = Phase::kAwaitingCancels;
  // Bounds the wait: if the cancels are not confirmed in time, the sale goes on with whatever is
  // sellable then.
  SetTimer(ClockMsForRealMs(kMonitorCancelWaitMs));
  // Checked at once, because without working orders no order news would come to move the sale on.
  // The phase must be set by now, as the check depends on it.
  CheckSaleWait(false);
}

// Moves the sale one step on if what it waits for has happened; deadline true means the timer ran
// out and the wait is over either way. Wake-ups, the timer and the sale's own steps all come
// through here.
void PositionMonitor::CheckSaleWait(bool deadline) {
  if (m_phase == Phase::kAwaitingCancels) {
    if (!deadline && Going() && AnyWorking()) return;
    CancelTimer();
    if (!Going()) return EndSale(false);
    // Read again only now, since cancelled orders have given their shares back.
    m_saleRemaining = SellableNow();
    return SellNextAtLimitDown();
  }
  if (m_phase != Phase::kAwaitingAnswer) return;
  const int answer = AnswerFor(m_saleOrderRef);
  // A stop request does not cut this wait short, only disabling the monitors does; at the deadline
  // an order still unanswered counts as failed.
  if (!deadline && answer == 0 && Enabled()) return;
  CancelTimer();
  if (answer != 1) {
    // Tried again at the next quotation.
    AppendLogLine(Text("%s%s持仓卖出失败[跌停全部卖出]\r\n"));
    return EndSale(false);
  }
  m_saleRemaining -= m_saleVolume;
  SellNextAtLimitDown();
}

void PositionMonitor::SellNextAtLimitDown() {
  if (m_saleRemaining <= 0 || !Enabled()) return EndSale(m_saleRemaining <= 0);
  // A remaining 2,500,000 with a cap of 1,000,000 goes out as 1,000,000, 1,000,000 and 500,000,
  // each sent after the one before was accepted.
  m_saleVolume = std::min(m_cap, m_saleRemaining);
  if (SendSell(m_salePrice, m_saleVolume, &m_saleOrderRef) < 0) {
    AppendLogLine(Text("%s%s持仓卖出失败[跌停全部卖出]\r\n"));
    return EndSale(false);
  }
  m_phase = Phase::kAwaitingAnswer;
  SetTimer(ClockMsForRealMs(kMonitorAnswerWaitMs));
  // The answer may already be in the store, and its wake-up may have come before this phase was
  // set.
  CheckSaleWait(false);
}

// Either ends the monitor or returns it to watching, where a later quotation at the lower limit
// starts the sale afresh.
void PositionMonitor::EndSale(bool sold) {
  m_phase = Phase::kWatching;
  if (sold) return End(Text("%s%s持仓卖出停止[跌停全部卖出]\r\n"), kMonitorFinished);
  if (m_stopRequest.load()) return End(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
  if (!Enabled()) return End("", kMonitorFinished);
  if (m_quoteDuringSale) {
    m_quoteDuringSale = false;
    PostWake(kWakeQuote);
  }
}

// Returns -1 for refused, 1 for accepted and 0 while nothing is known. Any status but '7' counts
// as accepted, whether or not the order has traded.
int PositionMonitor::AnswerFor(int orderRef) const {
  const std::string key = OrderKey(m_store.m_frontId.load(), m_store.m_sessionId.load(), orderRef);
  if (m_store.m_refusedOrderKeys.Contains(key)) return -1;
  if (OrderRecord* o = Orders().Find(key)) return CopyRecord(o).m_orderStatus == '7' ? -1 : 1;
  return 0;
}

// ---- Orders -------------------------------------------------------------------------------------

int PositionMonitor::CancelWorking() {
  int outstanding = 0;
  for (OrderRecord* stored : Orders().InArrivalOrder()) {
    OrderRecord o = CopyRecord(stored);
    // The remark marks the monitor's own orders, so orders placed otherwise in the same code are
    // left alone.
    if (RawOf(o.m_remark) != kMonitorOrderRemark || o.m_exchange != m_exchange || RawOf(o.m_code) != m_code) continue;
    if (IsFinalOrderStatus(o.m_orderStatus)) continue;
    MonitorCancel c;
    c.cancel = CancelOf(o);
    c.cancel.m_orderRef = 0;  // the monitor's cancels name the order by its exchange number
    c.investor = std::string(RawOf(o.m_investorId));
    c.code = std::string(RawOf(o.m_code));
    m_window.Post(Message::WithPayload(UM_MONITOR_CANCEL, std::move(c)));
    // Counts what is unfilled as the cancel is asked for, not what was confirmed: an order of 1000
    // with 300 traded adds 700.
    outstanding += o.m_volume - o.m_tradedVolume;
  }
  return outstanding;
}

bool PositionMonitor::AnyWorking() const {
  for (OrderRecord* stored : Orders().InArrivalOrder()) {
    OrderRecord o = CopyRecord(stored);
    // Must match the filter in CancelWorking; an order counted here but never cancelled there
    // would hold the sale until its deadline.
    if (RawOf(o.m_remark) != kMonitorOrderRemark || o.m_exchange != m_exchange || RawOf(o.m_code) != m_code) continue;
    if (!IsFinalOrderStatus(o.m_orderStatus)) return true;
  }
  return false;
}

int PositionMonitor::SendSell(double price, int volume, int* orderRef) {
  OrderEntryRecord e{};
  e.m_exchange = m_exchange;
  LoginResponse login = m_credit ? m_store.m_creditLoginResponse.Get() : m_store.m_loginResponse.Get();
  SetRaw(e.m_investorId, RawOf(login.m_investorId));
  SetRaw(e.m_shareholderId, m_shareholderId);
  SetRaw(e.m_code, m_code);
  e.m_side = kSideSell;
  e.m_price = price;
  e.m_volume = volume;
  e.m_priceKind = '2';
  e.m_timeCondition = '3';
  e.m_volumeCondition = '1';
  if (!m_credit) e.m_flag100 = '1';
  e.m_flag132 = '0';
  e.m_orderRef = m_store.NextOrderRef();
  // Written before the order is sent, so that the sale can match the answer to it however soon it
  // comes.
  if (orderRef) *orderRef = e.m_orderRef;
  SetRaw(e.m_remark, kMonitorOrderRemark);
  return m_store.SendOrderEntry(m_credit, e, m_store.NextRequestId(), -3);
}

// Splits the volume into orders no larger than m_cap and runs afterEach after each one sent. The
// enabled flag is read again before each order, so disabling the monitors holds back the rest.
template <class AfterEach>
void PositionMonitor::Sell(int volume, double price, AfterEach&& afterEach) {
  int sent = 0;
  while (volume - sent > 0 && Enabled()) {
    int v = std::min(m_cap, volume - sent);
    if (SendSell(price, v) < 0) break;  // left unsold on this pass
    sent += v;
    afterEach();
  }
}

// ---- The end and small helpers ------------------------------------------------------------------

void PositionMonitor::End(const std::string& stopText, int code) {
  CancelTimer();
  m_phase = Phase::kEnded;
  if (!stopText.empty()) AppendLogLine(stopText);
  m_window.Post(Message::WithPayload(UM_MONITOR_ENDED, MonitorEnded{m_exchange, m_code, m_marketKey, stopText}));
  if (!stopText.empty()) Tip(stopText);
  m_exitCode = code;
}

// Runs on the caller's thread instead of the sequence, with m_lock keeping queued tasks out. The
// enabled flag must already be 0, or the loop could go round without reaching the end.
void PositionMonitor::EndDisabled() {
  std::lock_guard<std::mutex> lock(m_lock);
  // With the monitors disabled every phase leads to the end in a step or two.
  while (m_phase != Phase::kEnded) {
    switch (m_phase) {
      case Phase::kStarting: RunStart(); break;
      case Phase::kAwaitingFirstQuote: LookForFirstQuote(false); break;
      case Phase::kWatching: End("", kMonitorFinished); break;
      case Phase::kAwaitingCancels:
      case Phase::kAwaitingAnswer: CheckSaleWait(false); break;
      case Phase::kEnded: break;
    }
  }
}

std::string PositionMonitor::Text(const char* format) const {
  return StrFormat(format, ShortStamp().c_str(), m_code.c_str());
}

void PositionMonitor::Tip(const std::string& text) const {
  std::string tip = text;
  while (!tip.empty() && (tip.back() == '\n' || tip.back() == '\r')) tip.pop_back();
  m_window.Post(Message::WithPayload(UM_ADD_TIP, std::move(tip)));
}

// Looks the position up afresh; one that is gone counts as 0, which ends the watch.
int PositionMonitor::SellableNow() const {
  PositionRecord* p = Positions().Find(m_marketKey);
  return p ? CopyRecord(p).m_sellableVolume : 0;
}

PositionStore& PositionMonitor::Positions() const { return m_credit ? m_store.m_creditPositions : m_store.m_positions; }

OrderStore& PositionMonitor::Orders() const { return m_credit ? m_store.m_creditOrders : m_store.m_orders; }

bool PositionMonitor::Going() const { return !m_stopRequest.load() && Enabled(); }

bool PositionMonitor::Enabled() const { return m_store.m_monitorsEnabled.load() != 0; }

// ---- The tab's commands -------------------------------------------------------------------------

std::shared_ptr<PositionMonitor> StartPositionMonitor(Store& store, char exchange, const std::string& code,
                                                      const WindowHandle& positionsTab) {
  std::string key = MarketKey(code, exchange);
  // Null means that the code is already watched or that the start could not be posted; either way
  // the map is left unchanged.
  if (store.m_positionMonitors.Contains(key)) return nullptr;
  // The account kind is fixed here, so a later change of mode does not move a running monitor to
  // the other containers.
  auto block = std::make_shared<PositionMonitor>(store, exchange, code, store.m_creditMode.load(), positionsTab);
  // The start goes first, so that a snapshot signalled as soon as the block is in the map finds
  // the monitor started.
  if (!store.m_monitorSequence.Post([block] { block->Begin(); })) return nullptr;
  store.m_positionMonitors.Set(key, block);
  return block;
}

// True means that the stop was requested; the end itself follows later on the sequence.
bool CancelPositionMonitor(Store& store, const std::string& marketKey) {
  auto block = std::dynamic_pointer_cast<PositionMonitor>(store.m_positionMonitors.Find(marketKey));
  if (!block) return false;
  block->RequestStop();
  return true;
}

void StopAllPositionMonitors(Store& store) {
  // Cleared before the loop, because EndDisabled relies on it to reach the end.
  store.m_monitorsEnabled = 0;
  // Every monitor that has not ended is still in the map: the tab removes a block only once it
  // has handled its end.
  for (const auto& [key, block] : store.m_positionMonitors.Copy()) {
    if (auto monitor = std::dynamic_pointer_cast<PositionMonitor>(block)) monitor->EndDisabled();
  }
}

int SendMonitorCancel(Store& store, MonitorCancel request) {
  request.cancel.m_cancelRef = store.NextOrderRef();
  return store.SendCancelRequest(store.m_creditMode, request.cancel, store.NextRequestId(), -3);
}

void FinishPositionMonitor(Store& store, const MonitorEnded& ended) {
  // Only the monitor's own hold goes: the strategies, the ticket and the positions keep theirs.
  UnsubscribeCode(store, ended.code, ended.exchange, QuoteUser::kMonitor);
  // Once the key is gone, StartPositionMonitor accepts the same code again.
  store.m_positionMonitors.Erase(ended.marketKey);
}

}  // namespace twap
