// What the strategy counts as traded and as still working, read from its ledger of child orders:
// the resumed start leaves out every share still working (sent, reported or with its trades on
// their way), takes over the paused run's orders under their slice's cancel rules, and a trade
// reported twice counts once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/desk.h"
#include "engine/strategy_runner.h"
#include "gateway/window_messages.h"
#include "support/engine_fixture.h"

namespace twap::testing {
namespace {

class ChildOrdersTest : public EngineFixture {
 protected:
  void OrderReport(const OrderRecord& o) {
    desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT, o)));
    desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT_VIEW, o)));
  }
  void Trade(int ref, const std::string& tradeId, int volume) {
    TradeRecord t = TradeOfOrder(ref, 9.99, volume);
    SetRaw(t.m_tradeId, tradeId);
    SetRaw(t.m_tradeTime, "10:00:02");
    desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_TRADE_REPORT, t)));
  }
  static OrderRecord WithState(OrderRecord o, char status, int traded) {
    o.m_orderStatus = status;
    o.m_tradedVolume = traded;
    o.m_tradedAmount = 9.99 * traded;
    return o;
  }
};

// A strategy paused by a lost connection and resumed sends nothing of what its paused run has
// working, whatever the broker has said of it so far.
TEST_F(ChildOrdersTest, ResumedRunNeverSendsVolumeStillWorking) {
  struct Case {
    const char* name;
    char status;     // 0: no report yet
    int reportedTraded;
    int tradeVolume;  // a trade report that came in before the pause
    int64_t expectedToSend;
  };
  const Case cases[] = {
      {"sent, its report held back", 0, 0, 0, 0},
      {"accepted and working", kStatusAccepted, 0, 0, 0},
      {"part traded, the trade in", kStatusPartTraded, 2000, 2000, 0},
      {"filled, the trade on its way", kStatusAllTraded, 5000, 0, 0},
      {"cancelled with 1000 traded, the trade in", kStatusPartTradeCanceled, 1000, 1000, 4000},
  };
  int32_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++id;
    // Each case on a slice of its own, one after the other.
    services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
    RunUntil(On(10, 2 * id - 1, 50));
    auto s = AddStrategy("SH600000", id, {MakeSlice(10, 2 * id, 10, 2 * id + 1, 5000, 5000, "买一价", kCancelManual, 30)});
    const size_t before = services.SentOrders().size();
    ASSERT_EQ(desk->StartStrategies({id}), 1);
    RunUntil(On(10, 2 * id, 1));
    ASSERT_EQ(services.SentOrders().size(), before + 1);
    const int ref = services.SentOrders().back().entry.m_orderRef;
    if (c.status != 0) OrderReport(WithState(services.Order(ref), c.status, c.reportedTraded));
    if (c.tradeVolume > 0) Trade(ref, "T" + std::to_string(ref), c.tradeVolume);

    desk->StopStrategies({id}, kStateAutoPaused);
    ASSERT_EQ(desk->StartStrategies({id}), 1);
    EXPECT_EQ(s->CopySlices()[0].volumeToSend, c.expectedToSend);
    RunUntil(NowTicks() + 5 * kTicksPerSecond);
    const size_t expectedOrders = before + 1 + (c.expectedToSend > 0 ? 1 : 0);
    EXPECT_EQ(services.SentOrders().size(), expectedOrders);
    desk->StopStrategies({id}, kStateManualStop);
  }
}

// The paused run's working order stays under its slice's cancel rule after the resume, and its
// remainder is placed again as the slice's cancel mode says.
TEST_F(ChildOrdersTest, ResumedRunReplacesTheRemainderOfThePausedRunsOrder) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 7, {MakeSlice(10, 0, 10, 30, 1000, 1000, "买一价", kCancelFullAuto, 30)});
  clock->AdvanceTo(On(9, 59, 0));
  ASSERT_EQ(desk->StartStrategies({7}), 1);
  RunUntil(On(10, 0, 1));
  ASSERT_EQ(services.SentOrders().size(), 1u);
  OrderRecord accepted = services.Order(1);
  OrderReport(accepted);
  RunUntil(On(10, 0, 5));
  desk->StopStrategies({7}, kStateAutoPaused);
  RunUntil(On(10, 0, 10));
  ASSERT_EQ(desk->StartStrategies({7}), 1);
  EXPECT_EQ(s->CopySlices()[0].volumeToSend, 0);
  RunUntil(On(10, 0, 32));
  ASSERT_EQ(services.SentCancels().size(), 1u) << "the earlier run's order is cancelled when overdue";
  OrderReport(WithState(accepted, kStatusPartTradeCanceled, 300));
  Trade(1, "T1", 300);
  RunUntil(On(10, 0, 34));
  auto sent = services.SentOrders();
  ASSERT_EQ(sent.size(), 2u) << "its remainder is placed again";
  EXPECT_EQ(sent[1].entry.m_volume, 700);
  EXPECT_GT(sent[1].entry.m_userInt, 0) << "as a re-place";
  EXPECT_EQ(s->m_tradedVolume.load(), 300);
}

// A trade reported twice (same trade number, same exchange order number) is counted, shown and
// logged as a trade once; a repeated order report changes nothing.
TEST_F(ChildOrdersTest, ATradeReportedTwiceCountsOnce) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 8, {MakeSlice(10, 0, 10, 30, 300, 300, "买一价", 2, 30)});
  int strategyTrades = 0;
  DeskObserver observer;
  observer.onStrategyTrade = [&](int32_t, const std::string&, const TradeRecord&) { ++strategyTrades; };
  desk->SetObserver(observer);
  clock->AdvanceTo(On(9, 59, 0));
  ASSERT_EQ(desk->StartStrategies({8}), 1);
  RunUntil(On(10, 0, 1));
  OrderRecord o = services.Order(1);
  OrderReport(o);
  for (int i = 0; i < 2; ++i) {
    OrderReport(WithState(o, kStatusPartTraded, 100));
    Trade(1, "T1", 100);
  }
  OrderReport(WithState(o, kStatusAccepted, 0));  // late: older than what is known
  Trade(1, "T2", 100);
  EXPECT_EQ(s->m_tradedVolume.load(), 200);
  EXPECT_NEAR(s->m_tradeAmount.load(), 1998.0, 1e-6);
  EXPECT_EQ(s->CopySlices()[0].tradedVolume, 200);
  EXPECT_EQ(strategyTrades, 2);
  StrategyOrderRow row;
  ASSERT_TRUE(desk->FindOrderRow("1_2_1", &row));
  EXPECT_EQ(row.tradedVolume, 200);
  EXPECT_EQ(LogLinesWith(",[策略8]SH600000,重复成交回报,不再计入,成交编号T1,S1,成交量100").size(), 1u);
  EXPECT_EQ(LogLinesWith(",[策略8]买入成交,SH600000,价格9.990,成交量100,1,S1,").size(), 2u);
  ChildOrder entry;
  ASSERT_TRUE(s->m_ledger.Find("1_2_1", &entry));
  EXPECT_EQ(entry.reportedTraded, 100) << "the late report did not turn the order back";
  EXPECT_EQ(s->m_ledger.InFlight(), 100);
}

// The figures the report reads: the volume still owed when the strategy stopped (cancel all clears
// the offset itself), and every child order of the day the ledger holds.
TEST_F(ChildOrdersTest, OwedAtTheEndAndOrderedOfTheDay) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 9, {MakeSlice(10, 0, 10, 1, 1000, 1000, "买一价", kCancelFullAuto, 300)});
  clock->AdvanceTo(On(9, 59, 0));
  ASSERT_EQ(desk->StartStrategies({9}), 1);
  RunUntil(On(10, 0, 1));
  OrderRecord o = services.Order(1);
  OrderReport(o);
  s->AddOffset(300);  // as an order refused at the counter leaves it
  RunUntil(On(10, 1, 2));
  EXPECT_EQ(s->m_state.load(), kStateFinished);
  EXPECT_EQ(s->m_offsetNumber.load(), 0) << "cancel all clears the offset";
  s->PublishPicture();
  EXPECT_EQ(s->Picture()->owedAtEnd, 300);
  EXPECT_EQ(s->Picture()->dayOrderedVolume, 1000);
}

}  // namespace
}  // namespace twap::testing
