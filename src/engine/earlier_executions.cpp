/*
 * Rebuilds what a strategy has already done today from a list of order records, holding no state
 * of its own. FindEarlierExecutions filters the orders, gives each one a slice and adds up volumes
 * and amounts, in total and per slice. Orders that are not final are also copied into a working
 * list, which the WorkingVolume family sums on demand.
 */
#include "engine/earlier_executions.h"

#include <algorithm>
#include <cstdlib>

#include "engine/pacing.h"
#include "gateway/store_keys.h"
#include "platform/clock.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

// The remark names exactly this strategy number ("12", not "120" or "12x").
bool RemarkNames(std::string_view remark, int32_t strategyId) {
  // Ten digits hold the largest int32, so the conversion below cannot overflow. An empty remark
  // must fail here, as it would convert to 0.
  if (remark.empty() || remark.size() > 10) return false;
  for (char c : remark) {
    if (c < '0' || c > '9') return false;
  }
  return std::strtoll(std::string(remark).c_str(), nullptr, 10) == strategyId;
}

}  // namespace

int64_t EarlierExecutions::WorkingVolume() const {
  int64_t v = 0;
  // Clamped per order, so one with more traded than ordered cannot reduce what the others leave
  // open.
  for (const EarlierOrder& w : working) v += std::max<int64_t>(0, w.order.m_volume - w.order.m_tradedVolume);
  return v;
}

int64_t EarlierExecutions::WorkingOrderedVolume() const {
  int64_t v = 0;
  for (const EarlierOrder& w : working) v += std::max<int32_t>(0, w.order.m_volume);
  return v;
}

int64_t EarlierExecutions::WorkingVolumeOf(int32_t slice) const {
  int64_t v = 0;
  for (const EarlierOrder& w : working) {
    if (w.slice == slice) v += std::max<int64_t>(0, w.order.m_volume - w.order.m_tradedVolume);
  }
  return v;
}

std::string StrategyCodeOfOrder(char exchange, const std::string& code) {
  const char* market = exchange == '2' ? "SZ" : exchange == '4' ? "BJ" : "SH";
  // A five-character code gets an H: 00700 on exchange '2' gives SZH00700.
  return market + (code.size() == 5 ? "H" + code : code);
}

int32_t SliceOfInsertTime(const std::vector<TimeSlice>& slices, int secondOfDay) {
  if (slices.empty()) return -1;
  int32_t found = 0;
  for (size_t i = 0; i < slices.size(); ++i) {
    // No early exit, so the last match wins: with starts 09:30, 10:00 and 10:30, an insert at
    // 10:15 gives 1.
    if (SecondOfDay(slices[i].start) <= secondOfDay) found = static_cast<int32_t>(i);
  }
  return found;
}

EarlierExecutions FindEarlierExecutions(int32_t strategyId, const std::string& code, char direction,
                                        const std::vector<TimeSlice>& slices,
                                        const std::vector<OrderRecord>& dayOrders,
                                        const std::map<std::string, int32_t>& recorded) {
  EarlierExecutions found;
  found.sliceTraded.assign(slices.size(), 0);
  found.sliceAmount.assign(slices.size(), 0);
  // Without slices the lookup by time gives -1, which must not reach the indexing below.
  if (slices.empty()) return found;
  const bool buy = IsBuyDirection(direction);
  for (const OrderRecord& o : dayOrders) {
    if (!RemarkNames(RawOf(o.m_remark), strategyId)) continue;
    if (StrategyCodeOfOrder(o.m_exchange, std::string(RawOf(o.m_code))) != code) continue;
    if (IsBuyDirection(o.m_side) != buy) continue;
    int32_t slice = -1;
    auto known = recorded.find(OrderKeyOf(o));
    // A recorded slice outside the present plan, say 7 of 5, falls back to the insert time.
    if (known != recorded.end() && known->second >= 0 && static_cast<size_t>(known->second) < slices.size()) {
      slice = known->second;
    } else {
      const int at = ParseClockText(std::string(RawOf(o.m_insertTime)));
      slice = SliceOfInsertTime(slices, at < 0 ? 0 : at);
      ++found.byInsertTime;
    }
    ++found.orders;
    found.orderedVolume += std::max<int32_t>(0, o.m_volume);
    const int64_t traded = std::max<int32_t>(0, o.m_tradedVolume);
    found.tradedVolume += traded;
    found.tradedAmount += o.m_tradedAmount;
    found.sliceTraded[static_cast<size_t>(slice)] += traded;
    found.sliceAmount[static_cast<size_t>(slice)] += o.m_tradedAmount;
    // A working order of 1000 with 300 traded counts 300 in sliceTraded and 700 in
    // WorkingVolumeOf, so nothing counts twice.
    if (!IsFinalOrderStatus(o.m_orderStatus)) found.working.push_back({o, slice});
  }
  return found;
}

std::string EarlierDoneText(int64_t tradedVolume, int32_t orders) {
  return StrFormat(LoadText(kTextEarlierDoneToday).c_str(), static_cast<long long>(tradedVolume), orders);
}

}  // namespace twap
