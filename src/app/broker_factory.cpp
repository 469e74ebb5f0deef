#include "app/broker_factory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "fix_adapter/fix_broker_client.h"
#include "platform/clock.h"
#include "sim/callback_thread.h"
#include "sim/day_journal.h"
#include "sim/scenario.h"
#include "sim/sim_apis.h"
#include "sim/sim_broker.h"

namespace twap {

bool CheckFrontAddress(const std::string& address, std::string* error) {
  if (fix::IsFixFront(address)) {
    std::string host;
    int port = 0;
    return fix::ParseFixFront(address, &host, &port, error);
  }
  std::string path, unused;
  if (!sim::SimBroker::ResolveAddress(address, &path, &unused)) {
    *error = "front address \"" + address +
             "\" is not supported: the fronts are sim://FILE (the simulated broker with scenario FILE) and "
             "fix://HOST:PORT (a broker over FIX 4.4)";
    return false;
  }
  return sim::CheckSimFrontAddress(address, error);
}

bool IsSimulatedFront(const std::string& address) {
  std::string path, error;
  return sim::SimBroker::ResolveAddress(address, &path, &error);
}

namespace {
template <class T>
std::unique_ptr<T> Checked(const std::string& address, std::string* error, std::unique_ptr<T> (*make)()) {
  if (!CheckFrontAddress(address, error)) return nullptr;
  return make();
}
}  // namespace

std::unique_ptr<StockTraderApi> CreateStockTraderApi(const std::string& address, std::string* error) {
  return Checked(address, error, fix::IsFixFront(address) ? &fix::CreateFixStockTraderApi : &sim::CreateSimStockTraderApi);
}
std::unique_ptr<CreditTraderApi> CreateCreditTraderApi(const std::string& address, std::string* error) {
  return Checked(address, error, fix::IsFixFront(address) ? &fix::CreateFixCreditTraderApi : &sim::CreateSimCreditTraderApi);
}
std::unique_ptr<MarketDataApi> CreateMarketDataApi(const std::string& address, std::string* error) {
  return Checked(address, error, fix::IsFixFront(address) ? &fix::CreateFixMarketDataApi : &sim::CreateSimMarketDataApi);
}
std::unique_ptr<ValueAddedApi> CreateValueAddApi(const std::string& address, std::string* error) {
  return Checked(address, error, fix::IsFixFront(address) ? &fix::CreateFixValueAddedApi : &sim::CreateSimValueAddedApi);
}

void InstallBrokerFactories() { InstallBrokerFactories(BrokerFronts{}); }

void InstallBrokerFactories(const BrokerFronts& fronts) {
  if (fix::IsFixFront(fronts.trade)) {
    StockTraderApi::SetFactory([](const char*, bool) { return fix::CreateFixStockTraderApi(); });
  } else {
    StockTraderApi::SetFactory([](const char*, bool) { return sim::CreateSimStockTraderApi(); });
  }
  if (fix::IsFixFront(fronts.creditTrade)) {
    CreditTraderApi::SetFactory([](const char*, bool) { return fix::CreateFixCreditTraderApi(); });
  } else {
    CreditTraderApi::SetFactory([](const char*, bool) { return sim::CreateSimCreditTraderApi(); });
  }
  if (fix::IsFixFront(fronts.marketData)) {
    MarketDataApi::SetFactory([](char, char) { return fix::CreateFixMarketDataApi(); });
  } else {
    MarketDataApi::SetFactory([](char, char) { return sim::CreateSimMarketDataApi(); });
  }
  if (fix::IsFixFront(fronts.valueAdded)) {
    ValueAddedApi::SetFactory([] { return fix::CreateFixValueAddedApi(); });
  } else {
    ValueAddedApi::SetFactory([] { return sim::CreateSimValueAddedApi(); });
  }
}

namespace {
// The FIX sessions opened for the announced clock, kept for the program's connections.
std::mutex g_keptLock;
std::vector<std::shared_ptr<fix::FixBrokerConnection>> g_keptFixSessions;
}  // namespace

void ReleaseAnnouncedClockSessions() {
  std::vector<std::shared_ptr<fix::FixBrokerConnection>> kept;
  {
    std::lock_guard<std::mutex> lock(g_keptLock);
    kept.swap(g_keptFixSessions);
  }
  // The last holder ends the session here (a Logout), not in the static destructors at exit,
  // where QuickFIX's own statics may already be gone.
}

bool InstallAnnouncedClock(const std::string& address, int waitRealMs, std::string* error, bool* announced) {
  if (announced) *announced = false;
  std::shared_ptr<fix::FixBrokerConnection> connection = fix::FixBrokerConnection::Open(address, error);
  if (!connection) return false;
  // The session stays open for the program's connections (they are channels of it) until
  // ReleaseAnnouncedClockSessions.
  {
    std::lock_guard<std::mutex> lock(g_keptLock);
    g_keptFixSessions.push_back(connection);
  }
  fix::AnnouncedClock clock;
  if (!connection->WaitLoggedOn(waitRealMs) || !connection->Announced(&clock)) return true;
  if (announced) *announced = true;
  if (clock.speed == 1 && std::llabs(clock.ticks - NowTicks()) < kTicksPerSecond) return true;
  InstallClock(std::make_shared<ScaledClock>(clock.ticks, clock.speed));
  return true;
}

namespace {

std::mutex g_speedLock;
std::string g_speedOverride;  // "", "max" or a number
bool g_virtualAllowed = false;
std::shared_ptr<ManualClock> g_virtualClock;

}  // namespace

bool CheckClockSpeedText(const std::string& text, std::string* error) {
  if (text.empty() || text == "max") return true;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() && *end == '\0' && v > 0 && v <= 1e6) return true;
  if (error) *error = "--speed takes max or a number of simulated seconds per real second, not '" + text + "'";
  return false;
}

bool SetSimulatedClockSpeed(const std::string& text, std::string* error) {
  if (!CheckClockSpeedText(text, error)) return false;
  std::lock_guard<std::mutex> lock(g_speedLock);
  g_speedOverride = text;
  return true;
}

void AllowVirtualClock(bool allowed) {
  std::lock_guard<std::mutex> lock(g_speedLock);
  g_virtualAllowed = allowed;
}

std::shared_ptr<ManualClock> InstalledVirtualClock() {
  std::lock_guard<std::mutex> lock(g_speedLock);
  return g_virtualClock;
}

std::shared_ptr<sim::SimBroker> OpenSimulatedBroker(const std::string& address) {
  std::string error;
  return OpenSimulatedBroker(address, &error);
}

std::shared_ptr<sim::SimBroker> OpenSimulatedBroker(const std::string& address, std::string* error) {
  std::string path;
  if (!sim::SimBroker::ResolveAddress(address, &path, error)) return nullptr;
  return sim::SimBroker::Open(path, error);
}

bool InstallScenarioClock(const std::string& address, std::string* error) {
  std::string path;
  if (!sim::SimBroker::ResolveAddress(address, &path, error)) return false;
  sim::Scenario sc;
  if (!sim::LoadScenario(path, &sc, error)) return false;
  bool virtualTime = sc.clock.virtualTime;
  bool allowed = false;
  {
    std::lock_guard<std::mutex> lock(g_speedLock);
    if (g_speedOverride == "max") {
      virtualTime = true;
    } else if (!g_speedOverride.empty()) {
      virtualTime = false;
      sc.clock.speed = std::strtod(g_speedOverride.c_str(), nullptr);
    }
    allowed = g_virtualAllowed;
  }
  if (virtualTime && !allowed) {
    virtualTime = false;
    sc.clock.speed = kVirtualFallbackSpeed;
  }
  const int64_t now = NowTicks();
  int64_t reached = -1;
  if (!sim::KeptDayReachedTicks(sc, now, &reached, error)) return false;
  if (!virtualTime && sc.clock.startSecond < 0 && sc.clock.speed == 1 && reached <= now) return true;
  int64_t start = sc.clock.startSecond < 0
                      ? now
                      : SameDayAt(now, sc.clock.startSecond / 3600, sc.clock.startSecond / 60 % 60,
                                  sc.clock.startSecond % 60);
  // A day continued from its journal goes on from where the journal reached.
  start = std::max(start, reached);
  if (virtualTime) {
    // One callback thread for every simulated API object: their callbacks run in the order posted.
    sim::UseOneCallbackThread(true);
    auto clock = std::make_shared<ManualClock>(start);
    {
      std::lock_guard<std::mutex> lock(g_speedLock);
      g_virtualClock = clock;
    }
    InstallClock(clock);
    return true;
  }
  InstallClock(std::make_shared<ScaledClock>(start, sc.clock.speed));
  return true;
}

void SetSimulatedDayOptions(bool keep, bool fresh) { sim::SetDayJournalOptions({keep, fresh}); }

}  // namespace twap
