// Seeded variation of a slice's child orders around the fixed grid: each order's due time moves
// within +- a share of the order interval, and each order's volume within +- a share of the order
// volume in whole lots, so that the pattern cannot be read from the market while the slice's total
// stays what was planned.
//
// The draws are a pure function of (seed, slice, order number): the same seed gives the same
// orders whatever the order of the calls, on every machine, so a day on the virtual clock repeats
// exactly and the schedule preview shows what a start with that seed makes. The seed belongs to
// one run of one strategy (ChildOrderSeed) and is written in the log when the run starts.
//
// How the bounds hold:
//  - time: order k of a slice paced from `anchor` is due at anchor + (k-1) x interval + shift,
//    |shift| <= variation x interval (variation at most 50 %), never before the anchor. With at
//    most half an interval either way an order is never due before the one before it, and the last
//    one stays before the slice's end. The shift is applied before the noon break's allowance, so
//    an order never falls into the break.
//  - volume: order k carries the scheduled volume plus (D(k) - D(k-1)) lots, with D(0) = D(n) = 0
//    and every other D(k) drawn in 0..a lots, where a lots is at most the variation of the order
//    volume and leaves every order at least the smallest order. The sum over the slice is
//    therefore the plan; the last order takes the rest.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "strategy/strategy_types.h"

namespace twap {

struct ChildOrderDraws {
  uint64_t seed = 0;
  int32_t timeVariation = 0;   // percent of the order interval, 0..50
  int32_t sizeVariation = 0;   // percent of the order volume, 0..50
  int32_t slice = 0;           // index of the slice among the strategy's slices
  int32_t lotSize = 100;       // volumes move in whole lots
  int64_t minOrderVolume = 0;  // no order below this (a STAR order needs 200)
};

// The seed of run `run` of strategy `strategyId` on the local day of `dayTicks`.
uint64_t ChildOrderSeed(int32_t strategyId, int64_t run, int64_t dayTicks);

// The draws of slice `slice` of a strategy of code `code` (MarketKey form) with these settings, run
// seed and lot; none when neither variation is on (the orders stay on the grid).
std::optional<ChildOrderDraws> DrawsFor(const ChildOrderSettings& settings, uint64_t seed, int32_t slice,
                                        const std::string& code, int32_t lotSize);

// The seed as the log and the preview write it (16 hexadecimal digits).
std::string SeedText(uint64_t seed);

// Shift of the due time of order `order` (1-based) for an order interval of `interval` ticks:
// within +- timeVariation % of the interval, whole milliseconds, truncated toward zero.
int64_t DueTimeShift(const ChildOrderDraws& draws, int64_t interval, int64_t order);

// Volume of order `order` of `orderCount` when the grid gives each `perOrder` and the last one the
// rest of `volumeToSend`.
int64_t VariedOrderVolume(const ChildOrderDraws& draws, int64_t volumeToSend, int64_t orderCount, int64_t order,
                          int64_t perOrder);

}  // namespace twap
