// The store's keys, insert rules, order entries and the request counter file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <vector>

#include "gateway/store.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/event_log.h"

namespace twap {
namespace {

// --- keys ------------------------------------------------------------------------------------------

struct KeyCase {
  const char* code;
  char exchange;
  // Expected MarketKey: the exchange's prefix directly before the code.
  const char* marketKey;
  // Expected CodeKey: the code, an underscore and the raw exchange character.
  const char* codeKey;
};

// The H depends on the code's length and not on the exchange: "00700" gets it under '2' and under
// '9', while the seven-character code gets none. The market prefix is chosen separately, which is
// how "SZH00700" comes to carry both.
const KeyCase kKeys[] = {
    {"600000", '1', "SH600000", "600000_1"},
    {"000001", '2', "SZ000001", "000001_2"},
    {"830799", '4', "BJ830799", "830799_4"},
    {"00700", '2', "SZH00700", "H00700_2"},  // five characters: a connect (Hong Kong) security
    {"600000", '3', "600000", "600000_3"},   // no prefix for any other exchange code
    {"00700", '9', "H00700", "H00700_9"},
    {"1234567", '1', "SH1234567", "1234567_1"},
};

TEST(StoreKeys, MarketAndCodeKeys) {
  for (const KeyCase& c : kKeys) {
    EXPECT_EQ(MarketKey(c.code, c.exchange), c.marketKey) << c.code << " " << c.exchange;
    EXPECT_EQ(CodeKey(c.code, c.exchange), c.codeKey) << c.code << " " << c.exchange;
  }
}

TEST(StoreKeys, OrderKeyJoinsFrontSessionAndReference) {
  EXPECT_EQ(OrderKey(1, 23, 456), "1_23_456");
  // A negative front number keeps its sign in the key, and a zero session is written out rather
  // than left empty.
  EXPECT_EQ(OrderKey(-1, 0, 7), "-1_0_7");
  OrderRecord o{};
  o.m_frontId = 3;
  o.m_sessionId = 99;
  o.m_orderRef = 12;
  EXPECT_EQ(OrderKeyOf(o), "3_99_12");
}

// --- orders ------------------------------------------------------------------------------------------

OrderRecord MakeOrder(int ref, char status, const char* sysId = "", int traded = 0) {
  // Front 1 and session 2 are fixed, so ref alone decides the key: ref 5 gives "1_2_5". Two calls
  // with the same ref therefore stand for two reports about one order, and the default empty sysId
  // for an order that has no exchange number yet.
  OrderRecord o{};
  o.m_exchange = '1';
  SetRaw(o.m_code, "600000");
  o.m_side = '0';
  o.m_price = 10.5;
  o.m_volume = 1000;
  SetRaw(o.m_remark, "7");
  o.m_frontId = 1;
  o.m_sessionId = 2;
  o.m_orderRef = ref;
  o.m_requestId = 100 + ref;
  SetRaw(o.m_orderSysId, sysId);
  o.m_orderStatus = status;
  o.m_statusCode2 = '0';
  SetText(o.m_statusMsg, "未成交");
  o.m_tradedVolume = traded;
  return o;
}

TEST(OrderStoreTest, SecondReportUpdatesTheStoredRecordInPlace) {
  OrderStore store;
  bool inserted = false;
  OrderRecord* first = store.Upsert(MakeOrder(5, '2', "S1"), AccountKind::kStock, &inserted);
  EXPECT_TRUE(inserted);
  // Same reference, front and session as the first report, so this must land on the stored record.
  // The lines below change both refreshed and kept fields to tell the two groups apart.
  OrderRecord later = MakeOrder(5, '3', "S1", 400);
  later.m_volume = 900;
  later.m_tradedAmount = 4200.0;
  later.m_statusCode2 = '7';
  SetRaw(later.m_cancelTime, "10:00:05");
  SetText(later.m_statusMsg, "部分成交");
  later.m_price = 99.0;      // not refreshed by later reports
  SetRaw(later.m_remark, "");  // not refreshed either
  OrderRecord* second = store.Upsert(later, AccountKind::kStock, &inserted);
  EXPECT_FALSE(inserted);
  // A fatal check, because the expectations below read the refreshed values through the pointer
  // from the first Upsert.
  ASSERT_EQ(first, second);
  EXPECT_EQ(store.Size(), 1u);
  EXPECT_EQ(first->m_orderStatus, '3');
  EXPECT_EQ(first->m_statusCode2, '7');
  EXPECT_EQ(first->m_tradedVolume, 400);
  EXPECT_EQ(first->m_volume, 900);
  EXPECT_DOUBLE_EQ(first->m_tradedAmount, 4200.0);
  EXPECT_EQ(RawOf(first->m_cancelTime), "10:00:05");
  EXPECT_EQ(TextOf(first->m_statusMsg), "部分成交");
  EXPECT_DOUBLE_EQ(first->m_price, 10.5);
  EXPECT_EQ(RawOf(first->m_remark), "7");
  // The lookup by exchange number and the lookup by order key have to lead to the same record
  // after the refresh.
  EXPECT_EQ(store.FindBySysId("S1"), first);
  EXPECT_EQ(store.Find("1_2_5"), first);
}

TEST(OrderStoreTest, CreditReportKeepsVolumeSecondStatusAndAmount) {
  OrderStore store;
  OrderRecord* stored = store.Upsert(MakeOrder(5, '2', "S1"), AccountKind::kCredit);
  OrderRecord later = MakeOrder(5, '3', "S1", 300);
  // Differs from the stored 1000 so that an overwrite would show. The same goes for the second
  // status and the traded amount below.
  later.m_volume = 1;
  later.m_statusCode2 = '7';
  later.m_tradedAmount = 3000.0;
  store.Upsert(later, AccountKind::kCredit);
  // These three fields keep the first report's values, where a stock store would take 1, '7' and
  // 3000. The status and traded volume checked after them still follow the later report.
  EXPECT_EQ(stored->m_volume, 1000);
  EXPECT_EQ(stored->m_statusCode2, '0');
  EXPECT_EQ(stored->m_tradedAmount, 0.0);
  EXPECT_EQ(stored->m_orderStatus, '3');
  EXPECT_EQ(stored->m_tradedVolume, 300);
}

TEST(OrderStoreTest, ExchangeNumberAndInsertTimeArrivingLaterAreTakenAndIndexed) {
  // The rule holds for both account kinds, unlike the volume rule, so one body runs for each with
  // a fresh store.
  for (AccountKind kind : {AccountKind::kStock, AccountKind::kCredit}) {
    OrderStore store;
    OrderRecord* stored = store.Upsert(MakeOrder(9, '#'), kind);
    // An order without an exchange number must not be indexed under the empty text, or a lookup
    // with an empty number would return some unrelated order.
    EXPECT_EQ(store.FindBySysId(""), nullptr);
    OrderRecord numbered = MakeOrder(9, '2', "X77");
    SetRaw(numbered.m_insertTime, "09:31:00");
    // The key "1_2_9" finds the record stored earlier. Upsert fills in the number and also has to
    // add it to the exchange number index, which had no entry for this order.
    store.Upsert(numbered, kind);
    EXPECT_EQ(RawOf(stored->m_orderSysId), "X77");
    EXPECT_EQ(RawOf(stored->m_insertTime), "09:31:00");
    EXPECT_EQ(store.FindBySysId("X77"), stored);
    // A later report never blanks them again.
    store.Upsert(MakeOrder(9, '6'), kind);
    // The third report came with both texts empty, so an empty value means "not given" and leaves
    // the stored one alone.
    EXPECT_EQ(RawOf(stored->m_orderSysId), "X77");
    EXPECT_EQ(RawOf(stored->m_insertTime), "09:31:00");
  }
}

TEST(OrderStoreTest, DifferentKeysAreKeptInArrivalOrder) {
  OrderStore store;
  store.Upsert(MakeOrder(3, '2', "A"), AccountKind::kStock);
  // A smaller reference after a larger one, so a list sorted by key would come out in another
  // order than the expected A, B, C.
  store.Upsert(MakeOrder(1, '2', "B"), AccountKind::kStock);
  OrderRecord otherSession = MakeOrder(3, '2', "C");
  // The reference 3 is used twice, but the session makes the keys differ: "1_2_3" and "1_5_3".
  // Without the session in the key, this order would overwrite the first.
  otherSession.m_sessionId = 5;
  store.Upsert(otherSession, AccountKind::kStock);
  auto list = store.InArrivalOrder();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(RawOf(list[0]->m_orderSysId), "A");
  EXPECT_EQ(RawOf(list[1]->m_orderSysId), "B");
  EXPECT_EQ(RawOf(list[2]->m_orderSysId), "C");
}

// Packed records come back byte for byte, whatever their runs of zero and non-zero bytes.
TEST(PackedRecordsTest, PackingKeepsEveryByte) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<Case> cases = {
      {"all zero", std::vector<unsigned char>(552, 0)},
      {"no zero", std::vector<unsigned char>(552, 0xB3)},
      {"one byte", {7}},
      {"one zero", {0}},
      {"ends in zeros", {1, 2, 3, 0, 0}},
      {"starts with zeros", {0, 0, 0, 9}},
  };
  std::vector<unsigned char> runs(1100, 0);  // runs longer than a length byte counts, both kinds
  for (size_t i = 300; i < 700; ++i) runs[i] = static_cast<unsigned char>(i % 250 + 1);
  runs[1099] = 0xFF;
  cases.push_back({"long runs", runs});
  std::vector<unsigned char> alternating(552);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? 0 : 0x80;
  cases.push_back({"alternating", alternating});
  OrderRecord order = MakeOrder(5, '3', "0000012345", 400);
  order.m_tradedAmount = 4200.25;
  order.m_reserved424[50] = 1;  // bytes the system does not read pass through too
  const auto* raw = reinterpret_cast<const unsigned char*>(&order);
  cases.push_back({"order", std::vector<unsigned char>(raw, raw + sizeof order)});
  for (const Case& c : cases) {
    const std::string packed = PackZeroRuns(c.bytes.data(), c.bytes.size());
    std::vector<unsigned char> back(c.bytes.size(), 0x5A);
    UnpackZeroRuns(packed, back.data(), back.size());
    EXPECT_EQ(back, c.bytes) << c.name;
  }
  EXPECT_LT(PackZeroRuns(&order, sizeof order).size(), sizeof order / 3) << "an order's record packs small";
}

// Many kept records (more than one block of bytes holds) read back as they were kept, also when a
// refresh makes a record much longer than it was (it moves) or shorter (it stays).
TEST(PackedRecordsTest, KeptRecordsReadBackAfterGrowingAndShrinking) {
  PackedKeyedRecords<OrderRecord> kept;
  auto refresh = [](OrderRecord& stored, const OrderRecord& in) { std::memcpy(&stored, &in, sizeof stored); };
  std::vector<OrderRecord> expected;
  for (int ref = 1; ref <= 5000; ++ref) {
    OrderRecord o = MakeOrder(ref, '2', ("S" + std::to_string(ref)).c_str());
    SetRaw(o.m_statusMsg, "");
    kept.Upsert(OrderKeyOf(o), o, refresh);
    expected.push_back(o);
  }
  for (int ref = 1; ref <= 5000; ref += 7) {
    OrderRecord& o = expected[ref - 1];
    if (ref % 2) {
      SetRaw(o.m_statusMsg, std::string(80, 'x'));  // far beyond its room
      SetRaw(o.m_cancelTime, "14:59:59");
    } else {
      SetRaw(o.m_remark, "");
      SetRaw(o.m_orderSysId, "");
    }
    kept.Upsert(OrderKeyOf(o), o, refresh);
  }
  const std::vector<OrderRecord> back = kept.InArrivalOrder();
  ASSERT_EQ(back.size(), expected.size());
  for (size_t i = 0; i < back.size(); ++i)
    ASSERT_EQ(std::memcmp(&back[i], &expected[i], sizeof(OrderRecord)), 0) << "order " << i + 1;
  std::optional<OrderRecord> grown = kept.Find(OrderKeyOf(expected[14]));  // order 15 grew
  ASSERT_TRUE(grown.has_value());
  EXPECT_EQ(RawOf(grown->m_statusMsg), std::string(80, 'x'));
  kept.Clear();
  EXPECT_EQ(kept.Size(), 0u);
  kept.Upsert(OrderKeyOf(expected[0]), expected[0], refresh);
  const std::optional<OrderRecord> again = kept.Find(OrderKeyOf(expected[0]));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(std::memcmp(&*again, &expected[0], sizeof(OrderRecord)), 0);
}

// The day's book refreshes its orders as the stock account's order store does: after the same
// reports (unnumbered first, numbered, traded, refused fields changing, another order between)
// each order reads the same bytes from both.
TEST(DayOrderBookTest, KeepsWhatTheStockOrderStoreKeeps) {
  OrderStore store;
  DayOrderBook book;
  std::vector<OrderRecord> reports;
  reports.push_back(MakeOrder(9, '#'));
  reports.push_back(MakeOrder(4, '2', "A1"));
  OrderRecord numbered = MakeOrder(9, '2', "X77");
  SetRaw(numbered.m_insertTime, "09:31:00");
  reports.push_back(numbered);
  OrderRecord traded = MakeOrder(9, '3', "X77", 400);
  traded.m_volume = 900;
  traded.m_tradedAmount = 4200.0;
  traded.m_statusCode2 = '3';
  traded.m_price = 99.0;  // not refreshed
  SetRaw(traded.m_cancelTime, "10:00:05");
  SetText(traded.m_statusMsg, "部分成交");
  SetRaw(traded.m_insertTime, "");
  reports.push_back(traded);
  reports.push_back(MakeOrder(4, '6', ""));
  bool insertedByStore = false;
  for (const OrderRecord& r : reports) {
    store.Upsert(r, AccountKind::kStock, &insertedByStore);
    EXPECT_EQ(book.Upsert(r), insertedByStore);
  }
  ASSERT_EQ(book.Size(), 2u);
  const std::vector<OrderRecord> kept = book.InArrivalOrder();
  const std::vector<OrderRecord*> stored = store.InArrivalOrder();
  ASSERT_EQ(kept.size(), stored.size());
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(std::memcmp(&kept[i], stored[i], sizeof(OrderRecord)), 0) << "order " << i;
  std::optional<OrderRecord> found = book.Find("1_2_9");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->m_orderStatus, '3');
  EXPECT_EQ(RawOf(found->m_orderSysId), "X77");
  EXPECT_EQ(RawOf(found->m_insertTime), "09:31:00");
  EXPECT_DOUBLE_EQ(found->m_price, 10.5);
  EXPECT_FALSE(book.Find("1_2_5").has_value());
  book.Clear();
  EXPECT_EQ(book.Size(), 0u);
  EXPECT_FALSE(book.Find("1_2_9").has_value());
}

// --- positions, quotes, securities ---------------------------------------------------------------

TEST(PositionStoreTest, RefreshesOnlyTheVolumesAndAmounts) {
  PositionRecord p{};
  p.m_exchange = '2';
  SetRaw(p.m_code, "00700");
  SetText(p.m_name, "腾讯控股");
  p.m_balance = 1000;
  p.m_sellableVolume = 500;
  PositionStore store;
  bool inserted = false;
  PositionRecord* stored = store.Upsert(p, AccountKind::kStock, &inserted);
  EXPECT_TRUE(inserted);
  // Positions are found by market key, so the five-character code needs both the prefix and the H.
  EXPECT_EQ(store.Find("SZH00700"), stored);

  // Starting from a copy keeps the key the same, so the second Upsert must refresh the stored
  // position instead of adding one.
  PositionRecord q = p;
  q.m_balance = 800;
  q.m_sellableVolume = 300;
  q.m_totalCost = 1234.5;
  q.m_double176 = 1.0;
  q.m_double184 = 2.0;
  q.m_int192 = 3;
  q.m_int196 = 4;
  q.m_previousVolume = 999;  // not refreshed
  q.m_financingVolume = 77;  // credit only
  SetText(q.m_name, "别的");
  EXPECT_EQ(store.Upsert(q, AccountKind::kStock, &inserted), stored);
  EXPECT_FALSE(inserted);
  EXPECT_EQ(stored->m_balance, 800);
  EXPECT_EQ(stored->m_sellableVolume, 300);
  EXPECT_DOUBLE_EQ(stored->m_totalCost, 1234.5);
  EXPECT_EQ(stored->m_int192, 3);
  EXPECT_EQ(stored->m_int196, 4);
  // Still the zero of the first record, although the second one said 999.
  EXPECT_EQ(stored->m_previousVolume, 0);
  EXPECT_EQ(stored->m_financingVolume, 0);
  EXPECT_EQ(TextOf(stored->m_name), "腾讯控股");

  // The same two records through a credit store give the reverse of the stock result: the
  // financing volume 77 is taken and m_int192 stays 0.
  PositionStore credit;
  PositionRecord* c = credit.Upsert(p, AccountKind::kCredit);
  credit.Upsert(q, AccountKind::kCredit);
  EXPECT_EQ(c->m_financingVolume, 77);
  EXPECT_EQ(c->m_int192, 0);
}

TEST(QuoteStoreTest, FirstSnapshotIsStoredLaterOnesRefreshInPlace) {
  QuoteSnapshot a{};
  SetRaw(a.m_code, "600000");
  a.m_exchange = '1';
  a.m_lastPrice = 10.0;
  a.m_closePrice = 9.5;
  SetBid(a, 1, 9.99, 100);
  SetRaw(a.m_updateTime, "09:30:00");
  QuoteStore store;
  bool inserted = false;
  QuoteSnapshot* stored = store.Upsert(a, &inserted);
  EXPECT_TRUE(inserted);

  // A copy of the first snapshot, so whatever is not changed below is equal in both and cannot
  // blur which fields were refreshed.
  QuoteSnapshot b = a;
  b.m_lastPrice = 10.1;
  b.m_volume = 5000;
  b.m_turnover = 50500;
  b.m_closePrice = 10.1;  // the feed does not refresh the close price
  // Level 5 was empty in the first snapshot, so this shows that the refresh reaches the deepest
  // ask level and not just the first.
  SetAsk(b, 5, 10.2, 900);
  SetRaw(b.m_updateTime, "09:30:03");
  b.m_tradingPhase = '2';
  EXPECT_EQ(store.Upsert(b, &inserted), stored);
  EXPECT_FALSE(inserted);
  EXPECT_DOUBLE_EQ(stored->m_lastPrice, 10.1);
  EXPECT_DOUBLE_EQ(stored->m_volume, 5000);
  EXPECT_DOUBLE_EQ(stored->m_turnover, 50500);
  EXPECT_EQ(stored->m_askVolume5, 900);
  EXPECT_EQ(RawOf(stored->m_updateTime), "09:30:03");
  EXPECT_EQ(stored->m_tradingPhase, '2');
  EXPECT_DOUBLE_EQ(stored->m_closePrice, 9.5);
  QuoteSnapshot copy{};
  ASSERT_TRUE(store.CopyQuote("600000_1", &copy));
  // Comparing bytes covers the fields not named in this test, so CopyQuote has to hand over the
  // whole snapshot.
  EXPECT_EQ(std::memcmp(&copy, stored, sizeof copy), 0);
  // An unknown code key is reported by the return value.
  EXPECT_FALSE(store.CopyQuote("600001_1", &copy));
}

TEST(QuoteStoreTest, SanitiseZeroesPricesOutOfRange) {
  // The rows sit on either side of both limits: 1000000 is rejected and 999999 kept, 0.000001 is
  // rejected and 0.00001 kept. A rejected price becomes 0 and is not clamped to the nearest limit,
  // and a negative one is treated the same way.
  struct Case {
    double in, out;
  } cases[] = {{1000000, 0}, {999999, 999999}, {0.000001, 0}, {0.00001, 0.00001}, {-3, 0}, {10.5, 10.5}};
  for (const Case& c : cases) {
    QuoteSnapshot q{};
    q.m_lastPrice = c.in;
    q.m_askPrice5 = c.in;
    q.m_closePrice = c.in;
    SanitiseQuotePrices(q);
    // Exact comparison is meant: a price in range must pass through unchanged.
    EXPECT_EQ(q.m_lastPrice, c.out) << c.in;
    EXPECT_EQ(q.m_askPrice5, c.out) << c.in;
    EXPECT_EQ(q.m_closePrice, c.out) << c.in;
  }
}

TEST(SecurityStoreTest, DistinctRecordsPerCodeLatestPerCodeKey) {
  SecurityRecord sh{};
  sh.m_exchange = '1';
  SetRaw(sh.m_code, "000001");
  SetText(sh.m_name, "平安银行");
  // The same code and name on another exchange. By code alone the two records share a list, by
  // code key they stay apart.
  SecurityRecord sz = sh;
  sz.m_exchange = '2';
  SecurityStore store;
  const SecurityRecord* a = store.Insert(sh);
  const SecurityRecord* b = store.Insert(sz);
  EXPECT_EQ(store.Insert(sh), a);  // identical record: not appended again
  EXPECT_EQ(store.FindByCode("000001").size(), 2u);
  EXPECT_EQ(store.FindByCodeKey("000001_1"), a);
  EXPECT_EQ(store.Find("000001", '2'), b);
  SecurityRecord changed = sh;
  // One changed field makes this a new record. It is appended instead of overwriting the old one,
  // so pointers already handed out keep their contents while the code key moves on to the newest
  // record.
  changed.m_lot = 200;
  const SecurityRecord* c = store.Insert(changed);
  EXPECT_NE(c, a);
  EXPECT_EQ(store.FindByCodeKey("000001_1"), c);
  // The two original records plus the changed one; the repeated insert of sh added nothing.
  EXPECT_EQ(store.FindByCode("000001").size(), 3u);
  EXPECT_EQ(a->m_lot, 0);  // the earlier record stays where it was
  EXPECT_TRUE(store.FindByCode("600000").empty());
}

// --- lists --------------------------------------------------------------------------------------------

ShareholderAccount Holder(char exchange, const char* id) {
  ShareholderAccount s{};
  SetRaw(s.m_investorId, "INV1");
  s.m_exchange = exchange;
  SetRaw(s.m_shareholderId, id);
  return s;
}

TEST(ShareholderListTest, StockKeepsOneRowPerExchange) {
  // The account kind given here selects the duplicate rule for the list's whole life.
  ShareholderList list(AccountKind::kStock);
  list.Insert(Holder('1', "A1"));
  list.Insert(Holder('2', "B1"));
  // A second row for exchange '1' takes the place of the first: row 0 becomes A2, and B1 stays
  // behind it.
  list.Insert(Holder('1', "A2"));
  auto rows = list.Copy();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(RawOf(rows[0].m_shareholderId), "A2");
  EXPECT_EQ(RawOf(list.FirstForExchange('2')->m_shareholderId), "B1");
  EXPECT_FALSE(list.FirstForExchange('4').has_value());
}

TEST(ShareholderListTest, CreditDropsOnlyExactDuplicates) {
  ShareholderList list(AccountKind::kCredit);
  list.Insert(Holder('1', "A1"));
  list.Insert(Holder('1', "A1"));
  list.Insert(Holder('1', "A2"));
  // The repeated A1 is dropped, but A2 stays although it has the same exchange, which a stock list
  // would have replaced.
  EXPECT_EQ(list.Size(), 2u);
  // With several rows for one exchange, the earliest inserted is returned.
  EXPECT_EQ(RawOf(list.FirstForExchange('1')->m_shareholderId), "A1");
}

TEST(RowListsTest, CommissionDedupeComparesTextAndThreeCodes) {
  CommissionRate r{};
  SetRaw(r.m_text0, "R1");
  r.m_code14 = 'a';
  r.m_code15 = 'b';
  r.m_code48 = 'c';
  CommissionRate other = r;
  other.m_code48 = 'd';
  CommissionRate sameKeyOtherBytes = r;
  // This byte is not part of the comparison, so the row still counts as a duplicate of r.
  sameKeyOtherBytes.m_reserved49[0] = 'z';
  CommissionList list;
  // The second argument turns the duplicate check on. The last insert below passes false and
  // appends r again, which makes three rows: r, other and r.
  EXPECT_TRUE(list.Insert(r, true));
  EXPECT_FALSE(list.Insert(sameKeyOtherBytes, true));
  EXPECT_TRUE(list.Insert(other, true));
  EXPECT_TRUE(list.Insert(r, false));
  EXPECT_EQ(list.Size(), 3u);
}

TEST(RowListsTest, TradeQueryRowsAreDedupedReportsAreNot) {
  TradeRow t{};
  t.m_exchange = '1';
  SetRaw(t.m_tradeId, "T1");
  SetRaw(t.m_orderSysId, "S1");
  TradeRowList list;
  EXPECT_TRUE(list.Append(t, false));
  // With true the row is compared with those already held, including rows appended without the
  // check. With false it is appended regardless.
  EXPECT_FALSE(list.Append(t, true));
  EXPECT_TRUE(list.Append(t, false));
  TradeRow otherExchange = t;
  // The trade number and order number are unchanged, so the exchange alone makes this a different
  // trade.
  otherExchange.m_exchange = '2';
  EXPECT_TRUE(list.Append(otherExchange, true));
  EXPECT_EQ(list.Size(), 3u);
}

TEST(RowListsTest, TipsAreNewestFirst) {
  TipFeed feed;
  feed.Add("09:30:00 a");
  feed.Add("09:30:01 b");
  auto tips = feed.Copy();
  ASSERT_EQ(tips.size(), 2u);
  EXPECT_EQ(tips[0], "09:30:01 b");
}

// --- store ------------------------------------------------------------------------------------------

TEST(WholeStoreTest, EveryStoreIsItsOwn) {
  Store m;
  EXPECT_EQ(m.m_version, "4.0.2");
  m.NextRequestId();
  m.m_tipFeed.Add("a");
  {
    // Built while the outer store is alive and already counted up; starting from 0 shows that the
    // counter and the tips are not shared between stores.
    Store inner;
    EXPECT_EQ(inner.RequestCounter.load(), 0);
    EXPECT_EQ(inner.m_tipFeed.Size(), 0u);
  }
  EXPECT_EQ(m.RequestCounter.load(), 1);
}

TEST(WholeStoreTest, CountersHandOutEachNumberOnce) {
  Store m;
  m.m_orderRefCounter = 41;  // highest reference used, from the login response
  // The counter holds the last number used, so the next one is that value plus 1: 41 gives 42.
  EXPECT_EQ(m.NextOrderRef(), 42);
  EXPECT_EQ(m.NextOrderRef(), 43);
  EXPECT_EQ(m.NextRequestId(), 1);
  EXPECT_EQ(m.RequestCounter.load(), 1);
}

TEST(WholeStoreTest, PasswordComparisonAndWipe) {
  Store m;
  m.SetPassword("se*cret");
  EXPECT_TRUE(m.PasswordEquals("se*cret"));
  // A shorter and a longer text sharing the beginning must both fail, so the comparison has to
  // take the length into account.
  EXPECT_FALSE(m.PasswordEquals("se*cre"));
  EXPECT_FALSE(m.PasswordEquals("se*cret1"));
  m.WipePassword();
  EXPECT_EQ(m.Password(), "");
}

struct EntryCase {
  const char* name;
  bool credit;
  char exchange;
  const char* code;
  double price;
  // False means a null entry is expected. The expected fields after it are then filler, because
  // the loop moves on before reading them.
  bool made;
  const char* sentCode;
  double sentPrice;
  // '1' for stock entries and a zero byte for credit ones.
  char flag100;
};

const EntryCase kEntries[] = {
    {"stock Shanghai", false, '1', "600000", 10.5, true, "600000", 10.5, '1'},
    {"stock connect code loses its H", false, '2', "H00700", 300.2, true, "00700", 300.2, '1'},
    {"price below 0.000001 is sent as 0", false, '1', "600000", 0.0000005, true, "600000", 0.0, '1'},
    {"no shareholder account for Beijing", false, '4', "830799", 5.0, false, "", 0, 0},
    {"credit keeps the code and sets nothing at 100", true, '1', "600000", 10.5, true, "600000", 10.5, 0},
    {"credit without a Shenzhen account", true, '2', "000001", 10.5, false, "", 0, 0},
};

TEST(WholeStoreTest, MakeOrderEntry) {
  for (const EntryCase& c : kEntries) {
    // A fresh store for each row, so each entry starts from reference 10 and no earlier row can
    // shift the number.
    Store m;
    m.m_shareholders.Insert(Holder('1', "A100"));
    m.m_shareholders.Insert(Holder('2', "B200"));
    // Credit has a Shanghai account only. The stock list's B200 must not be used in its place,
    // which the credit row for '2' checks.
    m.m_creditShareholders.Insert(Holder('1', "C300"));
    m.m_orderRefCounter = 10;
    auto entry = c.credit ? m.MakeCreditOrderEntry(c.exchange, c.code, c.credit ? 'i' : '0', c.price, 500)
                          : m.MakeOrderEntry(c.exchange, c.code, '0', c.price, 500);
    ASSERT_EQ(entry != nullptr, c.made) << c.name;
    if (!entry) {
      // A failed entry leaves the counter at 10, so the account must be found before a reference
      // is drawn.
      EXPECT_EQ(m.m_orderRefCounter.load(), 10) << c.name << ": no reference is used up";
      continue;
    }
    EXPECT_EQ(entry->m_exchange, c.exchange) << c.name;
    EXPECT_EQ(RawOf(entry->m_investorId), "INV1") << c.name;
    EXPECT_EQ(RawOf(entry->m_shareholderId), c.credit ? "C300" : (c.exchange == '1' ? "A100" : "B200")) << c.name;
    EXPECT_EQ(RawOf(entry->m_code), c.sentCode) << c.name;
    EXPECT_EQ(entry->m_price, c.sentPrice) << c.name;
    EXPECT_EQ(entry->m_volume, 500) << c.name;
    EXPECT_EQ(entry->m_priceKind, '2') << c.name;
    EXPECT_EQ(entry->m_timeCondition, '3') << c.name;
    EXPECT_EQ(entry->m_volumeCondition, '1') << c.name;
    // The reference is drawn from the counter set above: 10 gives 11.
    EXPECT_EQ(entry->m_orderRef, 11) << c.name;
    EXPECT_EQ(entry->m_flag132, '0') << c.name;
    EXPECT_EQ(entry->m_flag100, c.flag100) << c.name;
    EXPECT_EQ(entry->m_remark[0], 0) << c.name;
  }
}

// --- req.dat ------------------------------------------------------------------------------------------

class RequestCounterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed local time makes "today" the same on each run; the file times below are chosen
    // around it.
    m_now = FromLocal(2024, 3, 15, 9, 0, 0);
    InstallClock(std::make_shared<ManualClock>(m_now));
    // The process id and the test name keep tests that run in parallel from sharing one file.
    m_dir = ::testing::TempDir() + "/req_dat_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EnsureDirectory(m_dir);
    m_path = m_dir + "/req.dat";
    std::remove(m_path.c_str());
  }
  void TearDown() override {
    std::remove(m_path.c_str());
    // The clock is installed globally, so leaving the manual one in place would freeze time for
    // the tests that follow.
    InstallClock(std::make_shared<SystemClock>());
  }
  // Writes the file first and sets its modification time afterwards, since the write itself stamps
  // the current system time, which is not the test clock's.
  void Write(const std::string& bytes, int64_t modifiedTicks) {
    ASSERT_TRUE(AtomicWriteFile(m_path, bytes));
    // Ticks are 100 ns since 1970.
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = modifiedTicks / kTicksPerSecond;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, m_path.c_str(), times, 0), 0);
  }
  // The counter as four bytes, lowest first: 1234 is 0x04D2 and gives D2 04 00 00. The conversion
  // to unsigned keeps the shifts well defined for a negative value.
  static std::string Le(int v) {
    auto u = static_cast<uint32_t>(v);
    return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                       static_cast<char>(u >> 24)};
  }

  int64_t m_now = 0;
  std::string m_dir, m_path;
  Store m;
};

TEST_F(RequestCounterFile, WrittenTodayIsRestored) {
  // One second past midnight is the earliest kind of file that still counts as today's.
  Write(Le(1234), FromLocal(2024, 3, 15, 0, 0, 1));
  EXPECT_TRUE(m.RestoreRequestCounter(m_path));
  EXPECT_EQ(m.RequestCounter.load(), 1234);
  EXPECT_EQ(m.NextRequestId(), 1235);
}

TEST_F(RequestCounterFile, WrittenYesterdayEmptyOrMissingIsIgnored) {
  // Yesterday's file is only about nine hours old at 09:00, so the calendar date decides and not
  // the age. The two-byte text is given with its length because a plain C string would end at the
  // zero byte.
  struct Case {
    const char* name;
    std::string bytes;
    int64_t modified;
  } cases[] = {
      {"yesterday", Le(1234), FromLocal(2024, 3, 14, 23, 59, 59)},
      {"empty", "", FromLocal(2024, 3, 15, 8, 0, 0)},
      {"shorter than a counter", std::string("\x05\x00", 2), FromLocal(2024, 3, 15, 8, 0, 0)},
  };
  for (const Case& c : cases) {
    // Set back before each case, so a value restored by mistake cannot carry over into the next
    // one.
    m.RequestCounter = 0;
    Write(c.bytes, c.modified);
    EXPECT_FALSE(m.RestoreRequestCounter(m_path)) << c.name;
    EXPECT_EQ(m.RequestCounter.load(), 0) << c.name;
  }
  std::remove(m_path.c_str());
  EXPECT_FALSE(m.RestoreRequestCounter(m_path));
}

TEST_F(RequestCounterFile, RestoreNeverGoesBelowNumbersAlreadyUsed) {
  m.RequestCounter = 50;  // the login has already used numbers up to 50
  Write(Le(20), m_now);
  // The file's 20 is below the 50 in memory, so the larger value stays. Taking 20 would hand out
  // 21 to 50 a second time.
  m.RestoreRequestCounter(m_path);
  EXPECT_EQ(m.RequestCounter.load(), 50);
}

// A value outside what a day can reach is corrupt: never wrapped into negative request numbers,
// logged, and the counter goes on above the highest request number of the day's orders.
TEST_F(RequestCounterFile, AValueNoDayReachesIsRefusedAndCountingGoesOnAboveTheDaysOrders) {
  struct Case {
    const char* name;
    uint32_t value;
  } cases[] = {
      {"the largest request number", 0x7fffffffu},
      {"negative", 0x800000f7u},
      {"all ones", 0xffffffffu},
      {"zero", 0},
      {"just above the bound", static_cast<uint32_t>(SessionState::kMaxRestoredRequestId) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store fresh;
    ClearLogQueue();
    Write(Le(static_cast<int>(c.value)), m_now);
    EXPECT_FALSE(fresh.RestoreRequestCounter(m_path));
    EXPECT_TRUE(fresh.RequestCounterRefused());
    EXPECT_EQ(fresh.RequestCounter.load(), 0);
    ASSERT_EQ(LogQueueSize(), 1u);
    {
      std::lock_guard<std::mutex> lock(g_logLock);
      EXPECT_NE(FinishedText(g_logLines.front()).find("已损坏"), std::string::npos);
    }
    fresh.RaiseRequestCounter(57);  // the day's orders reach request 57
    fresh.RaiseRequestCounter(12);
    EXPECT_EQ(fresh.NextRequestId(), 58);
  }
  ClearLogQueue();
  Store kept;
  Write(Le(SessionState::kMaxRestoredRequestId), m_now);
  EXPECT_TRUE(kept.RestoreRequestCounter(m_path));
  EXPECT_FALSE(kept.RequestCounterRefused());
  EXPECT_GT(kept.NextRequestId(), 0);
}

TEST_F(RequestCounterFile, SaveWritesFourLittleEndianBytesOnlyWhenNonZero) {
  // A zero counter is nothing to save: the call reports success and leaves no file behind.
  ASSERT_TRUE(m.SaveRequestCounter(m_path));
  EXPECT_FALSE(FileExists(m_path));
  // Four different byte values, so a wrong byte order cannot pass unnoticed; the file must hold 04
  // 03 02 01.
  m.RequestCounter = 0x01020304;
  ASSERT_TRUE(m.SaveRequestCounter(m_path));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(m_path, &bytes));
  EXPECT_EQ(bytes, Le(0x01020304));
  // An older, longer file is replaced whole.
  m.RequestCounter = 7;
  ASSERT_TRUE(m.SaveRequestCounter(m_path));
  ASSERT_TRUE(ReadWholeFile(m_path, &bytes));
  EXPECT_EQ(bytes, Le(7));
}

}  // namespace
}  // namespace twap
