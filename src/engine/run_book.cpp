/*
 * Keeps one shared run per strategy address in a locked map: Begin swaps a run in, Current hands
 * out a shared copy that outlives its removal, and End takes it out.
 */
#include "engine/run_book.h"

namespace twap {

RunBook::RunPtr RunBook::Current(const Strategy& strategy) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_runs.find(&strategy);
  return it == m_runs.end() ? nullptr : it->second;
}

RunBook::RunPtr RunBook::Begin(const Strategy& strategy, RunPtr run) {
  std::lock_guard<std::mutex> lock(m_lock);
  RunPtr& slot = m_runs[&strategy];
  RunPtr previous = std::move(slot);
  slot = std::move(run);
  return previous;
}

void RunBook::End(const Strategy& strategy, const StrategyRun* run) {
  RunPtr ended;  // released after unlocking: the run's last reference may free its strategy
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_runs.find(&strategy);
  // A late End from a run already replaced must leave its successor in place.
  if (it == m_runs.end() || it->second.get() != run) return;
  ended = std::move(it->second);
  m_runs.erase(it);
}

}  // namespace twap
