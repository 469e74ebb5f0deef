// The position auto-sell monitor against quotations fed through the market data session and order
// answers fed through the trading session, on the manual clock with the monitors' sequence stepped
// by the test: thresholds, SKIP, the 10-part and 60-part stops, limit down with its bounded waits,
// the trading phase, the cancel command, the hand-over of working monitor orders, and the end of
// every monitor when the monitors are disabled.
#include "gateway/position_monitor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "app/clock_driver.h"
#include "gateway/market_data_callbacks.h"
#include "gateway/stock_trade_callbacks.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/event_sequence.h"
#include "support/session_fakes.h"
#include "support/waits.h"

namespace twap {
namespace {

using testing::Rsp;

class PositionMonitorTest : public testing::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    m_driver = std::make_unique<ClockDriver>(*m_clock, m_loop, m_sequence);
    m_store.m_monitorSequence.Install(&m_sequence);
    m_store.m_nSkipFirstTrigger = 0;
    m_store.m_dThreshold1 = 0;
    m_store.m_dThreshold2 = 0;
    m_store.m_dThreshold3 = 2.9;
    LoginResponse login = Login();
    m_store.m_loginResponse.Set(login);
    ShareholderAccount sh{};
    SetRaw(sh.m_investorId, "100001");
    sh.m_exchange = '1';
    SetRaw(sh.m_shareholderId, "A000000001");
    m_store.m_shareholders.Insert(sh);
    Security(100, 1000000);
    Hold(20000);
    Feed(Quote(10.0));  // the code's first snapshot is there before the monitor starts
  }
  void TearDown() override {
    StopAllPositionMonitors(m_store);
    m_sequence.Stop();
    m_store.m_monitorSequence.Remove(&m_sequence);
    SessionFixture::TearDown();
  }
  void Security(int lot, int cap) {
    SecurityRecord s{};
    s.m_exchange = '1';
    SetRaw(s.m_code, "600000");
    s.m_lot = lot;
    s.m_maxLimitSellVolume = cap;
    m_store.m_securities.Insert(s);
  }
  void Hold(int sellable) {
    PositionRecord p{};
    p.m_exchange = '1';
    SetRaw(p.m_code, "600000");
    p.m_sellableVolume = sellable;
    p.m_balance = sellable;
    m_store.m_positions.Upsert(p, AccountKind::kStock);
  }
  static QuoteSnapshot Quote(double last, double bid2 = 0, char phase = '2') {
    QuoteSnapshot q{};
    SetRaw(q.m_code, "600000");
    q.m_exchange = '1';
    q.m_openPrice = 10.0;
    q.m_preClosePrice = 10.0;
    q.m_lastPrice = last;
    q.m_bidPrice2 = bid2;
    q.m_upperLimitPrice = 11.0;
    q.m_lowerLimitPrice = 9.0;
    q.m_tradingPhase = phase;
    return q;
  }
  void Feed(const QuoteSnapshot& q) { static_cast<MarketDataCallbacks*>(m_store.m_marketDataCallbacks.get())->OnDepthMarketData(&q); }
  StockTradeCallbacks& TradeSpi() { return *static_cast<StockTradeCallbacks*>(m_store.m_stockTradeCallbacks.get()); }
  // Runs what is ready now: the monitors' steps and the messages they posted to the tab.
  void Settle() { m_driver->Settle(); }
  // Moves the clock on by `ms`, running every step due on the way.
  void AdvanceMs(int64_t ms) { m_driver->RunTo(NowTicks() + ms * kTicksPerMs); }
  // Starts watching SH600000 and lets the start run.
  void Start() {
    m_block = StartPositionMonitor(m_store, '1', "600000", m_window.Handle());
    ASSERT_NE(m_block, nullptr);
    Settle();
  }
  // Feeds one quotation and runs the pass it wakes.
  void Pass(const QuoteSnapshot& q) {
    const int passes = m_block->m_passes.load();
    Feed(q);
    Settle();
    EXPECT_EQ(m_block->m_passes.load(), passes + 1);
  }
  // Makes the monitors of this test watch afresh (the next case of a table).
  void Restart() {
    StopAllPositionMonitors(m_store);
    m_store.m_monitorsEnabled = 1;
    m_store.m_positionMonitors.Clear();
  }
  std::vector<std::pair<double, int>> Orders() {
    std::vector<std::pair<double, int>> out;
    for (const auto& e : m_stock->Entries()) out.push_back({e.m_price, e.m_volume});
    return out;
  }
  // An order report, through the trading session, for a sell the monitor sent (the counter took
  // it, or rejected it with '7').
  void Report(const OrderEntryRecord& e, char status) {
    OrderRecord o{};
    o.m_exchange = e.m_exchange;
    std::memcpy(o.m_code, e.m_code, sizeof o.m_code);
    SetRaw(o.m_remark, "DEDE");
    o.m_frontId = m_store.m_frontId.load();
    o.m_sessionId = m_store.m_sessionId.load();
    o.m_orderRef = e.m_orderRef;
    o.m_volume = e.m_volume;
    o.m_orderStatus = status;
    TradeSpi().OnOrderReport(&o);
  }
  // The counter's refusal of a sell at entry.
  void Refuse(const OrderEntryRecord& e) {
    RspInfo err = Rsp(100, "refused");
    TradeSpi().OnRspInsertOrder(&e, &err, 1, true);
  }
  // Reports the monitor's n-th sell accepted (or already filled: '4') and runs what it wakes.
  void AcceptSell(size_t n, char status = '2') {
    ASSERT_GE(m_stock->Entries().size(), n);
    Report(m_stock->Entries()[n - 1], status);
    Settle();
  }
  // A working monitor order of SH600000 for 6000, sent before the watch began.
  OrderRecord WorkingOrder(int orderRef, char status = '2') {
    OrderRecord o{};
    o.m_exchange = '1';
    SetRaw(o.m_code, "600000");
    SetRaw(o.m_remark, "DEDE");
    o.m_frontId = 1;
    o.m_sessionId = 7;
    o.m_orderRef = orderRef;
    o.m_volume = 6000;
    o.m_orderStatus = status;
    m_store.m_orders.Upsert(o, AccountKind::kStock);
    return o;
  }
  bool Logged(const std::string& piece) {
    for (const auto& line : Log())
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }

  EventSequence m_sequence;
  std::unique_ptr<ClockDriver> m_driver;
  std::shared_ptr<PositionMonitor> m_block;
};

TEST_F(PositionMonitorTest, StartLogsTheSizeAndSkipIgnoresTheFirstTrigger) {
  m_store.m_nSkipFirstTrigger = 1;
  Start();
  EXPECT_EQ(Log().at(0), "09:30:00600000持仓卖出开始\r\n");
  EXPECT_EQ(Log().at(1), "09:30:00600000持仓20000\r\n");
  Pass(Quote(9.88));
  EXPECT_TRUE(Orders().empty());
  EXPECT_TRUE(Logged("600000持仓卖出第一次触发不处理"));
  EXPECT_EQ(m_window.Tips(), std::vector<std::string>{"09:30:00600000持仓卖出第一次触发不处理"});
  Pass(Quote(9.88));  // the second one acts
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.71, 20000}}));
}

// Snapshots that arrive before the monitor's wake-up runs fold into one pass, as they fold into
// one wake-up of a busy monitor.
TEST_F(PositionMonitorTest, QuotationsBeforeAPassFoldIntoIt) {
  m_store.m_nSkipFirstTrigger = 1;
  Start();
  Feed(Quote(9.88));
  Feed(Quote(9.88));
  Settle();
  EXPECT_EQ(m_block->m_passes.load(), 1);
  EXPECT_TRUE(Orders().empty());  // the one pass was the ignored first trigger
  Pass(Quote(9.88));
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.71, 20000}}));
}

TEST_F(PositionMonitorTest, BelowTheOpenSellsTenthsByDropSteps) {
  struct Case {
    const char* name;
    double yz3;
    std::vector<double> lasts;                     // quotations in order
    std::vector<std::pair<double, int>> orders;    // price, volume
  } cases[] = {
      // 1.2 % below the open: 12 steps with the counter at 0 sell the whole initial size.
      {"whole size at 12 steps", 2.9, {9.88}, {{9.71, 20000}}},
      // 0.3 % then 0.5 %: three tenths, then two more.
      {"tenths follow the drop", 2.9, {9.97, 9.95}, {{9.71, 6000}, {9.71, 4000}}},
      // The same drop again sells nothing more; a smaller one neither.
      {"no step, no order", 2.9, {9.97, 9.97, 9.98}, {{9.71, 6000}}},
      // Drops under 0.1 % or beyond YZ3 are left alone.
      {"outside the drop range", 1.0, {9.9995, 9.85}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_store.m_dThreshold3 = c.yz3;
    Restart();
    m_stock->entries.clear();
    Start();
    for (double last : c.lasts) Pass(Quote(last));
    EXPECT_EQ(Orders(), c.orders);
    EXPECT_EQ(m_block->m_exitCode.load(), 0);
  }
}

TEST_F(PositionMonitorTest, BidTwoAboveTheFloorIsThePrice) {
  Start();
  Pass(Quote(9.88, 9.87));
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.87, 20000}}));
  EXPECT_TRUE(Logged("09:30:00600000持仓卖出[低于开盘价10.000达到0.0120%]\r\n"));
}

TEST_F(PositionMonitorTest, BandAboveTheOpen) {
  m_store.m_dThreshold1 = 1;
  m_store.m_dThreshold2 = 3;
  Start();
  Pass(Quote(10.05));  // below YZ1: nothing
  EXPECT_TRUE(Orders().empty());
  Pass(Quote(10.2, 10.18));  // inside the band: one sixtieth (333 -> 300 by lot), at bid 2
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{10.18, 300}}));
  EXPECT_TRUE(Logged("600000持仓卖出[高于开盘价10.000介于阈值1.00%和阈值3.00%之间]\r\n"));
  Pass(Quote(10.2));  // bid 2 absent: open x (1 + YZ2)
  EXPECT_EQ(Orders().back(), (std::pair<double, int>{10.3, 300}));
}

TEST_F(PositionMonitorTest, DefaultThresholdsNeverFireTheBand) {
  Start();
  Pass(Quote(10.2, 10.18));
  Pass(Quote(10.5));
  EXPECT_TRUE(Orders().empty());
  EXPECT_EQ(m_block->m_exitCode.load(), 0);
}

TEST_F(PositionMonitorTest, StopRules) {
  struct Case {
    const char* name;
    int sellable;
    double yz1, yz2;
    QuoteSnapshot quote;
    const char* stopText;
  } cases[] = {
      {"900 cannot be split in tenths of lots", 900, 0, 0, Quote(9.9), "[持仓不够分成10均份取消盯盘]"},
      {"5000 cannot be split in sixtieths", 5000, 1, 3, Quote(10.2), "[持仓不够分成60均份取消盯盘]"},
      {"call auction phase", 20000, 0, 0, Quote(9.9, 0, '1'), "[当前交易状态非连续交易阶段，请稍后再试]"},
      {"nothing sellable", 0, 0, 0, Quote(9.9), "[可卖数量0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ClearLogQueue();
    m_window.seen.clear();
    m_store.m_dThreshold1 = c.yz1;
    m_store.m_dThreshold2 = c.yz2;
    Hold(c.sellable);
    Start();
    Pass(c.quote);
    EXPECT_EQ(m_block->m_exitCode.load(), kMonitorFinished);
    std::string text = std::string("09:30:00600000持仓卖出停止") + c.stopText;
    EXPECT_EQ(Log().back(), text + "\r\n");
    EXPECT_EQ(m_window.Count(UM_MONITOR_ENDED), 1);
    EXPECT_EQ(m_window.Tips().back(), text);
    EXPECT_TRUE(m_stock->Entries().empty());
  }
}

TEST_F(PositionMonitorTest, LimitDownSellsEverythingInCappedOrders) {
  m_store.m_securities.Clear();
  Security(100, 5000);
  Hold(12000);
  Start();
  Feed(Quote(9.0));
  Settle();
  // Each sell waits for the counter's word before the next goes out; the report wakes the sale.
  for (size_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(m_stock->Entries().size(), n);
    AcceptSell(n);
  }
  EXPECT_EQ(m_block->m_exitCode.load(), kMonitorFinished);
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.0, 5000}, {9.0, 5000}, {9.0, 2000}}));
  EXPECT_EQ(Log().back(), "09:30:00600000持仓卖出停止[跌停全部卖出]\r\n");
  for (const auto& e : m_stock->Entries()) {
    EXPECT_EQ(std::string(RawOf(e.m_remark)), "DEDE");
    EXPECT_EQ(e.m_side, '1');
    EXPECT_EQ(std::string(RawOf(e.m_shareholderId)), "A000000001");
    EXPECT_EQ(std::string(RawOf(e.m_investorId)), "100001");
  }
}

// A sell that is not sent, refused at entry, rejected by the exchange or left without an answer
// is a failure: logged as such, and the next quotation tries again instead of stopping as if the
// position were sold.
TEST_F(PositionMonitorTest, LimitDownFailureIsLoggedAndTriedAgainOnTheNextQuote) {
  enum class Answer { kNotSent, kRefusedAtEntry, kRejected, kNone };
  struct Case {
    const char* name;
    Answer answer;
  } cases[] = {{"not sent", Answer::kNotSent},
               {"refused at entry", Answer::kRefusedAtEntry},
               {"rejected", Answer::kRejected},
               {"no answer in time", Answer::kNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t base = m_stock->Entries().size();
    m_stock->log.result = c.answer == Answer::kNotSent ? -1 : 0;
    Start();
    Feed(Quote(9.0));
    Settle();
    ASSERT_EQ(m_stock->Entries().size(), base + 1);
    const OrderEntryRecord e = m_stock->Entries().back();
    switch (c.answer) {
      case Answer::kNotSent: break;
      case Answer::kRefusedAtEntry: Refuse(e); break;
      case Answer::kRejected: Report(e, '7'); break;
      case Answer::kNone:
        // The wait for the counter's word ends at its bound, not before.
        AdvanceMs(kMonitorAnswerWaitMs - 1);
        EXPECT_FALSE(Logged("持仓卖出失败[跌停全部卖出]"));
        AdvanceMs(1);
        break;
    }
    Settle();
    EXPECT_TRUE(Logged("持仓卖出失败[跌停全部卖出]"));
    EXPECT_EQ(m_block->m_exitCode.load(), 0);
    m_stock->log.result = 0;
    Feed(Quote(9.0));
    Settle();
    AcceptSell(base + 2, '4');  // filled: no working order left for the next case
    EXPECT_EQ(m_block->m_exitCode.load(), kMonitorFinished);
    EXPECT_EQ(Log().back(), std::string(NowText("%H:%M:%S")) + "600000持仓卖出停止[跌停全部卖出]\r\n");
    // The next case watches the position afresh.
    FinishPositionMonitor(m_store, MonitorEnded{'1', "600000", "SH600000", ""});
    Restart();
    ClearLogQueue();
  }
}

// Quotations that arrive while the sale waits give one pass once it is over: a failed sale tries
// again at once.
TEST_F(PositionMonitorTest, QuotationsDuringTheSaleGiveOnePassAfterIt) {
  Start();
  Feed(Quote(9.0));
  Settle();
  ASSERT_EQ(m_stock->Entries().size(), 1u);
  const int passes = m_block->m_passes.load();
  Feed(Quote(9.0));
  Feed(Quote(9.0));
  Settle();
  EXPECT_EQ(m_stock->Entries().size(), 1u);  // the sale still waits for the counter's word
  Report(m_stock->Entries()[0], '7');
  Settle();
  EXPECT_EQ(m_block->m_passes.load(), passes + 1);
  ASSERT_EQ(m_stock->Entries().size(), 2u);
  AcceptSell(2);
  EXPECT_EQ(Log().back(), "09:30:00600000持仓卖出停止[跌停全部卖出]\r\n");
}

// The monitor's own working orders freeze shares: the sale waits for their cancels to end (their
// report wakes it) and sizes from what is sellable then.
TEST_F(PositionMonitorTest, LimitDownWaitsForItsCancelsBeforeSelling) {
  OrderRecord o = WorkingOrder(50);
  Start();
  Feed(Quote(9.0));
  Settle();
  EXPECT_EQ(m_window.Count(UM_MONITOR_CANCEL), 1);
  EXPECT_TRUE(m_stock->Entries().empty());
  // The cancel ends the order; meanwhile a query said 15000 are sellable.
  Hold(15000);
  o.m_orderStatus = '6';
  TradeSpi().OnOrderReport(&o);
  Settle();
  AcceptSell(1);
  EXPECT_EQ(m_block->m_exitCode.load(), kMonitorFinished);
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.0, 15000}}));
}

// A cancelled order that never ends holds the sale back only up to its bound; then the sale sells
// what is sellable.
TEST_F(PositionMonitorTest, LimitDownCancelWaitEndsAtItsBound) {
  WorkingOrder(50);
  Start();
  Feed(Quote(9.0));
  Settle();
  AdvanceMs(kMonitorCancelWaitMs - 1);
  EXPECT_TRUE(m_stock->Entries().empty());
  AdvanceMs(1);
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.0, 20000}}));
  EXPECT_EQ(m_block->m_exitCode.load(), 0);
}

// Waiting for the first quotation: one subscription per market data retry period, not a burst,
// and the cancel command is heard.
TEST_F(PositionMonitorTest, WaitingForTheFirstQuoteAsksEveryThreeSecondsAndHearsAStop) {
  PositionRecord p{};
  p.m_exchange = '1';
  SetRaw(p.m_code, "600001");
  p.m_sellableVolume = p.m_balance = 20000;
  m_store.m_positions.Upsert(p, AccountKind::kStock);
  SecurityRecord sec{};
  sec.m_exchange = '1';
  SetRaw(sec.m_code, "600001");
  sec.m_lot = 100;
  m_store.m_securities.Insert(sec);
  auto subscribes = [&] {
    int n = 0;
    for (const auto& r : m_marketData->log.Sent()) n += r.what == std::string("Subscribe");
    return n;
  };
  auto block = StartPositionMonitor(m_store, '1', "600001", m_window.Handle());
  ASSERT_NE(block, nullptr);
  Settle();
  EXPECT_EQ(subscribes(), 1);
  AdvanceMs(kMdLoginRetryMs - 1);
  EXPECT_EQ(subscribes(), 1);
  AdvanceMs(1);
  EXPECT_EQ(subscribes(), 2);
  block->RequestStop();
  Settle();
  EXPECT_EQ(block->m_exitCode.load(), kMonitorFinished);
  EXPECT_EQ(Log().back(), "09:30:03600001持仓卖出停止[取消盯盘]\r\n");
  EXPECT_EQ(subscribes(), 2);
}

TEST_F(PositionMonitorTest, LimitUpPassesWithoutAction) {
  m_store.m_dThreshold1 = 1;
  m_store.m_dThreshold2 = 20;
  Start();
  Pass(Quote(11.0));
  EXPECT_TRUE(Orders().empty());
  EXPECT_EQ(m_block->m_exitCode.load(), 0);
}

TEST_F(PositionMonitorTest, WorkingMonitorOrdersAreHandedToTheTabAndCounted) {
  OrderRecord o{};
  o.m_exchange = '1';
  SetRaw(o.m_code, "600000");
  SetRaw(o.m_remark, "DEDE");
  SetRaw(o.m_orderSysId, "S1");
  o.m_frontId = 1;
  o.m_sessionId = 7;
  o.m_orderRef = 50;
  o.m_volume = 6000;
  o.m_tradedVolume = 1000;
  o.m_orderStatus = '3';
  m_store.m_orders.Upsert(o, AccountKind::kStock);
  OrderRecord manual = o;
  SetRaw(manual.m_remark, "");
  manual.m_orderRef = 51;
  m_store.m_orders.Upsert(manual, AccountKind::kStock);
  OrderRecord done = o;
  done.m_orderRef = 52;
  done.m_orderStatus = '6';
  m_store.m_orders.Upsert(done, AccountKind::kStock);
  Start();
  // 16000 target = the whole size; 20000 - 5000 outstanding is below it: only the cancel.
  Pass(Quote(9.8));
  EXPECT_EQ(m_window.Count(UM_MONITOR_CANCEL), 1);
  EXPECT_TRUE(Orders().empty());
}

TEST_F(PositionMonitorTest, CancelCommandAndMissingPosition) {
  m_store.m_nSkipFirstTrigger = 1;  // the cancel is heard before the first quotation
  Start();
  ASSERT_TRUE(CancelPositionMonitor(m_store, "SH600000"));
  Settle();
  EXPECT_EQ(m_block->m_exitCode.load(), kMonitorFinished);
  EXPECT_EQ(Log().back(), "09:30:00600000持仓卖出停止[取消盯盘]\r\n");
  EXPECT_EQ(m_window.Count(UM_MONITOR_ENDED), 1);
  // The tab's answer to the end: the block leaves the map; the code stays subscribed while a
  // strategy still uses it.
  m_store.m_subscribedCodes.Insert("SH600000", QuoteUser::kStrategy);
  FinishPositionMonitor(m_store, MonitorEnded{'1', "600000", "SH600000", ""});
  EXPECT_FALSE(m_store.m_positionMonitors.Contains("SH600000"));
  EXPECT_TRUE(m_store.m_subscribedCodes.Contains("SH600000"));
  for (const auto& r : m_marketData->log.Sent()) EXPECT_NE(r.what, std::string("Unsubscribe"));

  auto none = StartPositionMonitor(m_store, '1', "600001", m_window.Handle());
  Settle();
  EXPECT_EQ(none->m_exitCode.load(), kMonitorNoPosition);
  EXPECT_EQ(Log().back(), "09:30:00600001持仓卖出停止[无持仓]\r\n");
}

// Disabling the monitors ends every one of them before it returns, whatever it was doing: not
// started yet, watching, or waiting in a limit-down sale; the sale's unanswered sell is logged as
// failed. No monitor starts without a sequence to run on.
TEST_F(PositionMonitorTest, StopAllEndsEveryMonitorWhereverItStands) {
  PositionRecord p{};
  p.m_exchange = '2';
  SetRaw(p.m_code, "000001");
  p.m_sellableVolume = p.m_balance = 20000;
  m_store.m_positions.Upsert(p, AccountKind::kStock);
  Start();
  Feed(Quote(9.0));
  Settle();
  ASSERT_EQ(m_stock->Entries().size(), 1u);  // waiting for the counter's word
  auto notStarted = StartPositionMonitor(m_store, '2', "000001", m_window.Handle());
  ASSERT_NE(notStarted, nullptr);
  StopAllPositionMonitors(m_store);
  EXPECT_EQ(m_block->m_exitCode.load(), kMonitorFinished);
  EXPECT_EQ(notStarted->m_exitCode.load(), kMonitorNoAccountOrSecurity);  // no shareholder account on 深圳
  EXPECT_TRUE(Logged("09:30:00600000持仓卖出失败[跌停全部卖出]"));
  Settle();
  EXPECT_EQ(m_window.Count(UM_MONITOR_ENDED), 2);
  EXPECT_EQ(m_stock->Entries().size(), 1u);
  EXPECT_FALSE(m_sequence.NextDue().has_value());  // no timer of an ended monitor is left

  m_store.m_monitorsEnabled = 1;
  m_store.m_positionMonitors.Clear();
  m_store.m_monitorSequence.Remove(&m_sequence);
  EXPECT_EQ(StartPositionMonitor(m_store, '1', "600000", m_window.Handle()), nullptr);
  EXPECT_FALSE(m_store.m_positionMonitors.Contains("SH600000"));
}

// The window's case: the sequence runs on its own thread while the window thread disables the
// monitors; it returns with the monitor ended and does not wait for the sequence.
TEST_F(PositionMonitorTest, StopAllFromAnotherThreadWhileTheSequenceRunsOnItsOwn) {
  m_sequence.Start();
  m_block = StartPositionMonitor(m_store, '1', "600000", m_window.Handle());
  ASSERT_NE(m_block, nullptr);
  Feed(Quote(9.0));
  // Real time, bounded: the sequence's thread sends the sell.
  testing::PollUntil([&] { return !m_stock->Entries().empty(); });
  ASSERT_EQ(m_stock->Entries().size(), 1u);
  Feed(Quote(9.0));
  StopAllPositionMonitors(m_store);
  EXPECT_EQ(m_block->m_exitCode.load(), kMonitorFinished);
  Feed(Quote(9.0));
  m_sequence.Stop();
  EXPECT_EQ(m_stock->Entries().size(), 1u);
  Deliver();
  EXPECT_EQ(m_window.Count(UM_MONITOR_ENDED), 1);
}

}  // namespace
}  // namespace twap
