// A strategy's run on the engine's sequence, and what the runner's files share: the run's life
// (strategy_runner.cpp: start, stop; strategy_run.cpp: the run's timers, wakes and summary), the
// order side (run_order_side.cpp, its prices in run_pricing.cpp, its order slots in
// run_order_slots.cpp) and the cancel side
// (run_cancel_side.cpp). Internal to the runner; the desk uses strategy_runner.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/rising_gate.h"
#include "engine/strategy_runner.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/sequence_checker.h"

namespace twap {

// One run of a strategy on the engine's sequence. Only the sequence's tasks touch the plain
// fields; WakeRun (any thread) uses the atomics.
struct StrategyRun {
  std::shared_ptr<Strategy> strategy;
  RunnerEnv env;
  int64_t run = 0;
  GateState gate;
  bool quoteReady = false;       // the code's snapshot has been found
  int64_t lastSubscribe = INT64_MIN;  // when the subscription was last asked for
  bool defaultCancelLogged = false;
  bool orderSideDone = false;    // the order pass has seen the run end
  bool cancelSideDone = false;   // the cancel check has seen the run end (the summary follows)
  bool ended = false;            // summary written, the run no longer counts
  // Re-placed orders of the run that ended unfilled one after another (the report routing).
  int32_t unfilledReplaces = 0;
  EventSequence::TimerId orderTimer = 0;
  EventSequence::TimerId cancelTimer = 0;
  std::atomic<int> wakesQueued{0};  // the passes a posted wake will run (kWake... bits)
  std::atomic<bool> orderWatchesQuotes{false};
  std::atomic<bool> cancelWatchesQuotes{false};
  // The engine's sequence, which runs the run's passes (bound when the run begins).
  TWAP_SEQUENCE_CHECKER(sequence);
};

namespace runner {

using RunPtr = std::shared_ptr<StrategyRun>;

inline std::string TimeText(int64_t t) { return FormatLocal(t, "%H:%M:%S"); }
inline std::string Id(const Strategy& s) { return std::to_string(s.m_strategyId); }
inline void Log(const Strategy& s, const std::string& rest) { LogStamped(StrategyTag(s) + rest); }
inline bool ValidIndex(const Strategy& s, int idx) { return idx >= 0 && idx < static_cast<int>(s.m_slices.size()); }
inline std::map<int32_t, SliceOrderBook>& LiveBook(Strategy& s, bool credit) {
  return credit ? s.m_liveOrdersCredit : s.m_liveOrders;
}
inline bool FindSecurityOf(const Strategy& s, RunnerEnv env, SecurityRecord* rec) {
  return env.services->FindSecurity(CodeKeyOfStrategyCode(s.m_code), env.services->CreditMode(), rec);
}
inline QuoteSnapshot QuoteCopy(const Strategy& s, RunnerEnv env) {
  const QuoteSnapshot* live = s.m_quote.load();
  if (live == nullptr) return QuoteSnapshot{};
  return env.services->CopyQuote(live);
}

// ---- The run on the sequence (strategy_run.cpp)
// Whether the run is still the strategy's current one and running.
bool Alive(const StrategyRun& r);
// Puts a new run of `sp` on the engine's sequence; a run still under way (its summary pending) is
// woken so that it ends.
void BeginRun(const std::shared_ptr<Strategy>& sp, RunnerEnv env, int64_t run);
// Writes the run's summary (the figures as they stood when it ended) and lets the run go.
void EndRun(StrategyRun& r);
// The run summary: one line per slice, then the strategy's totals (texts after the strategy tag).
std::vector<std::string> RunSummaryLines(Strategy& s);
// Sets one of the run's quote-watch flags, keeping the desk's count of watching runs.
void SetWatch(StrategyRun& r, std::atomic<bool>& flag, bool on);
// Sets one of the run's timers for `due` (none at INT64_MAX) in place of the one set before; at
// its time it runs `pass`.
void SetRunTimer(const RunPtr& rp, EventSequence::TimerId StrategyRun::*timer, void (*pass)(const RunPtr&),
                 int64_t due);
void SetOrderTimer(const RunPtr& rp, int64_t due);
void SetCancelTimer(const RunPtr& rp, int64_t due);

// ---- The order side (run_order_side.cpp, run_pricing.cpp)
// The run's order pass: it sends what is due and sets its timer for the next moment it has
// something to do.
void OrderPass(const RunPtr& rp);
// Prices and posts a cancelled order's remainder by the rules of its own slice; the caller has
// taken one order slot for it.
void PlaceRemainder(Strategy& s, RunnerEnv env, const HeldReplace& r);
PriceLevels LevelsOf(const QuoteSnapshot& q);
// Prices an order of slice `sliceIndex` (the current slice when it designates none); on success
// the letter is written into the quote copy's phase character and the last good price kept.
bool PriceForStrategy(Strategy& s, RunnerEnv env, int sliceIndex, QuoteSnapshot& quote, double* price);

// ---- The order slots (run_order_slots.cpp)
// Records `count` orders posted at `now`.
void NoteOrdersPosted(Strategy& s, int64_t now, size_t count);
// The earliest moment from `now` at which the strategy may post a scheduled order.
int64_t NextScheduledSlot(Strategy& s, int64_t now);
void NoteScheduledPosted(Strategy& s, int64_t now);
// Takes one order slot when the last second leaves one free; the caller holds m_replaceLock.
bool TakeOrderSlotLocked(Strategy& s, int64_t now);
// A re-place waiting for an order slot: the moment the oldest order of the last second leaves it.
int64_t NextFreeSlot(Strategy& s);

// ---- The cancel side (run_cancel_side.cpp)
// The run's cancel pass: the cancel check, then its timer for the next deadline; once the run has
// ended, the summary a moment later.
void CancelSide(const RunPtr& rp);

}  // namespace runner
}  // namespace twap
