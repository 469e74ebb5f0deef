// Start of a strategy that traded earlier today (a restart, or a stop and start): it continues
// from what the day's orders say, or starts afresh when told to. Continuing sends only what was
// neither traded nor is still working, takes the working order over (its cancel time counts from
// when it was placed, its remainder is re-placed by its slice's rules) and counts its fills once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "engine/child_order_record.h"
#include "engine/desk.h"
#include "engine/earlier_executions.h"
#include "support/engine_fixture.h"
#include "platform/atomic_file.h"

namespace twap::testing {
namespace {

class ContinueEarlierTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    clock->AdvanceTo(On(10, 3, 0));
    services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
    m_strategy = AddStrategy("SH600000", 5, {MakeSlice(10, 0, 10, 10, 3000, 100, "买一价", kCancelFullAuto, 30)});
    // An earlier process: one order traded whole, one still working with 200 of 500 traded.
    services.dayOrders = {Earlier(71, "10:01:00", kStatusAllTraded, 1000, 1000),
                          Earlier(72, "10:02:00", kStatusPartTraded, 500, 200),
                          Earlier(73, "10:02:10", kStatusAllTraded, 100, 100, "6")};  // another strategy's
    desk->SetContinueQuestion([this](const Strategy& s, const EarlierExecutions& found) {
      m_asked.push_back({s.m_strategyId, found.tradedVolume});
      return m_continue;
    });
  }
  static OrderRecord Earlier(int ref, const char* at, char status, int volume, int traded, const char* remark = "5") {
    OrderRecord o{};
    o.m_exchange = '1';
    SetRaw(o.m_code, "600000");
    o.m_side = '0';
    SetRaw(o.m_remark, remark);
    SetRaw(o.m_insertTime, at);
    o.m_orderStatus = status;
    o.m_volume = volume;
    o.m_tradedVolume = traded;
    o.m_tradedAmount = traded * 10.0;
    o.m_price = 10.0;
    o.m_frontId = 9;
    o.m_sessionId = 9;
    o.m_orderRef = ref;
    SetRaw(o.m_orderSysId, "OLD" + std::to_string(ref));
    return o;
  }
  int64_t SentVolume() const {
    int64_t v = 0;
    for (const auto& s : const_cast<FakeServices&>(services).SentOrders()) v += s.entry.m_volume;
    return v;
  }
  void Deliver(Message m) {
    desk->HandleMessage(m);
    Settle();
  }

  std::shared_ptr<Strategy> m_strategy;
  bool m_continue = true;
  std::vector<std::pair<int32_t, int64_t>> m_asked;
};

TEST_F(ContinueEarlierTest, ContinuingSendsOnlyTheRestAndTakesTheWorkingOrderOver) {
  ASSERT_EQ(desk->StartStrategies({5}), 1);
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_EQ(m_asked[0], (std::pair<int32_t, int64_t>{5, 1200}));
  EXPECT_EQ(m_strategy->m_tradedVolume.load(), 1200);
  EXPECT_EQ(m_strategy->m_earlierTradedVolume.load(), 1200);
  EXPECT_EQ(m_strategy->CopySlices()[0].volumeToSend, 3000 - 1200 - 300);
  EXPECT_EQ(LogLinesWith(",[策略5]SH600000,今日已有委托2笔,已成交1200股,成交金额12000.00,未完成委托1笔(300股),继续执行:").size(),
            1u);

  // Placed at 10:02:00 with a 30 s cancel time: the run cancels it at once, by its exchange number.
  RunUntil(On(10, 3, 0) + 200 * kTicksPerMs);
  auto cancels = services.SentCancels();
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(std::string(RawOf(cancels[0].cancel.m_orderSysId)), "OLD72");

  // It traded 100 more before the cancel landed: counted once, from the order report; the trade
  // report of the same fill adds nothing.
  OrderRecord cancelled = Earlier(72, "10:02:00", kStatusPartTradeCanceled, 500, 300);
  Deliver(Message::WithPayload(UM_ORDER_REPORT, cancelled));
  TradeRecord fill = TradeOfOrder(72, 10.0, 100);
  SetRaw(fill.m_orderSysId, "OLD72");
  Deliver(Message::WithPayload(UM_TRADE_REPORT, fill));
  EXPECT_EQ(m_strategy->m_tradedVolume.load(), 1300);
  EXPECT_EQ(m_strategy->CopySlices()[0].tradedVolume, 1300);

  // To the end of the slice the strategy sends the rest of its plan and the re-placed remainder,
  // never its plan again.
  RunUntil(On(10, 10, 30), 1000);
  EXPECT_EQ(SentVolume(), 1500 + 200);
}

TEST_F(ContinueEarlierTest, StartingAfreshIgnoresTheEarlierOrders) {
  m_continue = false;
  ASSERT_EQ(desk->StartStrategies({5}), 1);
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_EQ(m_strategy->m_tradedVolume.load(), 0);
  EXPECT_EQ(m_strategy->CopySlices()[0].volumeToSend, 3000);
  EXPECT_EQ(LogLinesWith(",[策略5]SH600000,今日已有委托2笔,已成交1200股,成交金额12000.00,未完成委托1笔(300股),重新开始:").size(),
            1u);
  RunUntil(On(10, 3, 0) + 200 * kTicksPerMs);
  EXPECT_TRUE(services.SentCancels().empty()) << "an order it did not take over is left alone";
}

// A strategy whose plan was traded earlier today, or whose last slice is over, starts as done: its
// figures are what it did earlier today, and nothing is sent.
TEST_F(ContinueEarlierTest, APlanDoneEarlierStartsAsDone) {
  struct Case {
    const char* name;
    int64_t startAt;
    std::vector<OrderRecord> dayOrders;
    int64_t traded;
  };
  const Case cases[] = {
      {"plan traded in full", On(10, 3, 0), {Earlier(71, "10:01:00", kStatusAllTraded, 3000, 3000)}, 3000},
      {"last slice over, short of the plan", On(10, 11, 0), {Earlier(71, "10:01:00", kStatusAllTraded, 1000, 1000)},
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock->AdvanceTo(c.startAt);
    services.dayOrders = c.dayOrders;
    m_strategy->m_state = kStateNeverStarted;
    EXPECT_EQ(desk->StartStrategies({5}), 0);
    EXPECT_EQ(m_strategy->m_state.load(), kStateFinished);
    EXPECT_EQ(m_strategy->m_tradedVolume.load(), c.traded);
    EXPECT_EQ(m_strategy->m_earlierTradedVolume.load(), c.traded);
    EXPECT_NEAR(m_strategy->m_avgTradePrice.load(), 10.0, 1e-9);
    EXPECT_EQ(m_strategy->Picture()->tradedVolume, c.traded);
    RunUntil(NowTicks() + 2 * kTicksPerSecond);
    EXPECT_TRUE(services.SentOrders().empty());
  }
}

// Continuing after a restart gives each earlier order to the slice that made it, as the record of
// child orders says: slice 1's remainder re-placed at 10:11:20, after slice 1 ended, is slice 1's.
// Without the record it goes by its insert time (to slice 2), and the log says so.
TEST_F(ContinueEarlierTest, EarlierOrdersGoToTheSliceThatMadeThem) {
  const std::string path = std::filesystem::temp_directory_path() / "continue_earlier_child_orders.txt";
  struct Case {
    const char* name;
    std::string record;
    int64_t slice1Traded, slice2ToSend;
    size_t byTimeLines;
  };
  const Case cases[] = {
      {"with the record", "20261214,6,9_9_81,0,1,R\n20261214,6,9_9_80,0,1,S\n", 1000, 1000, 0},
      {"without it", "", 0, 0, 1},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLogQueue();
    clock->AdvanceTo(On(10, 15, 0) + run++ * kTicksPerSecond);
    auto s = AddStrategy("SH600000", 6 + 10 * run,
                         {MakeSlice(10, 10, 10, 11, 1000, 1000, "买一价", kCancelFullAuto, 30),
                          MakeSlice(10, 11, 10, 40, 1000, 1000, "买一价", kCancelFullAuto, 30)});
    const std::string remark = std::to_string(s->m_strategyId);
    std::string record = c.record;  // the record names this case's strategy
    for (size_t at = record.find(",6,"); at != std::string::npos; at = record.find(",6,", at + 1)) {
      record.replace(at, 3, "," + remark + ",");
    }
    ASSERT_TRUE(AtomicWriteFile(path, record));
    ASSERT_TRUE(desk->OpenChildOrderRecord(path));
    services.dayOrders = {Earlier(80, "10:10:00", kStatusAllCanceled, 1000, 0, remark.c_str()),
                          Earlier(81, "10:11:20", kStatusAllTraded, 1000, 1000, remark.c_str())};
    ASSERT_EQ(desk->StartStrategies({s->m_strategyId}), 1);
    const std::vector<TimeSlice> slices = s->CopySlices();
    EXPECT_EQ(slices[0].tradedVolume, c.slice1Traded);
    EXPECT_EQ(slices[1].tradedVolume, 1000 - c.slice1Traded);
    EXPECT_EQ(slices[1].volumeToSend, c.slice2ToSend);
    EXPECT_EQ(LogLinesWith("笔委托在委托记录中没有时间片,按委托时间归入时间片").size(), c.byTimeLines);
    desk->StopStrategies({s->m_strategyId}, kStateManualStop);
  }
  std::remove(path.c_str());
}

// The record keeps today's whole lines: another day's, and a line a kill cut short, are dropped.
TEST_F(ContinueEarlierTest, TheRecordOfChildOrdersKeepsTodaysWholeLines) {
  const std::string path = std::filesystem::temp_directory_path() / "child_orders_record_test.txt";
  ASSERT_TRUE(AtomicWriteFile(path, "20261213,5,1_2_1,1,1,S\n20261214,5,1_2_2,1,1,S\n20261214,5,1_2_3,0"));
  ChildOrderRecord record;
  ASSERT_TRUE(record.Open(path, "20261214"));
  EXPECT_EQ(record.SlicesOf(5), (std::map<std::string, int32_t>{{"1_2_2", 1}}));
  record.Append(5, "1_2_4", 2, 3, 'R');
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, &bytes));
  EXPECT_EQ(bytes, "20261214,5,1_2_2,1,1,S\n20261214,5,1_2_4,2,3,R\n");
  ChildOrderRecord again;
  ASSERT_TRUE(again.Open(path, "20261214"));
  int32_t slice = -1;
  EXPECT_TRUE(again.SliceOf(5, "1_2_4", &slice));
  EXPECT_EQ(slice, 2);
  EXPECT_FALSE(again.SliceOf(6, "1_2_4", &slice)) << "another strategy's order";
  std::remove(path.c_str());
}

TEST_F(ContinueEarlierTest, AStrategyWithoutEarlierOrdersIsNotAsked) {
  services.dayOrders.clear();
  ASSERT_EQ(desk->StartStrategies({5}), 1);
  EXPECT_TRUE(m_asked.empty());
  EXPECT_TRUE(LogLinesWith("今日已有委托").empty());
}

}  // namespace
}  // namespace twap::testing
