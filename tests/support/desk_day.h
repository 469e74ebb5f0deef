// Test fixture: a whole simulated trading day driven through the real desk, sessions and store.
//
// DeskDay owns, in this order, the simulated broker on a manual clock (SimFixture), a fresh
// process-wide store, the message-box service that answers every box, the store's engine
// services, the app's session duties (AppDeskSessions), the message loop of the desk thread, the
// desk itself and the start-up query sequence. The constructor wires them as the app does (broker
// factories, session callback objects, the desk as the sessions' main window); the destructor
// stops the desk, the queries and the sessions and releases the broker objects.
//
// Time moves only through RunDay/Step: the clock driver moves through every moment due within
// the step (engine timers, market events), and at each one the broker's callbacks, the desk's
// messages and the engine's work run on the test thread until all is idle.
//
// Thread safety: use it from the test thread only; that thread is the desk thread and runs the
// engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_desk_sessions.h"
#include "app/clock_driver.h"
#include "engine/desk.h"
#include "fix_adapter/fix_broker_client.h"
#include "fix_adapter/fix_broker_server.h"
#include "engine/store_services.h"
#include "gateway/store.h"
#include "gateway/startup_query_sequence.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "strategy/strategy.h"
#include "support/log_lines.h"
#include "support/recording_boxes.h"
#include "support/sim_fixture.h"

namespace twap::testing {

// A limit-type slice between two clock times of the fixture's day (order and limit prices unset).
TimeSlice DaySlice(int h1, int m1, int h2, int m2, int64_t total, int32_t per, const char* priceType, int cancelType,
                   int cancelSeconds, char direction, int risingGate = 0);

// "HH:MM:SS" of a stamped log line ("YYYYmmdd,HH:MM:SS,...").
std::string StampTime(const std::string& line);

// How the desk reaches the simulated broker: inside the process (sim://), or over FIX through a
// FIX server of the same broker in this process (fix://127.0.0.1:PORT); then every step also
// waits until the wire is quiet (FixBrokerConnection::WaitAnswered).
enum class BrokerWire { kInProcess, kFix };

class DeskDay {
 public:
  DeskDay(const std::string& scenario, int startSecond, BrokerWire wire = BrokerWire::kInProcess);
  ~DeskDay();
  DeskDay(const DeskDay&) = delete;
  DeskDay& operator=(const DeskDay&) = delete;

  // Logs in as the login dialog does, runs the start-up queries and waits for the total assets.
  ::testing::AssertionResult LogIn(const std::string& account, const std::string& password);
  // Runs the loop until `done` holds (a generous real-time bound).
  bool Until(const std::function<bool()>& done);
  // One step of `stepMs`, then the passes it caused, the broker's callbacks and the messages they
  // posted; the strategy list's one-second refresh (FinishCompleted) runs after every step.
  void Step(int64_t stepMs);
  // Steps until `until`; `afterStep` (optional) runs after every step.
  void RunDay(int64_t until, int64_t stepMs, const std::function<void()>& afterStep = {});
  // Steps half a second at a time until at most `work` pieces of engine work are under way (see
  // Desk::ActiveWork; an active dispatch counts as one), at most `maxSeconds` of simulated time.
  void Settle(size_t work, int maxSeconds);
  // The exit: stops the engine and ends the runs that stopped.
  void ShutdownDesk();
  std::shared_ptr<Strategy> Add(const std::string& code, int32_t id, std::vector<TimeSlice> slices);
  // Fills of the simulated exchange per strategy number (the order's strategy text).
  std::map<int, int64_t> ExchangeFills(const std::string& account);

  SimFixture sim;
  std::unique_ptr<fix::FixBrokerServer> fixServer;
  std::shared_ptr<fix::FixBrokerConnection> fixConnection;
  // The front address the sessions use.
  std::string front;
  Store store;
  std::shared_ptr<RecordingBoxes> boxes = std::make_shared<RecordingBoxes>();
  StoreEngineServices services{store};
  AppDeskSessions duties{store};
  MessageLoop loop;
  std::unique_ptr<Desk> desk;
  std::unique_ptr<ClockDriver> driver;
  StartupQuerySequence queries{store};

 private:
  bool m_shutDown = false;
};

}  // namespace twap::testing
