#include "app/clock_driver.h"

#include <algorithm>

#include "sim/callback_thread.h"
#include "sim/sim_broker.h"
#include "sim/sim_exchange.h"

namespace twap {

namespace {
// The simulated broker's callbacks run on their own threads; this bounds the real wait for them
// (a stuck callback would otherwise hang the run).
constexpr int kCallbackWaitRealMs = 10'000;
}  // namespace

ClockDriver::ClockDriver(ManualClock& clock, MessageLoop& loop, EventSequence& engine, sim::SimBroker* broker)
    : m_clock(clock), m_loop(loop), m_engine(engine), m_broker(broker) {}

ClockDriver::~ClockDriver() = default;

// While the driver moves the clock or settles, it runs the simulated broker's callbacks itself;
// outside of that (the caller's own waits) the callback thread runs them at once, as it always did.
ClockDriver::Delivering::Delivering(ClockDriver& driver) : m_driver(driver) {
  if (m_driver.m_broker != nullptr && m_driver.m_delivering++ == 0) sim::RunCallbacksOnWaiters(true);
}

ClockDriver::Delivering::~Delivering() {
  if (m_driver.m_broker != nullptr && --m_driver.m_delivering == 0) sim::RunCallbacksOnWaiters(false);
}

size_t ClockDriver::Settle() {
  Delivering here(*this);
  // The market's events of this moment first; what the engine sends later goes through the
  // broker's own calls, which bring it up to the clock as well.
  if (m_broker != nullptr) m_broker->Sync();
  size_t total = 0;
  for (;;) {
    // One piece at a time, each after the broker's answers to the one before: the callbacks run
    // here (or on their own thread where they do not share one), and nothing else runs while they
    // do.
    if (m_broker != nullptr) m_broker->WaitForCallbacks(kCallbackWaitRealMs);
    if (m_idleWait) m_idleWait();
    bool ran;
    {
      // A callback that a request of this piece causes waits until the piece has ended.
      std::lock_guard<std::mutex> turn(sim::CallbackTurn());
      ran = m_loop.ProcessOne() || m_engine.RunOne();
    }
    if (!ran) return total;
    ++total;
  }
}

int64_t ClockDriver::NextDue() {
  int64_t next = m_engine.NextDue().value_or(INT64_MAX);
  if (m_broker != nullptr) next = std::min(next, m_broker->Locked([](sim::SimExchange& ex) { return ex.NextEventTicks(); }));
  return std::min(next, m_clock.EarliestWake());
}

bool ClockDriver::RunUntil(int64_t limit, const std::function<bool()>& done) {
  Delivering here(*this);
  Settle();
  for (;;) {
    if (done && done()) return true;
    const int64_t now = m_clock.Now();
    if (now >= limit) break;
    int64_t next = NextDue();
    // Nothing can be due before now once everything settled; a sleeper late to leave its sleep
    // is given the next tick.
    if (next <= now) next = now + 1;
    m_clock.AdvanceTo(std::min(next, limit));
    Settle();
  }
  return done ? done() : true;
}

void ClockDriver::RunTo(int64_t until) { RunUntil(until, {}); }

bool WaitOnVirtualClock(ManualClock& clock, sim::SimBroker* broker, int64_t limit, const std::function<bool()>& done,
                        const std::function<int64_t()>& restingUntil) {
  // How long (real time) another waiting thread may stay busy before the clock moves anyway.
  constexpr int kBusyRealMs = 5'000;
  int64_t busySinceMs = RealElapsedMs();
  for (;;) {
    if (broker != nullptr) {
      broker->Sync();
      broker->WaitForCallbacks(kCallbackWaitRealMs);
    }
    if (done()) return true;
    const int64_t now = clock.Now();
    if (now >= limit) return done();
    int64_t next = limit;
    if (restingUntil) {
      const int64_t resting = restingUntil();
      // A wait whose deadline has come is on its way out of it: let it leave before moving on.
      if (resting < 0 || resting <= now) {
        if (RealElapsedMs() - busySinceMs < kBusyRealMs) {
          SleepRealMs(1);
          continue;
        }
      } else {
        next = std::min(next, resting);
      }
    }
    next = std::min(next, clock.EarliestWake());
    if (broker != nullptr) next = std::min(next, broker->Locked([](sim::SimExchange& ex) { return ex.NextEventTicks(); }));
    if (next <= now) next = now + 1;
    clock.AdvanceTo(std::min(next, limit));
    busySinceMs = RealElapsedMs();
  }
}

}  // namespace twap
