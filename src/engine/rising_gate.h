// The one-minute rising-candle gate of a slice: watch the first minute of the slice; a rising
// first minute holds the orders back and a later price above that minute's close stops the
// strategy; a first minute that does not rise lets the slice run normally.
//
// EvaluateRisingGate is a pure function over the gate fields; the runner keeps those fields in the
// strategy (atomics written by the run's order pass only) and writes the log lines and tips the
// result names. Prices are compared with a tolerance of 0.00001.
#pragma once

#include <cstdint>

namespace twap {

inline constexpr int64_t kGateWatchSeconds = 60;

struct GateState {
  bool armed = true;        // the first minute is still watched
  bool passed = false;      // the first minute was a rising candle
  double price = 0;         // reference: latest at the start of the minute, then its close
  bool refPending = false;  // the reference is taken at the first pass at or after the anchor
};

enum class GateAction { kGoOn, kSkip, kStop };
enum class GateEvent { kNone, kRisingPause, kNotRising, kAboveClose };

struct GateResult {
  GateAction action = GateAction::kGoOn;
  GateEvent event = GateEvent::kNone;
  double before = 0;  // the reference price named in the log line
  double after = 0;   // the current price named in the log line
};

// `anchor`: start of the watched minute; `now`; `price`: the snapshot's latest price.
GateResult EvaluateRisingGate(GateState& state, int64_t anchor, int64_t now, double price);

}  // namespace twap
