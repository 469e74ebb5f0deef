// The desk's routing of one order report and one trade report to their strategy, on the GUI
// thread, as the engine tests drive it: a Desk on a MessageLoop with the fake broker services and
// a manual clock. One order is placed through the real path first so that the reports are known.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/clock_driver.h"
#include "engine/desk.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "strategy/strategy.h"
#include "support/engine_fakes.h"

namespace {

int64_t On(int h, int m, int s) { return twap::FromLocal(2026, 12, 14, h, m, s); }

class DeskBench {
 public:
  DeskBench() {
    clock = std::make_shared<twap::ManualClock>(On(9, 59, 0));
    twap::InstallClock(clock);
    twap::InstallMessageBoxService(std::make_shared<twap::testing::RecordingBoxes>());
    twap::ClearLogQueue();
    services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
    desk = std::make_unique<twap::Desk>(services, &loop, nullptr, nullptr, twap::EngineDrive::kStepped);
    driver = std::make_unique<twap::ClockDriver>(*clock, loop, desk->Engine());
    strategy = std::make_shared<twap::Strategy>("SH600000", 6, desk->Handle());
    strategy->m_direction = '0';
    twap::TimeSlice s;
    s.start = On(10, 0, 0);
    s.end = On(14, 30, 0);
    s.totalVolume = 1'000'000;
    s.orderVolume = 1000;
    s.priceTypeName = "买一价";
    s.cancelSeconds = 3600;
    s.orderPrice = -1;
    s.limitPrice = -1;
    s.cancelType = 2;
    s.direction = '0';
    strategy->SetSlices({s});
    desk->Strategies().Append(strategy);
  }
  bool PlaceFirstOrder() {
    if (desk->StartStrategies({6}) != 1) return false;
    driver->RunTo(On(10, 0, 2));
    return !services.SentOrders().empty();
  }
  ~DeskBench() {
    desk->EmergencyStop();
    driver->RunUntil(twap::NowTicks() + 60 * twap::kTicksPerSecond, [&] { return desk->ActiveWork() == 0; });
    desk->Shutdown();
    driver.reset();
    desk.reset();
    twap::ClearLogQueue();
    twap::InstallClock(std::make_shared<twap::SystemClock>());
    twap::InstallMessageBoxService(std::make_shared<twap::ConsoleMessageBoxService>());
  }

  std::shared_ptr<twap::ManualClock> clock;
  twap::testing::FakeServices services;
  twap::MessageLoop loop;
  std::unique_ptr<twap::Desk> desk;
  std::unique_ptr<twap::ClockDriver> driver;
  std::shared_ptr<twap::Strategy> strategy;
};

// An order report (partly traded, still working) routed to its strategy's live book.
void BM_DeskOrderReport(benchmark::State& state) {
  DeskBench b;
  if (!b.PlaceFirstOrder()) {
    state.SkipWithError("no order was placed");
    return;
  }
  twap::OrderRecord o = b.services.Order(1);
  b.desk->HandleMessage(*std::make_unique<twap::Message>(twap::Message::WithPayload(twap::UM_ORDER_REPORT, o)));
  int64_t n = 0;
  for (auto _ : state) {
    o.m_tradedVolume = static_cast<int32_t>(n % 1000);
    o.m_orderStatus = '1';
    twap::Message msg = twap::Message::WithPayload(twap::UM_ORDER_REPORT, o);
    b.desk->HandleMessage(msg);
    if ((++n & 1023) == 0) {
      state.PauseTiming();
      twap::ClearLogQueue();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DeskOrderReport);

// A trade report of a strategy order: log line, order row, strategy and slice figures.
void BM_DeskTradeReport(benchmark::State& state) {
  DeskBench b;
  if (!b.PlaceFirstOrder()) {
    state.SkipWithError("no order was placed");
    return;
  }
  twap::OrderRecord o = b.services.Order(1);
  b.desk->HandleMessage(*std::make_unique<twap::Message>(twap::Message::WithPayload(twap::UM_ORDER_REPORT, o)));
  b.desk->HandleMessage(*std::make_unique<twap::Message>(twap::Message::WithPayload(twap::UM_ORDER_REPORT_VIEW, o)));
  twap::TradeRecord t{};
  t.m_exchange = '1';
  twap::SetRaw(t.m_code, "600000");
  t.m_side = '0';
  twap::SetRaw(t.m_orderSysId, "S1");
  t.m_price = 9.99;
  t.m_volume = 1;
  t.m_orderRef = 1;
  twap::SetRaw(t.m_tradeTime, "10:00:05");
  int64_t n = 0;
  for (auto _ : state) {
    twap::Message msg = twap::Message::WithPayload(twap::UM_TRADE_REPORT, t);
    b.desk->HandleMessage(msg);
    if ((++n & 1023) == 0) {
      state.PauseTiming();
      twap::ClearLogQueue();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DeskTradeReport);

}  // namespace
