// The ledger of a strategy's child orders: every order the strategy sent in this process, and every
// working order of an earlier run or process it took over, with the slice that made it, the run it
// belongs to and its kind, from the moment it is sent until it is final; each trade of it is
// entered once (by its trade number and exchange order number).
//
// What the strategy has traded in this process and what it still has working are read from here,
// so that the resumed start, one-key's room, the offset and the figures count the same orders the
// same way. Volume handed to the dispatch and not sent yet has no order key; the runner keeps it
// beside the ledger (it is never sent by a later run).
//
// Thread safety: every member takes the ledger's own lock and calls out to nothing while holding
// it; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace twap {

enum class ChildOrderKind { kScheduled, kReplaced, kOneKey, kAdopted };

enum class ChildOrderState {
  kSent,       // handed to the broker, no report yet
  kReported,   // the broker has it and it is working
  kTraded,     // traded in full
  kCancelled,  // cancelled (what it traded stays traded)
  kRefused,    // refused by the broker (what it traded stays traded)
};

struct ChildOrder {
  int32_t slice = 0;
  int64_t run = 0;
  ChildOrderKind kind = ChildOrderKind::kScheduled;
  ChildOrderState state = ChildOrderState::kSent;
  int64_t volume = 0;
  // Volume and amount counted as traded: its trades, or for a taken-over order what its order
  // reports say it traded (its trades before the take-over were counted with the earlier figures).
  int64_t traded = 0;
  double amount = 0;
  // The largest traded volume an order report of it gave.
  int64_t reportedTraded = 0;
  // The part of `traded` that was counted before the order was taken over.
  int64_t tradedBefore = 0;

  bool Final() const {
    return state == ChildOrderState::kTraded || state == ChildOrderState::kCancelled ||
           state == ChildOrderState::kRefused;
  }
  // Volume that may still trade or whose trade is on its way: the untraded volume of a working
  // order, and of a final one what its last report says it traded beyond the trades counted.
  int64_t InFlight() const;
};

// What one trade report did to the ledger.
enum class TradeEntry {
  kCounted,      // a new trade of a known order: count it
  kDuplicate,    // the same trade again: count nothing
  kByReports,    // a taken-over order: its order reports count what it trades
  kUnknown,      // not an order of the ledger
};

// What the strategy has traded since its figures began: the earlier figures it started from and
// every trade counted since, in all and per slice.
struct CountedTrades {
  int64_t volume = 0;
  double amount = 0;
  std::map<int32_t, int64_t> bySlice;
};

// What one order report did to the ledger.
struct OrderReportEntry {
  bool known = false;      // an order of the ledger
  bool stale = false;      // an earlier state than one already entered (a repeated or late report)
  bool becameFinal = false;  // this report made the order final
  // For a taken-over order, what it traded beyond what was counted so far.
  int64_t moreTraded = 0;
  double moreAmount = 0;
};

class ChildOrderLedger {
 public:
  // An order is about to be sent (before the broker can answer).
  void Sent(const std::string& orderKey, int32_t slice, int64_t run, ChildOrderKind kind, int64_t volume);
  // The order could not be sent after all: it leaves the ledger.
  void Unsent(const std::string& orderKey);
  // A working order of an earlier run or process taken over by run `run`; `traded` and `amount`
  // are what it had traded when taken over (already counted by the caller).
  void Adopt(const std::string& orderKey, int32_t slice, int64_t run, int64_t volume, int64_t traded, double amount);

  // An order report: its volume, the traded volume and amount it gives and its status character
  // ('4' traded, '5'/'6' cancelled, '7' refused; anything else working). What a taken-over order
  // traded beyond what was counted is counted at the report's amount, or at `orderPrice` when the
  // report gives no amount.
  OrderReportEntry OnOrderReport(const std::string& orderKey, int64_t tradedVolume, double tradedAmount, char status,
                                 double orderPrice = 0);
  // The broker refused the order at entry (no order report will follow).
  bool Refused(const std::string& orderKey);
  // A trade of the order: counted once per (exchange order number, trade number). A trade without
  // a trade number cannot be told from another and is always counted.
  TradeEntry OnTrade(const std::string& orderKey, const std::string& orderSysId, const std::string& tradeId,
                     int64_t volume, double price);

  // The strategy's figures begin again from `earlier` (zero for a fresh run, what the broker's
  // books say for a run continued from earlier today); the orders stay.
  void BeginCount(const CountedTrades& earlier);
  // Everything traded since the figures began.
  CountedTrades Counted() const;

  // Every order not final of an earlier run now belongs to `run` (a resumed run takes them over
  // under its slices' cancel rules); the keys moved are returned.
  std::vector<std::string> MoveWorkingToRun(int64_t run);
  bool Find(const std::string& orderKey, ChildOrder* out) const;
  // Volume in flight (ChildOrder::InFlight) per slice, and in all.
  std::map<int32_t, int64_t> InFlightBySlice() const;
  int64_t InFlight() const;
  // Traded volume counted in this process, per slice (taken-over orders: only beyond their take-over).
  std::map<int32_t, int64_t> TradedBySlice() const;
  // Volume of every order the ledger holds (what was sent today, taken-over orders included).
  int64_t OrderedVolume() const;
  // How many orders the ledger holds in each state.
  std::map<ChildOrderState, int32_t> CountByState() const;

 private:
  mutable std::mutex m_lock;
  std::map<std::string, ChildOrder> m_orders;
  int64_t m_orderedVolume = 0;  // Σ volume of m_orders
  std::set<std::pair<std::string, std::string>> m_trades;  // (exchange order number, trade number)
  CountedTrades m_counted;
};

}  // namespace twap
