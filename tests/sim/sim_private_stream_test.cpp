// The private stream across a broken trading connection: an order that fills while the front is
// down is reported after the login again when the stream resumes (SubscribePrivateStream(1), as
// the sessions subscribe), once and in order; with the quick mode nothing missed is resent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/sim_apis.h"
#include "support/sim_fixture.h"

namespace twap {
namespace {

using testing::SimFixture;
using testing::StockCallbackRecorder;

// A buy at 9.99 rests below ask 1 (10.00) until SH600000 drops to its lower limit at 10:00:05;
// the 10:00:06 snapshot fills it while the trading front is down (10:00:04 to 10:00:09).
std::string Scenario() {
  return SimFixture::SmallScenario() +
         "[faults]\n"
         "d = 10:00:04 disconnect trade 5\n"
         "l = 10:00:05 limit_down SH600000 10\n";
}

struct StreamCase {
  int mode;
  bool resent;
};

class SimPrivateStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SimPrivateStreamTest, FillDuringADisconnectionAfterTheLoginAgain) {
  const StreamCase c = GetParam();
  SimFixture fx(Scenario());
  StockCallbackRecorder recorder;
  auto api = sim::CreateSimStockTraderApi();
  ASSERT_TRUE(testing::StartAndLogIn(*api, recorder, fx.Address(), 1, c.mode));

  fx.AdvanceSeconds(1);
  OrderEntryRecord e = testing::LimitOrderEntry("100001", "600000", '0', 9.99, 100, 1);
  SetRaw(e.m_shareholderId, "A000000001");
  ASSERT_EQ(api->InsertOrder(&e, 2), 0);
  ASSERT_TRUE(recorder.WaitFor("order:2"));

  fx.AdvanceTo(SimFixture::At(10, 0, 4));
  ASSERT_TRUE(recorder.WaitFor("disconnected:4097"));
  fx.AdvanceTo(SimFixture::At(10, 0, 8));
  EXPECT_EQ(recorder.Count("order:4"), 0) << "nothing reaches a broken connection";
  fx.AdvanceTo(SimFixture::At(10, 0, 9));
  ASSERT_TRUE(recorder.WaitFor("connected", 2));
  LoginRecord login = testing::MakeLogin("100001", "123456");
  ASSERT_EQ(api->UserLogin(&login, 3), 0);
  ASSERT_TRUE(recorder.WaitFor("login:0", 2));
  // A later request's answer arrives behind anything resent with the login.
  QueryFundsRequest f{};
  ASSERT_EQ(api->QueryFunds(&f, 4), 0);
  ASSERT_TRUE(recorder.WaitFor("rsp:Funds:1"));

  std::vector<std::string> events = recorder.Events();
  auto after = std::find(events.begin(), events.end(), "disconnected:4097");
  after = std::find(after, events.end(), "login:0");
  std::vector<std::string> resent(after + 1, std::find(after, events.end(), "rsp:Funds:1"));
  if (c.resent) {
    EXPECT_EQ(resent, (std::vector<std::string>{"order:4", "trade"})) << "mode " << c.mode;
  } else {
    EXPECT_TRUE(resent.empty()) << "mode " << c.mode << ": " << resent.front();
  }
  EXPECT_EQ(recorder.Count("order:2"), 1) << "what was delivered is not delivered again";
  api->ReleaseApi();
}

INSTANTIATE_TEST_SUITE_P(Modes, SimPrivateStreamTest,
                         ::testing::Values(StreamCase{1, true},    // resume: the sessions' mode
                                           StreamCase{2, false}));  // quick: only what comes next

}  // namespace
}  // namespace twap
