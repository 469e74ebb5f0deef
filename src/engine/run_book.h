// RunBook: the runs under way, at most one per strategy. The engine keeps them beside the strategy
// model, which holds the plan and what the windows read and knows nothing of a run.
//
// A run is begun on the desk's thread (a start) and ended on the engine's sequence (its summary);
// it is looked up from both and from the report routing (a report or a refusal wakes it), so the
// book is locked. A run holds a shared reference to its strategy, so a strategy's address stays its
// key while it has a run in the book.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>

namespace twap {

class Strategy;
struct StrategyRun;

class RunBook {
 public:
  using RunPtr = std::shared_ptr<StrategyRun>;

  // The strategy's run under way, or null.
  RunPtr Current(const Strategy& strategy) const;
  // Makes `run` the strategy's run under way; returns the one it replaces (null when none).
  RunPtr Begin(const Strategy& strategy, RunPtr run);
  // Forgets `run` when it is still the strategy's run under way.
  void End(const Strategy& strategy, const StrategyRun* run);

 private:
  mutable std::mutex m_lock;
  std::map<const Strategy*, RunPtr> m_runs;
};

}  // namespace twap
