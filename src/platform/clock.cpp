#include "platform/clock.h"
#include "platform/real_time.h"

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace twap {
namespace {

std::mutex g_clockMutex;
std::shared_ptr<Clock> g_clock;  // guarded by g_clockMutex for replacement
std::atomic<Clock*> g_clockRaw{nullptr};

int64_t RealNowTicks() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100;
}

}  // namespace

int64_t SystemClock::Now() { return RealNowTicks(); }

void SystemClock::SleepUntil(int64_t ticks) {
  for (;;) {
    int64_t left = ticks - Now();
    if (left <= 0) return;
    std::this_thread::sleep_for(std::chrono::nanoseconds(left * 100));
  }
}

std::chrono::nanoseconds SystemClock::RealWaitFor(int64_t ticks) {
  // At most a day: a wait for a time far ahead must not overflow the duration.
  return std::chrono::nanoseconds(ticks > 0 ? std::min<int64_t>(ticks, 864'000'000'000LL) * 100 : 0);
}

ScaledClock::ScaledClock(int64_t startTicks, double speed)
    : m_start(startTicks), m_speed(speed > 0 ? speed : 1.0), m_realStart(std::chrono::steady_clock::now()) {}

int64_t ScaledClock::Now() {
  auto real = std::chrono::steady_clock::now() - m_realStart;
  double ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(real).count());
  return m_start + static_cast<int64_t>(ns * m_speed / 100.0);
}

void ScaledClock::SleepUntil(int64_t ticks) {
  for (;;) {
    int64_t left = ticks - Now();
    if (left <= 0) return;
    std::this_thread::sleep_for(RealWaitFor(left));
  }
}

std::chrono::nanoseconds ScaledClock::RealWaitFor(int64_t ticks) {
  if (ticks <= 0) return std::chrono::nanoseconds(0);
  // At most a day of real time: a wait for a time far ahead must not overflow the duration.
  double ns = std::min(static_cast<double>(ticks) * 100.0 / m_speed, 86400e9);
  return std::chrono::nanoseconds(static_cast<int64_t>(ns) + 1);
}

ManualClock::ManualClock(int64_t startTicks) : m_now(startTicks) {}

int64_t ManualClock::Now() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_now;
}

void ManualClock::SleepUntil(int64_t ticks) {
  std::unique_lock<std::mutex> lock(m_mu);
  if (m_now >= ticks) return;
  auto it = m_sleepers.emplace(ticks, 0);
  ++m_sleeping;
  m_cv.notify_all();
  m_cv.wait(lock, [&] { return m_now >= ticks; });
  m_sleepers.erase(it);
  --m_sleeping;
  m_cv.notify_all();
}

std::chrono::nanoseconds ManualClock::RealWaitFor(int64_t) { return std::chrono::milliseconds(2); }

void* ManualClock::BeginTimedWait(int64_t deadline) {
  std::lock_guard<std::mutex> lock(m_mu);
  auto* it = new std::multimap<int64_t, int>::iterator(m_sleepers.emplace(deadline, 0));
  ++m_sleeping;
  m_cv.notify_all();
  return it;
}

void ManualClock::EndTimedWait(void* token) {
  auto* it = static_cast<std::multimap<int64_t, int>::iterator*>(token);
  std::lock_guard<std::mutex> lock(m_mu);
  m_sleepers.erase(*it);
  --m_sleeping;
  delete it;
  m_cv.notify_all();
}

void ManualClock::Advance(int64_t ticks) {
  int64_t target;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    target = m_now + (ticks > 0 ? ticks : 0);
  }
  AdvanceTo(target);
}

void ManualClock::AdvanceTo(int64_t target) {
  std::unique_lock<std::mutex> lock(m_mu);
  if (target < m_now) {
    std::fprintf(stderr, "ManualClock: time may not go backwards\n");
    std::abort();
  }
  // Wake the sleepers in the order of their wake times, letting each group leave its sleep
  // before the clock moves on.
  while (!m_sleepers.empty() && m_sleepers.begin()->first <= target) {
    int64_t t = m_sleepers.begin()->first;
    if (t > m_now) m_now = t;
    m_cv.notify_all();
    m_cv.wait_for(lock, std::chrono::seconds(5), [&] {
      return m_sleepers.empty() || m_sleepers.begin()->first > m_now;
    });
    if (!m_sleepers.empty() && m_sleepers.begin()->first <= m_now) break;  // a sleeper is stuck
  }
  m_now = target;
  m_cv.notify_all();
}

int ManualClock::Sleepers() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_sleeping;
}

int64_t ManualClock::EarliestWake() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_sleepers.empty() ? INT64_MAX : m_sleepers.begin()->first;
}

bool ManualClock::WaitForSleepers(int n, int realTimeoutMs) {
  std::unique_lock<std::mutex> lock(m_mu);
  return m_cv.wait_for(lock, std::chrono::milliseconds(realTimeoutMs), [&] { return m_sleeping >= n; });
}

void InstallClock(std::shared_ptr<Clock> clock) {
  std::lock_guard<std::mutex> lock(g_clockMutex);
  // The previous clock stays alive (leaked on purpose) because threads may still hold a raw
  // reference to it from GetClock(); clocks are tiny and replaced only at start-up and in tests.
  static std::vector<std::shared_ptr<Clock>>* retired = new std::vector<std::shared_ptr<Clock>>();
  if (g_clock) retired->push_back(g_clock);
  g_clock = std::move(clock);
  g_clockRaw.store(g_clock.get());
}

Clock& GetClock() {
  Clock* c = g_clockRaw.load(std::memory_order_acquire);
  if (c) return *c;
  std::lock_guard<std::mutex> lock(g_clockMutex);
  if (!g_clock) {
    g_clock = std::make_shared<SystemClock>();
    g_clockRaw.store(g_clock.get());
  }
  return *g_clock;
}

std::shared_ptr<Clock> GetClockShared() {
  GetClock();
  std::lock_guard<std::mutex> lock(g_clockMutex);
  return g_clock;
}

int64_t NowTicks() { return GetClock().Now(); }

void SleepMs(int64_t ms) {
  Clock& c = GetClock();
  c.SleepUntil(c.Now() + ms * kTicksPerMs);
}

void SleepUntilTicks(int64_t ticks) { GetClock().SleepUntil(ticks); }

int64_t RealElapsedMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepRealMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t ClockMsForRealMs(int64_t realMs) {
  std::shared_ptr<Clock> clock = GetClockShared();
  const auto* scaled = dynamic_cast<const ScaledClock*>(clock.get());
  if (scaled == nullptr || !(scaled->speed() > 1.0)) return realMs;
  return static_cast<int64_t>(std::ceil(static_cast<double>(realMs) * scaled->speed()));
}

namespace {
// The C library keeps one time-zone state that localtime_r and mktime refresh on every call (it
// frees and copies the zone name). It serialises that with a lock of its own, which the thread
// sanitizer cannot see; taking ours around both calls makes the serialisation visible and adds no
// waiting the library's lock did not already impose.
std::mutex g_timeZoneMutex;

int64_t WholeSeconds(int64_t ticks) {
  int64_t secs = ticks / kTicksPerSecond;
  if (ticks < 0 && ticks % kTicksPerSecond != 0) --secs;
  return secs;
}

// The last conversions of one thread, one per slot. The engine converts the same few moments
// again and again (every due test of a burst of orders looks at the same second and the same
// slice boundaries), and the library's conversions cost hundreds of instructions under a
// process-wide lock.
template <class Key, class Value, size_t kSlots>
class KeptConversions {
 public:
  const Value* Find(const Key& key, size_t hash) const {
    const Slot& slot = m_slots[hash % kSlots];
    return slot.used && slot.key == key ? &slot.value : nullptr;
  }
  void Keep(const Key& key, size_t hash, const Value& value) { m_slots[hash % kSlots] = Slot{true, key, value}; }

 private:
  struct Slot {
    bool used = false;
    Key key{};
    Value value{};
  };
  Slot m_slots[kSlots];
};

std::tm ToTm(int64_t ticks) {
  const int64_t secs = WholeSeconds(ticks);
  thread_local KeptConversions<int64_t, std::tm, 16> kept;
  const size_t hash = static_cast<size_t>(static_cast<uint64_t>(secs));
  if (const std::tm* known = kept.Find(secs, hash)) return *known;
  time_t t = static_cast<time_t>(secs);
  std::tm tm{};
  {
    std::lock_guard<std::mutex> lock(g_timeZoneMutex);
    localtime_r(&t, &tm);
  }
  kept.Keep(secs, hash, tm);
  return tm;
}
}  // namespace

LocalTime ToLocal(int64_t ticks) {
  std::tm tm = ToTm(ticks);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  int64_t rem = ticks % kTicksPerSecond;
  if (rem < 0) rem += kTicksPerSecond;
  lt.millisecond = static_cast<int>(rem / kTicksPerMs);
  lt.weekday = tm.tm_wday;
  return lt;
}

int64_t FromLocal(int year, int month, int day, int hour, int minute, int second, int ms) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  // The same few moments of the day (the noon break's ends, the slices' boundaries) are asked
  // for again and again.
  thread_local KeptConversions<std::array<int, 6>, time_t, 8> kept;
  const std::array<int, 6> key{year, month, day, hour, minute, second};
  const size_t hash = static_cast<size_t>(static_cast<int64_t>(day) * 86400 + static_cast<int64_t>(hour) * 3600 +
                                          static_cast<int64_t>(minute) * 60 + second);
  time_t t;
  if (const time_t* known = kept.Find(key, hash)) {
    t = *known;
  } else {
    {
      std::lock_guard<std::mutex> lock(g_timeZoneMutex);
      t = mktime(&tm);
    }
    kept.Keep(key, hash, t);
  }
  return static_cast<int64_t>(t) * kTicksPerSecond + static_cast<int64_t>(ms) * kTicksPerMs;
}

int64_t SameDayAt(int64_t ticks, int hour, int minute, int second) {
  LocalTime lt = ToLocal(ticks);
  return FromLocal(lt.year, lt.month, lt.day, hour, minute, second);
}

int64_t TodayAt(int hour, int minute, int second) { return SameDayAt(NowTicks(), hour, minute, second); }

std::string FormatLocal(int64_t ticks, const char* format) {
  std::tm tm = ToTm(ticks);
  char buf[256];
  size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

std::string NowText(const char* format) { return FormatLocal(NowTicks(), format); }

std::string LogStamp() {
  // Every log line starts with it, many in the same second: each thread keeps the last one.
  const int64_t now = NowTicks();
  const int64_t secs = WholeSeconds(now);
  thread_local int64_t stampSecond = INT64_MIN;
  thread_local std::string stamp;
  if (secs != stampSecond) {
    stamp = FormatLocal(now, "%Y%m%d,%H:%M:%S");
    stampSecond = secs;
  }
  return stamp;
}
std::string ShortStamp() { return NowText("%H:%M:%S"); }
std::string FailureStamp() { return NowText("%Y%m%d %H:%M:%S"); }

int ParseClockText(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3) return -1;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
  return h * 3600 + m * 60 + s;
}

std::string ClockText(int secondsOfDay) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60);
  return buf;
}

ClockEvent::ClockEvent(bool manualReset, bool initiallySet) : m_manual(manualReset), m_set(initiallySet) {}

void ClockEvent::Set() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_set = true;
  m_cv.notify_all();
}

void ClockEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_mu);
  m_set = false;
}

bool ClockEvent::IsSet() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_set;
}

bool ClockEvent::Wait(int64_t timeoutMs) {
  if (timeoutMs < 0) return WaitUntil(INT64_MAX);
  // A timeout beyond a year waits as long as a year (no overflow of the deadline).
  constexpr int64_t kYearMs = 366LL * 86'400'000;
  return WaitUntil(GetClock().Now() + std::min(timeoutMs, kYearMs) * kTicksPerMs);
}

bool ClockEvent::WaitUntil(int64_t deadline) {
  Clock& clock = GetClock();
  std::unique_lock<std::mutex> lock(m_mu);
  for (;;) {
    if (m_set) {
      if (!m_manual) m_set = false;
      return true;
    }
    if (deadline == INT64_MAX) {
      m_cv.wait(lock);
      continue;
    }
    int64_t left = deadline - clock.Now();
    if (left <= 0) return false;
    struct TimedWait {
      Clock& c;
      void* token;
      ~TimedWait() { c.EndTimedWait(token); }
    } timed{clock, clock.BeginTimedWait(deadline)};
    m_cv.wait_for(lock, clock.RealWaitFor(left));
  }
}

}  // namespace twap
