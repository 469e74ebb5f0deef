// What the runner does with a strategy's child-order settings (strategy/strategy_types.h
// ChildOrderSettings): the run's seed and its log line at start, the draws of each slice's orders
// (child_order_draws.h). Kept apart from the runner so that the runner's order step only asks
// here.
//
// Call on the thread that runs the strategy's step (the desk thread for a start, the engine's
// sequence for the passes); the settings and the seed are atomics of the strategy.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/child_order_draws.h"
#include "strategy/strategy.h"

namespace twap {

// A run `run` starts: the strategy's seed for it (strategy, run, day) and the lot its volumes move
// in are set; when a setting is on, a log line says which, with the seed.
void BeginChildOrderRun(Strategy& strategy, int64_t run);

// The seed the strategy's next start will use (the schedule preview shows its orders).
uint64_t NextRunSeed(const Strategy& strategy);

// The draws of slice `slice` in the current run; none for the plain grid and in one-key mode.
std::optional<ChildOrderDraws> RunDraws(const Strategy& strategy, int32_t slice);

}  // namespace twap
