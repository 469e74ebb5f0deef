// The start-of-day total assets: taken on the first funds answer by default, or, when the owner of
// the start-up queries defers it, only once those queries have completed (the first funds answer
// arrives before the positions).
#include <gtest/gtest.h>

#include <vector>

#include "engine/desk.h"
#include "support/engine_fixture.h"
#include "support/recording_desk_sessions.h"
#include "gateway/window_messages.h"

namespace twap::testing {
namespace {

class DeskStartupTotalTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    desk->Shutdown();
    MakeDesk(&sessions);
    DeskObserver o;
    o.onTotalAssets = [this](double total, bool startup) { shown.push_back({total, startup}); };
    desk->SetObserver(std::move(o));
  }
  // A funds answer while the store holds `total`.
  void FundsAnswer(double total) {
    sessions.total = total;
    desk->Handle().Post(UM_FUNDS_UPDATED);
    loop.ProcessPending();
  }
  void QueriesDone(double total) {
    sessions.total = total;
    desk->Handle().Post(UM_DESK_STARTUP_QUERIES_DONE);
    loop.ProcessPending();
  }
  size_t StartLines() { return LogLinesWith(",总资产=").size(); }

  struct Shown {
    double total;
    bool startup;
    bool operator==(const Shown&) const = default;
  };
  RecordingSessions sessions;
  std::vector<Shown> shown;
};

TEST_F(DeskStartupTotalTest, DeferredTotalIsTakenWhenTheStartupQueriesEnd) {
  desk->DeferInitialTotalAssets();
  FundsAnswer(1'000'000);  // cash only: the positions are not in yet
  EXPECT_EQ(desk->InitialTotalAssets(), 0);
  EXPECT_EQ(desk->TotalAssets(), 1'000'000);
  EXPECT_EQ(StartLines(), 0u);

  QueriesDone(1'201'800);
  EXPECT_EQ(desk->InitialTotalAssets(), 1'201'800);
  EXPECT_EQ(LogLinesWith(",总资产=1201800.00 \r\n").size(), 1u);

  // Later answers and a second end of queries (a second start-up) only move the current total.
  FundsAnswer(1'300'000);
  QueriesDone(1'400'000);
  EXPECT_EQ(desk->InitialTotalAssets(), 1'201'800);
  EXPECT_EQ(desk->TotalAssets(), 1'400'000);
  EXPECT_EQ(StartLines(), 1u);
  EXPECT_EQ(shown, (std::vector<Shown>{{1'000'000, false}, {1'201'800, true}, {1'300'000, false}, {1'400'000, false}}));
}

TEST_F(DeskStartupTotalTest, WithoutDeferringTheFirstFundsAnswerGivesIt) {
  FundsAnswer(1'000'000);
  QueriesDone(1'201'800);
  EXPECT_EQ(desk->InitialTotalAssets(), 1'000'000);
  EXPECT_EQ(desk->TotalAssets(), 1'201'800);
  EXPECT_EQ(StartLines(), 1u);
  EXPECT_EQ(shown, (std::vector<Shown>{{1'000'000, true}, {1'201'800, false}}));
}

}  // namespace
}  // namespace twap::testing
