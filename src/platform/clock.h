// The process-wide clock. Every time the system reads (log stamps, tips, slice times, the noon
// break, cancel intervals, the simulated broker) and every sleep goes through the installed clock,
// so a whole trading day can run in seconds on a scaled clock and tests can drive time by hand.
//
// Times are 100-ns ticks since 1970-01-01 00:00:00 UTC ("ticks"). Local clock texts use the
// machine's time zone.
//
// Thread safety: every function here may be called from any thread. InstallClock is meant for
// start-up (before worker threads exist) and for test fixtures.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace twap {

inline constexpr int64_t kTicksPerMs = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;

class Clock {
 public:
  virtual ~Clock() = default;
  // Current time in ticks.
  virtual int64_t Now() = 0;
  // Blocks the caller until the clock has reached `ticks` (returns at once when it already has).
  virtual void SleepUntil(int64_t ticks) = 0;
  // How long to block on the real clock at most while waiting for `ticks` of this clock to pass
  // (used by ClockEvent to poll deadlines). A manual clock answers a short poll interval.
  virtual std::chrono::nanoseconds RealWaitFor(int64_t ticks) = 0;
  // A timed wait (ClockEvent) that ends at `deadline` announces itself so that a manual clock counts
  // it as a sleeper and lets it run when the deadline passes. The token goes back to EndTimedWait.
  virtual void* BeginTimedWait(int64_t /*deadline*/) { return nullptr; }
  virtual void EndTimedWait(void* /*token*/) {}
};

// The real system clock.
class SystemClock final : public Clock {
 public:
  int64_t Now() override;
  void SleepUntil(int64_t ticks) override;
  std::chrono::nanoseconds RealWaitFor(int64_t ticks) override;
};

// Starts at a given time and runs `speed` times faster than the real clock; sleeps shrink by
// the same factor.
class ScaledClock final : public Clock {
 public:
  ScaledClock(int64_t startTicks, double speed);
  int64_t Now() override;
  void SleepUntil(int64_t ticks) override;
  std::chrono::nanoseconds RealWaitFor(int64_t ticks) override;
  double speed() const { return m_speed; }

 private:
  int64_t m_start;
  double m_speed;
  std::chrono::steady_clock::time_point m_realStart;
};

// Test clock: time moves only when the test advances it. It never goes backwards. Advance wakes
// the sleepers in the order of their wake times: for each distinct wake time on the way it sets
// the time, wakes the sleepers due and waits (bounded, on the real clock) until they have left
// their sleep before moving on.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t startTicks);
  int64_t Now() override;
  void SleepUntil(int64_t ticks) override;
  std::chrono::nanoseconds RealWaitFor(int64_t ticks) override;
  void* BeginTimedWait(int64_t deadline) override;
  void EndTimedWait(void* token) override;

  void Advance(int64_t ticks);
  void AdvanceMs(int64_t ms) { Advance(ms * kTicksPerMs); }
  void AdvanceTo(int64_t ticks);  // aborts when ticks < Now()
  // Number of threads currently blocked in SleepUntil.
  int Sleepers();
  // The earliest wake time of a thread asleep on this clock, INT64_MAX when none sleeps.
  int64_t EarliestWake();
  // Waits on the real clock (at most `realTimeoutMs`) until at least `n` threads sleep.
  bool WaitForSleepers(int n, int realTimeoutMs = 10'000);

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  int64_t m_now;
  std::multimap<int64_t, int> m_sleepers;  // wake time -> count
  int m_sleeping = 0;
};

// Installs `clock` as the process clock (the system clock is installed until then).
void InstallClock(std::shared_ptr<Clock> clock);
Clock& GetClock();
std::shared_ptr<Clock> GetClockShared();

int64_t NowTicks();
void SleepMs(int64_t ms);            // sleeps `ms` milliseconds of clock time
// Milliseconds of clock time that last at least `realMs` of real time on the installed clock: a
// scaled clock running K times faster gives K x realMs; the system and the manual clock give realMs.
int64_t ClockMsForRealMs(int64_t realMs);
// Milliseconds of real (monotonic) time since an arbitrary start, whatever clock is installed: for
// the bounds of waits on peers that keep real time (a network session's reconnection), never for
// anything the program does by the clock.
int64_t RealElapsedMs();
// Pauses the calling thread for `ms` milliseconds of real time, whatever clock is installed: for
// short pauses while polling something that moves in real time (another thread at work), never to
// wait for anything the program does by the clock.
void SleepRealMs(int64_t ms);
void SleepUntilTicks(int64_t ticks);

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 4;  // 0 = Sunday
};

LocalTime ToLocal(int64_t ticks);
int64_t FromLocal(int year, int month, int day, int hour, int minute, int second, int ms = 0);
// Ticks of today's (by the installed clock) local date at hh:mm:ss.
int64_t TodayAt(int hour, int minute, int second);
// The local date of `ticks` at hh:mm:ss (the "today" of a given point).
int64_t SameDayAt(int64_t ticks, int hour, int minute, int second);
// strftime-style formatting of a local time (supports every strftime conversion).
std::string FormatLocal(int64_t ticks, const char* format);
std::string NowText(const char* format);

// Stamps used by the log and the tips.
std::string LogStamp();      // "%Y%m%d,%H:%M:%S"
std::string ShortStamp();    // "%H:%M:%S"
std::string FailureStamp();  // "%Y%m%d %H:%M:%S"

// Parses "HH:MM:SS" (also "H:MM:SS"); returns seconds since midnight or -1.
int ParseClockText(const std::string& text);
// Formats seconds since midnight as "HH:MM:SS".
std::string ClockText(int secondsOfDay);

// An event waited on with a timeout in clock time. Auto-reset (the default) clears the event when
// a waiter takes it; manual-reset stays set until Reset.
class ClockEvent {
 public:
  explicit ClockEvent(bool manualReset = false, bool initiallySet = false);
  void Set();
  void Reset();
  bool IsSet();
  // Waits until set or until `timeoutMs` milliseconds of clock time passed (negative: forever).
  // Returns true when the event was set.
  bool Wait(int64_t timeoutMs = -1);
  // Waits until set or until the clock reaches `deadlineTicks`; true when the event was set.
  bool WaitUntil(int64_t deadlineTicks);

 private:
  std::mutex m_mu;
  std::condition_variable m_cv;
  bool m_manual;
  bool m_set;
};

}  // namespace twap
