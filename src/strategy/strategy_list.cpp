#include "strategy/strategy_list.h"

#include <algorithm>
#include <mutex>

namespace twap {

std::vector<StrategyPtr> StrategyList::Snapshot() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return items_;
}

size_t StrategyList::Size() const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  return items_.size();
}

StrategyPtr StrategyList::Find(int32_t strategyId) const {
  std::shared_lock<std::shared_mutex> lock(lock_);
  for (const StrategyPtr& s : items_) {
    if (s->m_strategyId == strategyId) return s;
  }
  return nullptr;
}

void StrategyList::Append(StrategyPtr strategy) {
  std::unique_lock<std::shared_mutex> lock(lock_);
  items_.push_back(std::move(strategy));
}

bool StrategyList::Remove(const CStrategy* strategy) {
  StrategyPtr removed;  // released after unlocking
  std::unique_lock<std::shared_mutex> lock(lock_);
  auto it = std::find_if(items_.begin(), items_.end(), [&](const StrategyPtr& s) { return s.get() == strategy; });
  if (it == items_.end()) return false;
  removed = std::move(*it);
  items_.erase(it);
  lock.unlock();
  return true;
}

void StrategyList::Clear() {
  std::vector<StrategyPtr> old;
  {
    std::unique_lock<std::shared_mutex> lock(lock_);
    old.swap(items_);
  }
}

void StrategyList::Assign(std::vector<StrategyPtr> strategies) {
  {
    std::unique_lock<std::shared_mutex> lock(lock_);
    items_.swap(strategies);
  }
}

}  // namespace twap
