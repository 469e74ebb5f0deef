/*
 * Keeps the account of child orders by key: what was ordered, what traded, what is still in
 * flight. An order enters through Sent or Adopt, and reports and trades then move it towards a
 * final state. Trades of orders sent here are counted one by one in OnTrade, those of adopted
 * orders from the growth of the cumulative volume in OnOrderReport, so no execution counts twice.
 * One mutex guards the orders, the seen trade ids and the running totals.
 */
#include "strategy/child_order_ledger.h"

#include <algorithm>

#include "gateway/api/broker_records.h"

namespace twap {

// A final order still waits for trades its reports announced: with 500 reported and 300 received,
// 200 remain in flight. The floor of 0 covers trades that arrive ahead of the report.
int64_t ChildOrder::InFlight() const {
  const int64_t untraded = Final() ? reportedTraded - traded : volume - traded;
  return std::max<int64_t>(0, untraded);
}

void ChildOrderLedger::Sent(const std::string& key, int32_t slice, int64_t run, ChildOrderKind kind, int64_t volume) {
  std::lock_guard<std::mutex> lock(m_lock);
  ChildOrder& o = m_orders[key];
  // Only the difference counts when a key is reused: 300 over an earlier 500 lowers the total by
  // 200. This must read the old volume before the entry is reset.
  m_orderedVolume += volume - o.volume;
  o = ChildOrder{};
  o.slice = slice;
  o.run = run;
  o.kind = kind;
  o.volume = volume;
}

// Takes the volume back out of the ordered total, which Refused and cancellations leave unchanged.
void ChildOrderLedger::Unsent(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_orders.find(key);
  if (it == m_orders.end()) return;
  m_orderedVolume -= it->second.volume;
  m_orders.erase(it);
}

void ChildOrderLedger::Adopt(const std::string& key, int32_t slice, int64_t run, int64_t volume, int64_t traded,
                             double amount) {
  std::lock_guard<std::mutex> lock(m_lock);
  ChildOrder& o = m_orders[key];
  if (o.volume != 0 && o.kind != ChildOrderKind::kAdopted) {
    // An order this process sent itself: it keeps counting its own trades, under the new run.
    o.run = run;
    // TradedBySlice now puts all of this order's trades under the new slice, while
    // m_counted.bySlice keeps those already counted where they were.
    o.slice = slice;
    return;
  }
  m_orderedVolume += volume - o.volume;
  o = ChildOrder{};
  o.slice = slice;
  o.run = run;
  o.kind = ChildOrderKind::kAdopted;
  o.state = ChildOrderState::kReported;
  o.volume = volume;
  o.traded = traded;
  o.amount = amount;
  o.reportedTraded = traded;
  // Marks the volume traded before adoption, which TradedBySlice leaves out.
  o.tradedBefore = traded;
}

OrderReportEntry ChildOrderLedger::OnOrderReport(const std::string& key, int64_t tradedVolume, double tradedAmount,
                                                 char status, double orderPrice) {
  OrderReportEntry out;
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_orders.find(key);
  if (it == m_orders.end()) return out;
  out.known = true;
  ChildOrder& o = it->second;
  // Cumulative volume never goes backwards, so a lower figure is an old report. An equal one
  // passes, since it may carry a new status.
  if (o.Final() || tradedVolume < o.reportedTraded) {
    out.stale = true;
    return out;
  }
  if (o.kind == ChildOrderKind::kAdopted && tradedVolume > o.traded) {
    out.moreTraded = tradedVolume - o.traded;
    out.moreAmount = tradedAmount > o.amount ? tradedAmount - o.amount : 0;
    o.traded = tradedVolume;
    o.amount += out.moreAmount;
    m_counted.volume += out.moreTraded;
    // Without a grown amount the new volume is valued at the order price: 200 more at 10.5 count
    // as 2100.
    m_counted.amount += out.moreAmount > 0 ? out.moreAmount : orderPrice * static_cast<double>(out.moreTraded);
    m_counted.bySlice[o.slice] += out.moreTraded;
  }
  o.reportedTraded = tradedVolume;
  // Full volume outranks the status character.
  if (tradedVolume >= o.volume && o.volume > 0) {
    o.state = ChildOrderState::kTraded;
  } else if (status == kStatusRejected) {
    o.state = ChildOrderState::kRefused;
  } else if (status == kStatusPartTradeCanceled || status == kStatusAllCanceled) {
    o.state = ChildOrderState::kCancelled;
  } else if (status == kStatusAllTraded) {
    o.state = ChildOrderState::kTraded;
  } else {
    o.state = ChildOrderState::kReported;
  }
  // Orders already final returned above, so true means this very report ended the order.
  out.becameFinal = o.Final();
  return out;
}

bool ChildOrderLedger::Refused(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_orders.find(key);
  if (it == m_orders.end() || it->second.Final()) return false;
  it->second.state = ChildOrderState::kRefused;
  return true;
}

TradeEntry ChildOrderLedger::OnTrade(const std::string& key, const std::string& sysId, const std::string& tradeId,
                                     int64_t volume, double price) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_orders.find(key);
  if (it == m_orders.end()) return TradeEntry::kUnknown;
  // Trade ids are unique only together with sysId here; a trade without an id cannot be checked
  // and is counted. Unknown orders return earlier, leaving the id unused for a later delivery.
  if (!tradeId.empty() && !m_trades.insert({sysId, tradeId}).second) return TradeEntry::kDuplicate;
  ChildOrder& o = it->second;
  if (o.kind == ChildOrderKind::kAdopted) return TradeEntry::kByReports;
  const double amount = price * static_cast<double>(volume);
  o.traded += volume;
  o.amount += amount;
  m_counted.volume += volume;
  m_counted.amount += amount;
  m_counted.bySlice[o.slice] += volume;
  return TradeEntry::kCounted;
}

void ChildOrderLedger::BeginCount(const CountedTrades& earlier) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Replaces the totals without touching the orders' own traded figures.
  m_counted = earlier;
}

CountedTrades ChildOrderLedger::Counted() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_counted;
}

std::vector<std::string> ChildOrderLedger::MoveWorkingToRun(int64_t run) {
  std::vector<std::string> moved;
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto& [key, o] : m_orders) {
    if (o.Final() || o.run == run) continue;
    o.run = run;
    moved.push_back(key);
  }
  return moved;
}

bool ChildOrderLedger::Find(const std::string& key, ChildOrder* out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_orders.find(key);
  if (it == m_orders.end()) return false;
  *out = it->second;
  return true;
}

std::map<int32_t, int64_t> ChildOrderLedger::InFlightBySlice() const {
  std::map<int32_t, int64_t> out;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [key, o] : m_orders) {
    const int64_t v = o.InFlight();
    if (v > 0) out[o.slice] += v;
  }
  return out;
}

int64_t ChildOrderLedger::InFlight() const {
  int64_t total = 0;
  // Takes no lock here: InFlightBySlice locks the same non-recursive mutex.
  for (const auto& [slice, v] : InFlightBySlice()) total += v;
  return total;
}

std::map<int32_t, int64_t> ChildOrderLedger::TradedBySlice() const {
  std::map<int32_t, int64_t> out;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [key, o] : m_orders) {
    // An adopted order that had 400 and now has 700 contributes 300.
    if (o.traded > o.tradedBefore) out[o.slice] += o.traded - o.tradedBefore;
  }
  return out;
}

int64_t ChildOrderLedger::OrderedVolume() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_orderedVolume;
}

std::map<ChildOrderState, int32_t> ChildOrderLedger::CountByState() const {
  std::map<ChildOrderState, int32_t> out;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [key, o] : m_orders) ++out[o.state];
  return out;
}

}  // namespace twap
