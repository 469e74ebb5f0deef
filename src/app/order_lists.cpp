/*
 * Chooses, sorts and formats the rows of two order lists and sends the cancels made from them.
 * Loading copies each stored order, filters the copy and sorts by order reference; the cell
 * functions then give one text per row and column. Rows are snapshots and may be out of date, so a
 * cancel takes only the key from its row and judges the order as the store holds it now.
 * Cancelling all rows repeats that for each row and sums up the results.
 */
#include "app/order_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/ticket_rules.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {
namespace {

// Status '4' ends an order without counting as cancelled, so it belongs here but not in Cancelled,
// which decides whether an untraded rest is shown as cancelled volume.
bool Finished(char status) { return status == '4' || status == '5' || status == '6'; }
bool Cancelled(char status) { return status == '5' || status == '6'; }

int DecimalsOf(const OrderRecord& o, const PriceDecimalsOfOrder& decimalsOf) {
  return decimalsOf ? decimalsOf(o) : PriceDecimalsOfTick(0);
}

// Average price of what has traded: an amount of 3150 over 300 gives 10.5, shown with the given
// decimals. The cell stays empty when nothing has traded, and the volume test guards the division.
std::string TradePrice(const OrderRecord& o, int decimals) {
  if (!(o.m_tradedAmount > 0.001) || o.m_tradedVolume <= 0) return {};
  return PriceText(o.m_tradedAmount / o.m_tradedVolume, decimals);
}

// An order of 1000 with 300 traded shows 700 under status '5' or '6', and 0 under any other
// status, since the rest may still trade.
std::string CancelledVolume(const OrderRecord& o) {
  return std::to_string(Cancelled(o.m_orderStatus) ? o.m_volume - o.m_tradedVolume : 0);
}

std::string SideCell(char side) { return LoadText(side == kSideBuy ? kTextOrderSideBuy : kTextOrderSideSell); }

std::vector<OrderRecord> CopyOrders(AccountBook& store, const std::function<bool(const OrderRecord&)>& keep) {
  std::vector<OrderRecord> rows;
  for (const OrderRecord* stored : store.Orders().InArrivalOrder()) {
    // The copy comes before the test, so the filter judges the same state that the row will show,
    // even if a report changes the stored order in between.
    OrderRecord o = CopyRecord(stored);
    if (keep(o)) rows.push_back(o);
  }
  SortByOrderRefDescending(rows);
  return rows;
}

}  // namespace

bool ListedInTicket(const OrderRecord& o, bool onlyCancellable) {
  std::string_view remark = RawOf(o.m_remark);
  // Other remarks keep an order out of this list; the strategy cancel list reads a strategy number
  // from the remark.
  if (!remark.empty() && remark != "DEDE") return false;
  return !(onlyCancellable && Finished(o.m_orderStatus));
}

std::vector<OrderRecord> LoadTicketOrders(AccountBook& store, bool onlyCancellable) {
  return CopyOrders(store, [onlyCancellable](const OrderRecord& o) { return ListedInTicket(o, onlyCancellable); });
}

void SortByOrderRefDescending(std::vector<OrderRecord>& rows) {
  // The sort is stable, so orders with equal references stay in the order they had before, which
  // is arrival order when loading.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const OrderRecord& a, const OrderRecord& b) { return a.m_orderRef > b.m_orderRef; });
}

bool UpdateTicketRows(std::vector<OrderRecord>& rows, const OrderRecord& order, bool onlyCancellable, bool sort) {
  const std::string key = OrderKeyOf(order);
  auto it = std::find_if(rows.begin(), rows.end(), [&](const OrderRecord& r) { return OrderKeyOf(r) == key; });
  if (!ListedInTicket(order, onlyCancellable)) {
    // A row that is no longer listed (filled while only cancellable orders show) keeps its old
    // state until the next reload, as the list is rebuilt only then.
    return false;
  }
  // Overwriting keeps the row's place, and a new order goes to the end. Without `sort` that
  // placing is final, so the caller's own row order is kept.
  if (it != rows.end()) {
    *it = order;
  } else {
    rows.push_back(order);
  }
  if (sort) SortByOrderRefDescending(rows);
  return true;
}

// The case numbers are the column positions, 0 to 9 for kTicketColumns, so a change here has to go
// with that constant. Any other column gives an empty text.
std::string TicketOrderCell(const OrderRecord& o, int column, const SecurityNameOfOrder& nameOf,
                            const PriceDecimalsOfOrder& decimalsOf) {
  switch (column) {
    case 0: return std::string(RawOf(o.m_orderSysId));
    case 1: {
      std::string name = nameOf ? nameOf(o) : std::string();
      // The code stands in when there is no lookup or no name is found, so the cell still
      // identifies the security.
      return name.empty() ? std::string(RawOf(o.m_code)) : name;
    }
    case 2: return SideCell(o.m_side);
    case 3: return PriceText(o.m_price, DecimalsOf(o, decimalsOf));
    case 4: return std::to_string(o.m_volume);
    case 5: return std::to_string(o.m_tradedVolume);
    case 6: return TradePrice(o, DecimalsOf(o, decimalsOf));
    case 7: return CancelledVolume(o);
    case 8: return TicketStatusText(o);
    case 9: return TextOf(o.m_insertTime);
    default: return {};
  }
}

SecurityNameOfOrder StoreSecurityNames(AccountBook& store) {
  // The function keeps a reference to the store, so it must not be used after the store is gone.
  // The same holds for StorePriceDecimals.
  return [&store](const OrderRecord& o) -> std::string {
    const SecurityRecord* s = store.Securities().FindByCodeKey(CodeKey(RawOf(o.m_code), o.m_exchange));
    return s ? TextOf(s->m_name) : std::string();
  };
}

PriceDecimalsOfOrder StorePriceDecimals(AccountBook& store) {
  return [&store](const OrderRecord& o) { return PriceDecimalsOfCodeKey(store, CodeKey(RawOf(o.m_code), o.m_exchange)); };
}

bool ListedInStrategyCancel(const OrderRecord& o, const StrategyCancelFilter& f,
                            const std::function<bool(const std::string&)>& placed) {
  if (Cancelled(o.m_orderStatus) && !f.showCancelled) return false;
  // A fully traded order has nothing left to cancel, so it is left out whatever its status says.
  if (o.m_tradedVolume >= o.m_volume) return false;
  // Without a `placed` lookup nothing is listed.
  if (!placed || !placed(OrderKeyOf(o))) return false;
  std::string remark(RawOf(o.m_remark));
  if (remark.empty()) return false;
  // The leading digits of the remark are the strategy number. A remark that does not start with a
  // number reads as 0 and so never matches a positive filter.
  if (f.strategyId > 0 && std::atoi(remark.c_str()) != f.strategyId) return false;
  // Compares only as many characters as the filter has: "600" lets "600000" through. A code
  // shorter than the filter compares unequal.
  if (!f.code.empty() && f.code != "0" && RawOf(o.m_code).substr(0, f.code.size()) != f.code) return false;
  return true;
}

std::vector<OrderRecord> LoadStrategyCancelOrders(AccountBook& store, const StrategyCancelFilter& filter) {
  auto placed = [&store](const std::string& key) { return store.m_placedOrderKeys.Contains(key); };
  return CopyOrders(store, [&](const OrderRecord& o) { return ListedInStrategyCancel(o, filter, placed); });
}

// The status is tested before the volumes: 300 of 1000 traded under '5' is a cancelled rest, while
// the same volumes under an open status are a part trade.
std::string StrategyCancelStatusText(const OrderRecord& o) {
  if (o.m_orderStatus == '5') return LoadText(kTextPartTradedRestCancelled);
  if (o.m_orderStatus == '6') return LoadText(kTextCancelled);
  if (o.m_tradedVolume == 0) return LoadText(kTextNotTraded);
  if (o.m_tradedVolume < o.m_volume) return LoadText(kTextPartTraded);
  return LoadText(kTextAllTraded);
}

std::string TicketStatusText(const OrderRecord& o) {
  if (!IsEnglish()) return TextOf(o.m_statusMsg);
  switch (o.m_orderStatus) {
    case '2': return LoadText(kTextOrderSent);
    case '7': return LoadText(kTextOrderRejected);
    default: return StrategyCancelStatusText(o);
  }
}

std::string StrategyCancelCell(const OrderRecord& o, int column, const PriceDecimalsOfOrder& decimalsOf) {
  switch (column) {
    case 0: return TextOf(o.m_remark);
    case 1: return std::string(RawOf(o.m_code));
    case 2: return SideCell(o.m_side);
    case 3: return PriceText(o.m_price, DecimalsOf(o, decimalsOf));
    case 4: return std::to_string(o.m_volume);
    case 5: return std::to_string(o.m_tradedVolume);
    case 6: return TradePrice(o, DecimalsOf(o, decimalsOf));
    case 7: return CancelledVolume(o);
    case 8: return StrategyCancelStatusText(o);
    case 9: return TextOf(o.m_insertTime);
    case 10: return std::string(RawOf(o.m_orderSysId));
    default: return {};
  }
}

// Looks the order up again by key, because it may have traded or been cancelled since the row was
// loaded. storedOut is filled as soon as the order is found, so it is also set for kNotCancellable
// and kFailed, but left untouched for kMissing.
CancelOutcome CancelRow(Store& store, const OrderRecord& row, OrderRecord* storedOut) {
  const OrderRecord* stored = store.Orders().Find(OrderKeyOf(row));
  if (!stored) return CancelOutcome::kMissing;
  OrderRecord o = CopyRecord(stored);
  if (storedOut) *storedOut = o;
  if (Finished(o.m_orderStatus)) return CancelOutcome::kNotCancellable;
  CancelRecord c = CancelOf(o);
  // The cancel gets a reference and request number of its own from the store's counters. Both are
  // used up even when sending fails.
  c.m_cancelRef = store.NextOrderRef();
  const int requestId = store.NextRequestId();
  const int result = store.SendCancelRequest(store.m_creditMode.load(), c, requestId);
  // kSent means only that the request went out; whether the order is really cancelled shows later
  // in its status.
  return result == 0 ? CancelOutcome::kSent : CancelOutcome::kFailed;
}

int CancelOutcomeText(CancelOutcome outcome) {
  switch (outcome) {
    case CancelOutcome::kSent: return kTextCancelSent;
    case CancelOutcome::kFailed: return kTextCancelSendFailed;
    case CancelOutcome::kNotCancellable: return kTextCannotCancel;
    case CancelOutcome::kMissing: return kTextOrderNotFound;
  }
  return 0;
}

// Zero successes with two failures still gives the text with both counts; "nothing to cancel"
// needs both to be 0, as when every row was missing or finished.
std::string CancelAllText(int successes, int failures) {
  if (successes + failures == 0) return LoadText(kTextNothingToCancel);
  if (failures == 0) return StrFormat(LoadText(kTextCancelsSent).c_str(), successes);
  return StrFormat(LoadText(kTextCancelsSentSomeFailed).c_str(), successes, failures);
}

CancelAllResult CancelAllRows(Store& store, const std::vector<OrderRecord>& rows, bool recordKeys) {
  CancelAllResult r;
  for (const OrderRecord& row : rows) {
    OrderRecord stored{};
    CancelOutcome outcome = CancelRow(store, row, &stored);
    if (outcome == CancelOutcome::kSent) {
      ++r.successes;
      // Uses the key of the stored copy, which CancelRow has filled whenever it returns kSent.
      // Strategy cancel rows are checked against this same map.
      if (recordKeys) store.m_placedOrderKeys.Insert(OrderKeyOf(stored), 0);
    } else if (outcome == CancelOutcome::kFailed) {
      ++r.failures;
    }
  }
  r.text = CancelAllText(r.successes, r.failures);
  return r;
}

}  // namespace twap
