// The runner through the desk on a manual clock: start checks and their texts, state transitions,
// the paced orders of a slice, cancel after the cancel time and the re-placed remainder, one-key
// pacing.
#include <gtest/gtest.h>

#include "engine/desk.h"
#include "engine/pricing.h"
#include "engine/strategy_runner.h"
#include "gateway/window_messages.h"
#include "support/engine_fixture.h"

namespace twap::testing {
namespace {

// Each test plays market and broker around a desk: it sets a quotation, adds a strategy whose
// slices define the plan, starts it through the desk or with Start itself, and lets RunUntil carry
// the clock and the run forward. What the run sends is read back from the services double. The
// broker's answers are fed in by hand as messages, so an order stays unreported until a test
// reports it. Results are checked in the strategy's counters, the message boxes and the exact log
// text. Clock, log and services belong to the fixture, so the order of setup, start and clock
// steps matters.
class RunnerTest : public EngineFixture {};

// Each row breaks one rule and expects one box and one log line. The two texts are worded
// separately, so a change to one of them does not carry over to the other.
TEST_F(RunnerTest, StartChecksRefuseWithBoxAndLogLine) {
  struct Case {
    const char* name;
    std::vector<TimeSlice> slices;
    // Rows are in time order because the clock is only moved forward; a row with an earlier time
    // would run at the time of the row before it.
    int64_t now;
    const char* box;
    const char* log;
  };
  // The last figure in the rate lines is the interval in seconds. 100000 shares by 100 are 1000
  // orders: over the full minute that is 0.060 s each, and started at 10:00:30, with 30 s left,
  // 0.030 s. The slice that has not begun is measured from its own start, and the box names it as
  // slice 2 because slice 1, with 10 orders in 10 minutes, passes.
  std::vector<Case> cases = {
      {"no slices", {}, On(9, 0, 0), "策略(SH600000)没有设置时间片，不可启动！", ",[策略1]SH600000,没有设置时间片,不可启动"},
      {"slice total below 100", {MakeSlice(10, 0, 10, 30, 50, 100)}, On(9, 0, 0), "策略(SH600000)时间片1\n总量50设置错误",
       ",[策略1]SH600000,时间片总量设置错误,不可启动,50"},
      {"order volume below the lot", {MakeSlice(10, 0, 10, 30, 1000, 50)}, On(9, 0, 0),
       "策略(SH600000)时间片1\n每笔量50设置错误", ",[策略1]SH600000,时间片每笔量设置错误,不可启动,50"},
      {"more than 5 orders a second in a slice that begins later",
       {MakeSlice(9, 30, 9, 40, 1000, 100), MakeSlice(10, 0, 10, 1, 100000, 100)}, On(9, 0, 0),
       "策略(SH600000)时间片2\n每秒下单数超过5笔\n请重新设置参数!", ",[策略1]SH600000,时间片每笔下单数超过5笔,100,100000,0.060000"},
      {"more than 5 orders a second", {MakeSlice(10, 0, 10, 1, 100000, 100)}, On(10, 0, 0) + 30 * kTicksPerSecond,
       "策略(SH600000)时间片1\n每秒下单数超过5笔\n请重新设置参数!", ",[策略1]SH600000,时间片每笔下单数超过5笔,100,100000,0.030000"},
      {"a slice that ends before it starts", {MakeSlice(11, 0, 10, 30, 1000, 100)}, On(10, 0, 0) + 31 * kTicksPerSecond,
       "策略(SH600000)时间片1\n结束时间10:30:00不晚于开始时间11:00:00",
       ",[策略1]SH600000,时间片结束时间不晚于开始时间,不可启动,11:00:00-10:30:00"},
      {"a slice after the close", {MakeSlice(15, 5, 15, 30, 1000, 100)}, On(10, 0, 0) + 32 * kTicksPerSecond,
       "策略(SH600000)时间片1\n15:05:00-15:30:00不在交易时间09:15:00-15:00:00内",
       ",[策略1]SH600000,时间片不在交易时间内,不可启动,15:05:00-15:30:00"},
  };
  for (auto& c : cases) {
    // All rows use the same strategy number and code, so lines or boxes left from the row before
    // could be counted for this one.
    ClearLogQueue();
    boxes->Clear();
    if (NowTicks() < c.now) clock->AdvanceTo(c.now);
    auto s = std::make_shared<Strategy>("SH600000", 1, desk->Handle());
    s->m_direction = '0';
    s->SetSlices(c.slices);
    EXPECT_FALSE(Start(s, desk->Handle(), desk->Env())) << c.name;
    EXPECT_EQ(s->m_state.load(), 0) << c.name << ": a failed check leaves the state";
    // A hard assertion, because the next line reads the first box and would be out of range if
    // none was shown.
    ASSERT_EQ(boxes->Texts().size(), 1u) << c.name;
    EXPECT_EQ(boxes->Texts()[0], c.box) << c.name;
    EXPECT_EQ(LogLinesWith(c.log).size(), 1u) << c.name;
  }
}

// A code the broker's security list does not hold is refused at the start, with its box and log
// line; without a list from the broker the start goes on as before.
TEST_F(RunnerTest, AnUnknownSecurityIsRefusedWhenTheBrokerServedAList) {
  // The refusal depends on SH601398 being absent from the list the services double serves; adding
  // it there would make this start succeed.
  clock->AdvanceTo(On(9, 0, 0));
  services.securityListServed = true;
  auto s = std::make_shared<Strategy>("SH601398", 1, desk->Handle());
  s->m_direction = '0';
  s->SetSlices({MakeSlice(10, 0, 10, 30, 1000, 100)});
  EXPECT_FALSE(Start(s, desk->Handle(), desk->Env()));
  EXPECT_EQ(s->m_state.load(), 0);
  ASSERT_EQ(boxes->Texts().size(), 1u);
  EXPECT_EQ(boxes->Texts()[0], "策略(SH601398)\n证券代码不在券商的证券列表中，不可启动");
  EXPECT_EQ(LogLinesWith(",[策略1]SH601398,证券代码不在券商的证券列表中,不可启动").size(), 1u);
  // The same strategy object is started again with only the list switched off, so the refusal can
  // have come from nothing else and has left the strategy startable.
  services.securityListServed = false;
  boxes->Clear();
  EXPECT_TRUE(Start(s, desk->Handle(), desk->Env()));
  // This start succeeded, so the run is ended here and not left under way when the test returns.
  Stop(*s, kStateManualStop, desk->Env());
}

// The run of abnormal snapshots is counted per desk: every run the desk starts shares its count (the
// third abnormal snapshot in a row falls back to the last good price, whichever strategy prices
// it), and a second desk keeps a count of its own.
TEST_F(RunnerTest, EachDeskCountsItsOwnAbnormalSnapshots) {
  // Both desks use the same services and loop, which leaves the desk itself as the only thing that
  // can keep the counts apart.
  Desk other(services, &loop);
  PricingRequest r;
  r.quote.hasCode = true;
  // With a last price but no bid, a request priced at the first bid has nothing to price on. The
  // last good price is 9.87, different from the 10.0 here.
  r.quote.last = 10.0;  // no bid and no ask
  r.priceType = kPriceNameBid1;
  r.tickSize = 0.01;
  r.lastGoodPrice = 9.87;
  r.orderCount = 21;
  r.currentOrder = 1;
  ASSERT_NE(desk->Env().badQuotes, nullptr);
  // The order of the calls is the test: this desk counts 1 and 2, the other desk 1, then this desk
  // 3. With a shared count the other desk's call would be the third and would succeed.
  EXPECT_FALSE(PriceOrder(r, *desk->Env().badQuotes).ok);
  EXPECT_FALSE(PriceOrder(r, *desk->Env().badQuotes).ok);
  EXPECT_FALSE(PriceOrder(r, *other.Env().badQuotes).ok) << "the other desk's first abnormal snapshot";
  PricingResult third = PriceOrder(r, *desk->Env().badQuotes);
  EXPECT_TRUE(third.ok && third.usedLastGoodPrice) << "the third abnormal snapshot of the same desk";
  other.Shutdown();
}

// Unlike a failed check, which leaves the state at 0, a plan that is already over moves the
// strategy to finished. The desk still returns 0, as no run began, and the stop text carries the
// number 0.
TEST_F(RunnerTest, StartAfterTheLastSliceFinishesAtOnce) {
  clock->AdvanceTo(On(11, 0, 0));
  auto s = AddStrategy("SH600000", 7, {MakeSlice(9, 30, 10, 0, 1000, 100)});
  EXPECT_EQ(desk->StartStrategies({7}), 0);
  EXPECT_EQ(s->m_state.load(), kStateFinished);
  EXPECT_EQ(LogLinesWith(",[策略7]SH600000第0次停止:时间片结束，策略结束时间10:00:00").size(), 1u);
}

// Started at 09:50, the 09:30 slice is never traded: the log names it, and the planned volume (the
// offset's base) keeps its 2000 shares from the start to the end of the run.
TEST_F(RunnerTest, SlicesOverAtStartAreNamedAndStayPlanned) {
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 5, {MakeSlice(9, 30, 9, 40, 2000, 1000), MakeSlice(10, 0, 10, 2, 3000, 1000)});
  clock->AdvanceTo(On(9, 50, 0));
  ASSERT_EQ(desk->StartStrategies({5}), 1);
  EXPECT_EQ(LogLinesWith(",[策略5]SH600000,启动时已结束的时间片不再执行:1(09:30:00-09:40:00,2000),未执行总量2000").size(),
            1u);
  // Only the skipped slice counts so far. The 10:00 slice adds its 3000 by the end of the run,
  // which makes the 5000 checked below.
  EXPECT_EQ(s->m_plannedVolume.load(), 2000);
  // Two seconds past the end of the last slice, to give the run time to notice the end and finish.
  RunUntil(On(10, 2, 2));
  EXPECT_EQ(s->m_state.load(), kStateFinished);
  EXPECT_EQ(s->m_plannedVolume.load(), 5000);
}

TEST_F(RunnerTest, StopAndPauseTransitions) {
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 2, {MakeSlice(9, 30, 10, 0, 1000, 100)});
  ASSERT_EQ(desk->StartStrategies({2}), 1);
  EXPECT_EQ(s->m_state.load(), kStateRunning);
  EXPECT_EQ(LogLinesWith(",[策略2]SH600000;策略初始化参数成功！").size(), 1u);
  EXPECT_EQ(desk->StartStrategies({2}), 0) << "a running strategy is not started twice";

  // Pausing or stopping a strategy that is already paused is answered with a log line only: the
  // automatic pause stays in force, which is why the start below is a resume.
  desk->StopStrategies({2}, kStateAutoPaused);
  EXPECT_EQ(LogLinesWith(",[策略2]SH600000第1次自动暂停:自动暂停").size(), 1u);
  desk->StopStrategies({2}, kStatePaused);
  EXPECT_EQ(LogLinesWith(",[策略2]SH600000已经暂停！").size(), 1u);
  EXPECT_EQ(s->m_state.load(), kStateAutoPaused);
  desk->StopStrategies({2}, kStateManualStop);
  EXPECT_EQ(LogLinesWith(",[策略2]SH600000已经停止！").size(), 1u);

  ASSERT_EQ(desk->StartStrategies({2}), 1) << "resume from the automatic pause";
  EXPECT_EQ(s->m_startCount.load(), 2);
  desk->StopStrategies({2}, kStateManualStop);
  EXPECT_EQ(s->m_state.load(), kStateManualStop);
  // Stop number 1 although this was the second start: the number is not the start count, and
  // neither the automatic pause nor the stop answered with "already stopped" has raised it.
  EXPECT_EQ(LogLinesWith(",[策略2]SH600000第1次停止:手动停止").size(), 1u);
}

// 10100 by 1000 gives ten orders, the last taking the extra 100, so 1100. The 1800 s of the slice
// divided by ten is 180 s, which puts the last order at 09:57.
TEST_F(RunnerTest, WorkedExampleTenOrdersThreeMinutesApart) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 3, {MakeSlice(9, 30, 10, 0, 10100, 1000, "买一价", 2)});
  clock->AdvanceTo(On(9, 29, 59));
  ASSERT_EQ(desk->StartStrategies({3}), 1);
  RunUntil(On(10, 0, 2));
  auto sent = services.SentOrders();
  ASSERT_EQ(sent.size(), 10u);
  auto lines = LogLinesWith("报单发送成功");
  ASSERT_EQ(lines.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    std::string volume = i == 9 ? "1100" : "1000";
    // The whole line is compared, down to the space before the line end, so any change to the
    // order line's fields, decimals or price levels fails here.
    EXPECT_EQ(lines[i], FormatLocal(On(9, 30, 0) + i * 180 * kTicksPerSecond, "%Y%m%d,%H:%M:%S") +
                            ",[策略3]买入委托,SH600000,9.990," + volume +
                            ",买一价,卖一价10.010,买一价9.990,最新价10.000,买二价9.980,卖二价10.020,买三价9.970,"
                            "卖三价10.030,买四价9.960,卖四价10.040,买五价9.950,卖五价10.050,报单发送成功 \r\n")
        << "order " << i + 1;
    EXPECT_EQ(sent[i].entry.m_volume, i == 9 ? 1100 : 1000) << "order " << i + 1;
    EXPECT_EQ(sent[i].at, On(9, 30, 0) + i * 180 * kTicksPerSecond) << "order " << i + 1 << " leaves at its due time";
    EXPECT_DOUBLE_EQ(sent[i].entry.m_price, 9.99);
  }
  EXPECT_EQ(s->m_state.load(), kStateFinished);
  EXPECT_EQ(LogLinesWith(",[策略3]SH600000,当前时间片1结束,剩余偏移量0").size(), 1u);
  EXPECT_EQ(s->m_orderedVolume.load(), 10100);
}

// One order of 300 in the slice, with a cancel time of 30 s, and the cancel mode 0 that places the
// remainder again; the next test runs the same plan with mode 1.
TEST_F(RunnerTest, OverdueOrderCancelledOnceAndRemainderReplaced) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 4, {MakeSlice(10, 0, 10, 30, 300, 300, "买一价", 0, 30)});
  clock->AdvanceTo(On(9, 59, 0));
  ASSERT_EQ(desk->StartStrategies({4}), 1);
  RunUntil(On(10, 0, 1));
  ASSERT_EQ(services.SentOrders().size(), 1u);
  // The broker accepts it: the report reaches the strategy's live book.
  OrderRecord accepted = services.Order(1);
  // A report goes to the desk as two messages, the report and its view. The test sends both in
  // this order, since nothing here forwards one to the other.
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT, accepted)));
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT_VIEW, accepted)));
  EXPECT_EQ(LogLinesWith("[策略4]买入委托,SH600000,9.990,300,买一价,").size(), 2u) << "order line and first report";
  // The limit itself is not overdue: at exactly 30 s nothing is sent, and the cancel goes one tick
  // later.
  RunUntil(On(10, 0, 30));
  EXPECT_TRUE(services.SentCancels().empty()) << "not yet overdue at the cancel time";
  RunUntil(On(10, 0, 32));
  // Eight more seconds with the cancel still unanswered, time enough for a repeated cancel to
  // show.
  RunUntil(On(10, 0, 40));
  auto cancels = services.SentCancels();
  ASSERT_EQ(cancels.size(), 1u) << "one cancel however long it takes";
  EXPECT_EQ(cancels[0].cancel.m_orderRef, 1);
  EXPECT_EQ(cancels[0].at, On(10, 0, 30) + 1) << "the cancel leaves as soon as the order is overdue";
  EXPECT_EQ(LogLinesWith(",[策略4]撤单,SH600000,9.990,发送撤单成功,1,S1").size(), 1u);

  // Cancelled with 50 traded: 250 remain, 200 are placed again and 50 go to the offset.
  OrderRecord cancelled = accepted;
  cancelled.m_tradedVolume = 50;
  cancelled.m_orderStatus = kStatusPartTradeCanceled;
  // The same final report comes twice. Counted twice, the offset would be 100 and the cancelled
  // volume 500; the log line does appear twice, as checked at the end.
  for (int i = 0; i < 2; ++i) {
    desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT, cancelled)));
    desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT_VIEW, cancelled)));
  }
  EXPECT_EQ(s->m_offsetNumber.load(), 50);
  EXPECT_EQ(s->m_cancelledVolume.load(), 250) << "the second report changes nothing";
  RunUntil(On(10, 0, 42));
  auto sent = services.SentOrders();
  ASSERT_EQ(sent.size(), 2u);
  // Only whole lots of 100 are placed again: of the 250 left, 200 go out and the odd 50 is what
  // the offset holds.
  EXPECT_EQ(sent[1].entry.m_volume, 200);
  EXPECT_EQ(sent[1].entry.m_userInt, 1001) << "chase number: request number of the first order";
  EXPECT_EQ(LogLinesWith(",自动报单,[策略4]撤单成功,SH600000,9.990,总量300,已成交50,未成交250,请求号1001,1,S1").size(), 2u);
}

TEST_F(RunnerTest, SemiAutoCancelModeDoesNotReplace) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 5, {MakeSlice(10, 0, 10, 30, 300, 300, "买一价", 1, 30)});
  clock->AdvanceTo(On(9, 59, 0));
  ASSERT_EQ(desk->StartStrategies({5}), 1);
  RunUntil(On(10, 0, 1));
  OrderRecord o = services.Order(1);
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT, o)));
  o.m_orderStatus = kStatusAllCanceled;
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT, o)));
  EXPECT_EQ(LogLinesWith(",[策略5]SH600000,已撤单不补单,KEY1_2_1,时间片0").size(), 1u);
  // Nothing traded, so all 300 were cancelled, yet none of it moves to the offset: in this mode
  // the volume is neither placed again nor carried over.
  EXPECT_EQ(s->m_offsetNumber.load(), 0);
  RunUntil(On(10, 0, 3));
  EXPECT_EQ(services.SentOrders().size(), 1u);
}

// A run behind its schedule (here: no quotation for its first two minutes) catches up at ten
// scheduled orders a second, never all at once.
TEST_F(RunnerTest, CatchUpSendsAtMostTenScheduledOrdersASecond) {
  // The cancel time of 300 s reaches past the end of the test, so no cancel or replacement mixes
  // with the scheduled orders being counted.
  AddStrategy("SH600000", 9, {MakeSlice(10, 0, 10, 10, 10000, 100, "买一价", 2, 300)});  // one order every 6 s
  clock->AdvanceTo(On(9, 59, 0));
  ASSERT_EQ(desk->StartStrategies({9}), 1);
  RunUntil(On(10, 2, 0));
  EXPECT_TRUE(services.SentOrders().empty()) << "no quotation, no order";
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);  // the orders of 10:00:00 to 10:02:00 are due
  // From 10:00:00 to 10:02:00 at 6 s there are 120 / 6 + 1 = 21 orders due. The next is due at
  // 10:02:06, after this stop, so the 21 are all catch-up. The smaller step lets several orders
  // leave within one second.
  RunUntil(On(10, 2, 3), 10);
  std::map<int64_t, int> perSecond;
  for (const auto& sent : services.SentOrders()) ++perSecond[(sent.at - On(10, 2, 0)) / kTicksPerSecond];
  EXPECT_EQ(services.SentOrders().size(), 21u) << "caught up by 10:02:03";
  EXPECT_EQ(perSecond[0], 10);
  EXPECT_EQ(perSecond[1], 10);
  EXPECT_EQ(perSecond[2], 1);
}

TEST_F(RunnerTest, TradesUpdateTheStrategyAndTheRow) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 6, {MakeSlice(10, 0, 10, 30, 300, 300, "买一价", 2, 30)});
  clock->AdvanceTo(On(9, 59, 0));
  ASSERT_EQ(desk->StartStrategies({6}), 1);
  RunUntil(On(10, 0, 1));
  OrderRecord o = services.Order(1);
  // The order is reported before its trade, so the strategy's book and the order row are there for
  // the trade to update.
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT, o)));
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_ORDER_REPORT_VIEW, o)));
  TradeRecord t = TradeOfOrder(1, 9.99, 100);
  SetRaw(t.m_tradeTime, "10:00:05");
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_TRADE_REPORT, t)));
  EXPECT_EQ(s->m_tradedVolume.load(), 100);
  EXPECT_NEAR(s->m_avgTradePrice.load(), 9.99, 1e-9);
  EXPECT_EQ(s->CopySlices()[0].tradedVolume, 100);
  StrategyOrderRow row;
  ASSERT_TRUE(desk->FindOrderRow("1_2_1", &row));
  EXPECT_EQ(row.tradedVolume, 100);
  // The row keeps the amount in hundredths: 9.99 × 100 shares is 999.00, held as 99900.
  EXPECT_EQ(row.tradedAmount, 99900);
  EXPECT_EQ(LogLinesWith(",[策略6]买入成交,SH600000,价格9.990,成交量100,1,S1,10:00:05").size(), 1u);

  // Same order reference, other system number: the trade is logged as a manual one and the
  // strategy's volume stays at 100, so the reference alone does not make a trade the strategy's
  // own.
  SetRaw(t.m_orderSysId, "X9");
  desk->HandleMessage(*std::make_unique<Message>(Message::WithPayload(UM_TRADE_REPORT, t)));
  EXPECT_EQ(LogLinesWith(",手动报单,买入成交,SH600000,价格9.990,成交量100,1,X9,10:00:05").size(), 1u);
  EXPECT_EQ(s->m_tradedVolume.load(), 100);
}

TEST_F(RunnerTest, OneKeyOrdersFiveSecondsApartAndEndsWhenTraded) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  clock->AdvanceTo(On(10, 0, 0));
  // The slice plans orders of 100, but the one-key run uses the 200 from its own settings and its
  // own 5 s spacing, not the slice's pacing.
  auto s = AddStrategy("SH600000", 8, {MakeSlice(9, 30, 14, 0, 1000, 100)});
  ASSERT_EQ(desk->RunOneKey({8}, OneKey("买一价", 0, 60, 200)), 1);
  EXPECT_EQ(LogLinesWith(",[策略8]SH600000;一键撤补策略初始化参数成功！").size(), 1u);
  RunUntil(On(10, 0, 12));  // one loop pause per step, so every pass happens at its own time
  auto sent = services.SentOrders();
  ASSERT_EQ(sent.size(), 3u) << "at once, then 5 s apart";
  EXPECT_EQ(FormatLocal(sent[1].at, "%H:%M:%S"), "10:00:05");
  EXPECT_EQ(FormatLocal(sent[2].at, "%H:%M:%S"), "10:00:10");
  EXPECT_EQ(sent[0].entry.m_volume, 200);
  // The volume is set directly because only the finishing is tested. The three orders make 600 of
  // 1000, so without it more orders would be due at 10:00:15 and 10:00:20, and the last check
  // would see them.
  s->m_tradedVolume = 1000;
  desk->FinishCompleted();
  EXPECT_EQ(s->m_state.load(), kStateFinished);
  EXPECT_EQ(LogLinesWith(",[策略8]SH600000第1次停止:时间片结束，一键撤补结束时间14:00:00").size(), 1u);
  RunUntil(On(10, 0, 20), 500);
  EXPECT_EQ(services.SentOrders().size(), 3u);
}

// Three conditions must hold together: one-key, finished, and all of the volume traded. After the
// first row each row breaks just one of them.
TEST_F(RunnerTest, OnlyAFinishedOneKeyStrategyThatTradedEverythingBecomesOrdinaryAgain) {
  struct Case {
    const char* what;
    bool oneKey;
    int state;
    int64_t traded;  // of 1000
    bool ends;
  } cases[] = {
      {"finished, everything traded", true, kStateFinished, 1000, true},
      {"finished short of its volume", true, kStateFinished, 900, false},
      {"still running, everything traded", true, kStateRunning, 1000, false},
      {"stopped by hand, everything traded", true, kStateManualStop, 1000, false},
      {"an ordinary strategy", false, kStateFinished, 1000, false},
  };
  int32_t id = 20;
  for (const Case& c : cases) {
    // A new number for each row, because the strategies of earlier rows stay on the desk and the
    // command finds its strategy by number.
    auto s = AddStrategy("SH600000", ++id, {MakeSlice(9, 30, 14, 0, 1000, 100)});
    s->m_oneKey = c.oneKey;
    s->m_state = c.state;
    s->m_tradedVolume = c.traded;
    // The fields were set behind the desk's back, so the picture is published by hand first; the
    // check below then shows that the command publishes its own change.
    s->PublishPicture();
    EXPECT_EQ(desk->EndFinishedOneKey(id), c.ends) << c.what;
    EXPECT_EQ(s->m_oneKey.load(), c.oneKey && !c.ends) << c.what;
    EXPECT_EQ(s->Picture()->oneKey, c.oneKey && !c.ends) << c.what << ": the picture shows the command's result";
    EXPECT_EQ(s->m_state.load(), c.state) << c.what;
  }
  EXPECT_FALSE(desk->EndFinishedOneKey(99)) << "no such strategy";
}

}  // namespace
}  // namespace twap::testing
