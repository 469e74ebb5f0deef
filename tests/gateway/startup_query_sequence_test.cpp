// The start-up query sequence: one query at a time, each wait ended only by the answer to the
// request it sent, the failure texts, QryOldTrade, the time limit and closing.
#include "gateway/startup_query_sequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gateway/query_event.h"
#include "gateway/store.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "support/log_lines.h"
#include "support/waits.h"

namespace twap {
namespace {

// Steps that record what was sent and are answered by the test.
class FakeQueries {
 public:
  QueryStep Step(const char* name, int result = 0, bool oldTrades = false) {
    const std::string n = name;
    return QueryStep{[this, n, result](int id) {
                       std::lock_guard<std::mutex> lock(m_mu);
                       m_sent.push_back({n, id});
                       m_cv.notify_all();
                       return result;
                     },
                     m_failureTexts.emplace_back(std::make_unique<std::string>("%s," + n + " failed\r\n"))->c_str(),
                     oldTrades};
  }
  std::vector<std::pair<std::string, int>> Sent() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_sent;
  }
  size_t Count() { return Sent().size(); }
  // Waits (real time, bounded) until `n` queries were sent.
  bool WaitSent(size_t n) {
    std::unique_lock<std::mutex> lock(m_mu);
    return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_sent.size() >= n; });
  }

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::vector<std::pair<std::string, int>> m_sent;
  // Each text is held by pointer because the steps keep its c_str(). Strings stored directly in
  // the vector could move when it grows, leaving earlier steps with dangling pointers.
  std::vector<std::unique_ptr<std::string>> m_failureTexts;
};

class StartupQuerySequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clock = std::make_shared<ManualClock>(FromLocal(2026, 12, 14, 9, 0, 0));
    InstallClock(m_clock);
    ClearLogQueue();
    m_dir = std::filesystem::temp_directory_path() / ("twap_seq_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    m_options.configPath = (m_dir / "config.ini").string();
    m_options.nextRequestId = [this] { return ++m_counter; };
  }
  void TearDown() override {
    m_seq.Stop();
    InstallClock(std::make_shared<SystemClock>());
    std::filesystem::remove_all(m_dir);
  }
  // Waits (real time, bounded) until `n` queries were sent.
  bool WaitSent(size_t n) { return m_queries.WaitSent(n); }
  bool WaitFinished() { return testing::PollUntil([&] { return m_seq.Finished(); }); }
  std::vector<std::string> Log() {
    return testing::AllLogLines();
  }

  std::shared_ptr<ManualClock> m_clock;
  std::filesystem::path m_dir;
  StartupQuerySequence::Options m_options;
  std::atomic<int> m_counter{100};
  FakeQueries m_queries;
  Store m_store;
  // Declared last so that it is destroyed first, before the store and the queries it uses.
  StartupQuerySequence m_seq{m_store};
};

TEST_F(StartupQuerySequenceTest, OneQueryAtATimeAndOnlyTheAwaitedAnswerMovesOn) {
  m_seq.StartSteps({m_queries.Step("funds"), m_queries.Step("positions")}, m_options);
  ASSERT_TRUE(WaitSent(1));
  SignalQueryComplete(m_store, 999);  // an answer to some other request (the refresh chain)
  SignalQueryComplete(m_store, 100);  // an older number
  EXPECT_EQ(m_queries.Count(), 1u);
  EXPECT_FALSE(m_seq.Finished());
  SignalQueryComplete(m_store, 101);
  ASSERT_TRUE(WaitSent(2));
  // Id 102 shows that the two foreign answers neither moved the sequence on nor used up a request
  // number.
  EXPECT_EQ(m_queries.Sent()[1], (std::pair<std::string, int>("positions", 102)));
  EXPECT_EQ(m_store.m_startupFlag.load(), 1);
  SignalQueryComplete(m_store, 102);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesDone);
  EXPECT_EQ(m_store.m_startupFlag.load(), 0);
  // After the sequence, answers no longer reach the event.
  m_store.m_queryEvent.Expect(103);
  SignalQueryComplete(m_store, 103);
  // Wait(0) does not block. Since 103 was both expected and signalled, a timeout can only mean
  // that the signal was not passed on to the event.
  EXPECT_EQ(m_store.m_queryEvent.Wait(0), QueryEvent::WaitResult::kTimedOut);
}

TEST_F(StartupQuerySequenceTest, SendFailureEndsWithTheStepText) {
  m_seq.StartSteps({m_queries.Step("funds"), m_queries.Step("positions", -1), m_queries.Step("holders")}, m_options);
  ASSERT_TRUE(WaitSent(1));
  SignalQueryComplete(m_store, 101);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesFailed);
  // Steps count from 0, so 1 is "positions". It was recorded as sent although it returned -1,
  // which makes the count 2; "holders" was never reached.
  EXPECT_EQ(m_seq.FailedStep(), 1);
  EXPECT_EQ(m_queries.Count(), 2u);
  EXPECT_EQ(m_store.m_startupFlag.load(), 1);
  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "20261214 09:00:00,positions failed\r\n");
}

TEST_F(StartupQuerySequenceTest, AnswerThatNeverComesEndsAtTheTimeLimit) {
  m_options.timeoutSeconds = 30;
  m_seq.StartSteps({m_queries.Step("funds"), m_queries.Step("positions")}, m_options);
  ASSERT_TRUE(WaitSent(1));
  SignalQueryComplete(m_store, 101);
  ASSERT_TRUE(WaitSent(2));
  // The limit counts from the second query: the sequence waits on the clock until 30 s after it.
  const int64_t limit = m_clock->Now() + 30'000 * kTicksPerMs;
  ASSERT_TRUE(testing::PollUntil([&] { return m_store.m_queryEvent.WaitingUntil() == limit; }))
      << "waits until " << m_store.m_queryEvent.WaitingUntil() << ", not " << limit;
  // Nothing at t-1: the sequence is back asleep until the limit and has not ended.
  m_clock->AdvanceMs(29'999);
  EXPECT_TRUE(testing::AsleepUntilWithout(*m_clock, limit, [&] { return m_seq.Finished(); }));
  EXPECT_FALSE(m_seq.Finished());  // nothing at t-1
  m_clock->AdvanceMs(1);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesFailed);
  EXPECT_EQ(m_seq.FailedStep(), 1);
  auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "20261214 09:00:30,positions failed\r\n");
}

TEST_F(StartupQuerySequenceTest, OldTradeStepsFollowQryOldTradeWhenReached) {
  struct Case { const char* value; size_t expectedSent; } cases[] = {{nullptr, 2}, {"0", 2}, {"1", 4}, {"2", 2}};
  for (const auto& c : cases) {
    std::filesystem::remove(m_options.configPath);
    if (c.value) IniFile::WriteString(m_options.configPath, "COMM", "QryOldTrade", c.value);
    FakeQueries q;
    m_counter = 100;
    m_store.m_startupFlag = 1;
    StartupQuerySequence seq(m_store);
    seq.StartSteps({q.Step("commission"), q.Step("orders", 0, true), q.Step("trades", 0, true), q.Step("ticks")},
                   m_options);
    for (int id = 101; id <= 104; ++id) {
      testing::PollUntil([&] { return q.Count() >= static_cast<size_t>(id - 100) || seq.Finished(); });
      SignalQueryComplete(m_store, id);
    }
    testing::PollUntil([&] { return seq.Finished(); });
    ASSERT_TRUE(seq.Finished()) << (c.value ? c.value : "missing");
    EXPECT_EQ(q.Count(), c.expectedSent) << (c.value ? c.value : "missing");
    EXPECT_EQ(q.Sent().back().first, "ticks");
    EXPECT_EQ(seq.ExitCode(), kStartupQueriesDone);
  }
}

TEST_F(StartupQuerySequenceTest, StopWakesTheWaitAndSendsNothingMore) {
  m_seq.StartSteps({m_queries.Step("funds"), m_queries.Step("positions")}, m_options);
  ASSERT_TRUE(WaitSent(1));
  m_seq.Stop();
  // Checked without waiting: the sequence has already ended when Stop() returns. The clock never
  // moved, so the time limit cannot have ended the wait.
  EXPECT_TRUE(m_seq.Finished());
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesFailed);
  EXPECT_EQ(m_queries.Count(), 1u);
  EXPECT_TRUE(Log().empty());  // closing is silent
}

}  // namespace
}  // namespace twap
