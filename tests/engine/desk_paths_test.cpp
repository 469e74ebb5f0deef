// The desk's remaining duties on a manual clock: the connection messages and the refresh chain of
// the start-up queries, total assets, the automatic pause on disconnection, queued orders given up
// when the dispatch thread ends, the dispatch holding orders over the noon break, the credit-mode
// order rows and report lines, the market-source check and the rising-candle gate inside the run.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "engine/desk.h"
#include "engine/strategy_runner.h"
#include "gateway/window_messages.h"
#include "support/engine_fixture.h"
#include "support/recording_desk_sessions.h"

namespace twap::testing {
namespace {

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
  return out;
}

class DeskPathsTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    UseSessions();
  }
  // A fresh desk wired to the recording sessions (its flags start cleared).
  void UseSessions() {
    desk.reset();
    sessions = RecordingSessions{};
    MakeDesk(&sessions);
  }
  void Deliver(uint32_t id, int64_t w = 0) {
    Message m(id, w, 0);
    desk->HandleMessage(m);
  }
  // A queued order of strategy `id`, run `run`, as a runner hands it to the dispatch.
  void QueueOrder(int32_t id, int64_t run, int32_t volume) {
    StrategyOrderMsg m;
    m.sliceIndex = 0;
    m.runNumber = run;
    m.direction = '0';
    m.volume = volume;
    m.exchange = '1';
    m.code = "600000";
    m.price = 10.0;
    m.strategyText = std::to_string(id);
    m.marketTypeCode = 7;
    desk->QueueOrder(std::move(m));
    loop.ProcessPending();
  }
  std::vector<FakeServices::Sent> SentWithVolume(int32_t volume) {
    std::vector<FakeServices::Sent> out;
    for (const auto& s : services.SentOrders())
      if (s.entry.m_volume == volume) out.push_back(s);
    return out;
  }
  void Run(int64_t until, int stepMs = 100) { RunUntil(until, stepMs); }
  RecordingSessions sessions;
};

// Each case starts on a fresh desk; the calls are those the messages cause, in order.
TEST_F(DeskPathsTest, ConnectionMessagesAndRefreshChain) {
  struct Case {
    const char* name;
    bool credit;
    bool tradingIn;
    std::vector<std::pair<uint32_t, int64_t>> messages;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"trading front connected", false, false, {{UM_FRONT_CONNECTED, 1}}, {"trade login"}},
      {"market data front connected", false, false, {{UM_FRONT_CONNECTED, 2}}, {"md login"}},
      {"market data logged in", false, true, {{UM_FRONT_CONNECTED, 3}}, {"resubscribe"}},
      {"other connection kinds", false, true, {{UM_FRONT_CONNECTED, 0}, {UM_FRONT_CONNECTED, 4}}, {}},
      {"fund query when logged in", false, true, {{UM_QUERY_FUNDS, 0}}, {"funds"}},
      {"no fund query when logged out", false, false, {{UM_QUERY_FUNDS, 0}}, {}},
      {"shareholders, funds, then positions", false, true, {{UM_SHAREHOLDERS_LOADED, 0}, {UM_FUNDS_LOADED, 1}},
       {"funds", "positions"}},
      {"funds before the shareholders ask for no positions", false, true, {{UM_FUNDS_LOADED, 1}}, {}},
      {"logged out: the chain stops", false, false, {{UM_SHAREHOLDERS_LOADED, 0}, {UM_FUNDS_LOADED, 1}}, {}},
      {"stock: price steps after the fund rows", false, true, {{UM_FUNDS_LOADED, 0}}, {"price ticks"}},
      {"credit: real-time margin after the fund rows", true, true, {{UM_FUNDS_LOADED, 0}}, {"margin"}},
      {"stock: repurchases after the positions", false, true, {{UM_POSITIONS_UPDATED, 0}}, {"repo"}},
      {"credit: no repurchase query", true, true, {{UM_POSITIONS_UPDATED, 0}}, {}},
      {"stock logged out: no repurchase query", false, false, {{UM_POSITIONS_UPDATED, 0}}, {}},
  };
  for (const auto& c : cases) {
    services.credit = c.credit;
    UseSessions();
    sessions.tradingIn = c.tradingIn;
    for (const auto& [id, w] : c.messages) Deliver(id, w);
    EXPECT_EQ(Joined(sessions.calls), Joined(c.calls)) << c.name;
  }
}

TEST_F(DeskPathsTest, TotalAssetsLogTheStartupFigureOnce) {
  std::vector<std::pair<double, bool>> seen;
  DeskObserver o;
  o.onTotalAssets = [&](double total, bool startup) { seen.push_back({total, startup}); };
  desk->SetObserver(o);
  sessions.total = 1000.5;
  Deliver(UM_FUNDS_UPDATED);
  sessions.total = 2000;
  Deliver(UM_FUNDS_UPDATED);
  EXPECT_EQ(LogLinesWith(",总资产=").size(), 1u);
  EXPECT_EQ(LogLinesWith(",总资产=1000.50 ").size(), 1u);
  EXPECT_DOUBLE_EQ(desk->InitialTotalAssets(), 1000.5);
  EXPECT_DOUBLE_EQ(desk->TotalAssets(), 2000);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].second);
  EXPECT_FALSE(seen[1].second);
}

TEST_F(DeskPathsTest, DisconnectionPausesRunningStrategiesAndLeavesTheirOrders) {
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto a = AddStrategy("SH600000", 1, {MakeSlice(9, 30, 10, 0, 1000, 100)});
  auto b = AddStrategy("SH600000", 2, {MakeSlice(9, 30, 10, 0, 1000, 100)});
  ASSERT_EQ(desk->StartStrategies({1}), 1);
  EXPECT_FALSE(desk->DispatchStopped());

  Deliver(UM_DISCONNECTED);
  EXPECT_EQ(Joined(sessions.calls), "beep");
  EXPECT_EQ(a->m_state.load(), kStateAutoPaused);
  EXPECT_EQ(b->m_state.load(), kStateNeverStarted) << "a strategy that does not run is left alone";
  EXPECT_TRUE(desk->DispatchStopped()) << "no strategy runs: the dispatch ends";
  EXPECT_EQ(LogLinesWith(",[策略1]SH600000第1次自动暂停:自动暂停").size(), 1u);
  EXPECT_TRUE(services.SentCancels().empty()) << "an automatic pause leaves the orders working";

  // The next start resumes it and runs a dispatch thread again.
  Run(On(9, 0, 2));
  ASSERT_EQ(desk->StartStrategies({1}), 1);
  EXPECT_FALSE(desk->DispatchStopped());
}

// When the dispatch thread ends, queued orders of a strategy that no longer runs, or of an earlier
// run, are given up: logged and added to the strategy's offset. The noon break keeps them queued.
TEST_F(DeskPathsTest, DispatchEndGivesUpQueuedOrdersOfEndedRuns) {
  clock->AdvanceTo(On(11, 40, 0));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto c = AddStrategy("SH600000", 3, {MakeSlice(13, 0, 14, 0, 1000, 100)});
  auto stopped = AddStrategy("SH600000", 4, {MakeSlice(13, 0, 14, 0, 1000, 100)});
  stopped->m_state = kStateManualStop;
  ASSERT_EQ(desk->StartStrategies({3}), 1);
  QueueOrder(3, c->m_startCount.load(), 300);
  QueueOrder(3, c->m_startCount.load() - 1, 200);
  QueueOrder(4, 1, 400);
  EXPECT_EQ(desk->QueuedOrderCount(), 3u);

  Deliver(UM_DISCONNECTED);  // the only running strategy pauses: the dispatch ends
  driver->RunUntil(NowTicks() + 25 * kTicksPerSecond, [&] { return desk->ActiveWork() == 0; });
  EXPECT_EQ(desk->ActiveWork(), 0u);
  EXPECT_EQ(desk->QueuedOrderCount(), 0u);
  EXPECT_TRUE(services.SentOrders().empty());
  EXPECT_EQ(LogLinesWith(",主报单线程Thread_SendOrder退出").size(), 1u);
  EXPECT_EQ(LogLinesWith(",[策略3]报单线程退出,未发送委托作废,SH600000,10.000,300").size(), 1u);
  EXPECT_EQ(LogLinesWith(",[策略3]报单线程退出,未发送委托作废,SH600000,10.000,200").size(), 1u);
  EXPECT_EQ(LogLinesWith(",[策略4]报单线程退出,未发送委托作废,SH600000,10.000,400").size(), 1u);
  EXPECT_EQ(c->m_offsetNumber.load(), 500);
  EXPECT_EQ(stopped->m_offsetNumber.load(), 400);
}

TEST_F(DeskPathsTest, DispatchEndKeepsQueuedOrdersOfTheCurrentRun) {
  clock->AdvanceTo(On(11, 40, 0));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto c = AddStrategy("SH600000", 3, {MakeSlice(13, 0, 14, 0, 1000, 100)});
  ASSERT_EQ(desk->StartStrategies({3}), 1);  // starts the dispatch
  desk->StopStrategies({3}, kStateManualStop);
  // A strategy counted as running in its third run (its threads are not needed here).
  auto a = AddStrategy("SH600000", 5, {MakeSlice(13, 0, 14, 0, 1000, 100)});
  a->m_startCount = 3;
  a->m_state = kStateRunning;
  QueueOrder(5, 3, 300);
  QueueOrder(5, 2, 200);

  desk->Shutdown();
  EXPECT_EQ(desk->QueuedOrderCount(), 1u) << "the current run's order waits for the next start of the dispatch";
  EXPECT_EQ(LogLinesWith(",[策略5]报单线程退出,未发送委托作废,SH600000,10.000,200").size(), 1u);
  EXPECT_TRUE(LogLinesWith(",[策略5]报单线程退出,未发送委托作废,SH600000,10.000,300").empty());
  EXPECT_EQ(a->m_offsetNumber.load(), 0) << "the running third run planned the second run's unsent volume itself";
  a->m_state = kStateManualStop;
}

TEST_F(DeskPathsTest, DispatchHoldsOrdersOverTheNoonBreak) {
  clock->AdvanceTo(On(11, 0, 0));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto c = AddStrategy("SH600000", 6, {MakeSlice(13, 0, 14, 0, 1000, 100)});
  ASSERT_EQ(desk->StartStrategies({6}), 1);
  Run(On(11, 31, 0), 1000);
  QueueOrder(6, c->m_startCount.load(), 300);
  Run(On(12, 59, 0), 1000);
  Run(On(12, 59, 59) + 800 * kTicksPerMs, 200);
  EXPECT_TRUE(SentWithVolume(300).empty()) << "nothing leaves during the noon break";
  EXPECT_EQ(desk->QueuedOrderCount(), 1u) << Joined(LogLinesWith("[策略6]"));
  Run(On(13, 0, 0) + 400 * kTicksPerMs, 200);
  auto sent = SentWithVolume(300);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_GE(sent[0].at, On(13, 0, 0));
  EXPECT_LT(sent[0].at, On(13, 0, 1));
}

// An order still queued when its strategy finishes, stops or pauses is not sent: the stop's cancel
// all has walked the books already, so nothing would cancel it. It is logged and its volume goes
// to the offset. The running strategy's order of its current run leaves at 13:00.
TEST_F(DeskPathsTest, QueuedOrdersOfAStrategyThatNoLongerRunsAreNotSent) {
  clock->AdvanceTo(On(11, 40, 0));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  struct Case {
    int32_t id;
    int stopCode;
    int32_t volume;
  };
  const Case cases[] = {{7, kStateFinished, 300}, {8, kStateManualStop, 400}, {9, kStatePaused, 500}};
  auto running = AddStrategy("SH600000", 10, {MakeSlice(13, 0, 14, 0, 1000, 100)});
  std::vector<int32_t> ids{10};
  std::map<int32_t, std::shared_ptr<Strategy>> stopped;
  for (const Case& c : cases) {
    stopped[c.id] = AddStrategy("SH600000", c.id, {MakeSlice(13, 0, 14, 0, 1000, 100)});
    ids.push_back(c.id);
  }
  ASSERT_EQ(desk->StartStrategies(ids), 4);
  QueueOrder(10, running->m_startCount.load(), 200);
  for (const Case& c : cases) {
    QueueOrder(c.id, stopped[c.id]->m_startCount.load(), c.volume);
    desk->StopStrategies({c.id}, c.stopCode);
  }
  Run(On(12, 59, 0), 1000);
  Run(On(13, 0, 1), 200);
  EXPECT_EQ(SentWithVolume(200).size(), 1u) << "the running strategy's order is sent";
  for (const Case& c : cases) {
    EXPECT_TRUE(SentWithVolume(c.volume).empty()) << "strategy " << c.id;
    std::string line = ",[策略" + std::to_string(c.id) + "]策略未运行,未发送委托作废,SH600000,10.000," +
                       std::to_string(c.volume);
    EXPECT_EQ(LogLinesWith(line).size(), 1u) << line;
    EXPECT_EQ(stopped[c.id]->m_offsetNumber.load(), c.volume) << "strategy " << c.id;
  }
}

// An order sent just before its strategy stopped reaches the books only with its first report,
// after the stop's cancel all: it is cancelled then, unless the strategy paused itself on a lost
// connection (its orders stay) or its slice is cancelled by hand.
TEST_F(DeskPathsTest, OrderReportedAfterTheStopIsCancelled) {
  struct Case {
    const char* name;
    int stopCode;
    int cancelType;
    bool cancelled;
  };
  const Case cases[] = {
      {"manual stop", kStateManualStop, kCancelFullAuto, true},
      {"finished", kStateFinished, kCancelSemiAuto, true},
      {"paused", kStatePaused, kCancelFullAuto, true},
      {"automatic pause", kStateAutoPaused, kCancelFullAuto, false},
      {"slice cancelled by hand", kStateManualStop, kCancelManual, false},
  };
  int32_t id = 60;
  int minute = 0;
  for (const Case& c : cases) {
    ++id;
    minute += 5;
    clock->AdvanceTo(On(10, minute, 0) - 30 * kTicksPerSecond);
    services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
    auto s = AddStrategy("SH600000", id, {MakeSlice(10, minute, 10, minute + 3, 300, 100, "买一价", c.cancelType)});
    ASSERT_EQ(desk->StartStrategies({id}), 1) << c.name;
    size_t before = services.SentOrders().size();
    Run(On(10, minute, 0) + 500 * kTicksPerMs);
    auto sent = services.SentOrders();
    ASSERT_EQ(sent.size(), before + 1) << c.name;
    const OrderEntryRecord entry = sent.back().entry;
    size_t cancelsBefore = services.SentCancels().size();
    desk->StopStrategies({id}, c.stopCode);
    EXPECT_EQ(services.SentCancels().size(), cancelsBefore) << c.name << ": the books held nothing to cancel";
    OrderRecord rec = services.Order(entry.m_orderRef);
    rec.m_orderStatus = kStatusAccepted;
    Message m = Message::WithPayload(UM_ORDER_REPORT, rec);
    desk->HandleMessage(m);
    desk->HandleMessage(m);  // a second report of the working order asks nothing more
    auto cancels = services.SentCancels();
    ASSERT_EQ(cancels.size(), cancelsBefore + (c.cancelled ? 1 : 0)) << c.name;
    if (c.cancelled) {
      EXPECT_EQ(cancels.back().cancel.m_orderRef, entry.m_orderRef) << c.name;
      std::string line = ",[策略" + std::to_string(id) + "]撤单,SH600000,";
      EXPECT_EQ(LogLinesWith(line).size(), 1u) << c.name;
    }
    if (c.stopCode == kStateAutoPaused || c.stopCode == kStatePaused) s->m_state = kStateManualStop;
  }
}

// Credit mode: the order row is made when the order is sent, completed by the first report, which
// writes the credit direction text; trades reach the strategy and the row.
TEST_F(DeskPathsTest, CreditOrderRowsReportsAndTrades) {
  services.credit = true;
  UseSessions();
  clock->AdvanceTo(On(9, 59, 0));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 7, {MakeSlice(10, 0, 10, 30, 300, 100, "买一价", 0, 30, 'i')});
  ASSERT_EQ(desk->StartStrategies({7}), 1) << (boxes->Texts().empty() ? "" : boxes->Texts()[0]);
  Run(On(10, 0, 0) + 500 * kTicksPerMs);
  ASSERT_EQ(services.SentOrders().size(), 1u);
  EXPECT_TRUE(LogLinesWith(",[策略7]融资买入委托,").empty()) << "credit mode writes the line at the first report";

  const std::string key = FakeServices::MakeKey(1);
  StrategyOrderRow row;
  ASSERT_TRUE(desk->FindOrderRow(key, &row)) << "the credit row is made at the send";
  EXPECT_EQ(row.side, 'i');
  EXPECT_EQ(row.requestId, 0);
  EXPECT_TRUE(row.insertTime.empty());
  EXPECT_EQ(row.strategyId, 7);
  EXPECT_EQ(desk->PendingQuoteCount(), 1u);

  OrderRecord rec = services.Order(1);
  SetRaw(rec.m_insertTime, "10:00:01");
  {
    Message m = Message::WithPayload(UM_ORDER_REPORT, rec);
    desk->HandleMessage(m);
  }
  {
    Message m = Message::WithPayload(UM_ORDER_REPORT_VIEW, rec);
    desk->HandleMessage(m);
  }
  ASSERT_TRUE(desk->FindOrderRow(key, &row));
  EXPECT_EQ(row.insertTime, "10:00:01");
  EXPECT_EQ(row.requestId, 1001);
  EXPECT_EQ(desk->PendingQuoteCount(), 0u);
  auto lines = LogLinesWith(",[策略7]融资买入委托,SH600000,9.990,100,");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("报单成功,1001,1,S1,"), std::string::npos) << lines[0];

  TradeRecord t{};
  t.m_exchange = '1';
  SetRaw(t.m_code, "600000");
  SetRaw(t.m_orderSysId, "S1");
  SetRaw(t.m_tradeId, "T1");
  t.m_side = 'i';
  t.m_price = 9.99;
  t.m_volume = 100;
  t.m_orderRef = 1;
  {
    Message m = Message::WithPayload(UM_TRADE_REPORT, t);
    desk->HandleMessage(m);
  }
  EXPECT_EQ(s->m_tradedVolume.load(), 100);
  EXPECT_DOUBLE_EQ(s->m_avgTradePrice.load(), 9.99);
  ASSERT_TRUE(desk->FindOrderRow(key, &row));
  EXPECT_EQ(row.tradedVolume, 100);
  EXPECT_EQ(row.tradedAmount, 99900);
  EXPECT_EQ(LogLinesWith(",[策略7]买入成交,SH600000,价格9.990,成交量100,1,S1,").size(), 1u);
}

// The windows read a strategy's published picture: a command publishes it at once, a piece of the
// engine once the moment's due work has run, a routed report before its window part follows.
TEST_F(DeskPathsTest, PicturesShowWhatEachCommandAndPieceOfTheEngineLeft) {
  clock->AdvanceTo(On(9, 59, 30));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 8, {MakeSlice(10, 0, 10, 3, 300, 100)});
  EXPECT_EQ(s->Picture()->state, kStateNeverStarted);

  ASSERT_EQ(desk->StartStrategies({8}), 1);
  EXPECT_EQ(s->Picture()->state, kStateRunning) << "the start command publishes";
  EXPECT_EQ(s->Picture()->orderedVolume, 0);

  Run(On(10, 0, 0) + 500 * kTicksPerMs);
  ASSERT_EQ(services.SentOrders().size(), 1u);
  const std::string key = FakeServices::MakeKey(1);
  std::shared_ptr<const StrategyPicture> sent = s->Picture();
  EXPECT_EQ(sent->orderedVolume, 100) << "the run's pass and the dispatch's send are published";
  EXPECT_EQ(*sent->orderKeys, std::vector<std::string>{key});
  EXPECT_EQ(sent->tradedVolume, 0);

  OrderRecord rec = services.Order(1);
  Message report = Message::WithPayload(UM_ORDER_REPORT, rec);
  desk->HandleMessage(report);
  Message trade = Message::WithPayload(UM_TRADE_REPORT, TradeOfOrder(1, 9.99, 100));
  desk->HandleMessage(trade);
  EXPECT_EQ(s->Picture()->tradedVolume, 100) << "a routed trade is published before anything else runs";
  EXPECT_DOUBLE_EQ(s->Picture()->avgTradePrice, 9.99);
  EXPECT_EQ(sent->tradedVolume, 0) << "a picture once taken never changes";

  desk->StopStrategies({8}, kStateManualStop);
  EXPECT_EQ(s->Picture()->state, kStateManualStop);
}

// The quote source is compared with the security information when the production check is on: a
// tip only when all three prices differ, and the strategy runs on either way.
TEST_F(DeskPathsTest, MarketSourceCheck) {
  struct Case {
    const char* name;
    bool check;
    double upper, preClose, lower;  // the snapshot's; the security record has 11, 10, 9
    bool tip;
  };
  const Case cases[] = {
      {"all three differ", true, 12.0, 10.5, 9.5, true},
      {"two differ", true, 12.0, 10.5, 9.0, false},
      {"all agree", true, 11.0, 10.0, 9.0, false},
      {"differences within 0.0001", true, 11.00005, 10.00005, 9.00005, false},
      {"check off", false, 12.0, 10.5, 9.5, false},
  };
  int32_t id = 10;
  for (const auto& c : cases) {
    ++id;
    std::string code = "SH60" + std::to_string(1000 + id);
    std::string key = code.substr(2) + "_1";
    services.productionCheck = c.check;
    SecurityRecord rec{};
    rec.m_lot = 100;
    rec.m_priceTick = 0.01;
    rec.m_maxLimitBuyVolume = 1000000;
    rec.m_maxLimitSellVolume = 1000000;
    rec.m_maxMarketVolume = 1000000;
    rec.m_upperLimitPrice = 11.0;
    rec.m_preClosePrice = 10.0;
    rec.m_lowerLimitPrice = 9.0;
    services.securities[key] = rec;
    services.SetQuote(key, 10.0, 9.99, 10.01, c.lower, c.upper);
    {
      std::lock_guard<std::mutex> l(services.mu);
      services.quotes[key]->m_preClosePrice = c.preClose;
    }
    auto s = AddStrategy(code, id, {MakeSlice(10, 0, 10, 30, 1000, 100)});
    ASSERT_EQ(desk->StartStrategies({id}), 1) << c.name;
    Run(NowTicks() + 300 * kTicksPerMs);
    const std::string text = code + ",行情源配置跟生产环境不一致，请检查！";
    EXPECT_EQ(s->LastTip().find(text) != std::string::npos, c.tip) << c.name << ": " << s->LastTip();
    bool tipped = false;
    for (const auto& t : desk->LocalTips()) tipped = tipped || t.find(text) != std::string::npos;
    EXPECT_EQ(tipped, c.tip) << c.name;
    EXPECT_EQ(s->m_state.load(), kStateRunning) << c.name;
    desk->StopStrategies({id}, kStateManualStop);
  }
}

// The gate runs at the top of each pass: a rising first minute holds the next orders back and a
// later price above that minute's close stops the strategy; a first minute that does not rise lets
// the schedule go on. Ten orders one minute apart from 10:00.
TEST_F(DeskPathsTest, RisingGateInsideTheRun) {
  struct Case {
    const char* name;
    double afterFirstMinute;  // latest price from 10:00:30
    double later;             // latest price from 10:02:30
    const char* judged;       // log text of the judgement at 10:01:00
    size_t ordersBy10_03;
    int state;
  };
  const Case cases[] = {
      {"rising minute, then above its close", 10.05, 10.06,
       ",1分钟阳线判断暂停,1分钟前最新价10.000000,1分钟后最新价10.050000", 1, kStateStopped},
      {"rising minute, price stays at its close", 10.05, 10.05,
       ",1分钟阳线判断暂停,1分钟前最新价10.000000,1分钟后最新价10.050000", 1, kStateRunning},
      {"falling minute", 9.98, 10.20, ",1分钟阳线判断执行,1分钟前最新价10.000000,1分钟后最新价9.980000", 4, kStateRunning},
  };
  int32_t id = 20;
  for (const auto& c : cases) {
    ++id;
    ClearLogQueue();
    size_t sentBefore = services.SentOrders().size();
    int64_t base = NowTicks();
    // Each case runs on its own day-shifted copy of the schedule: the clock only moves forward.
    int64_t day = (id - 21) * 24LL * 3600 * kTicksPerSecond;
    auto at = [&](int h, int m, int s) { return On(h, m, s) + day; };
    ASSERT_LE(base, at(9, 59, 0)) << c.name;
    clock->AdvanceTo(at(9, 59, 0));
    services.SetQuote("600000_1", 9.90, 9.99, 10.01, 9.0, 11.0);
    TimeSlice sl = MakeSlice(10, 0, 10, 10, 1000, 100, "卖一价");
    sl.start += day;
    sl.end += day;
    sl.risingGate = 1;
    auto s = AddStrategy("SH600000", id, {sl});
    ASSERT_EQ(desk->StartStrategies({id}), 1) << c.name;
    Run(at(9, 59, 59));
    services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
    Run(at(10, 0, 30));
    services.SetQuote("600000_1", c.afterFirstMinute, 9.99, 10.01, 9.0, 11.0);
    Run(at(10, 2, 30));
    services.SetQuote("600000_1", c.later, 9.99, 10.01, 9.0, 11.0);
    Run(at(10, 3, 0) + 500 * kTicksPerMs);
    EXPECT_EQ(LogLinesWith(std::string(",[策略") + std::to_string(id) + "]SH600000" + c.judged).size(), 1u) << c.name;
    EXPECT_EQ(services.SentOrders().size() - sentBefore, c.ordersBy10_03) << c.name;
    EXPECT_EQ(s->m_state.load(), c.state) << c.name;
    if (c.state == kStateStopped) {
      EXPECT_EQ(LogLinesWith(",1分钟阳线判断停止,第一分钟阳线的收盘价10.050000,当前最新价10.060000").size(), 1u) << c.name;
    }
    desk->StopStrategies({id}, kStateManualStop);
  }
}

}  // namespace
}  // namespace twap::testing

namespace twap::testing {
namespace {

// A refused order is final and gives its volume back to the offset once, whichever of the
// refusal message and the '7' report comes first, in both modes.
TEST_F(DeskPathsTest, RefusedOrderReleasesItsVolumeOnce) {
  enum Step { kAccepted, kRejectedReport, kRefusalMessage };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"refusal message, then the '7' report", {kAccepted, kRefusalMessage, kRejectedReport}},
      {"'7' report, then the refusal message", {kAccepted, kRejectedReport, kRefusalMessage}},
      {"'7' report twice", {kAccepted, kRejectedReport, kRejectedReport}},
      {"refusal message before any report", {kRefusalMessage, kRejectedReport}},
  };
  int32_t id = 40;
  int minute = 0;
  for (bool credit : {false, true}) {
    services.credit = credit;  // the desk reads the mode at every step
    for (const auto& c : cases) {
      ++id;
      minute += 5;
      const std::string name = std::string(c.name) + (credit ? " (credit)" : " (stock)");
      clock->AdvanceTo(On(10, minute, 0) - 30 * kTicksPerSecond);
      services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
      auto s = AddStrategy("SH600000", id, {MakeSlice(10, minute, 10, minute + 3, 300, 100)});
      ASSERT_EQ(desk->StartStrategies({id}), 1) << name;
      size_t before = services.SentOrders().size();
      Run(On(10, minute, 0) + 500 * kTicksPerMs);
      auto sent = services.SentOrders();
      ASSERT_EQ(sent.size(), before + 1) << name;
      const OrderEntryRecord entry = sent.back().entry;
      const std::string key = FakeServices::MakeKey(entry.m_orderRef);
      for (Step step : c.steps) {
        if (step == kRefusalMessage) {
          Message m = Message::WithPayload(UM_ORDER_REJECTED, entry);
          desk->HandleMessage(m);
          continue;
        }
        OrderRecord rec = services.Order(entry.m_orderRef);
        rec.m_orderStatus = step == kAccepted ? kStatusAccepted : kStatusRejected;
        Message m = Message::WithPayload(UM_ORDER_REPORT, rec);
        desk->HandleMessage(m);
      }
      EXPECT_EQ(s->m_offsetNumber.load(), 100) << name;
      {
        std::lock_guard<std::mutex> lock(s->m_orderBookMutex);
        const auto& live = credit ? s->m_liveOrdersCredit : s->m_liveOrders;
        bool found = false;
        for (const auto& [slice, book] : live) found = found || book.count(key) != 0;
        EXPECT_FALSE(found) << name << ": the refused order left the live book";
      }
      {
        std::lock_guard<std::mutex> lock(s->m_sentTimeLock);
        EXPECT_EQ(s->m_orderSentTime.count(key), 0u) << name;
      }
      desk->StopStrategies({id}, kStateManualStop);
    }
  }
}

}  // namespace
}  // namespace twap::testing
