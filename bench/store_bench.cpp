// The store: a callback thread upserts quotations and order reports while strategy threads look
// records up. The figures are per operation on the benchmark thread; readers run beside it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gateway/store.h"

namespace {


std::string Code(int i) { return std::to_string(600000 + i); }

twap::QuoteSnapshot Snapshot(int code, double v) {
  twap::QuoteSnapshot q{};
  twap::SetRaw(q.m_code, Code(code));
  q.m_exchange = '1';
  q.m_lastPrice = v;
  for (int level = 1; level <= 5; ++level) {
    twap::SetBid(q, level, v - 0.01 * level, 1000);
    twap::SetAsk(q, level, v + 0.01 * level, 1000);
  }
  return q;
}

twap::OrderRecord Order(int ref, int traded) {
  twap::OrderRecord o{};
  o.m_exchange = '1';
  o.m_frontId = 1;
  o.m_sessionId = 1;
  o.m_orderRef = ref;
  twap::SetRaw(o.m_code, Code(ref));
  twap::SetRaw(o.m_orderSysId, "S" + std::to_string(ref));
  o.m_orderStatus = '3';
  o.m_volume = 1000;
  o.m_tradedVolume = traded;
  return o;
}

// Threads that look up and copy quotations and orders until stopped (what strategy threads and
// the views do) over `codes` securities.
class Readers {
 public:
  Readers(twap::Store* m, int n, int codes) {
    for (int r = 0; r < n; ++r)
      m_threads.emplace_back([this, m, r, codes] {
        int i = r * 97;
        while (!m_stop.load(std::memory_order_relaxed)) {
          i = (i + 1) % codes;
          if (const twap::QuoteSnapshot* q = m->m_quotes.Find(Code(i), '1')) benchmark::DoNotOptimize(twap::CopyQuote(q));
          if (const twap::OrderRecord* o = m->m_orders.FindBySysId("S" + std::to_string(i)))
            benchmark::DoNotOptimize(twap::CopyRecord(o));
          m_reads.fetch_add(1, std::memory_order_relaxed);
        }
      });
  }
  ~Readers() {
    m_stop = true;
    for (auto& t : m_threads) t.join();
  }
  int64_t Reads() const { return m_reads.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int64_t> m_reads{0};
  std::vector<std::thread> m_threads;
};

void Fill(twap::Store* m, int codes) {
  for (int i = 0; i < codes; ++i) {
    m->m_quotes.Upsert(Snapshot(i, 10));
    m->m_orders.Upsert(Order(i, 0), twap::AccountKind::kStock);
  }
}

// Refresh of a known quotation (the market data callback), with range(0) readers beside it, in a
// store of range(1) securities.
void BM_StoreQuoteUpsert(benchmark::State& state) {
  twap::Store m;
  const int count = static_cast<int>(state.range(1));
  Fill(&m, count);
  Readers readers(&m, static_cast<int>(state.range(0)), count);
  int i = 0;
  double v = 10;
  for (auto _ : state) {
    m.m_quotes.Upsert(Snapshot(i, v));
    i = (i + 1) % count;
    v += 0.001;
  }
  state.counters["reader_lookups"] = static_cast<double>(readers.Reads());
}
BENCHMARK(BM_StoreQuoteUpsert)->ArgsProduct({{0, 2}, {100, 1000, 10000}})->ArgNames({"readers", "codes"})->UseRealTime();

// Refresh of a known order report (the trading callback), with readers beside it, in a store of
// range(1) orders.
void BM_StoreOrderUpsert(benchmark::State& state) {
  twap::Store m;
  const int count = static_cast<int>(state.range(1));
  Fill(&m, count);
  Readers readers(&m, static_cast<int>(state.range(0)), count);
  int i = 0, traded = 0;
  for (auto _ : state) {
    m.m_orders.Upsert(Order(i, traded), twap::AccountKind::kStock);
    i = (i + 1) % count;
    if (i == 0) traded = (traded + 100) % 1000;
  }
}
BENCHMARK(BM_StoreOrderUpsert)->ArgsProduct({{0, 2}, {100, 1000, 10000}})->ArgNames({"readers", "orders"})->UseRealTime();

// Lookup and copy of a quotation (what the order step does per order), with range(0) other
// readers and one writer refreshing quotations beside it, in a store of range(1) securities.
void BM_StoreQuoteLookup(benchmark::State& state) {
  twap::Store m;
  const int count = static_cast<int>(state.range(1));
  Fill(&m, count);
  Readers readers(&m, static_cast<int>(state.range(0)), count);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int i = 0;
    double v = 10;
    while (!stop.load(std::memory_order_relaxed)) {
      m.m_quotes.Upsert(Snapshot(i, v));
      i = (i + 1) % count;
      v += 0.001;
    }
  });
  std::vector<std::string> codes;
  for (int c = 0; c < count; ++c) codes.push_back(Code(c));
  int i = 0;
  for (auto _ : state) {
    const twap::QuoteSnapshot* q = m.m_quotes.Find(codes[i], '1');
    benchmark::DoNotOptimize(twap::CopyQuote(q));
    i = (i + 1) % count;
  }
  stop = true;
  writer.join();
}
BENCHMARK(BM_StoreQuoteLookup)->ArgsProduct({{0, 2}, {100, 1000, 10000}})->ArgNames({"readers", "codes"})->UseRealTime();

}  // namespace
