/*
 * Keeps the strategies in a vector for order and in a map from number to first strategy for
 * lookup, both changed together under the exclusive lock. Reads take the shared lock and return
 * copies. The highest number is a separate atomic that needs no lock.
 */
#include "strategy/strategy_list.h"

#include <algorithm>
#include <mutex>

namespace twap {

std::vector<StrategyPtr> StrategyList::All() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_items;
}

size_t StrategyList::Size() const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  return m_items.size();
}

StrategyPtr StrategyList::Find(int32_t strategyId) const {
  std::shared_lock<std::shared_mutex> lock(m_lock);
  auto it = m_firstById.find(strategyId);
  return it == m_firstById.end() ? nullptr : it->second;
}

void StrategyList::ReindexLocked() {
  m_firstById.clear();
  for (const StrategyPtr& s : m_items) m_firstById.emplace(s->m_strategyId, s);
}

void StrategyList::Append(StrategyPtr strategy) {
  std::unique_lock<std::shared_mutex> lock(m_lock);
  m_firstById.emplace(strategy->m_strategyId, strategy);  // a number already there keeps its first
  m_items.push_back(std::move(strategy));
}

bool StrategyList::Remove(const Strategy* strategy) {
  StrategyPtr removed;  // released after unlocking
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto it = std::find_if(m_items.begin(), m_items.end(), [&](const StrategyPtr& s) { return s.get() == strategy; });
  if (it == m_items.end()) return false;
  removed = std::move(*it);
  m_items.erase(it);
  // Another strategy of the same number, if any, becomes the one found.
  auto indexed = m_firstById.find(removed->m_strategyId);
  // Only the indexed strategy's removal needs a rebuild, and only after the erase: with A and B
  // both numbered 7, removing B leaves the map alone, while removing A makes B the one found.
  if (indexed != m_firstById.end() && indexed->second == removed) ReindexLocked();
  lock.unlock();
  return true;
}

void StrategyList::Clear() {
  std::vector<StrategyPtr> old;
  {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // `old` still holds every strategy while the map is cleared, so destructors run after
    // unlocking.
    old.swap(m_items);
    m_firstById.clear();
  }
}

void StrategyList::RaiseMaxStrategyId(int32_t id) {
  int32_t cur = m_maxStrategyId.load();
  // A failed exchange reloads `cur`: raising 3 to 5 while another thread stores 8 ends the loop
  // with 8 kept.
  while (id > cur && !m_maxStrategyId.compare_exchange_weak(cur, id)) {
  }
}

int32_t StrategyList::NextStrategyId() { return m_maxStrategyId.fetch_add(1) + 1; }

void StrategyList::Assign(std::vector<StrategyPtr> strategies) {
  {
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // The previous strategies move into the parameter and are released after the lock.
    m_items.swap(strategies);
    ReindexLocked();
  }
}

}  // namespace twap
