// The shipped demo scenario loads and its day trades on every demo security, with the opening
// and closing auctions on every security but the connect one.
#include <gtest/gtest.h>

#include <map>

#include "platform/clock.h"
#include "sim/scenario.h"
#include "sim/sim_exchange.h"
#include "support/recording_sink.h"

namespace twap::sim {
namespace {

// Reads demo/scenario.ini from the source tree, checks its clock, securities and accounts, then
// runs the day in one RunUntil call from the scenario's start second to 15:00, all as ticks added
// to local midnight. The recording sink gathers the snapshots during the run, and they are counted
// by security and by phase once it is over.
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

  testing::RecordingSink recorded;
  const int64_t day = FromLocal(2026, 3, 2, 0, 0, 0);
  SimExchange ex(sc, day, day + sc.clock.startSecond * kTicksPerSecond, &recorded);
  ex.RunUntil(day + 15 * 3600 * kTicksPerSecond);
  struct Counts {
    std::map<std::string, int> snapshots;
    std::map<std::string, std::map<char, int>> phases;
  } sink;
  for (const auto& shot : recorded.snapshots) {
    ++sink.snapshots[shot.key];
    ++sink.phases[shot.key][shot.book.phase];
    // A side without a price holds 0, so bid and ask are compared just when both are quoted.
    if (shot.book.bid[0] > 0 && shot.book.ask[0] > 0) {
      EXPECT_LT(shot.book.bid[0], shot.book.ask[0]) << shot.key;
    }
  }
  for (const char* key : {"SH600000", "SZ000001", "SH688981", "BJ430090"}) {
    // One snapshot per three seconds over four trading hours gives 4 * 3600 / 3 = 4800, and the
    // two auction results make it 4802. The 3 * 60 / 3 = 60 closing auction snapshots lie within
    // the 4800.
    EXPECT_EQ(sink.snapshots[key], 4 * 3600 / 3 + 2) << key << ": the trading hours and the two auction results";
    EXPECT_EQ(sink.phases[key][kPhaseAuction], 1) << key << ": 09:25";
    EXPECT_EQ(sink.phases[key][kPhaseClosingAuction], 3 * 60 / 3) << key << ": 14:57-15:00";
    EXPECT_EQ(sink.phases[key][kPhaseClosed], 1) << key << ": 15:00";
  }
  EXPECT_EQ(sink.snapshots["SZH00700"], 4 * 3600 / 3) << "connect securities have no auctions";
}

}  // namespace
}  // namespace twap::sim
