/*
 * Keeps the broker's orders, positions, quotes, securities and smaller lists in memory, and
 * supplies the byte packing and record mutexes that go with them. An incoming row is matched by
 * key or by its identifying fields, then added, dropped, or copied field by field over the stored
 * one. Order, position, quote and security records keep their addresses, so indexes and callers
 * hold plain pointers to them. That is why the stores with a second index empty it before the
 * records it points to. Container locks cover the lookup structures, while RecordLock covers the
 * fields of a single record.
 */
#include "gateway/account_containers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace twap {

// The mutex is chosen by address alone, so every thread asking about the same record gets the same
// one, provided the record does not move. Two different records can share a mutex: never take a
// second record's lock while holding the first, or the thread may block on itself.
std::mutex& RecordLock(const void* record) {
  // Striped: records are at least 40 bytes apart, so dropping the low bits spreads neighbours.
  static std::array<std::mutex, 256> stripes;
  auto v = reinterpret_cast<uintptr_t>(record);
  // For example, records at 4656 and 4696 give 291 and 293 after the shift, which are stripes 35
  // and 37.
  return stripes[(v >> 4) % stripes.size()];
}

// ---------------------------------------------------------------------------------------------

std::string PackZeroRuns(const void* record, size_t size) {
  // Pieces of (zero run, literal length, literal bytes), each length in one byte.
  const auto* bytes = static_cast<const unsigned char*>(record);
  // The bytes 0 0 0 5 6 0 become the pieces (3, 2, 5 6) and (1, 0).
  std::string packed;
  size_t at = 0;
  while (at < size) {
    // Both counts stop at 255 to fit their byte. A run of 300 zeros is therefore split: the first
    // piece is (255, 0), and the next one starts with the remaining 45.
    size_t zeros = 0;
    while (at + zeros < size && zeros < 255 && bytes[at + zeros] == 0) ++zeros;
    at += zeros;
    size_t literal = 0;
    while (at + literal < size && literal < 255 && bytes[at + literal] != 0) ++literal;
    packed.push_back(static_cast<char>(zeros));
    packed.push_back(static_cast<char>(literal));
    packed.append(reinterpret_cast<const char*>(bytes + at), literal);
    at += literal;
  }
  return packed;
}

// Reverses PackZeroRuns. `size` must be the record size that was packed, since the packed text
// does not carry it.
void UnpackZeroRuns(std::string_view packed, void* record, size_t size) {
  auto* bytes = static_cast<unsigned char*>(record);
  // Clearing everything first means a zero run needs no writing; the loop only steps over it.
  std::memset(bytes, 0, size);
  size_t at = 0;
  size_t in = 0;
  // A piece needs both of its length bytes, so a single leftover byte at the end is ignored.
  while (in + 1 < packed.size()) {
    at += static_cast<unsigned char>(packed[in]);
    const size_t literal = static_cast<unsigned char>(packed[in + 1]);
    in += 2;
    // The copy is cut to the literal's length, the packed bytes that remain and the room left in
    // the record, so a short or mismatched input neither reads past `packed` nor writes past
    // `record`.
    const size_t n = std::min({literal, packed.size() - in, at < size ? size - at : 0});
    std::memcpy(bytes + at, packed.data() + in, n);
    at += literal;
    in += literal;
  }
}

namespace {
constexpr size_t kArenaBlock = 256 * 1024;
constexpr size_t kSlotRoom = 24;  // what a later report usually adds (numbers, times, amounts)
}  // namespace

// Cuts the slot from the end of the newest block. 100 packed bytes get a capacity of 124, so later
// versions of up to 124 bytes can be written in place.
PackedArena::Slot PackedArena::Add(std::string_view packed) {
  const size_t capacity = packed.size() + kSlotRoom;
  // A slot never spans two blocks: when the rest of the current block is too small it stays
  // unused. Adding a block moves only the block pointers, not their bytes, so earlier slots stay
  // valid.
  if (m_blocks.empty() || m_used + capacity > kArenaBlock) {
    m_blocks.push_back(std::make_unique<char[]>(std::max(kArenaBlock, capacity)));
    m_used = 0;
  }
  Slot slot{m_blocks.back().get() + m_used, static_cast<uint16_t>(packed.size()), static_cast<uint16_t>(capacity)};
  m_used += capacity;
  std::memcpy(slot.bytes, packed.data(), packed.size());
  return slot;
}

// May point `slot` at a new place, so the caller must keep the updated slot and not an earlier
// copy of it. The outgrown bytes stay in their block and are not reused.
void PackedArena::Replace(Slot& slot, std::string_view packed) {
  if (packed.size() > slot.capacity) {
    slot = Add(packed);
    return;
  }
  std::memcpy(slot.bytes, packed.data(), packed.size());
  slot.size = static_cast<uint16_t>(packed.size());
}

namespace {

// Refreshes a kept order from a later report of it; true when the report gave the exchange order
// number the kept order lacked.
bool RefreshOrder(OrderRecord& stored, const OrderRecord& in, AccountKind kind) {
  std::memcpy(stored.m_cancelTime, in.m_cancelTime, sizeof stored.m_cancelTime);
  stored.m_orderStatus = in.m_orderStatus;
  std::memcpy(stored.m_statusMsg, in.m_statusMsg, sizeof stored.m_statusMsg);
  stored.m_tradedVolume = in.m_tradedVolume;
  // Credit orders keep the second status, order volume and traded amount of their first report.
  if (kind == AccountKind::kStock) {
    stored.m_statusCode2 = in.m_statusCode2;
    stored.m_volume = in.m_volume;
    stored.m_tradedAmount = in.m_tradedAmount;
  }
  // The first reports of an order often come before the exchange has numbered it: take the
  // number and the insert time as soon as a later report carries them.
  bool numbered = false;
  // A first byte of 0 means no number yet. Once filled, the number is not overwritten, so this
  // reports true at most once per kept order, and the index entry made from it stays right.
  if (stored.m_orderSysId[0] == 0 && in.m_orderSysId[0] != 0) {
    std::memcpy(stored.m_orderSysId, in.m_orderSysId, sizeof stored.m_orderSysId);
    numbered = true;
  }
  if (stored.m_insertTime[0] == 0 && in.m_insertTime[0] != 0)
    std::memcpy(stored.m_insertTime, in.m_insertTime, sizeof stored.m_insertTime);
  return numbered;
}

}  // namespace

OrderRecord* OrderStore::Upsert(const OrderRecord& report, AccountKind kind, bool* inserted) {
  bool indexSysId = false;
  // The callback runs only when the key is already present, so an order that is new and already
  // numbered has to be caught separately below.
  auto result = m_byKey.Upsert(OrderKeyOf(report), report, [&](OrderRecord& stored, const OrderRecord& in) {
    indexSysId = RefreshOrder(stored, in, kind);
  });
  if (result.inserted && report.m_orderSysId[0] != 0) indexSysId = true;
  if (indexSysId) {
    std::string sysId(RawOf(report.m_orderSysId));
    // Taken only after the record is stored, so for a moment an order can be found by its key but
    // not yet by its exchange number.
    std::unique_lock<std::shared_mutex> w(m_sysIdLock);
    // emplace leaves an existing entry alone: if two orders carry the same number, the first one
    // indexed stays.
    m_bySysId.emplace(std::move(sysId), result.record);
  }
  if (inserted) *inserted = result.inserted;
  return result.record;
}

// Passes kStock for the credit account's book too, so second status, volume and traded amount are
// refreshed there as well. The result of RefreshOrder is not needed, as this book has no index by
// exchange number.
bool DayOrderBook::Upsert(const OrderRecord& report) {
  return m_byKey.Upsert(OrderKeyOf(report), report, [](OrderRecord& stored, const OrderRecord& in) {
    RefreshOrder(stored, in, AccountKind::kStock);
  });
}

OrderRecord* OrderStore::FindBySysId(std::string_view orderSysId) const {
  std::shared_lock<std::shared_mutex> r(m_sysIdLock);
  auto it = m_bySysId.find(orderSysId);
  return it == m_bySysId.end() ? nullptr : it->second;
}

void OrderStore::Clear() {
  {
    // The number index goes first, so a lookup by number cannot return a record that is already
    // cleared. The two locks are taken one after the other, never nested.
    std::unique_lock<std::shared_mutex> w(m_sysIdLock);
    m_bySysId.clear();
  }
  m_byKey.Clear();
}

// ---------------------------------------------------------------------------------------------

PositionRecord* PositionStore::Upsert(const PositionRecord& row, AccountKind kind, bool* inserted) {
  // These are assignments, not additions: the broker's balance, sellable volume and cost overwrite
  // whatever ApplyTrade had added up. Fields not listed keep the values of the first row.
  auto result = m_byKey.Upsert(MarketKeyOf(row), row, [&](PositionRecord& stored, const PositionRecord& in) {
    stored.m_sellableVolume = in.m_sellableVolume;
    stored.m_balance = in.m_balance;
    stored.m_double176 = in.m_double176;
    stored.m_double184 = in.m_double184;
    stored.m_totalCost = in.m_totalCost;
    if (kind == AccountKind::kStock) {
      stored.m_int192 = in.m_int192;
      stored.m_int196 = in.m_int196;
    } else {
      stored.m_financingVolume = in.m_financingVolume;
      stored.m_lendingVolume = in.m_lendingVolume;
      stored.m_int248 = in.m_int248;
      stored.m_creditDouble180 = in.m_creditDouble180;
      stored.m_creditDouble188 = in.m_creditDouble188;
    }
  });
  if (inserted) *inserted = result.inserted;
  return result.record;
}

PositionRecord* PositionStore::ApplyTrade(const TradeRecord& trade, bool* inserted) {
  if (inserted) *inserted = false;
  const bool buy = trade.m_side == kSideBuy || trade.m_side == kSideCreditBuy;
  const bool sell = trade.m_side == kSideSell || trade.m_side == kSideCreditSell;
  const auto volume = static_cast<int32_t>(trade.m_volume);
  // Other sides, and volumes that are zero or negative, touch nothing and return null.
  if ((!buy && !sell) || volume <= 0) return nullptr;
  const std::string key = MarketKey(std::string(RawOf(trade.m_code)), trade.m_exchange);
  const double amount = trade.m_price * static_cast<double>(volume);
  // A sell takes off its own proceeds, not the average cost. After buying 1000 at 10 and selling
  // 400 at 12, the balance is 600 and the cost 10000 - 4800 = 5200.
  auto apply = [&](PositionRecord& p) {
    if (buy) {
      p.m_balance += volume;
      p.m_int192 += volume;
      p.m_totalCost += amount;
      p.m_double176 += amount;
    } else {
      // Volumes stop at 0 when the trade exceeds what is known here: a balance of 200 less a sell
      // of 300 gives 0.
      p.m_balance = std::max(0, p.m_balance - volume);
      p.m_sellableVolume = std::max(0, p.m_sellableVolume - volume);
      p.m_int196 += volume;
      p.m_totalCost -= amount;
      p.m_double176 = std::max(0.0, p.m_double176 - amount);
    }
  };
  // Must come before the Upsert, which would otherwise insert an empty position for the unknown
  // code.
  if (sell && !Find(key)) return nullptr;
  PositionRecord fresh{};
  fresh.m_exchange = trade.m_exchange;
  std::memcpy(fresh.m_code, trade.m_code, std::min(sizeof fresh.m_code, sizeof trade.m_code));
  fresh.m_double184 = trade.m_price;
  // The trade counts exactly once: a new key stores `fresh` with the trade already applied, while
  // a present key discards `fresh` and applies the trade to the stored record.
  apply(fresh);
  auto result = m_byKey.Upsert(key, fresh, [&](PositionRecord& stored, const PositionRecord&) { apply(stored); });
  if (inserted) *inserted = result.inserted;
  return result.record;
}

// ---------------------------------------------------------------------------------------------

void SanitiseQuotePrices(QuoteSnapshot& q) {
  double* prices[] = {&q.m_preClosePrice, &q.m_openPrice, &q.m_lastPrice, &q.m_upperLimitPrice,
                      &q.m_lowerLimitPrice, &q.m_closePrice, &q.m_bidPrice1, &q.m_bidPrice2,
                      &q.m_bidPrice3, &q.m_bidPrice4, &q.m_bidPrice5, &q.m_askPrice1,
                      &q.m_askPrice2, &q.m_askPrice3, &q.m_askPrice4, &q.m_askPrice5};
  // The negated comparison also catches NaN, which a plain `<=` would let through.
  // QuoteStore::Upsert does not call this, so prices have to be cleaned before they are stored.
  for (double* p : prices)
    if (!(*p > 0.000001) || *p > 999999) *p = 0;
}

QuoteSnapshot* QuoteStore::Upsert(const QuoteSnapshot& snapshot, bool* inserted) {
  // Fields not assigned in the callback keep the values of the code's first snapshot.
  auto result = m_byKey.Upsert(CodeKeyOf(snapshot), snapshot, [](QuoteSnapshot& s, const QuoteSnapshot& in) {
    for (int level = 1; level <= 5; ++level) {
      SetBid(s, level, BidPrice(in, level), BidVolume(in, level));
      SetAsk(s, level, AskPrice(in, level), AskVolume(in, level));
    }
    s.m_lastPrice = in.m_lastPrice;
    s.m_volume = in.m_volume;
    s.m_turnover = in.m_turnover;
    s.m_int144 = in.m_int144;
    s.m_int148 = in.m_int148;
    s.m_openPrice = in.m_openPrice;
    s.m_preClosePrice = in.m_preClosePrice;
    s.m_double240 = in.m_double240;
    s.m_double248 = in.m_double248;
    s.m_double152 = in.m_double152;
    s.m_int160 = in.m_int160;
    s.m_int164 = in.m_int164;
    s.m_upperLimitPrice = in.m_upperLimitPrice;
    s.m_lowerLimitPrice = in.m_lowerLimitPrice;
    std::memcpy(s.m_updateTime, in.m_updateTime, sizeof s.m_updateTime);
    std::memcpy(s.m_tradingDay, in.m_tradingDay, sizeof s.m_tradingDay);
    s.m_int420 = in.m_int420;
    s.m_tradingPhase = in.m_tradingPhase;
    s.m_int444 = in.m_int444;
  });
  if (inserted) *inserted = result.inserted;
  return result.record;
}

bool QuoteStore::CopyQuote(std::string_view codeKey, QuoteSnapshot* out) const {
  const QuoteSnapshot* stored = m_byKey.Find(codeKey);
  // `*out` is left untouched when the code is unknown, so check the result before using it.
  if (!stored) return false;
  *out = CopyRecord(stored);
  return true;
}

bool QuoteStore::LastPrice(std::string_view codeKey, double* price) const {
  const QuoteSnapshot* stored = m_byKey.Find(codeKey);
  if (!stored) return false;
  // Keeps the read from overlapping an in-place refresh of the same record.
  std::lock_guard<std::mutex> g(RecordLock(stored));
  *price = stored->m_lastPrice;
  return true;
}

// ---------------------------------------------------------------------------------------------

const SecurityRecord* SecurityStore::Insert(const SecurityRecord& record) {
  std::string code(RawOf(record.m_code));
  std::string key = CodeKeyOf(record);
  std::unique_lock<std::shared_mutex> w(m_lock);
  auto& list = m_byCode[code];
  const SecurityRecord* stored = nullptr;
  // The comparison covers every byte, so a difference in any field makes a separate record.
  for (const SecurityRecord* present : list)
    if (std::memcmp(present, &record, sizeof record) == 0) stored = present;
  if (!stored) {
    // Adding at the end of a deque does not move its elements, so the pointers in both maps and
    // those held by callers stay valid. A vector would break them when it grows.
    stored = &m_records.emplace_back(record);
    list.push_back(stored);
  }
  // Also set for a repeated record: after A, B and A again under one key, the key leads to A and
  // Size() is 2.
  m_byCodeKey[key] = stored;
  return stored;
}

const SecurityRecord* SecurityStore::FindByCodeKey(std::string_view codeKey) const {
  std::shared_lock<std::shared_mutex> r(m_lock);
  auto it = m_byCodeKey.find(codeKey);
  return it == m_byCodeKey.end() ? nullptr : it->second;
}

// Returns a copy of the pointer list, so the caller can walk it without the lock while other
// threads insert.
std::vector<const SecurityRecord*> SecurityStore::FindByCode(std::string_view code) const {
  std::shared_lock<std::shared_mutex> r(m_lock);
  auto it = m_byCode.find(code);
  return it == m_byCode.end() ? std::vector<const SecurityRecord*>{} : it->second;
}

size_t SecurityStore::Size() const {
  std::shared_lock<std::shared_mutex> r(m_lock);
  return m_records.size();
}

void SecurityStore::Clear() {
  // Destroys the records themselves, so pointers handed out earlier must no longer be used.
  std::unique_lock<std::shared_mutex> w(m_lock);
  m_byCodeKey.clear();
  m_byCode.clear();
  m_records.clear();
}

// ---------------------------------------------------------------------------------------------

void ShareholderList::Insert(const ShareholderAccount& row) {
  m_rows.Edit([&](std::deque<ShareholderAccount>& rows) {
    for (ShareholderAccount& present : rows) {
      if (present.m_exchange != row.m_exchange) continue;
      // With stored account A and a new row B for the same exchange, stock overwrites A with B,
      // while credit goes on looking for an equal row and, finding none, keeps both.
      if (m_kind == AccountKind::kStock) {
        std::memcpy(present.m_shareholderId, row.m_shareholderId, sizeof present.m_shareholderId);
        return;
      }
      if (RawOf(present.m_shareholderId) == RawOf(row.m_shareholderId)) return;
    }
    rows.push_back(row);
  });
}

std::optional<ShareholderAccount> ShareholderList::FirstForExchange(char exchange) const {
  return m_rows.FindFirst([&](const ShareholderAccount& r) { return r.m_exchange == exchange; });
}

bool CommissionList::Insert(const CommissionRate& row, bool dedupe) {
  if (!dedupe) {
    m_rows.Append(row);
    return true;
  }
  // All four fields have to match for a row to count as present; rows that differ only in their
  // rates are still duplicates.
  return m_rows.AppendUnless(row, [](const CommissionRate& a, const CommissionRate& b) {
    return RawOf(a.m_text0) == RawOf(b.m_text0) && a.m_code14 == b.m_code14 && a.m_code15 == b.m_code15 &&
           a.m_code48 == b.m_code48;
  });
}

bool TradeRowList::Append(const TradeRow& row, bool fromQuery) {
  if (!fromQuery) {
    m_rows.Append(row);
    return true;
  }
  // The trade number alone does not decide: the same number on another exchange or order is a
  // separate trade.
  return m_rows.AppendUnless(row, [](const TradeRow& a, const TradeRow& b) {
    return a.m_exchange == b.m_exchange && RawOf(a.m_tradeId) == RawOf(b.m_tradeId) &&
           RawOf(a.m_orderSysId) == RawOf(b.m_orderSysId);
  });
}

// ---------------------------------------------------------------------------------------------

void TipFeed::Add(std::string tip) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_tips.push_front(std::move(tip));
}

std::vector<std::string> TipFeed::Copy() const {
  std::lock_guard<std::mutex> g(m_mutex);
  // The vector is built before the guard is released, so the copy cannot mix two states of the
  // list.
  return {m_tips.begin(), m_tips.end()};
}

size_t TipFeed::Size() const {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_tips.size();
}

void TipFeed::Clear() {
  std::lock_guard<std::mutex> g(m_mutex);
  m_tips.clear();
}

bool PositionMonitorMap::Signal(std::string_view marketKey) const {
  // The local shared pointer keeps the block alive through the call, even if another thread erases
  // it from the map meanwhile.
  std::shared_ptr<PositionMonitorBlock> block = Find(marketKey);
  if (!block) return false;
  block->Signal();
  return true;
}

void PositionMonitorMap::OrderNews(std::string_view marketKey) const {
  if (std::shared_ptr<PositionMonitorBlock> block = Find(marketKey)) block->OrderNews();
}

bool SubscribedCodes::Insert(const std::string& marketKey, QuoteUser user) {
  std::lock_guard<std::mutex> g(m_lock);
  // A missing code is created with no bits set. Release erases a code once its bits reach 0, so 0
  // here means nobody held it.
  unsigned& users = m_keys[marketKey];
  const bool fresh = users == 0;
  // One bit per user, not a count: inserting the same user twice still takes only one Release.
  users |= static_cast<unsigned>(user);
  return fresh;
}

bool SubscribedCodes::Release(std::string_view marketKey, QuoteUser user) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_keys.find(marketKey);
  if (it == m_keys.end()) return false;
  // With kPosition and kStrategy holding a code the bits are 3. Releasing kPosition leaves 2 and
  // returns false; releasing kStrategy then leaves 0, removes the code and returns true.
  it->second &= ~static_cast<unsigned>(user);
  if (it->second != 0) return false;
  m_keys.erase(it);
  return true;
}

bool SubscribedCodes::Erase(std::string_view marketKey) {
  std::lock_guard<std::mutex> g(m_lock);
  auto it = m_keys.find(marketKey);
  if (it == m_keys.end()) return false;
  m_keys.erase(it);
  return true;
}

bool SubscribedCodes::Contains(std::string_view marketKey) const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_keys.find(marketKey) != m_keys.end();
}

std::vector<std::string> SubscribedCodes::InKeyOrder() const {
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<std::string> keys;
  keys.reserve(m_keys.size());
  for (const auto& [key, users] : m_keys) keys.push_back(key);
  return keys;
}

size_t SubscribedCodes::Size() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_keys.size();
}

void SubscribedCodes::Clear() {
  std::lock_guard<std::mutex> g(m_lock);
  m_keys.clear();
}

}  // namespace twap
