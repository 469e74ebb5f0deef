// The three exports of the day's data: orders ("order_today.csv"), trades ("trade.csv") and
// positions ("position.csv").
//
// Contract:
// - The *Csv functions build the whole file as GBK bytes: the header from the string table in the
//   calling thread's language, then one line per row; every line ends with CR LF; fields are joined
//   with "," without quoting; texts of the records are written as stored (their GBK bytes).
// - Numbers: "int" decimal, "real" the standard stream's default output of a double (six
//   significant digits, no trailing zeros), "%f" and "%.2f" printf formats.
// - The Export* functions read the store they are given in the mode in use (credit or stock), take
//   consistent copies of the stored records and write the file with AtomicWriteFile, so a failed
//   write leaves an existing file untouched. They return false (and *error) when the file cannot
//   be written; an empty store gives a file with only the header.
// - Any thread; the texts follow the calling thread's language.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"

namespace twap {

class AccountBook;

class StrategyList;

// The standard stream's default output of a double ("10.5", "7", "1.23457e+06").
std::string RealText(double value);

// Exchange order number -> number of the strategy that placed the order, when one did.
using StrategyOfSysId = std::function<std::optional<int>(const std::string& orderSysId)>;
// Last price of a position's security (0 when there is no quotation).
using LastPriceOf = std::function<double(const PositionRecord& position)>;
// Whether some strategy trades the position's code on its exchange.
using HasStrategyOn = std::function<bool(const PositionRecord& position)>;

std::string OrdersCsv(const std::vector<OrderRecord>& orders, bool credit, bool onlyStrategy);
std::string TradesCsv(const std::vector<TradeRow>& trades, bool credit, bool onlyStrategy,
                      const StrategyOfSysId& strategyOf);
// `positions` in the store's key order.
std::string PositionsCsv(const std::vector<PositionRecord>& positions, bool credit, bool onlyStrategy,
                         const LastPriceOf& lastPrice, const HasStrategyOn& hasStrategy);

// The three exports of the dialog, with their default file names and messages.
enum class ExportKind { kOrders, kTrades, kPositions };
struct ExportInfo {
  const char* defaultName;
  int successText;
  int failureText;
};
ExportInfo ExportInfoOf(ExportKind kind);

// Writes the export of `kind` from `store`. `strategies` is the main window's list
// (positions filter); `onlyStrategy` the main window's "only strategy codes" option.
bool ExportData(AccountBook& store, ExportKind kind, const std::string& path, const StrategyList& strategies,
                bool onlyStrategy, std::string* error = nullptr);

}  // namespace twap
