/*
 * Advances the gate one pass at a time: it takes the reference price, waits out the minute, judges
 * the candle once, then skips or stops on later passes if it rose. Passes before that verdict
 * return the default kGoOn with no event.
 */
#include "engine/rising_gate.h"

#include "platform/clock.h"

namespace twap {

namespace {
constexpr double kGateTolerance = 0.00001;
}

GateResult EvaluateRisingGate(GateState& s, int64_t anchor, int64_t now, double p) {
  GateResult r;
  if (s.refPending) {
    if (now < anchor) return r;  // the slice has not begun: nothing to watch yet
    s.price = p;
    s.refPending = false;
  }
  if (s.armed) {
    if ((now - anchor) / kTicksPerSecond < kGateWatchSeconds) return r;
    s.armed = false;
    r.before = s.price;
    r.after = p;
    if (p > s.price + kGateTolerance) {
      r.event = GateEvent::kRisingPause;
      r.action = GateAction::kSkip;
      // The close becomes the reference: after 10.00 then 10.05, later passes skip at 10.05 and
      // stop at 10.06.
      s.price = p;
      s.passed = true;
    } else {
      r.event = GateEvent::kNotRising;
      s.passed = false;
    }
    return r;
  }
  if (s.passed) {
    if (p > s.price + kGateTolerance) {
      r.event = GateEvent::kAboveClose;
      r.action = GateAction::kStop;
      r.before = s.price;
      r.after = p;
    } else {
      r.action = GateAction::kSkip;
    }
  }
  return r;
}

}  // namespace twap
