/*
 * Sets up a simulated trading day for tests: a simulated exchange, an optional FIX server and
 * client in front of it, and a desk whose engine is stepped by the simulator's clock. The
 * constructor wires these together, LogIn brings up both sessions and the start-up queries, and
 * Add puts strategies on the desk. Time then moves through Step, which RunDay and Settle repeat.
 * ExchangeFills reads the result from the exchange's side, so a test can compare it with what the
 * desk believes.
 */
#include "support/desk_day.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "app/broker_factory.h"
#include "app/clock_driver.h"
#include "gateway/query_event.h"
#include "gateway/session_posting.h"
#include "gateway/sessions.h"
#include "platform/event_log.h"
#include "sim/sim_exchange.h"
#include "support/test_clock.h"
#include "support/time_slices.h"

namespace twap::testing {

TimeSlice DaySlice(int h1, int m1, int h2, int m2, int64_t total, int32_t per, const char* priceType, int cancelType,
                   int cancelSeconds, char direction, int risingGate) {
  return SliceBetween(SimFixture::At(h1, m1, 0), SimFixture::At(h2, m2, 0), total, per, priceType, cancelType,
                      cancelSeconds, direction, risingGate);
}

// Takes the eight characters at positions 9 to 16, so 17 is the shortest line that holds them all;
// a shorter line gives an empty string. A line starting "20240102 09:30:00" yields "09:30:00".
std::string StampTime(const std::string& line) { return line.size() >= 17 ? line.substr(9, 8) : ""; }

DeskDay::DeskDay(const std::string& scenario, int startSecond, BrokerWire wire) : sim(scenario, startSecond) {
  InstallMessageBoxService(boxes);
  ClearLogQueue();
  front = sim.Address();
  fix::FixClientSettings client;
  if (wire == BrokerWire::kFix) {
    fix::FixBrokerServerSettings server;
    server.brokerAddress = sim.Address();
    server.storeDirectory = sim.Folder() + "/fix-server";
    std::string error;
    fixServer = fix::FixBrokerServer::Start(server, &error);
    EXPECT_TRUE(fixServer) << error;
    client.storeDirectory = sim.Folder() + "/fix-client";
    client.reconnectSeconds = 1;
    if (fixServer) front = "fix://127.0.0.1:" + std::to_string(fixServer->Port());
    fixConnection = fix::FixBrokerConnection::Open(front, client, &error);
    EXPECT_TRUE(fixConnection) << error;
    EXPECT_TRUE(fixConnection && fixConnection->WaitLoggedOn(10'000)) << "the FIX session did not log on";
  }
  // Must follow the FIX branch, which replaces front with the local server's address; all four
  // fronts then lead to the same place.
  InstallBrokerFactories({front, front, front, front}, client);
  InstallSessionCallbacks(store);
  desk = std::make_unique<Desk>(services, &loop, &duties, &store, EngineDrive::kStepped);
  driver = std::make_unique<ClockDriver>(sim.Clock(), loop, desk->Engine(), &sim.Broker());
  if (fixConnection) {
    driver->SetIdleWait([connection = fixConnection] { EXPECT_TRUE(connection->WaitAnswered(10'000)) << "the FIX wire stays busy"; });
  }
  AttachMainWindow(store, desk->Handle());
}

DeskDay::~DeskDay() {
  // The desk stops first but is destroyed only after the sessions have ended and the store has let
  // go of its window handle and APIs.
  ShutdownDesk();
  queries.Stop();
  ShutdownSessions(store);
  DetachMainWindow(store);
  store.ReleaseAllApis();
  desk.reset();
  InstallMessageBoxService(nullptr);
  InstallBrokerFactories();
}

::testing::AssertionResult DeskDay::LogIn(const std::string& account, const std::string& password) {
  // Each stage waits for the one before it, and the first that fails ends the login with its own
  // message.
  store.m_creditMode = false;
  store.SetAccount(account);
  store.SetPassword(password);
  if (StartStockTradeSession(store, front) != 0) return ::testing::AssertionFailure() << "trading session refused";
  if (StartMarketDataSession(store, front) != 0) return ::testing::AssertionFailure() << "market data session refused";
  if (!Until([&] { return store.m_loginState.load() == 1 && store.m_marketDataLoggedIn.load() != 0; }))
    return ::testing::AssertionFailure() << "no login: " << store.LastLoginError();
  StartupQuerySequence::Options options;
  options.configPath = sim.Folder() + "/config.ini";
  queries.Start(false, options);
  if (!Until([&] { return queries.Finished(); })) return ::testing::AssertionFailure() << "start-up queries hang";
  if (queries.ExitCode() != kStartupQueriesDone)
    return ::testing::AssertionFailure() << "start-up queries ended with " << queries.ExitCode();
  if (!Until([&] { return desk->TotalAssets() > 0; }))
    return ::testing::AssertionFailure() << "the refresh chain never reached the total assets";
  return ::testing::AssertionSuccess();
}

bool DeskDay::Until(const std::function<bool()>& done) { return loop.RunUntil(done, 10'000); }

void DeskDay::Step(int64_t stepMs) {
  // Every timer of the engine and every event of the market runs at its own moment within the
  // step, with the broker's answers and reports delivered before the clock moves on.
  driver->RunTo(NowTicks() + stepMs * kTicksPerMs);
  desk->FinishCompleted();
  driver->Settle();
}

// The time is checked only between steps, and until is in ticks while stepMs is in milliseconds.
// Starting 400 ms before until with a 1000 ms step ends 600 ms past it.
void DeskDay::RunDay(int64_t until, int64_t stepMs, const std::function<void()>& afterStep) {
  while (NowTicks() < until) {
    Step(stepMs);
    if (afterStep) afterStep();
  }
}

void DeskDay::Settle(size_t work, int maxSeconds) {
  // Two 500 ms steps make a second, so maxSeconds = 5 allows at most 10 steps. It returns without
  // a report if work remains.
  for (int i = 0; i < 2 * maxSeconds && desk->ActiveWork() > work; ++i) Step(500);
}

void DeskDay::ShutdownDesk() {
  // Lets a test shut the desk down early; the destructor's call then does nothing.
  if (m_shutDown) return;
  m_shutDown = true;
  desk->Shutdown();
}

std::shared_ptr<Strategy> DeskDay::Add(const std::string& code, int32_t id, std::vector<TimeSlice> slices) {
  auto s = std::make_shared<Strategy>(code, id, desk->Handle());
  // Needs at least one slice, and must read it before the vector is moved away below.
  s->m_direction = slices[0].direction;
  s->SetSlices(std::move(slices));
  desk->Strategies().Append(s);
  return s;
}

std::map<int, int64_t> DeskDay::ExchangeFills(const std::string& account) {
  auto trades = sim.Broker().Locked([&](sim::SimExchange& ex) { return ex.Trades(account); });
  std::map<int, int64_t> out;
  // Adds up volume by the number that starts the remark: trades of 300 and 200 marked "7" give 500
  // under key 7. A remark without a leading number counts under 0.
  for (const auto& t : trades) out[std::atoi(t.remark.c_str())] += t.volume;
  return out;
}

}  // namespace twap::testing
