// The participation cap: the room it leaves on a market that trades nothing, little and much, in
// whole lots and never below the smallest order; and a run whose orders it holds back, carries to
// the next order time, caps on the last order too and reports what it left unsent.
#include "engine/child_order_shaping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pacing.h"
#include "support/engine_fixture.h"

namespace twap::testing {
namespace {

TEST(ParticipationCapTest, RoomOnMarketsThatTradeNothingLittleAndMuch) {
  // Source: room = cap % of the market's volume since the slice started, less the strategy's own.
  struct Case {
    const char* what;
    int32_t cap;
    double market;
    int64_t own;
    int64_t room;
  } cases[] = {
      {"a market that trades nothing", 20, 0, 0, 0},
      {"a little: 20 % of 2,000", 20, 2000, 0, 400},
      {"a little, part of it already ours", 20, 2000, 300, 100},
      {"ours above the cap already (the market slowed)", 20, 2000, 700, 0},
      {"much", 20, 5'000'000, 10'000, 990'000},
      {"fractions of a share round down", 15, 999, 0, 149},
      {"100 % is the market itself", 100, 2000, 0, 2000},
      {"cap off", 0, 2000, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParticipationRoom(c.cap, c.market, c.own), c.room) << c.what;
}

TEST(ParticipationCapTest, OrderWithinRoomInWholeLots) {
  struct Case {
    const char* what;
    int64_t volume, room;
    int32_t lot;
    int64_t minOrder;
    int64_t send;
  } cases[] = {
      {"fits whole", 1000, 1000, 100, 100, 1000},
      {"fits whole with an odd remainder", 1050, 1100, 100, 100, 1050},
      {"whole lots of the room", 1000, 450, 100, 100, 400},
      {"less than a lot of room", 1000, 99, 100, 100, 0},
      {"no room", 1000, 0, 100, 100, 0},
      {"STAR: single shares, at least 200", 1000, 250, 1, 200, 250},
      {"STAR: room below 200 holds the order", 1000, 199, 1, 200, 0},
      {"nothing to send", 0, 500, 100, 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VolumeWithinRoom(c.volume, c.room, c.lot, c.minOrder), c.send) << c.what;
}

class CappedRunTest : public EngineFixture {
 protected:
  // The day's volume before the slice and a thin market of 2,000 shares a minute after 09:30.
  void SetMarketVolume(int64_t t) {
    const int64_t seconds = std::max<int64_t>(0, (t - On(9, 30, 0)) / kTicksPerSecond);
    std::lock_guard<std::mutex> l(services.mu);
    services.quotes["600000_1"]->m_volume = static_cast<double>(50'000 + seconds * 2000 / 60);
  }
  double MarketSinceStart(int64_t t) {
    const int64_t seconds = std::max<int64_t>(0, (t - On(9, 30, 0)) / kTicksPerSecond);
    return static_cast<double>(seconds * 2000 / 60);
  }
  void RunSecondsUntil(int64_t until) {
    while (NowTicks() < until) {
      const int64_t next = std::min(until, NowTicks() + kTicksPerSecond);
      SetMarketVolume(next);  // the snapshot of that second is there when its passes run
      driver->RunTo(next);
    }
  }
};

TEST_F(CappedRunTest, HeldVolumeGoesToTheNextOrderAndWhatIsLeftIsReported) {
  // 10,000 shares over ten minutes (ten orders of 1,000) against 2,000 shares a minute, capped at
  // 20 %: the first order finds no market volume yet, each later one may add 400 shares; the orders
  // do not trade, so what is working counts against the cap.
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 4, {MakeSlice(9, 30, 9, 40, 10000, 1000, "买一价", 2)});
  s->SetChildOrders({20, 0, 0});
  clock->AdvanceTo(On(9, 29, 59));
  ASSERT_EQ(desk->StartStrategies({4}), 1);
  RunSecondsUntil(On(9, 40, 3));

  const auto sent = services.SentOrders();
  ASSERT_EQ(sent.size(), 9u);
  int64_t total = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    total += sent[i].entry.m_volume;
    EXPECT_EQ(sent[i].entry.m_volume, 400) << "order " << i + 2;
    EXPECT_EQ(sent[i].at, On(9, 31, 0) + static_cast<int64_t>(i) * 60 * kTicksPerSecond) << "order " << i + 2;
    EXPECT_LE(static_cast<double>(total), 0.2 * MarketSinceStart(sent[i].at)) << "order " << i + 2;
  }
  EXPECT_EQ(LogLinesWith(",[策略4]SH600000,参与率上限20%:时间片1市场成交0股,本策略已成交及在途0股,本笔报0股,暂缓1000股").size(), 1u);
  EXPECT_EQ(LogLinesWith(",[策略4]SH600000,参与率上限20%:时间片1市场成交2000股,本策略已成交及在途0股,本笔报400股,暂缓1600股").size(), 1u);
  // The last order is capped too; the rest is not forced out.
  EXPECT_EQ(LogLinesWith("本笔报400股,暂缓6400股").size(), 1u);
  EXPECT_EQ(CapLeftVolume(*s), 6400);
  EXPECT_EQ(s->Picture()->capHeldVolume, 6400);
  EXPECT_EQ(s->m_state.load(), kStateFinished);
  desk->EmergencyStop();
  driver->RunUntil(NowTicks() + 5 * kTicksPerSecond, [&] { return desk->ActiveWork() == 0; });
  EXPECT_EQ(LogLinesWith(",参与率上限20%,未报出6400股").size(), 1u) << "the run summary";
}

TEST_F(CappedRunTest, TheHeldVolumeOfASliceStaysInItsSlice) {
  // Two slices; the first ends with volume held, which the second slice does not take on.
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 5,
                       {MakeSlice(9, 30, 9, 32, 2000, 1000, "买一价", 2), MakeSlice(9, 32, 9, 34, 2000, 1000, "买一价", 2)});
  s->SetChildOrders({50, 0, 0});
  clock->AdvanceTo(On(9, 29, 59));
  ASSERT_EQ(desk->StartStrategies({5}), 1);
  RunSecondsUntil(On(9, 34, 3));
  const auto sent = services.SentOrders();
  // Slice 1: 09:30 nothing (held 1,000), 09:31 room 1,000 of 2,000 wanted. Slice 2 counts its
  // own market volume from its first pass, when slice 1's last second is over (09:32:01, 33
  // shares later): 09:32 nothing, 09:33 half of 1,967 in whole lots.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].entry.m_volume, 1000);
  EXPECT_EQ(sent[0].at, On(9, 31, 0));
  EXPECT_EQ(sent[1].entry.m_volume, 900);
  EXPECT_EQ(sent[1].at, On(9, 33, 0));
  EXPECT_EQ(CapLeftVolume(*s), 1000 + 1100);
}

}  // namespace
}  // namespace twap::testing
