// The shipped demo scenario loads and its day trades on every demo security, with the opening
// and closing auctions on every security but the connect one.
#include <gtest/gtest.h>

#include <map>

#include "platform/clock.h"
#include "sim/scenario.h"
#include "sim/sim_exchange.h"

namespace twap::sim {
namespace {

// Tallies the snapshots the exchange publishes, by security and by trading phase, and checks each
// book as it arrives. Order, trade and front callbacks are empty because this day places no orders
// of its own.
class CountingSink : public ExchangeSink {
 public:
  void OnOrderReport(const SimOrder&) override {}
  void OnTradeReport(const SimTrade&) override {}
  void OnSnapshot(const SecuritySpec& s, const Book& b, int64_t) override {
    ++snapshots[s.marketKey];
    ++phases[s.marketKey][b.phase];
    // A book with an empty side has a zero price there, which would make the comparison
    // meaningless, so just two-sided books must have the bid strictly under the ask.
    if (b.bid[0] > 0 && b.ask[0] > 0) {
      EXPECT_LT(b.bid[0], b.ask[0]) << s.marketKey;
    }
  }
  void OnFrontDown(Front, int) override {}
  void OnFrontUp(Front) override {}
  std::map<std::string, int> snapshots;
  std::map<std::string, std::map<char, int>> phases;
};

TEST(DemoScenarioTest, LoadsAndPublishesEverySecurityAllDay) {
  Scenario sc;
  std::string error;
  ASSERT_TRUE(LoadScenario(std::string(TWAP_SOURCE_DIR) + "/demo/scenario.ini", &sc, &error)) << error;
  EXPECT_EQ(sc.clock.startSecond, 9 * 3600 + 15 * 60) << "the day shows the opening auction";
  EXPECT_GT(sc.clock.speed, 1);
  for (const char* key : {"SH600000", "SZ000001", "SH688981", "BJ430090", "SZH00700"}) {
    EXPECT_NE(sc.FindSecurity(key), nullptr) << key;
  }
  ASSERT_NE(sc.FindAccount("100001"), nullptr);
  EXPECT_FALSE(sc.FindAccount("100001")->credit);
  bool hasCredit = false;
  for (const AccountSpec& a : sc.accounts) hasCredit = hasCredit || a.credit;
  EXPECT_TRUE(hasCredit);

  CountingSink sink;
  const int64_t day = FromLocal(2026, 3, 2, 0, 0, 0);
  SimExchange ex(sc, day, day + sc.clock.startSecond * kTicksPerSecond, &sink);
  // The run has to include 15:00 itself, because the closing result is published at that second.
  ex.RunUntil(day + 15 * 3600 * kTicksPerSecond);
  for (const char* key : {"SH600000", "SZ000001", "SH688981", "BJ430090"}) {
    // One snapshot every 3 seconds over four hours gives 14400 / 3 = 4800, and the results at
    // 09:25 and 15:00 make 4802.
    EXPECT_EQ(sink.snapshots[key], 4 * 3600 / 3 + 2) << key << ": the trading hours and the two auction results";
    EXPECT_EQ(sink.phases[key][kPhaseAuction], 1) << key << ": 09:25";
    // Three minutes at one snapshot every 3 seconds are 180 / 3 = 60.
    EXPECT_EQ(sink.phases[key][kPhaseClosingAuction], 3 * 60 / 3) << key << ": 14:57-15:00";
    EXPECT_EQ(sink.phases[key][kPhaseClosed], 1) << key << ": 15:00";
  }
  EXPECT_EQ(sink.snapshots["SZH00700"], 4 * 3600 / 3) << "connect securities have no auctions";
}

}  // namespace
}  // namespace twap::sim
