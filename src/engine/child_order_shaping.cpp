#include "engine/child_order_shaping.h"

#include <string>

#include "platform/clock.h"
#include "platform/event_log.h"

namespace twap {

void BeginChildOrderRun(Strategy& s, int64_t run) {
  s.m_childOrderSeed = ChildOrderSeed(s.m_strategyId, run, NowTicks());
  s.m_childOrderLot = s.m_lotSize > 0 ? s.m_lotSize : 100;
  const ChildOrderSettings c = s.ChildOrders();
  if (!c.Any() || s.m_oneKey) return;
  LogStamped(",[策略" + std::to_string(s.m_strategyId) + "]" + s.m_code + ",子单设置:参与率上限" +
             std::to_string(c.participationCap) + "%,时间随机±" + std::to_string(c.timeVariation) + "%,数量随机±" +
             std::to_string(c.sizeVariation) + "%,随机种子" + SeedText(s.m_childOrderSeed.load()));
}

uint64_t NextRunSeed(const Strategy& s) { return ChildOrderSeed(s.m_strategyId, s.m_startCount.load() + 1, NowTicks()); }

std::optional<ChildOrderDraws> RunDraws(const Strategy& s, int32_t slice) {
  if (s.m_oneKey) return std::nullopt;
  return DrawsFor(s.ChildOrders(), s.m_childOrderSeed.load(), slice, s.m_code, s.m_childOrderLot.load());
}

}  // namespace twap
