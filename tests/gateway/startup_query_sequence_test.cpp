// The start-up query sequence: one query at a time, each wait ended only by the answer to the
// request it sent, the failure texts, QryOldTrade, the time limit and closing.
#include "gateway/startup_query_sequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gateway/query_event.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"

namespace twap {
namespace {

// Steps that record what was sent and are answered by the test.
class FakeQueries {
 public:
  QueryStep Step(const char* name, int result = 0, bool oldTrades = false) {
    const std::string n = name;
    return QueryStep{[this, n, result](int id) {
                       std::lock_guard<std::mutex> lock(mu_);
                       sent_.push_back({n, id});
                       return result;
                     },
                     failureTexts_.emplace_back(std::make_unique<std::string>("%s," + n + " failed\r\n"))->c_str(),
                     oldTrades};
  }
  std::vector<std::pair<std::string, int>> Sent() {
    std::lock_guard<std::mutex> lock(mu_);
    return sent_;
  }
  size_t Count() { return Sent().size(); }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, int>> sent_;
  std::vector<std::unique_ptr<std::string>> failureTexts_;
};

class StartupQuerySequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>(FromLocal(2026, 12, 14, 9, 0, 0));
    InstallClock(clock_);
    ClearLogQueue();
    g_startupFlag = 1;
    dir_ = std::filesystem::temp_directory_path() / ("twap_seq_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    options_.configPath = (dir_ / "config.ini").string();
    options_.nextRequestId = [this] { return ++counter_; };
  }
  void TearDown() override {
    seq_.Stop();
    g_startupFlag = 1;
    InstallClock(std::make_shared<SystemClock>());
    std::filesystem::remove_all(dir_);
  }
  // Waits (real time, bounded) until `n` queries were sent.
  bool WaitSent(size_t n) {
    for (int i = 0; i < 5000 && q_.Count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return q_.Count() >= n;
  }
  bool WaitFinished() {
    for (int i = 0; i < 5000 && !seq_.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return seq_.Finished();
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(g_logLock);
    return {g_logLines.begin(), g_logLines.end()};
  }

  std::shared_ptr<ManualClock> clock_;
  std::filesystem::path dir_;
  StartupQuerySequence::Options options_;
  std::atomic<int> counter_{100};
  FakeQueries q_;
  StartupQuerySequence seq_;
};

TEST_F(StartupQuerySequenceTest, OneQueryAtATimeAndOnlyTheAwaitedAnswerMovesOn) {
  seq_.StartSteps({q_.Step("funds"), q_.Step("positions")}, options_);
  ASSERT_TRUE(WaitSent(1));
  SignalQueryComplete(999);  // an answer to some other request (the refresh chain)
  SignalQueryComplete(100);  // an older number
  EXPECT_EQ(q_.Count(), 1u);
  EXPECT_FALSE(seq_.Finished());
  SignalQueryComplete(101);
  ASSERT_TRUE(WaitSent(2));
  EXPECT_EQ(q_.Sent()[1], (std::pair<std::string, int>("positions", 102)));
  EXPECT_EQ(g_startupFlag.load(), 1);
  SignalQueryComplete(102);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(seq_.ExitCode(), kStartupQueriesDone);
  EXPECT_EQ(g_startupFlag.load(), 0);
  // After the sequence, answers no longer reach the event.
  GetQueryEvent().Expect(103);
  SignalQueryComplete(103);
  EXPECT_EQ(GetQueryEvent().Wait(0), QueryEvent::WaitResult::kTimedOut);
}

TEST_F(StartupQuerySequenceTest, SendFailureEndsWithTheStepText) {
  seq_.StartSteps({q_.Step("funds"), q_.Step("positions", -1), q_.Step("holders")}, options_);
  ASSERT_TRUE(WaitSent(1));
  SignalQueryComplete(101);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(seq_.ExitCode(), kStartupQueriesFailed);
  EXPECT_EQ(seq_.FailedStep(), 1);
  EXPECT_EQ(q_.Count(), 2u);
  EXPECT_EQ(g_startupFlag.load(), 1);
  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "20261214 09:00:00,positions failed\r\n");
}

TEST_F(StartupQuerySequenceTest, AnswerThatNeverComesEndsAtTheTimeLimit) {
  options_.timeoutSeconds = 30;
  seq_.StartSteps({q_.Step("funds"), q_.Step("positions")}, options_);
  ASSERT_TRUE(WaitSent(1));
  SignalQueryComplete(101);
  ASSERT_TRUE(WaitSent(2));
  clock_->AdvanceMs(29'999);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(seq_.Finished());  // nothing at t-1
  clock_->AdvanceMs(1);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(seq_.ExitCode(), kStartupQueriesFailed);
  EXPECT_EQ(seq_.FailedStep(), 1);
  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "20261214 09:00:30,positions failed\r\n");
}

TEST_F(StartupQuerySequenceTest, OldTradeStepsFollowQryOldTradeWhenReached) {
  struct Case { const char* value; size_t expectedSent; } cases[] = {{nullptr, 2}, {"0", 2}, {"1", 4}, {"2", 2}};
  for (const auto& c : cases) {
    std::filesystem::remove(options_.configPath);
    if (c.value) IniFile::WriteString(options_.configPath, "COMM", "QryOldTrade", c.value);
    FakeQueries q;
    counter_ = 100;
    g_startupFlag = 1;
    StartupQuerySequence seq;
    seq.StartSteps({q.Step("commission"), q.Step("orders", 0, true), q.Step("trades", 0, true), q.Step("ticks")},
                   options_);
    for (int id = 101; id <= 104; ++id) {
      for (int i = 0; i < 5000 && q.Count() < static_cast<size_t>(id - 100) && !seq.Finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      SignalQueryComplete(id);
    }
    for (int i = 0; i < 5000 && !seq.Finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(seq.Finished()) << (c.value ? c.value : "missing");
    EXPECT_EQ(q.Count(), c.expectedSent) << (c.value ? c.value : "missing");
    EXPECT_EQ(q.Sent().back().first, "ticks");
    EXPECT_EQ(seq.ExitCode(), kStartupQueriesDone);
  }
}

TEST_F(StartupQuerySequenceTest, StopWakesTheWaitAndSendsNothingMore) {
  seq_.StartSteps({q_.Step("funds"), q_.Step("positions")}, options_);
  ASSERT_TRUE(WaitSent(1));
  seq_.Stop();
  EXPECT_TRUE(seq_.Finished());
  EXPECT_EQ(seq_.ExitCode(), kStartupQueriesFailed);
  EXPECT_EQ(q_.Count(), 1u);
  EXPECT_TRUE(Log().empty());  // closing is silent
}

}  // namespace
}  // namespace twap
