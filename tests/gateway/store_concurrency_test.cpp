// The store under concurrent use: a callback thread inserts and refreshes while other threads look
// up, iterate and copy. Run under ThreadSanitizer too (TWAP_SANITIZE=thread).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gateway/store.h"
#include "platform/string_table.h"

namespace twap {
namespace {

// One Store is driven from several threads, and what goes wrong is counted in atomics that are
// checked after the threads have joined. In the first test a single writer upserts quotes, orders,
// positions and tips for 40 codes over 300 rounds while three readers look up, iterate and copy
// the same entries. A reader counts a copy that mixes two rounds as torn and a quote whose address
// changed as moved. The second test has four threads draw order references and request numbers,
// then looks for repeats in the sorted results.
constexpr int kCodes = 40;
constexpr int kRounds = 300;

// Writer and readers build their keys from i alone, so both sides agree on the code: i = 39 gives
// "600039".
std::string Code(int i) { return std::to_string(600000 + i); }

// Every refreshed field of snapshot `v` carries v, so a torn copy shows mixed values.
QuoteSnapshot Snapshot(int code, int v) {
  QuoteSnapshot q{};
  SetRaw(q.m_code, Code(code));
  q.m_exchange = '1';
  q.m_lastPrice = v;
  q.m_volume = v;
  q.m_turnover = v;
  for (int level = 1; level <= 5; ++level) {
    SetBid(q, level, v, v);
    SetAsk(q, level, v, v);
  }
  // The time text holds the round as digits, so a torn string is caught like a torn number: round
  // 12 writes "12".
  SetRaw(q.m_updateTime, std::to_string(v));
  return q;
}

bool Consistent(const QuoteSnapshot& q) {
  // The last price is the yardstick for the other fields. Exact comparison of doubles works
  // because the values are whole numbers up to 300.
  double v = q.m_lastPrice;
  for (int level = 1; level <= 5; ++level)
    if (BidPrice(q, level) != v || AskPrice(q, level) != v || BidVolume(q, level) != v || AskVolume(q, level) != v)
      return false;
  // The cast to int matters: std::to_string of the double 12 would give "12.000000" and never
  // match the stored "12".
  return q.m_volume == v && q.m_turnover == v && RawOf(q.m_updateTime) == std::to_string(static_cast<int>(v));
}

OrderRecord Order(int ref, int v) {
  OrderRecord o{};
  o.m_exchange = '1';
  o.m_frontId = 1;
  o.m_sessionId = 1;
  o.m_orderRef = ref;
  SetRaw(o.m_orderSysId, StrFormat("S%d", ref));
  o.m_orderStatus = '3';
  o.m_tradedVolume = v;
  o.m_volume = v;
  SetRaw(o.m_cancelTime, std::to_string(v));
  return o;
}

TEST(StoreConcurrency, InsertOnOneThreadWhileOthersLookUpAndCopy) {
  Store m;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> moved{0};
  std::atomic<int> readersReady{0};

  std::thread writer([&] {
    // Start once every reader runs, so the insertions really overlap the lookups.
    while (readersReady.load() < 3) std::this_thread::yield();
    for (int round = 1; round <= kRounds; ++round) {
      for (int i = 0; i < kCodes; ++i) {
        m.m_quotes.Upsert(Snapshot(i, round));
        m.m_orders.Upsert(Order(i, round), AccountKind::kStock);
        PositionRecord p{};
        p.m_exchange = '1';
        SetRaw(p.m_code, Code(i));
        p.m_balance = round;
        m.m_positions.Upsert(p, AccountKind::kStock);
        if (round == 1) {
          SecurityRecord s{};
          s.m_exchange = '1';
          SetRaw(s.m_code, Code(i));
          m.m_securities.Insert(s);
          m.m_subscribedCodes.Insert(MarketKey(Code(i), '1'));
        }
      }
      m.m_tipFeed.Add("tip " + std::to_string(round));
    }
    done = true;
  });

  auto reader = [&] {
    std::vector<const QuoteSnapshot*> firstSeen(kCodes, nullptr);
    ++readersReady;
    bool last = false;
    while (!last) {
      last = done.load();
      for (int i = 0; i < kCodes; ++i) {
        if (const QuoteSnapshot* q = m.m_quotes.Find(Code(i), '1')) {
          if (!firstSeen[i]) firstSeen[i] = q;
          if (firstSeen[i] != q) ++moved;
          if (!Consistent(CopyQuote(q))) ++torn;
        }
        if (const OrderRecord* o = m.m_orders.FindBySysId(StrFormat("S%d", i))) {
          OrderRecord c = CopyRecord(o);
          if (c.m_tradedVolume != c.m_volume || RawOf(c.m_cancelTime) != std::to_string(c.m_volume)) ++torn;
        }
        m.m_securities.Find(Code(i), '1');
        m.m_subscribedCodes.Contains(MarketKey(Code(i), '1'));
      }
      for (QuoteSnapshot* q : m.m_quotes.InArrivalOrder())
        if (!Consistent(CopyQuote(q))) ++torn;
      for (auto& [key, p] : m.m_positions.InKeyOrder()) (void)CopyRecord(p).m_balance;
      (void)m.m_tipFeed.Copy();
    }
  };
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) readers.emplace_back(reader);
  writer.join();
  for (auto& t : readers) t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(moved.load(), 0);
  EXPECT_EQ(m.m_quotes.Size(), static_cast<size_t>(kCodes));
  EXPECT_EQ(m.m_orders.Size(), static_cast<size_t>(kCodes));
  for (int i = 0; i < kCodes; ++i) {
    QuoteSnapshot q{};
    ASSERT_TRUE(m.m_quotes.CopyQuote(CodeKey(Code(i), '1'), &q));
    EXPECT_EQ(q.m_lastPrice, kRounds);
  }
}

TEST(StoreConcurrency, CountersNeverHandOutANumberTwice) {
  Store m;
  constexpr int kThreads = 4, kEach = 2000;
  // Sized before the threads start, so the outer vector never reallocates and each thread appends
  // to its own inner vector without a lock.
  std::vector<std::vector<int>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(i % 2 ? m.NextOrderRef() : m.NextRequestId());
    });
  for (auto& t : threads) t.join();
  std::vector<int> refs, reqs;
  // The parity of i tells the two kinds apart just as it did when they were drawn, giving 1000 of
  // each per thread.
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) (i % 2 ? refs : reqs).push_back(got[t][i]);
  // Sorting puts equal numbers side by side, so adjacent_find is enough to detect a repeat.
  std::sort(refs.begin(), refs.end());
  std::sort(reqs.begin(), reqs.end());
  EXPECT_EQ(std::adjacent_find(refs.begin(), refs.end()), refs.end());
  EXPECT_EQ(std::adjacent_find(reqs.begin(), reqs.end()), reqs.end());
  // 4 threads times 2000 draws, half of them request numbers, leaves the counter at 4000, so no
  // increment was lost.
  EXPECT_EQ(m.RequestCounter.load(), kThreads * kEach / 2);
}

}  // namespace
}  // namespace twap
