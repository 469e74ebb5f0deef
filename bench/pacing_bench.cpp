// Pacing: the due test that every strategy's order pass runs, and one whole order step
// (due test, sizing, pricing from the store's quote, posting the order message, the order log line).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "engine/pacing.h"
#include "engine/strategy_runner.h"
#include "platform/clock.h"
#include "platform/event_sequence.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "strategy/strategy.h"
#include "support/engine_fakes.h"

namespace {

int64_t On(int h, int m, int s) { return twap::FromLocal(2026, 12, 14, h, m, s); }

// The pure due test, on a slice across the noon break (the longest path: break allowance and shift).
void BM_DueTest(benchmark::State& state) {
  const int64_t anchor = On(11, 0, 0), end = On(14, 0, 0);
  int64_t now = On(13, 10, 0);
  int64_t current = 1;
  for (auto _ : state) {
    bool due = twap::IsOrderDue(anchor, end, 9, current, now);
    benchmark::DoNotOptimize(due);
    current = current % 9 + 1;
    now += 1;
  }
}
BENCHMARK(BM_DueTest);

// One order step that produces an order: the slice's first order is due at every pass.
void BM_OrderStep(benchmark::State& state) {
  auto clock = std::make_shared<twap::ManualClock>(On(9, 30, 1));
  twap::InstallClock(clock);
  twap::InstallMessageBoxService(std::make_shared<twap::testing::RecordingBoxes>());
  twap::ClearLogQueue();
  twap::testing::FakeServices services;
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  twap::EventSequence engine;
  twap::BadQuoteCounter badQuotes;
  // The orders go to a dispatch that counts and drops them; the strategy's window messages to a
  // target that drops them after delivery.
  struct Dispatch final : twap::DispatchQueues {
    bool QueueOrder(twap::StrategyOrderMsg) override {
      ++received;
      return true;
    }
    void QueueCancel(const twap::OrderRecord&) override {}
    int64_t received = 0;
  } dispatch;
  twap::RunnerEnv env{&services, &engine, &badQuotes};
  env.dispatch = &dispatch;
  twap::MessageLoop loop;
  struct Sink final : twap::MessageTarget {
    void HandleMessage(twap::Message&) override {}
  } sink;
  twap::MessageEndpoint endpoint(&sink, &loop);
  auto s = std::make_shared<twap::Strategy>("SH600000", 1, endpoint.Handle());
  s->m_direction = '0';
  twap::TimeSlice slice;
  slice.start = On(9, 30, 0);
  slice.end = On(14, 30, 0);
  slice.totalVolume = 1'000'000;
  slice.orderVolume = 100;
  slice.priceTypeName = twap::kPriceNameBid1;
  slice.cancelSeconds = 30;
  slice.orderPrice = -1;
  slice.limitPrice = -1;
  slice.direction = '0';
  s->SetSlices({slice});
  if (!twap::InitParameters(*s, env)) {
    state.SkipWithError("InitParameters refused the slice");
    return;
  }
  s->m_quote = services.FindQuote("600000_1");
  s->m_state = twap::kStateRunning;
  int64_t n = 0;
  for (auto _ : state) {
    twap::OrderStep(*s, env);
    {
      std::unique_lock<std::shared_mutex> lock(s->m_sliceLock);
      s->m_slices[0].currentOrder = 1;
    }
    {
      // Every step is at the same moment: the catch-up pace (ten scheduled orders a second) would
      // hold all but the first ten, so its record starts again with the order number.
      std::lock_guard<std::mutex> lock(s->m_replaceLock);
      s->m_recentScheduled.clear();
    }
    if ((++n & 1023) == 0) {
      state.PauseTiming();
      loop.ProcessPending();
      twap::ClearLogQueue();
      state.ResumeTiming();
    }
  }
  loop.ProcessPending();
  twap::ClearLogQueue();
  s->m_state = twap::kStateManualStop;
  state.counters["order_msgs"] = static_cast<double>(dispatch.received);
  if (dispatch.received < state.iterations()) state.SkipWithError("an order step produced no order");
  twap::InstallClock(std::make_shared<twap::SystemClock>());
  twap::InstallMessageBoxService(std::make_shared<twap::ConsoleMessageBoxService>());
}
BENCHMARK(BM_OrderStep);

}  // namespace
