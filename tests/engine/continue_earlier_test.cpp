// Start of a strategy that traded earlier today (a restart, or a stop and start): it continues
// from what the day's orders say, or starts afresh when told to. Continuing sends only what was
// neither traded nor is still working, takes the working order over (its cancel time counts from
// when it was placed, its remainder is re-placed by its slice's rules) and counts its fills once.
#include <gtest/gtest.h>

#include "engine/desk.h"
#include "engine/earlier_executions.h"
#include "engine_fixture.h"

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

TEST_F(ContinueEarlierTest, AStrategyWithoutEarlierOrdersIsNotAsked) {
  services.dayOrders.clear();
  ASSERT_EQ(desk->StartStrategies({5}), 1);
  EXPECT_TRUE(m_asked.empty());
  EXPECT_TRUE(LogLinesWith("今日已有委托").empty());
}

}  // namespace
}  // namespace twap::testing
