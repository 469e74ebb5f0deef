// The order lists of the manual order ticket and of the strategy order cancel dialog, and the
// cancels sent from them: which stored orders each list shows, their cell texts, and the cancel of
// one row or of every row with the result texts.
//
// Contract:
// - Rows are consistent copies of the stored OrderRecords (the store of the mode in use), taken by
//   Load*; building them reads only the store, so the ticket may load on a worker thread.
// - A row finds its stored order again by its OrderKey (the record's own front, session and order
//   reference), so an order without an exchange order number yet is still found.
// - Cancels go through the trader API of the mode in use; any thread, the dialogs call them on the
//   GUI thread. Results are message numbers; nothing throws.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"

namespace twap {

class AccountBook;
class Store;

// ---- Ticket order list (manual orders and the position monitor's) --------------------------------

// Remark empty or "DEDE"; with `onlyCancellable`, not in status '4', '5' or '6'.
bool ListedInTicket(const OrderRecord& order, bool onlyCancellable);
std::vector<OrderRecord> LoadTicketOrders(AccountBook& store, bool onlyCancellable);
// Highest order reference first.
void SortByOrderRefDescending(std::vector<OrderRecord>& rows);
// Row update by a report: ignored when not listed; else the row with the same OrderKey is
// overwritten or the order appended, and the rows sorted again when `sort`. Returns whether the
// rows changed.
bool UpdateTicketRows(std::vector<OrderRecord>& rows, const OrderRecord& order, bool onlyCancellable, bool sort);

inline constexpr int kTicketColumns = 10;
// Security name under the order's CodeKey, or empty.
using SecurityNameOfOrder = std::function<std::string(const OrderRecord&)>;
// The decimals of the prices of the order's security (PriceDecimalsOfTick); no lookup: 2.
using PriceDecimalsOfOrder = std::function<int(const OrderRecord&)>;
std::string TicketOrderCell(const OrderRecord& order, int column, const SecurityNameOfOrder& nameOf,
                            const PriceDecimalsOfOrder& decimalsOf = nullptr);
// The name lookup of the store's security map of the mode in use (the name at 122).
SecurityNameOfOrder StoreSecurityNames(AccountBook& store);
// The price decimals by the same map.
PriceDecimalsOfOrder StorePriceDecimals(AccountBook& store);

// ---- Strategy order cancel list ------------------------------------------------------------------

struct StrategyCancelFilter {
  int strategyId = 0;      // <= 0: every strategy
  std::string code = "0";  // "0" or empty: every code; else a prefix
  bool showCancelled = false;
};
// `placed` tells whether an OrderKey is in the store's map of orders placed in this run.
bool ListedInStrategyCancel(const OrderRecord& order, const StrategyCancelFilter& filter,
                            const std::function<bool(const std::string&)>& placed);
std::vector<OrderRecord> LoadStrategyCancelOrders(AccountBook& store, const StrategyCancelFilter& filter);

inline constexpr int kStrategyCancelColumns = 11;
std::string StrategyCancelCell(const OrderRecord& order, int column, const PriceDecimalsOfOrder& decimalsOf = nullptr);
// "部成部撤", "已撤单", "未成交", "部分成交" or "已成交".
std::string StrategyCancelStatusText(const OrderRecord& order);
// The ticket's status column: the broker's own status text; in the English window the status in
// English (the broker writes its texts in Chinese).
std::string TicketStatusText(const OrderRecord& order);

// ---- Cancels -------------------------------------------------------------------------------------

enum class CancelOutcome { kSent, kFailed, kNotCancellable, kMissing };
// Cancels the stored order of a row: missing from the store (377), in status '4', '5' or '6'
// (355), otherwise a CancelRecord is sent (353 when the result is 0, 354 otherwise).
CancelOutcome CancelRow(Store& store, const OrderRecord& row, OrderRecord* stored = nullptr);
int CancelOutcomeText(CancelOutcome outcome);

struct CancelAllResult {
  int successes = 0;
  int failures = 0;
  std::string text;  // 368, 367 or 366
};
// Cancels every row that can be cancelled (missing and finished orders are skipped). With
// `recordKeys` (the ticket) each successful cancel records the order's key in m_placedOrderKeys.
CancelAllResult CancelAllRows(Store& store, const std::vector<OrderRecord>& rows, bool recordKeys);
std::string CancelAllText(int successes, int failures);

}  // namespace twap
