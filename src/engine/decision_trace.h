// Benchmark-only trace of the engine's timing, with sub-second stamps: for every scheduled order,
// when it was due and when the strategy handed it to the dispatch ("D strategy due decided"), and
// for every order sent, when it was handed over and when the dispatch sent it ("S strategy
// handed sent"); times are ticks of the installed clock.
//
// Off unless the environment variable TWAP_DECISION_TRACE names a file; the lines are kept in
// memory and written there when the process exits. bench/decision_lateness.py reads the file.
// Thread safety: any thread.
#pragma once

#include <cstdint>

namespace twap::decision_trace {

bool Enabled();
void Decision(int32_t strategyId, int64_t dueTicks, int64_t decidedTicks);
void Sent(int32_t strategyId, int64_t handedTicks, int64_t sentTicks);

}  // namespace twap::decision_trace
