// The event sequence: the order work runs in, timers on the manual clock, and its own thread.
#include "platform/event_sequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock_wait.h"
#include "support/test_clock.h"

namespace twap::testing {
namespace {

class EventSequenceTest : public ::testing::Test {
 protected:
  ScopedManualClock m_clock{2026, 3, 2, 9, 30, 0};
  EventSequence m_sequence;
  std::vector<std::string> m_ran;

  EventSequence::Task Note(std::string what) {
    return [this, what] { m_ran.push_back(what); };
  }
  int64_t InMs(int64_t ms) { return NowTicks() + ms * kTicksPerMs; }
};

TEST_F(EventSequenceTest, PostsRunInOrderBeforeDueTimersAndTimersByDueThenBySetting) {
  m_sequence.At(InMs(20), Note("t20"));
  m_sequence.At(InMs(10), Note("t10 first"));
  m_sequence.At(InMs(10), Note("t10 second"));
  m_sequence.Post(Note("post a"));
  m_sequence.Post(Note("post b"));

  EXPECT_EQ(m_sequence.RunDue(), 2u);
  EXPECT_EQ(m_ran, (std::vector<std::string>{"post a", "post b"}));
  EXPECT_EQ(m_sequence.NextDue(), InMs(10));

  m_clock->AdvanceMs(9);
  EXPECT_EQ(m_sequence.RunDue(), 0u) << "a timer does not run before its due time";
  m_clock->AdvanceMs(15);  // both due times have passed: they run in due order
  m_sequence.Post(Note("post c"));
  EXPECT_EQ(m_sequence.RunDue(), 4u);
  EXPECT_EQ(m_ran, (std::vector<std::string>{"post a", "post b", "post c", "t10 first", "t10 second", "t20"}));
  EXPECT_FALSE(m_sequence.NextDue().has_value());
  EXPECT_TRUE(m_sequence.Idle());
}

TEST_F(EventSequenceTest, WorkAddedByWorkRunsInTheSamePassOnlyWhenReady) {
  m_sequence.Post([&] {
    m_ran.push_back("outer");
    m_sequence.Post(Note("posted by outer"));
    m_sequence.After(0, Note("due now"));
    m_sequence.After(5, Note("due later"));
  });
  EXPECT_EQ(m_sequence.RunDue(), 3u);
  EXPECT_EQ(m_ran, (std::vector<std::string>{"outer", "posted by outer", "due now"}));
  m_clock->AdvanceMs(5);
  EXPECT_EQ(m_sequence.RunDue(), 1u);
  EXPECT_EQ(m_ran.back(), "due later");
}

TEST_F(EventSequenceTest, CancelledTimersNeverRunAndCancelSaysWhetherItRemovedOne) {
  const auto kept = m_sequence.After(10, Note("kept"));
  const auto dropped = m_sequence.After(10, Note("dropped"));
  EXPECT_NE(kept, dropped);
  EXPECT_TRUE(m_sequence.Cancel(dropped));
  EXPECT_FALSE(m_sequence.Cancel(dropped)) << "a second cancel finds nothing";
  // A timer can cancel another one due at the same time.
  const auto victim = m_sequence.After(20, Note("victim"));
  m_sequence.After(20, Note("canceller"));
  m_sequence.At(InMs(15), [&, victim] { m_sequence.Cancel(victim); });

  m_clock->AdvanceMs(30);
  m_sequence.RunDue();
  EXPECT_EQ(m_ran, (std::vector<std::string>{"kept", "canceller"}));
  EXPECT_FALSE(m_sequence.Cancel(kept)) << "a timer that ran cannot be cancelled";
}

TEST_F(EventSequenceTest, OwnThreadRunsPostsAtOnceAndTimersWhenTheClockReachesThem) {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> ran;
  auto note = [&](std::string what) {
    return [&, what] {
      std::lock_guard<std::mutex> g(lock);
      ran.push_back(what);
      changed.notify_all();
    };
  };
  auto waitFor = [&](size_t n) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, std::chrono::seconds(20), [&] { return ran.size() >= n; });
  };

  m_sequence.Start();
  m_sequence.Post(note("post"));
  ASSERT_TRUE(waitFor(1));
  m_sequence.After(1000, note("timer"));
  // The thread sleeps on the manual clock until the timer's due time; the clock step wakes it.
  ASSERT_TRUE(m_clock->WaitForSleepers(1));
  m_clock->AdvanceMs(1000);
  ASSERT_TRUE(waitFor(2));
  m_sequence.Stop();
  EXPECT_EQ(ran, (std::vector<std::string>{"post", "timer"}));

  // After Stop nothing runs; Stop is idempotent.
  m_sequence.Post(note("after stop"));
  m_sequence.Stop();
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(ran.size(), 2u);
}

// Tasks posted from another thread while the sequence's own thread is between two looks at its
// queue all run, also with a far timer waiting behind them (a post must never be taken for a
// time to wait for).
TEST(EventSequenceThreadTest, PostsFromAnotherThreadAllRunWhileAFarTimerWaits) {
  InstallClock(std::make_shared<ScaledClock>(FromLocal(2026, 3, 2, 9, 30, 0), 1.0));
  constexpr int kPosts = 20'000;
  std::atomic<int> ran{0};
  {
    EventSequence sequence;
    sequence.After(3'600'000, [] {});
    sequence.Start();
    std::thread poster([&] {
      for (int i = 0; i < kPosts; ++i) sequence.Post([&] { ran.fetch_add(1); });
    });
    poster.join();
    EXPECT_TRUE(WaitForCondition([&] { return ran.load() == kPosts; }, 20'000)) << ran.load() << " of " << kPosts;
  }
  InstallClock(std::make_shared<SystemClock>());
}

}  // namespace
}  // namespace twap::testing
