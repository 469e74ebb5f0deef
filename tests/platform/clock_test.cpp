/*
 * Checks the platform clock: stamps and local-time conversion, clock text parsing, sleeping, timed
 * event waits, and clock-speed scaling. Most tests install a manual clock at a fixed local time,
 * so time moves only when the test advances it. Tests with threads first wait until the sleepers
 * are registered, then advance the clock and look at who woke. The scaled clock is measured
 * against its own time, and the last test swaps the installed clock itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/test_clock.h"

namespace twap {
namespace {

TEST(ClockTest, LocalFormattingAndStamps) {
  testing::ScopedManualClock clock(2022, 11, 18, 9, 5, 7);
  EXPECT_EQ(LogStamp(), "20221118,09:05:07");
  EXPECT_EQ(ShortStamp(), "09:05:07");
  EXPECT_EQ(FailureStamp(), "20221118 09:05:07");
  // In numbers: 13:00:00 is second 46800 and 09:05:07 is second 32707, so the gap must be 14093
  // seconds of ticks.
  EXPECT_EQ(TodayAt(13, 0, 0) - NowTicks(), (13 * 3600 - (9 * 3600 + 5 * 60 + 7)) * kTicksPerSecond);
  LocalTime lt = ToLocal(NowTicks());
  EXPECT_EQ(lt.day, 18);
  EXPECT_EQ(lt.hour, 9);
}

// Conversions are kept per thread: moments that share a kept slot, asked for in turn, each get
// their own answer, and the log stamp follows the clock from one second to the next.
TEST(ClockTest, KeptConversionsAnswerForTheirOwnMoment) {
  testing::ScopedManualClock clock(2022, 11, 18, 9, 5, 7);
  const int64_t base = NowTicks();
  // Later rounds ask again for moments whose slot other steps have since taken, so a stale entry
  // would show up as a wrong answer.
  for (int round = 0; round < 3; ++round) {
    // Apart from 1 and 17, the steps are multiples of 16 seconds, and 1 and 17 are 16 apart. The
    // last one crosses midnight: (32707 + 86416) % 86400 = 32723, which is 09:05:23 on the next
    // day.
    for (int64_t step : {0, 16, 32, 1, 17, 48, 3600, 86400 + 16}) {
      const int64_t t = base + step * kTicksPerSecond + 123 * kTicksPerMs;
      const LocalTime lt = ToLocal(t);
      EXPECT_EQ(lt.millisecond, 123);
      EXPECT_EQ(FromLocal(lt.year, lt.month, lt.day, lt.hour, lt.minute, lt.second, lt.millisecond), t) << step;
      EXPECT_EQ(lt.hour * 3600 + lt.minute * 60 + lt.second, (9 * 3600 + 5 * 60 + 7 + step) % 86400) << step;
    }
  }
  EXPECT_EQ(SameDayAt(base, 13, 0, 0), TodayAt(13, 0, 0));
  // The day comes from the first argument, not from the clock, which still stands on the 18th.
  EXPECT_EQ(SameDayAt(base + 86400 * kTicksPerSecond, 13, 0, 0), TodayAt(13, 0, 0) + 86400 * kTicksPerSecond);
  EXPECT_EQ(LogStamp(), "20221118,09:05:07");
  clock->AdvanceMs(1000);
  EXPECT_EQ(LogStamp(), "20221118,09:05:08");
}

TEST(ClockTest, ParseAndFormatClockTexts) {
  // A one-digit hour is accepted. Out-of-range parts, missing seconds and trailing characters give
  // -1, which cannot be mistaken for midnight, since that is 0.
  struct Case { const char* text; int seconds; } cases[] = {
      {"09:30:00", 34200}, {"9:30:00", 34200}, {"23:59:59", 86399}, {"00:00:00", 0},
      {"24:00:00", -1},   {"12:60:00", -1},  {"abc", -1},          {"12:00", -1}, {"12:00:00x", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseClockText(c.text), c.seconds) << c.text;
  EXPECT_EQ(ClockText(34200), "09:30:00");
}

TEST(ManualClockTest, SleepersWakeAtTheirWakeTimesAndNotBefore) {
  testing::ScopedManualClock clock(2022, 11, 18, 9, 0, 0);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> order;
  std::vector<std::thread> threads;
  for (int delay : {300, 100, 200}) {
    threads.emplace_back([&, delay] {
      SleepMs(delay);
      std::lock_guard<std::mutex> lock(mu);
      order.push_back(delay);
      cv.notify_all();
    });
  }
  // Time may move only once the three threads are asleep; a thread that started its sleep after
  // the advance would count its delay from the later time.
  ASSERT_TRUE(clock->WaitForSleepers(3));
  // The predicate is checked under the mutex, so a wake-up that came before this wait still
  // counts. The ten seconds are real time and only bound a failing run.
  auto woken = [&](size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() >= n; });
  };
  clock->AdvanceMs(99);
  EXPECT_EQ(clock->Sleepers(), 3);  // nothing wakes one millisecond early
  clock->AdvanceMs(1);
  ASSERT_TRUE(woken(1));
  EXPECT_EQ(clock->Sleepers(), 2);
  // The clock now stands 250 ms after the start: past the 200 ms sleeper, short of the 300 ms one.
  clock->AdvanceMs(150);  // 09:00:00.250
  ASSERT_TRUE(woken(2));
  EXPECT_EQ(clock->Sleepers(), 1);
  clock->AdvanceMs(1000);
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{100, 200, 300}));
}

TEST(ClockEventTest, TimesOutOnClockTimeAndWakesWhenSet) {
  testing::ScopedManualClock clock(2022, 11, 18, 9, 0, 0);
  ClockEvent ev;
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = ev.Wait(30'000) ? 1 : 0; });
  ASSERT_TRUE(clock->WaitForSleepers(1));
  clock->AdvanceMs(29'999);
  // Still -1 means Wait has not returned, one millisecond before its limit.
  EXPECT_EQ(result.load(), -1);
  clock->AdvanceMs(1);
  waiter.join();
  EXPECT_EQ(result.load(), 0);

  ev.Set();
  // The event was set beforehand, so a zero timeout succeeds at once and uses up the signal.
  EXPECT_TRUE(ev.Wait(0));
  EXPECT_FALSE(ev.IsSet());  // auto-reset
}

TEST(ScaledClockTest, RunsFasterThanRealTime) {
  ScaledClock c(FromLocal(2022, 11, 18, 9, 30, 0), 1000.0);
  int64_t start = c.Now();
  c.SleepUntil(start + 2 * kTicksPerSecond);  // two clock seconds: about 2 real ms
  // Only the lower bound is checked, so a slow machine that oversleeps does not fail the test.
  EXPECT_GE(c.Now() - start, 2 * kTicksPerSecond);
}

// Limits given in real seconds (the start-up query wait) last as long whatever the clock's speed.
TEST(ClockMsForRealMsTest, ScalesWithTheInstalledClock) {
  // At speed 60, 30 real seconds are 30'000 * 60 = 1'800'000 clock ms. At 0.5 plain scaling would
  // give 15'000, but the result stays at 30'000.
  struct Case {
    const char* name;
    std::shared_ptr<Clock> clock;
    int64_t expected;  // clock ms for 30 real seconds
  } cases[] = {
      {"system clock", std::make_shared<SystemClock>(), 30'000},
      {"speed 60", std::make_shared<ScaledClock>(FromLocal(2022, 11, 18, 9, 30, 0), 60.0), 1'800'000},
      {"speed 0.5 never shortens", std::make_shared<ScaledClock>(FromLocal(2022, 11, 18, 9, 30, 0), 0.5), 30'000},
      {"manual clock", std::make_shared<ManualClock>(FromLocal(2022, 11, 18, 9, 30, 0)), 30'000},
  };
  for (const Case& c : cases) {
    InstallClock(c.clock);
    EXPECT_EQ(ClockMsForRealMs(30'000), c.expected) << c.name;
  }
  // Without this the manual clock of the last case would stay installed for later tests in the
  // process.
  InstallClock(std::make_shared<SystemClock>());
}

}  // namespace
}  // namespace twap
