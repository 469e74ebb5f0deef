// ClockDriver: runs a manual clock through the due work of a desk whose engine is stepped, all on
// the caller's thread, so a run is the same whatever the machine's load.
//
// At each moment it settles: the simulated broker (when there is one) is brought up to the clock
// and its callbacks are let through, the desk's messages are delivered and the engine's ready work
// runs, again and again until none of them has anything left. Only then does time move, straight
// to the next moment something is due: an engine timer, the simulated market's next event, or a
// thread asleep on the clock. This is the virtual clock of `speed = max` and the clock of the
// tests that step a desk.
//
// With a simulated broker whose API objects share one callback thread (the virtual clock), the
// driver runs their callbacks itself while it settles or moves the clock, on its own thread,
// between the pieces (sim::RunCallbacksOnWaiters): no thread is woken and waited for per callback.
// Between its calls the callback thread runs them, so a wait of the caller's own still gets them.
//
// Thread safety: one thread (the desk's) calls it; the clock, loop, engine and broker must outlive
// it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/event_sequence.h"
#include "platform/messages.h"

namespace twap {

namespace sim {
class SimBroker;
}

class ClockDriver {
 public:
  ClockDriver(ManualClock& clock, MessageLoop& loop, EventSequence& engine, sim::SimBroker* broker = nullptr);
  ~ClockDriver();
  ClockDriver(const ClockDriver&) = delete;
  ClockDriver& operator=(const ClockDriver&) = delete;

  // A further wait before each piece, for answers that come from farther than the in-process
  // broker's callback threads (a broker over FIX: the wire and the callback threads of its API
  // objects). Empty: none.
  void SetIdleWait(std::function<void()> wait) { m_idleWait = std::move(wait); }

  // Runs everything ready at the clock's time until all is idle; returns how many pieces ran.
  size_t Settle();
  // The next moment something is due after now (INT64_MAX when nothing is).
  int64_t NextDue();
  // Moves through every due moment up to `until`, settling at each, and ends at `until`.
  void RunTo(int64_t until);
  // As RunTo, but stops at the first moment after which `done` holds; returns done().
  bool RunUntil(int64_t limit, const std::function<bool()>& done);

 private:
  ManualClock& m_clock;
  MessageLoop& m_loop;
  EventSequence& m_engine;
  sim::SimBroker* m_broker;
  std::function<void()> m_idleWait;
  // Within Settle and RunUntil (which nest): the driver runs the broker's callbacks.
  class Delivering {
   public:
    explicit Delivering(ClockDriver& driver);
    ~Delivering();

   private:
    ClockDriver& m_driver;
  };
  int m_delivering = 0;
};

// A wait of the caller on the virtual clock while no ClockDriver steps a desk yet (the login, the
// start-up queries) or any more (the logout): at each moment the simulated broker is brought up to
// the clock and its callbacks are let through; when `done` still does not hold and `restingUntil`
// says the other threads that wait are at rest, the clock goes on to the next moment something is
// due (the moment `restingUntil` gives, a thread asleep on the clock, the simulated market's next
// event), never beyond `limit`. `restingUntil` answers a moment (INT64_MAX: the others wait for
// nothing on the clock), or a negative number while another thread is still busy; empty: only the
// caller waits. A thread that stays busy for longer than a few real seconds is taken as resting, so
// the wait always ends by `limit`. Returns done().
bool WaitOnVirtualClock(ManualClock& clock, sim::SimBroker* broker, int64_t limit, const std::function<bool()>& done,
                        const std::function<int64_t()>& restingUntil = {});

}  // namespace twap
