// Engine test fixture: owns the manual clock, the message loop, the fake broker services
// (support/engine_fakes.h) and a desk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/clock_driver.h"
#include "engine/desk.h"
#include "engine/engine_services.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "support/engine_fakes.h"
#include "support/log_lines.h"
#include "support/test_clock.h"
#include "support/time_slices.h"
#include "strategy/strategy.h"

namespace twap::testing {

inline int64_t On(int h, int m, int s) { return FromLocal(2026, 12, 14, h, m, s); }

inline TimeSlice MakeSlice(int h1, int m1, int h2, int m2, int64_t total, int32_t per, const char* priceType = "买一价",
                           int cancelType = 0, int cancelSeconds = 30, char dir = '0') {
  return SliceBetween(On(h1, m1, 0), On(h2, m2, 0), total, per, priceType, cancelType, cancelSeconds, dir);
}

// A trade of SH600000 order `ref` (exchange number "S" + ref, as the fake broker gives it).
inline TradeRecord TradeOfOrder(int ref, double price, int volume, char side = '0') {
  TradeRecord t{};
  t.m_exchange = '1';
  SetRaw(t.m_code, "600000");
  t.m_side = side;
  SetRaw(t.m_orderSysId, StrFormat("S%d", ref));
  t.m_price = price;
  t.m_volume = volume;
  t.m_orderRef = ref;
  return t;
}

// One-key settings of the dialog.
inline OneKeySettings OneKey(const char* priceType, int orderSeconds, int cancelSeconds, int orderVolume) {
  OneKeySettings st;
  st.priceType = priceType;
  st.orderSeconds = orderSeconds;
  st.cancelSeconds = cancelSeconds;
  st.orderVolume = orderVolume;
  return st;
}

// Owns the manual clock (installed), the message loop, the fake broker and a desk.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<ManualClock>(On(9, 0, 0));
    InstallClock(clock);
    InstallMessageBoxService(boxes);
    ClearLogQueue();
    MakeDesk(nullptr);
  }
  // A fresh desk whose engine this test steps (`sessions` may be null).
  void MakeDesk(DeskSessions* sessions) {
    driver.reset();
    desk = std::make_unique<Desk>(services, &loop, sessions, nullptr, EngineDrive::kStepped);
    driver = std::make_unique<ClockDriver>(*clock, loop, desk->Engine());
    services.quoteWindow = desk->Handle();
  }
  void TearDown() override {
    desk->EmergencyStop();
    // The runs end and write their summaries (1.5 s after they stopped).
    driver->RunUntil(NowTicks() + 60 * kTicksPerSecond, [&] { return desk->ActiveWork() == 0; });
    EXPECT_EQ(desk->ActiveWork(), 0u) << "engine work still under way at the end of the test";
    desk->Shutdown();
    driver.reset();
    desk.reset();
    InstallClock(std::make_shared<SystemClock>());
    InstallMessageBoxService(std::make_shared<ConsoleMessageBoxService>());
  }

  std::shared_ptr<Strategy> AddStrategy(const std::string& code, int32_t id, std::vector<TimeSlice> slices) {
    auto s = std::make_shared<Strategy>(code, id, desk->Handle());
    char dir = slices.empty() ? '0' : slices[0].direction;
    s->m_direction = dir;
    s->SetSlices(std::move(slices));
    desk->Strategies().Append(s);
    return s;
  }

  // Advances the clock up to `until` in steps of `stepMs` (a test may look between steps); within
  // a step every timer of the engine runs at its own due time and the desk's messages are
  // delivered.
  void RunUntil(int64_t until, int stepMs = 100) {
    while (NowTicks() < until) driver->RunTo(std::min(until, NowTicks() + stepMs * kTicksPerMs));
  }
  // Everything ready now runs (the messages a test delivered by hand, the work they woke).
  void Settle() { driver->Settle(); }

  std::shared_ptr<ManualClock> clock;
  std::shared_ptr<RecordingBoxes> boxes = std::make_shared<RecordingBoxes>();
  FakeServices services;
  MessageLoop loop;
  std::unique_ptr<Desk> desk;
  std::unique_ptr<ClockDriver> driver;
};

}  // namespace twap::testing
