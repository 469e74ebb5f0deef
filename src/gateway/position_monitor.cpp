#include "gateway/position_monitor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gateway/store.h"
#include "gateway/market_data_callbacks.h"
#include "gateway/sessions.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock_wait.h"
#include "platform/event_log.h"
#include "platform/string_table.h"

namespace twap {

namespace {

// Tolerance of the drop comparisons: 1.2 % below the open is 12 steps, not 11.
constexpr double kEps = 1e-9;

// Joins the threads of monitors that have ended (their blocks may still be in the map).
void ReapEndedLocked(std::vector<std::pair<std::shared_ptr<PositionMonitor>, std::thread>>& threads) {
  for (auto it = threads.begin(); it != threads.end();) {
    if (it->first->m_exitCode.load() != 0) {
      it->second.join();
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

double Round2(double v) { return std::round(v * 100.0) / 100.0; }

class Monitor {
 public:
  Monitor(Store& store, std::shared_ptr<PositionMonitor> b) : m_block(std::move(b)), m_store(store) {}
  int Run();

 private:
  std::string Text(const char* format) const { return StrFormat(format, ShortStamp().c_str(), m_block->m_code.c_str()); }
  void Log(const std::string& text) const { AppendLogLine(text); }
  void Tip(const std::string& text) const {
    std::string tip = text;
    while (!tip.empty() && (tip.back() == '\n' || tip.back() == '\r')) tip.pop_back();
    m_block->m_window.Post(Message::WithPayload(UM_ADD_TIP, std::move(tip)));
  }
  // Logs the stop text, posts the end and the tip; returns `code`.
  int Finish(const std::string& stopText, int code) {
    if (!stopText.empty()) Log(stopText);
    MonitorEnded ended{m_block->m_exchange, m_block->m_code, MarketKey(m_block->m_code, m_block->m_exchange), stopText};
    m_block->m_window.Post(Message::WithPayload(UM_MONITOR_ENDED, std::move(ended)));
    if (!stopText.empty()) Tip(stopText);
    return code;
  }
  int SellableNow() const {
    PositionRecord* p = Positions().Find(m_marketKey);
    return p ? CopyRecord(p).m_sellableVolume : 0;
  }
  PositionStore& Positions() const { return m_block->m_credit ? m_store.m_creditPositions : m_store.m_positions; }
  // Hands a cancel of every working monitor order of this position to the tab; returns their
  // outstanding volume.
  int CancelWorking();
  // Sells `volume` in orders of at most the per-order cap; stops at the first failed send.
  // Calls `afterEach` after every order sent. Returns the volume sent.
  template <class AfterEach>
  int Sell(int volume, double price, AfterEach&& afterEach);
  int SendSell(double price, int volume, int* orderRef = nullptr);
  // True while no stop request came and the monitors are enabled.
  bool Going() const { return !m_block->m_stopRequest.load() && m_store.m_monitorsEnabled.load(); }
  // Waits (bounded) until no working monitor order of this position is left; false when a stop came
  // first.
  bool WaitForWorkingToEnd();
  // Waits (bounded) for the counter's word on the order sent with `orderRef`: true when its report
  // came and is not a refusal; false on a refusal, a stop or no word in time.
  bool WaitAccepted(int orderRef);
  // The limit-down rule: false when the position was sold (the caller stops), true to go on.
  bool SellAllAtLimitDown(double last);

  // The steps of Run. Each returns the monitor's exit code when the watch ends there, nothing to go on.
  struct Thresholds {
    double yz1, yz2, yz3;
  };
  // Finds the shareholder account and the security, and takes the lot and the per-order cap from it.
  std::optional<int> LoadAccountAndSecurity();
  std::optional<int> WaitForFirstQuote();
  // One wake-up of the watch: the stop and phase checks, then the limit-down, rise-band and drop rules.
  std::optional<int> OnQuotation();
  // Between the first two thresholds above the open: sells one sixtieth of the initial position.
  std::optional<int> SellInRiseBand(const QuoteSnapshot& q, const Thresholds& yz, int sellable);
  // Below the open: sells a tenth of the initial position per 0.1 % of drop not yet acted on, all
  // of it from 1.1 %.
  std::optional<int> SellOnDrop(const QuoteSnapshot& q, const Thresholds& yz, int sellable);

  std::shared_ptr<PositionMonitor> m_block;
  Store& m_store;
  std::string m_marketKey;
  std::string m_shareholderId;
  int m_lot = 100, m_lot2 = 0, m_cap = 1000000;
  int m_unit = 100;  // the larger of the two trading units
  const QuoteSnapshot* m_live = nullptr;
  int m_initial = 0;      // the sellable volume when the watch began
  int m_dropCounter = 0;  // tenths of the position already sold for the drop
};

int Monitor::CancelWorking() {
  int outstanding = 0;
  OrderStore& orders = m_block->m_credit ? m_store.m_creditOrders : m_store.m_orders;
  for (OrderRecord* stored : orders.InArrivalOrder()) {
    OrderRecord o = CopyRecord(stored);
    if (RawOf(o.m_remark) != "DEDE" || o.m_exchange != m_block->m_exchange || RawOf(o.m_code) != m_block->m_code) continue;
    char s = o.m_orderStatus;
    if (s == '4' || s == '5' || s == '6' || s == '7') continue;
    MonitorCancel c;
    c.cancel = CancelOf(o);
    c.cancel.m_orderRef = 0;  // the monitor's cancels name the order by its exchange number
    c.investor = std::string(RawOf(o.m_investorId));
    c.code = std::string(RawOf(o.m_code));
    m_block->m_window.Post(Message::WithPayload(UM_MONITOR_CANCEL, std::move(c)));
    outstanding += o.m_volume - o.m_tradedVolume;
  }
  return outstanding;
}

bool Monitor::WaitForWorkingToEnd() {
  OrderStore& orders = m_block->m_credit ? m_store.m_creditOrders : m_store.m_orders;
  auto working = [&] {
    for (OrderRecord* stored : orders.InArrivalOrder()) {
      OrderRecord o = CopyRecord(stored);
      if (RawOf(o.m_remark) != "DEDE" || o.m_exchange != m_block->m_exchange || RawOf(o.m_code) != m_block->m_code) continue;
      char s = o.m_orderStatus;
      if (s != '4' && s != '5' && s != '6' && s != '7') return true;
    }
    return false;
  };
  WaitForCondition([&] { return !Going() || !working(); }, ClockMsForRealMs(kMonitorCancelWaitMs));
  return Going();
}

bool Monitor::WaitAccepted(int orderRef) {
  const std::string key = OrderKey(m_store.m_frontId.load(), m_store.m_sessionId.load(), orderRef);
  OrderStore& orders = m_block->m_credit ? m_store.m_creditOrders : m_store.m_orders;
  int verdict = 0;  // 1 accepted, -1 refused
  WaitForCondition(
      [&] {
        if (m_store.m_refusedOrderKeys.Contains(key)) verdict = -1;
        else if (OrderRecord* o = orders.Find(key)) verdict = CopyRecord(o).m_orderStatus == '7' ? -1 : 1;
        return verdict != 0 || !m_store.m_monitorsEnabled.load();
      },
      ClockMsForRealMs(kMonitorAnswerWaitMs));
  return verdict == 1;
}

bool Monitor::SellAllAtLimitDown(double last) {
  // The monitor's own working orders still freeze shares: they must be gone before the sellable
  // volume means anything.
  CancelWorking();
  if (!WaitForWorkingToEnd()) return true;
  int remaining = SellableNow();
  while (remaining > 0 && m_store.m_monitorsEnabled.load()) {
    const int v = std::min(m_cap, remaining);
    int orderRef = 0;
    if (SendSell(last, v, &orderRef) < 0 || !WaitAccepted(orderRef)) {
      // Tried again at the next quotation.
      Log(Text("%s%s持仓卖出失败[跌停全部卖出]\r\n"));
      return true;
    }
    remaining -= v;
  }
  return remaining > 0;
}

int Monitor::SendSell(double price, int volume, int* orderRef) {
  OrderEntryRecord e{};
  e.m_exchange = m_block->m_exchange;
  LoginResponse login = m_block->m_credit ? m_store.m_creditLoginResponse.Get() : m_store.m_loginResponse.Get();
  SetRaw(e.m_investorId, RawOf(login.m_investorId));
  SetRaw(e.m_shareholderId, m_shareholderId);
  SetRaw(e.m_code, m_block->m_code);
  e.m_side = kSideSell;
  e.m_price = price;
  e.m_volume = volume;
  e.m_priceKind = '2';
  e.m_timeCondition = '3';
  e.m_volumeCondition = '1';
  if (!m_block->m_credit) e.m_flag100 = '1';
  e.m_flag132 = '0';
  e.m_orderRef = m_store.NextOrderRef();
  if (orderRef) *orderRef = e.m_orderRef;
  SetRaw(e.m_remark, "DEDE");
  if (m_block->m_credit) {
    auto api = m_store.CreditApi();
    return api ? api->InsertOrder(&e, m_store.NextRequestId()) : -3;
  }
  auto api = m_store.StockApi();
  return api ? api->InsertOrder(&e, m_store.NextRequestId()) : -3;
}

template <class AfterEach>
int Monitor::Sell(int volume, double price, AfterEach&& afterEach) {
  int sent = 0;
  while (volume - sent > 0 && m_store.m_monitorsEnabled.load()) {
    int v = std::min(m_cap, volume - sent);
    if (SendSell(price, v) < 0) break;  // left unsold on this pass
    sent += v;
    afterEach();
  }
  return sent;
}

std::optional<int> Monitor::LoadAccountAndSecurity() {
  auto holder = (m_block->m_credit ? m_store.m_creditShareholders : m_store.m_shareholders).FirstForExchange(m_block->m_exchange);
  if (!holder) return Finish(Text("%s%s持仓卖出停止[无股东帐户]\r\n"), kMonitorNoAccountOrSecurity);
  m_shareholderId = std::string(RawOf(holder->m_shareholderId));
  const SecurityRecord* sec = (m_block->m_credit ? m_store.m_creditSecurities : m_store.m_securities).Find(m_block->m_code, m_block->m_exchange);
  if (!sec) return Finish(Text("%s%s持仓卖出停止[无此证券信息]\r\n"), kMonitorNoAccountOrSecurity);
  SecurityRecord security = CopyRecord(sec);
  // A security without a trading unit would divide by zero below; the board's usual lot applies.
  m_lot = security.m_lot > 0 ? security.m_lot : 100;
  m_lot2 = security.m_lot2;
  m_cap = security.m_maxLimitSellVolume > 0 ? std::min(security.m_maxLimitSellVolume, 1000000) : 1000000;
  m_unit = std::max(m_lot, m_lot2);
  return std::nullopt;
}

std::optional<int> Monitor::WaitForFirstQuote() {
  SubscribeCode(m_store, m_block->m_code, m_block->m_exchange, QuoteUser::kMonitor);
  const std::string codeKey = CodeKey(m_block->m_code, m_block->m_exchange);
  // The code's snapshots signal the block (it is in the monitor map already): wait for the first
  // one, asking again at the market data session's own retry rhythm, and heed a stop meanwhile.
  while (!m_store.m_quotes.Find(codeKey)) {
    if (m_block->m_event.Wait(kMdLoginRetryMs) && m_store.m_quotes.Find(codeKey)) {
      m_block->m_event.Set();  // the snapshot's wake-up belongs to the first pass
      break;
    }
    if (!m_store.m_monitorsEnabled.load()) return Finish("", kMonitorFinished);
    if (m_block->m_stopRequest.load()) return Finish(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
    if (!m_store.m_quotes.Find(codeKey)) SubscribeCode(m_store, m_block->m_code, m_block->m_exchange, QuoteUser::kMonitor);
  }
  m_live = m_store.m_quotes.Find(codeKey);
  return std::nullopt;
}

std::optional<int> Monitor::OnQuotation() {
  // The cancel command wakes the monitor without a quotation: it ends the watch at once, before
  // the first-trigger rule could swallow the wake-up.
  if (m_block->m_stopRequest.load()) return Finish(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
  const QuoteSnapshot q = CopyRecord(m_live);
  if (q.m_tradingPhase != 0 && q.m_tradingPhase != '2') {
    return Finish(Text("%s%s持仓卖出停止[当前交易状态非连续交易阶段，请稍后再试]\r\n"), kMonitorFinished);
  }
  const Thresholds yz{m_store.m_dThreshold1.load(), m_store.m_dThreshold2.load(), m_store.m_dThreshold3.load()};
  if (m_store.m_nSkipFirstTrigger.load() != 0 && !m_block->m_firstTriggerSeen.load()) {
    std::string text = Text("%s%s持仓卖出第一次触发不处理\r\n");
    Log(text);
    Tip(text);
    m_block->m_firstTriggerSeen = true;
    return std::nullopt;
  }
  if (m_block->m_stopRequest.load()) return Finish(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
  const int sellable = SellableNow();
  if (sellable == 0) return Finish(Text("%s%s持仓卖出停止[可卖数量0]\r\n"), kMonitorFinished);
  const double last = q.m_lastPrice;

  if (q.m_lowerLimitPrice > 0.001 && std::fabs(last - q.m_lowerLimitPrice) < 0.001) {
    if (SellAllAtLimitDown(last)) {
      if (m_block->m_stopRequest.load()) return Finish(Text("%s%s持仓卖出停止[取消盯盘]\r\n"), kMonitorFinished);
      return std::nullopt;
    }
    return Finish(Text("%s%s持仓卖出停止[跌停全部卖出]\r\n"), kMonitorFinished);
  }
  if (q.m_upperLimitPrice > 0.001 && std::fabs(q.m_upperLimitPrice - last) < 0.001) return std::nullopt;

  if (last > q.m_openPrice * (1 + yz.yz1 / 100) && last < q.m_openPrice * (1 + yz.yz2 / 100)) return SellInRiseBand(q, yz, sellable);
  if (q.m_openPrice > last) return SellOnDrop(q, yz, sellable);
  return std::nullopt;
}

std::optional<int> Monitor::SellInRiseBand(const QuoteSnapshot& q, const Thresholds& yz, int sellable) {
  const double open = q.m_openPrice;
  int outstanding = CancelWorking();
  int tranche = m_initial / 60;
  if (tranche < m_unit) return Finish(Text("%s%s持仓卖出停止[持仓不够分成60均份取消盯盘]\r\n"), kMonitorFinished);
  if (m_initial - outstanding < tranche) return std::nullopt;
  int amount = std::min(sellable, tranche - tranche % m_lot);
  if (amount >= 1) {
    double price = Round2(open * (1 + yz.yz2 / 100));
    if (q.m_bidPrice2 > 0 && q.m_bidPrice2 < price) price = q.m_bidPrice2;
    Sell(amount, price, [] {});
    Log(StrFormat("%s%s持仓卖出[高于开盘价%.3f介于阈值%.2f%%和阈值%.2f%%之间]\r\n", ShortStamp().c_str(),
                  m_block->m_code.c_str(), open, yz.yz1, yz.yz2));
  }
  return std::nullopt;
}

std::optional<int> Monitor::SellOnDrop(const QuoteSnapshot& q, const Thresholds& yz, int sellable) {
  const double last = q.m_lastPrice, open = q.m_openPrice;
  if (m_initial / 10 < m_unit) return Finish(Text("%s%s持仓卖出停止[持仓不够分成10均份取消盯盘]\r\n"), kMonitorFinished);
  const double drop = (open - last) / open;
  if (drop < 0.001 - kEps || drop > yz.yz3 / 100 + kEps) return std::nullopt;
  if (m_dropCounter == 10) {
    if (m_initial == 0) return Finish("", kMonitorFinished);
    m_dropCounter = 0;
  }
  const int steps = static_cast<int>(std::floor(drop / 0.001 + kEps));
  int target;
  if (steps < 11 || m_dropCounter != 0) {
    if (m_dropCounter >= steps) return std::nullopt;
    target = (m_initial / 10) * (steps - m_dropCounter);
    m_dropCounter = steps;
  } else {
    target = m_initial;
    m_dropCounter = 10;
  }
  int outstanding = CancelWorking();
  if (m_initial - outstanding < target) return std::nullopt;
  int amount = std::min(sellable, target - target % m_lot);
  if (amount >= 1) {
    double price = Round2(open * (1 - yz.yz3 / 100));
    if (q.m_bidPrice2 > 0 && q.m_bidPrice2 > price) price = q.m_bidPrice2;
    Sell(amount, price, [&] {
      Log(StrFormat("%s%s持仓卖出[低于开盘价%.3f达到%.4f%%]\r\n", ShortStamp().c_str(), m_block->m_code.c_str(), open,
                    drop));
    });
  }
  return std::nullopt;
}

int Monitor::Run() {
  m_marketKey = MarketKey(m_block->m_code, m_block->m_exchange);
  Log(Text("%s%s持仓卖出开始\r\n"));

  PositionRecord* stored = Positions().Find(m_marketKey);
  if (!stored) return Finish(Text("%s%s持仓卖出停止[无持仓]\r\n"), kMonitorNoPosition);
  if (auto end = LoadAccountAndSecurity()) return *end;
  if (auto end = WaitForFirstQuote()) return *end;

  m_initial = CopyRecord(stored).m_sellableVolume;
  Log(StrFormat("%s%s持仓%d\r\n", ShortStamp().c_str(), m_block->m_code.c_str(), m_initial));

  while (m_store.m_monitorsEnabled.load()) {
    m_block->m_waits.fetch_add(1);
    m_block->m_event.Wait();
    if (!m_store.m_monitorsEnabled.load()) break;
    if (auto end = OnQuotation()) return *end;
  }
  return Finish("", kMonitorFinished);
}

}  // namespace

PositionMonitor::PositionMonitor(char exchange, std::string code, bool credit, WindowHandle positionsTab)
    : m_exchange(exchange), m_code(std::move(code)), m_credit(credit), m_window(std::move(positionsTab)) {}

int Thread_PositionSell(Store& store, std::shared_ptr<PositionMonitor> block) {
  std::shared_ptr<PositionMonitor> keep = block;
  int code = Monitor(store, std::move(block)).Run();
  keep->m_exitCode = code;
  return code;
}

std::shared_ptr<PositionMonitor> StartPositionMonitor(Store& store, char exchange, const std::string& code,
                                                      const WindowHandle& positionsTab) {
  std::string key = MarketKey(code, exchange);
  if (store.m_positionMonitors.Contains(key)) return nullptr;
  auto block = std::make_shared<PositionMonitor>(exchange, code, store.m_creditMode.load(), positionsTab);
  store.m_positionMonitors.Set(key, block);
  PositionMonitorThreads& running = store.m_monitorThreads;
  std::lock_guard<std::mutex> lock(running.lock);
  ReapEndedLocked(running.threads);
  running.threads.emplace_back(block, std::thread(Thread_PositionSell, std::ref(store), block));
  return block;
}

bool CancelPositionMonitor(Store& store, const std::string& marketKey) {
  auto block = std::dynamic_pointer_cast<PositionMonitor>(store.m_positionMonitors.Find(marketKey));
  if (!block) return false;
  block->RequestStop();
  return true;
}

void StopAllPositionMonitors(Store& store) {
  store.m_monitorsEnabled = 0;
  std::vector<std::pair<std::shared_ptr<PositionMonitor>, std::thread>> threads;
  {
    std::lock_guard<std::mutex> lock(store.m_monitorThreads.lock);
    threads.swap(store.m_monitorThreads.threads);
  }
  for (auto& [block, thread] : threads) block->Signal();
  for (auto& [block, thread] : threads) thread.join();
}

int SendMonitorCancel(Store& store, MonitorCancel request) {
  request.cancel.m_cancelRef = store.NextOrderRef();
  if (store.m_creditMode) {
    auto api = store.CreditApi();
    return api ? api->CancelOrder(&request.cancel, store.NextRequestId()) : -3;
  }
  auto api = store.StockApi();
  return api ? api->CancelOrder(&request.cancel, store.NextRequestId()) : -3;
}

void FinishPositionMonitor(Store& store, const MonitorEnded& ended) {
  // Only the monitor's own hold goes: the strategies, the ticket and the positions keep theirs.
  UnsubscribeCode(store, ended.code, ended.exchange, QuoteUser::kMonitor);
  store.m_positionMonitors.Erase(ended.marketKey);
}

}  // namespace twap
