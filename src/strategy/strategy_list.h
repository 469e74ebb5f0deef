// The strategy list of the main window (m_strategies): shared-owned strategies in creation order,
// and the highest strategy number seen by this list (the file import raises it; the editor gives a
// new strategy the next one). Clearing or replacing the strategies keeps that number, so a number
// once given is not given again in the same run.
//
// Thread safety: every operation takes the list's own reader/writer lock, so the GUI thread, the
// dispatch thread and the report routing may use it at once. Readers get a snapshot (copies of
// the shared pointers) and work on it without holding the lock; a strategy removed from the list
// stays alive as long as a snapshot or one of its threads holds it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "strategy/strategy.h"

namespace twap {

using StrategyPtr = std::shared_ptr<Strategy>;

class StrategyList {
 public:
  // Every strategy of the list, in its order (a copy of the pointers).
  std::vector<StrategyPtr> All() const;
  size_t Size() const;
  // First strategy with this number, or null.
  StrategyPtr Find(int32_t strategyId) const;
  void Append(StrategyPtr strategy);
  // Removes this strategy object (by identity); returns false when it is not in the list.
  bool Remove(const Strategy* strategy);
  void Clear();
  // Replaces the whole list (the editor's "apply").
  void Assign(std::vector<StrategyPtr> strategies);

  // Raises the highest strategy number to `id` when it is larger.
  void RaiseMaxStrategyId(int32_t id);
  // Takes the next strategy number (the highest + 1) and records it as the highest.
  int32_t NextStrategyId();
  int32_t MaxStrategyId() const { return m_maxStrategyId.load(); }

 private:
  // Rebuilds the index from the list; the caller holds the lock exclusively.
  void ReindexLocked();
  mutable std::shared_mutex m_lock;
  std::vector<StrategyPtr> m_items;
  // The first strategy of each number: every order, report and send looks its strategy up by
  // number, so with thousands of strategies a walk of the list would cost more than the work.
  std::unordered_map<int32_t, StrategyPtr> m_firstById;
  std::atomic<int32_t> m_maxStrategyId{0};
};

}  // namespace twap
