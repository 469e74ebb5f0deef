// What the runner does with a strategy's child-order settings (strategy/strategy_types.h
// ChildOrderSettings): the run's seed and its log line at start, the draws of each slice's orders
// (child_order_draws.h), and the participation cap. Kept apart from the runner so that the
// runner's order step only asks here.
//
// The participation cap: before each scheduled order, the strategy's own volume in its slice
// (traded, working, on its way) plus the order must stay within the cap times the market's volume
// since the slice started (the quotations' cumulative volume, taken when the slice begins). What
// does not fit is held and joins the slice's next order; what is still held when the slice ends
// is left unsent and reported as the cap's (run summary, end-short reasons, report), never forced
// out.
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

// ---- Participation cap ----
// Shares the strategy may still add: cap % of `marketVolume` less `ownVolume` (never below 0).
int64_t ParticipationRoom(int32_t capPercent, double marketVolume, int64_t ownVolume);
// The part of an order of `volume` that fits into `room`: all of it when it fits, otherwise whole
// lots of it; 0 when that is less than the smallest order.
int64_t VolumeWithinRoom(int64_t volume, int64_t room, int32_t lotSize, int64_t minOrderVolume);

// The strategy's own volume in slice `slice` from its ledger: traded there in this process, still
// in flight there, re-places of it waiting for an order slot, and everything handed to the
// dispatch and not sent yet. Takes the replace lock and the ledger's lock, one after the other.
int64_t OwnVolumeInSlice(Strategy& strategy, int32_t slice, bool creditMode);

// A pass of the order step in slice `slice` (started): on the first pass of a slice the market's
// cumulative volume is taken as the slice's base, and what the cap still held for the slice before
// is left unsent. Nothing while the cap is off or before the first quotation with a volume.
void TrackCapSlice(Strategy& strategy, int32_t slice, double marketCumVolume);
// The volume of the scheduled order to send now in slice `slice`: `volume` with what the cap held
// before, within the cap; the rest is held (and logged). Unchanged while the cap is off.
int64_t ApplyParticipationCap(Strategy& strategy, int32_t slice, double marketCumVolume, int64_t ownVolume,
                              int64_t volume);
// Volume the cap holds or left unsent in the current (or last) run.
int64_t CapLeftVolume(const Strategy& strategy);

}  // namespace twap
