// The position auto-sell monitor against quotations fed through the market data session on the
// manual clock: thresholds, SKIP, the 10-part and 60-part stops, limit down, the trading phase,
// the cancel command and the hand-over of working monitor orders.
#include "gateway/position_monitor.h"

#include <gtest/gtest.h>

#include <thread>

#include <cstring>

#include "gateway/market_data_callbacks.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "session_fakes.h"

namespace twap {
namespace {

class PositionMonitorTest : public testing::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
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
  void Feed(const QuoteSnapshot& q) { static_cast<MarketDataCallbacks*>(m_store.m_mdSpi.get())->OnDepthMarketData(&q); }
  void Start() {
    m_block = StartPositionMonitor(m_store, '1', "600000", m_window.Handle());
    ASSERT_NE(m_block, nullptr);
    ASSERT_TRUE(WaitFor([&] { return m_block->m_waits.load() >= 1 || m_block->m_exitCode.load() != 0; }));
  }
  // Feeds one quotation and waits until the monitor has finished its pass.
  void Pass(const QuoteSnapshot& q) {
    int waits = m_block->m_waits.load();
    Feed(q);
    ASSERT_TRUE(WaitFor([&] { return m_block->m_waits.load() > waits || m_block->m_exitCode.load() != 0; }));
    Deliver();
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 10000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
  std::vector<std::pair<double, int>> Orders() {
    std::vector<std::pair<double, int>> out;
    for (const auto& e : m_stock->Entries()) out.push_back({e.m_price, e.m_volume});
    return out;
  }
  // An order report for a sell the monitor sent (the counter took it, or refused it with '7').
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
    m_store.m_orders.Upsert(o, AccountKind::kStock);
  }
  // Waits for the monitor's n-th sell and reports it accepted (or already filled: '4').
  void AcceptSell(size_t n, char status = '2') {
    ASSERT_TRUE(WaitFor([&] { return m_stock->Entries().size() >= n; }));
    Report(m_stock->Entries()[n - 1], status);
  }
  bool Logged(const std::string& piece) {
    for (const auto& line : Log())
      if (line.find(piece) != std::string::npos) return true;
    return false;
  }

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
    StopAllPositionMonitors(m_store);
    m_store.m_monitorsEnabled = 1;
    m_store.m_positionMonitors.Clear();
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
    StopAllPositionMonitors(m_store);
    m_store.m_monitorsEnabled = 1;
    m_store.m_positionMonitors.Clear();
    ClearLogQueue();
    m_window.seen.clear();
    m_store.m_dThreshold1 = c.yz1;
    m_store.m_dThreshold2 = c.yz2;
    Hold(c.sellable);
    Start();
    Pass(c.quote);
    ASSERT_TRUE(WaitFor([&] { return m_block->m_exitCode.load() != 0; }));
    Deliver();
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
  // Each sell waits for the counter's word before the next goes out.
  for (size_t n = 1; n <= 3; ++n) AcceptSell(n);
  ASSERT_TRUE(WaitFor([&] { return m_block->m_exitCode.load() != 0; }));
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.0, 5000}, {9.0, 5000}, {9.0, 2000}}));
  EXPECT_EQ(Log().back(), "09:30:00600000持仓卖出停止[跌停全部卖出]\r\n");
  for (const auto& e : m_stock->Entries()) {
    EXPECT_EQ(std::string(RawOf(e.m_remark)), "DEDE");
    EXPECT_EQ(e.m_side, '1');
    EXPECT_EQ(std::string(RawOf(e.m_shareholderId)), "A000000001");
    EXPECT_EQ(std::string(RawOf(e.m_investorId)), "100001");
  }
}

// A sell that is not sent, refused at entry or rejected by the exchange is a failure: logged as
// such, and the next quotation tries again instead of stopping as if the position were sold.
TEST_F(PositionMonitorTest, LimitDownFailureIsLoggedAndTriedAgainOnTheNextQuote) {
  struct Case {
    const char* name;
    int sendResult;
    char reportStatus;  // 0: refused at entry (no report)
  } cases[] = {{"not sent", -1, '2'}, {"refused at entry", 0, 0}, {"rejected", 0, '7'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t base = m_stock->Entries().size();
    m_stock->log.result = c.sendResult;
    Start();
    Feed(Quote(9.0));
    ASSERT_TRUE(WaitFor([&] { return m_stock->Entries().size() == base + 1; }));
    if (c.sendResult == 0) {
      const OrderEntryRecord e = m_stock->Entries().back();
      const std::string key = OrderKey(m_store.m_frontId.load(), m_store.m_sessionId.load(), e.m_orderRef);
      if (c.reportStatus == 0) m_store.m_refusedOrderKeys.Set(key, 1);
      else Report(e, c.reportStatus);
    }
    ASSERT_TRUE(WaitFor([&] { return Logged("持仓卖出失败[跌停全部卖出]"); }));
    EXPECT_EQ(m_block->m_exitCode.load(), 0);
    m_stock->log.result = 0;
    Feed(Quote(9.0));
    AcceptSell(base + 2, '4');  // filled: no working order left for the next case
    ASSERT_TRUE(WaitFor([&] { return m_block->m_exitCode.load() != 0; }));
    EXPECT_EQ(Log().back(), "09:30:00600000持仓卖出停止[跌停全部卖出]\r\n");
    // The next case watches the position afresh.
    Deliver();
    FinishPositionMonitor(m_store, MonitorEnded{'1', "600000", "SH600000", ""});
    StopAllPositionMonitors(m_store);
    m_store.m_monitorsEnabled = 1;
    ClearLogQueue();
  }
}

// The monitor's own working orders freeze shares: the sale waits for their cancels to end and
// sizes from what is sellable then.
TEST_F(PositionMonitorTest, LimitDownWaitsForItsCancelsBeforeSelling) {
  OrderRecord o{};
  o.m_exchange = '1';
  SetRaw(o.m_code, "600000");
  SetRaw(o.m_remark, "DEDE");
  o.m_frontId = 1;
  o.m_sessionId = 7;
  o.m_orderRef = 50;
  o.m_volume = 6000;
  o.m_orderStatus = '2';
  m_store.m_orders.Upsert(o, AccountKind::kStock);
  Start();
  Feed(Quote(9.0));
  ASSERT_TRUE(WaitFor([&] {
    Deliver();
    return m_window.Count(UM_MONITOR_CANCEL) == 1;
  }));
  EXPECT_TRUE(m_stock->Entries().empty());
  // The cancel ends the order; meanwhile a query said 15000 are sellable.
  Hold(15000);
  o.m_orderStatus = '6';
  m_store.m_orders.Upsert(o, AccountKind::kStock);
  AcceptSell(1);
  ASSERT_TRUE(WaitFor([&] { return m_block->m_exitCode.load() != 0; }));
  EXPECT_EQ(Orders(), (std::vector<std::pair<double, int>>{{9.0, 15000}}));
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
    for (const auto& r : m_md->log.Sent()) n += r.what == std::string("Subscribe");
    return n;
  };
  auto block = StartPositionMonitor(m_store, '1', "600001", m_window.Handle());
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(m_clock->WaitForSleepers(1));
  EXPECT_EQ(subscribes(), 1);
  m_clock->AdvanceMs(kMdLoginRetryMs);
  ASSERT_TRUE(WaitFor([&] { return subscribes() == 2; }));
  block->RequestStop();
  ASSERT_TRUE(WaitFor([&] { return block->m_exitCode.load() != 0; }));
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
  ASSERT_TRUE(WaitFor([&] { return m_block->m_exitCode.load() != 0; }));
  EXPECT_EQ(Log().back(), "09:30:00600000持仓卖出停止[取消盯盘]\r\n");
  Deliver();
  EXPECT_EQ(m_window.Count(UM_MONITOR_ENDED), 1);
  // The tab's answer to the end: the block leaves the map; the code stays subscribed while a
  // strategy still uses it.
  m_store.m_subscribedCodes.Insert("SH600000", QuoteUser::kStrategy);
  FinishPositionMonitor(m_store, MonitorEnded{'1', "600000", "SH600000", ""});
  EXPECT_FALSE(m_store.m_positionMonitors.Contains("SH600000"));
  EXPECT_TRUE(m_store.m_subscribedCodes.Contains("SH600000"));
  for (const auto& r : m_md->log.Sent()) EXPECT_NE(r.what, std::string("Unsubscribe"));

  auto none = StartPositionMonitor(m_store, '1', "600001", m_window.Handle());
  ASSERT_TRUE(WaitFor([&] { return none->m_exitCode.load() != 0; }));
  EXPECT_EQ(none->m_exitCode.load(), kMonitorNoPosition);
  EXPECT_EQ(Log().back(), "09:30:00600001持仓卖出停止[无持仓]\r\n");
}

}  // namespace
}  // namespace twap
