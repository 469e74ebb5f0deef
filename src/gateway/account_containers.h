// The store's containers of account and market data, with the insert rules of each kind.
//
// Writers are the broker callback threads; readers are the GUI thread, the strategy threads and the
// monitor thread. Every class here is safe for concurrent use (see record_containers.h for the
// guarantees: stable record addresses, per-container reader-writer locks, per-record locks for
// in-place updates and copies). Nothing is removed during a run; Clear() is for exit and tests.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/api/broker_records.h"
#include "gateway/record_containers.h"
#include "gateway/store_keys.h"

namespace twap {

enum class AccountKind { kStock, kCredit };

// Orders of one account: list in arrival order, map by OrderKey, map by exchange order number.
class OrderStore {
 public:
  // Inserts a new order, or refreshes the stored one with the same OrderKey: stock refreshes the
  // cancel time text (356), status (194), second status (195), status text (196), order volume (88),
  // traded volume (280) and traded amount (416); credit only the time text, status, status text and
  // traded volume. Both also take the exchange order number and the insert time when the stored
  // ones are still empty (and index the number). Returns the stored record (never moves).
  OrderRecord* Upsert(const OrderRecord& report, AccountKind kind, bool* inserted = nullptr);
  OrderRecord* Find(std::string_view orderKey) const { return m_byKey.Find(orderKey); }
  OrderRecord* FindBySysId(std::string_view orderSysId) const;
  std::vector<OrderRecord*> InArrivalOrder() const { return m_byKey.InArrivalOrder(); }
  size_t Size() const { return m_byKey.Size(); }
  void Clear();

 private:
  KeyedRecords<OrderRecord> m_byKey;
  mutable std::shared_mutex m_sysIdLock;
  std::map<std::string, OrderRecord*, std::less<>> m_bySysId;
};

// The day's book of one account: every order of the day kept packed (PackedKeyedRecords), read
// as copies, refreshed as the stock account's OrderStore refreshes its records.
class DayOrderBook {
 public:
  // Inserts a new order or refreshes the kept one with the same OrderKey. Returns whether it
  // inserted.
  bool Upsert(const OrderRecord& report);
  std::optional<OrderRecord> Find(std::string_view orderKey) const { return m_byKey.Find(orderKey); }
  std::vector<OrderRecord> InArrivalOrder() const { return m_byKey.InArrivalOrder(); }
  size_t Size() const { return m_byKey.Size(); }
  void Clear() { m_byKey.Clear(); }

 private:
  PackedKeyedRecords<OrderRecord> m_byKey;
};

// Positions of one account by MarketKey.
class PositionStore {
 public:
  // Inserts a new position (the caller then subscribes its quotations), or refreshes the stored one:
  // stock ints 220, 224, 192, 196 and doubles 176, 184, 208; credit ints 220, 224, 240, 244, 248 and
  // doubles 176, 184, 208 and the two credit doubles.
  PositionRecord* Upsert(const PositionRecord& row, AccountKind kind, bool* inserted = nullptr);
  // Follows one trade report of the account between position queries: a buy adds to the balance,
  // the day's bought volume (192) and the cost; a sell takes from the balance and the sellable
  // volume (never below 0), adds to the day's sold volume (196) and takes its amount from the cost;
  // the market value (176) moves by the amount. A buy of a code not held yet inserts it (the caller
  // subscribes its quotations); a sell of one not held changes nothing (null). The next query
  // answer replaces these figures with the broker's.
  PositionRecord* ApplyTrade(const TradeRecord& trade, bool* inserted = nullptr);
  PositionRecord* Find(std::string_view marketKey) const { return m_byKey.Find(marketKey); }
  std::vector<PositionRecord*> InArrivalOrder() const { return m_byKey.InArrivalOrder(); }
  std::vector<std::pair<std::string, PositionRecord*>> InKeyOrder() const { return m_byKey.InKeyOrder(); }
  size_t Size() const { return m_byKey.Size(); }
  void Clear() { m_byKey.Clear(); }

 private:
  KeyedRecords<PositionRecord> m_byKey;
};

// Every price field a snapshot sanitises: values not above 0.000001 or above 999999 become 0.
void SanitiseQuotePrices(QuoteSnapshot& quote);

// Level-1 quotations by CodeKey.
class QuoteStore {
 public:
  // Inserts the first snapshot of a code; later snapshots refresh the stored one in place (book,
  // last price, volume and turnover, open and pre-close, limits, times, phase and the unnamed fields
  // the feed refreshes). The stored address never changes after the first snapshot.
  QuoteSnapshot* Upsert(const QuoteSnapshot& snapshot, bool* inserted = nullptr);
  QuoteSnapshot* Find(std::string_view codeKey) const { return m_byKey.Find(codeKey); }
  QuoteSnapshot* Find(std::string_view code, char exchange) const { return Find(CodeKey(code, exchange)); }
  // A consistent copy of the stored snapshot of a code (false when none is stored).
  bool CopyQuote(std::string_view codeKey, QuoteSnapshot* out) const;
  // The stored snapshot's last price alone (false when none is stored): what a valuation reads,
  // without the copy of the whole snapshot.
  bool LastPrice(std::string_view codeKey, double* price) const;
  std::vector<QuoteSnapshot*> InArrivalOrder() const { return m_byKey.InArrivalOrder(); }
  size_t Size() const { return m_byKey.Size(); }
  void Clear() { m_byKey.Clear(); }

 private:
  KeyedRecords<QuoteSnapshot> m_byKey;
};

// A consistent copy of a stored quote (the 464-byte copy taken before pricing).
inline QuoteSnapshot CopyQuote(const QuoteSnapshot* stored) { return CopyRecord(stored); }

// Security information: code text -> distinct records, CodeKey -> latest record.
class SecurityStore {
 public:
  // Appends the record to its code's list unless an identical 424-byte record is there, and makes
  // it (or the identical one) the CodeKey map's record.
  const SecurityRecord* Insert(const SecurityRecord& record);
  const SecurityRecord* FindByCodeKey(std::string_view codeKey) const;
  const SecurityRecord* Find(std::string_view code, char exchange) const { return FindByCodeKey(CodeKey(code, exchange)); }
  std::vector<const SecurityRecord*> FindByCode(std::string_view code) const;
  size_t Size() const;  // distinct records
  void Clear();

 private:
  mutable std::shared_mutex m_lock;
  std::deque<SecurityRecord> m_records;
  std::map<std::string, std::vector<const SecurityRecord*>, std::less<>> m_byCode;
  std::map<std::string, const SecurityRecord*, std::less<>> m_byCodeKey;
};

// Shareholder accounts of one account. Stock: one row per exchange, a later row for a present
// exchange only replaces its shareholder account text. Credit: a row equal to a present one in
// exchange and account text is dropped, any other row appended.
class ShareholderList {
 public:
  explicit ShareholderList(AccountKind kind) : m_kind(kind) {}
  void Insert(const ShareholderAccount& row);
  std::optional<ShareholderAccount> FirstForExchange(char exchange) const;
  std::vector<ShareholderAccount> Copy() const { return m_rows.Copy(); }
  size_t Size() const { return m_rows.Size(); }
  void Clear() { m_rows.Clear(); }

 private:
  AccountKind m_kind;
  RowList<ShareholderAccount> m_rows;
};

// Commission rows; with `dedupe` a row equal to a present one in its first text and the codes at
// 14, 15 and 48 is dropped.
class CommissionList {
 public:
  bool Insert(const CommissionRate& row, bool dedupe);
  std::vector<CommissionRate> Copy() const { return m_rows.Copy(); }
  size_t Size() const { return m_rows.Size(); }
  void Clear() { m_rows.Clear(); }

 private:
  RowList<CommissionRate> m_rows;
};

// The trades list: reports are appended; a query row whose exchange code, trade number and exchange
// order number equal a present row's is dropped.
class TradeRowList {
 public:
  bool Append(const TradeRow& row, bool fromQuery);
  std::vector<TradeRow> Copy() const { return m_rows.Copy(); }
  size_t Size() const { return m_rows.Size(); }
  void Clear() { m_rows.Clear(); }

 private:
  RowList<TradeRow> m_rows;
};

// Tips shown in the tips tab, newest first, guarded by their own mutex.
class TipFeed {
 public:
  void Add(std::string tip);
  std::vector<std::string> Copy() const;
  size_t Size() const;
  void Clear();
  // For compound reads by the tips view: the mutex and the list it guards.
  std::mutex& Mutex() const { return m_mutex; }
  const std::deque<std::string>& ItemsLocked() const { return m_tips; }

 private:
  mutable std::mutex m_mutex;
  std::deque<std::string> m_tips;
};

// The remark of the position monitor's orders, by which it recognises its own working orders.
inline constexpr std::string_view kMonitorOrderRemark = "DEDE";

// A position monitor's block as the sessions see it: something to tell when a snapshot of the code
// arrives (Signal) and when a report or refusal of one of its orders does (OrderNews). The monitor
// (its owner) derives from it. Both may be called from any thread and return at once.
class PositionMonitorBlock {
 public:
  virtual ~PositionMonitorBlock() = default;
  virtual void Signal() = 0;
  virtual void OrderNews() = 0;
};

// Monitor blocks by MarketKey. Blocks are shared-owned: one that leaves the map stays alive while
// work of its monitor still holds it.
class PositionMonitorMap {
 public:
  void Set(const std::string& marketKey, std::shared_ptr<PositionMonitorBlock> block) { m_map.Set(marketKey, std::move(block)); }
  std::shared_ptr<PositionMonitorBlock> Find(std::string_view marketKey) const {
    auto v = m_map.Get(marketKey);
    return v ? *v : nullptr;
  }
  bool Erase(std::string_view marketKey) { return m_map.Erase(marketKey); }
  bool Contains(std::string_view marketKey) const { return m_map.Contains(marketKey); }
  // Signals the block of the key, when there is one; returns whether it did.
  bool Signal(std::string_view marketKey) const;
  // Tells the block of the key of news of its orders, when there is one.
  void OrderNews(std::string_view marketKey) const;
  size_t Size() const { return m_map.Size(); }
  std::vector<std::pair<std::string, std::shared_ptr<PositionMonitorBlock>>> Copy() const { return m_map.Copy(); }
  void Clear() { m_map.Clear(); }

 private:
  GuardedMap<std::shared_ptr<PositionMonitorBlock>> m_map;
};

// Who uses a code's quotations: a code stays subscribed while any of them holds it.
enum class QuoteUser : unsigned {
  kPosition = 1,  // a held position (the positions tab, the total assets)
  kStrategy = 2,
  kMonitor = 4,   // the position auto-sell monitor
  kTicket = 8,    // the manual order ticket's quotation panel
  kOther = 16,
};

// The subscribed-code set (MarketKey texts), walked in key order, with the users holding each code.
class SubscribedCodes {
 public:
  // Adds `user` to the code's holders; true when the code was not held before.
  bool Insert(const std::string& marketKey, QuoteUser user = QuoteUser::kOther);
  // Removes `user` from the code's holders; true when that was the last one (the code left the set).
  bool Release(std::string_view marketKey, QuoteUser user);
  // Removes the code whoever holds it.
  bool Erase(std::string_view marketKey);
  bool Contains(std::string_view marketKey) const;
  std::vector<std::string> InKeyOrder() const;
  size_t Size() const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::map<std::string, unsigned, std::less<>> m_keys;  // MarketKey -> QuoteUser bits
};

}  // namespace twap
