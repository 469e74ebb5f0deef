/*
 * Sorts broker front addresses into FIX and simulated ones, and picks API objects and the process
 * clock to match. The factories take no address: they fix only the kind of object, and the caller
 * registers the address on it afterwards. The clock functions compare the time wanted with the
 * current clock and replace it only when the two differ enough to matter. Addresses, speed texts
 * and scenarios are checked before anything is installed, so a refusal leaves the process clock as
 * it was.
 */
#include "app/broker_factory.h"

#include <algorithm>
#include <cstdlib>

#include "fix_adapter/fix_broker_client.h"
#include "platform/clock.h"
#include "sim/callback_thread.h"
#include "sim/day_journal.h"
#include "sim/scenario.h"
#include "sim/sim_apis.h"
#include "sim/sim_broker.h"

namespace twap {

// A FIX address is only parsed here, without connecting, while a simulated one has its scenario
// checked too. `error` must not be null, since the refusal below writes through it directly.
bool CheckFrontAddress(const std::string& address, std::string* error) {
  if (fix::IsFixFront(address)) {
    std::string host;
    int port = 0;
    return fix::ParseFixFront(address, &host, &port, error);
  }
  std::string path, unused;
  // The resolver's own message is dropped in favour of one that names both accepted schemes.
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
// Both makers come in as function pointers, so only the chosen one runs, and neither runs for a
// refused address. `settings` has no effect on a simulated object.
template <class T>
std::unique_ptr<T> Checked(const std::string& address, std::string* error, const fix::FixClientSettings& settings,
                           std::unique_ptr<T> (*makeFix)(const fix::FixClientSettings&),
                           std::unique_ptr<T> (*makeSim)()) {
  if (!CheckFrontAddress(address, error)) return nullptr;
  return fix::IsFixFront(address) ? makeFix(settings) : makeSim();
}
}  // namespace

std::unique_ptr<StockTraderApi> CreateStockTraderApi(const std::string& address, std::string* error,
                                                     const fix::FixClientSettings& fixSettings) {
  return Checked(address, error, fixSettings, &fix::CreateFixStockTraderApi, &sim::CreateSimStockTraderApi);
}
std::unique_ptr<CreditTraderApi> CreateCreditTraderApi(const std::string& address, std::string* error,
                                                       const fix::FixClientSettings& fixSettings) {
  return Checked(address, error, fixSettings, &fix::CreateFixCreditTraderApi, &sim::CreateSimCreditTraderApi);
}
std::unique_ptr<MarketDataApi> CreateMarketDataApi(const std::string& address, std::string* error,
                                                   const fix::FixClientSettings& fixSettings) {
  return Checked(address, error, fixSettings, &fix::CreateFixMarketDataApi, &sim::CreateSimMarketDataApi);
}
std::unique_ptr<ValueAddedApi> CreateValueAddApi(const std::string& address, std::string* error,
                                                 const fix::FixClientSettings& fixSettings) {
  return Checked(address, error, fixSettings, &fix::CreateFixValueAddedApi, &sim::CreateSimValueAddedApi);
}

void InstallBrokerFactories() { InstallBrokerFactories(BrokerFronts{}); }

// Each FIX lambda holds its own copy of `fixSettings`. Settings changed later reach new API
// objects only after another call. The four fronts are judged separately, so FIX trading can be
// combined with simulated market data.
void InstallBrokerFactories(const BrokerFronts& fronts, const fix::FixClientSettings& fixSettings) {
  if (fix::IsFixFront(fronts.trade)) {
    StockTraderApi::SetFactory([fixSettings](const char*, bool) { return fix::CreateFixStockTraderApi(fixSettings); });
  } else {
    StockTraderApi::SetFactory([](const char*, bool) { return sim::CreateSimStockTraderApi(); });
  }
  if (fix::IsFixFront(fronts.creditTrade)) {
    CreditTraderApi::SetFactory([fixSettings](const char*, bool) { return fix::CreateFixCreditTraderApi(fixSettings); });
  } else {
    CreditTraderApi::SetFactory([](const char*, bool) { return sim::CreateSimCreditTraderApi(); });
  }
  if (fix::IsFixFront(fronts.marketData)) {
    MarketDataApi::SetFactory([fixSettings](char, char) { return fix::CreateFixMarketDataApi(fixSettings); });
  } else {
    MarketDataApi::SetFactory([](char, char) { return sim::CreateSimMarketDataApi(); });
  }
  if (fix::IsFixFront(fronts.valueAdded)) {
    ValueAddedApi::SetFactory([fixSettings] { return fix::CreateFixValueAddedApi(fixSettings); });
  } else {
    ValueAddedApi::SetFactory([] { return sim::CreateSimValueAddedApi(); });
  }
}

bool InstallAnnouncedClock(const std::string& address, const fix::FixClientSettings& fixSettings, int waitRealMs,
                           std::shared_ptr<fix::FixBrokerConnection>* session, std::string* error,
                           bool* announced) {
  if (announced) *announced = false;
  std::shared_ptr<fix::FixBrokerConnection> connection = fix::FixBrokerConnection::Open(address, fixSettings, error);
  if (!connection) return false;
  *session = connection;
  fix::AnnouncedClock clock;
  // The session has already been handed over, so a late logon still counts as success and the
  // caller keeps the connection. The announcement is asked for only once the logon has come.
  if (!connection->WaitLoggedOn(waitRealMs) || !connection->Announced(&clock)) return true;
  if (announced) *announced = true;
  // A real-time clock less than a second away is not worth replacing: 0.4 s ahead keeps the
  // current clock, 3 s ahead installs a new one. `announced` is true in both cases.
  if (clock.speed == 1 && std::llabs(clock.ticks - NowTicks()) < kTicksPerSecond) return true;
  InstallClock(std::make_shared<ScaledClock>(clock.ticks, clock.speed));
  return true;
}

bool CheckClockSpeedText(const std::string& text, std::string* error) {
  if (text.empty() || text == "max") return true;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "60x" stops at the x and is refused, and a text with no
  // digits leaves `end` at its start. The range also shuts out zero, negatives, infinity and NaN,
  // which fails every comparison.
  if (end != text.c_str() && *end == '\0' && v > 0 && v <= 1e6) return true;
  if (error) *error = "--speed takes max or a number of simulated seconds per real second, not '" + text + "'";
  return false;
}

std::shared_ptr<sim::SimBroker> OpenSimulatedBroker(const std::string& address, const sim::DayJournalOptions& journal,
                                                    std::string* error) {
  std::string path;
  if (!sim::SimBroker::ResolveAddress(address, &path, error)) return nullptr;
  return sim::SimBroker::Open(path, journal, error);
}

bool InstallScenarioClock(const std::string& address, const SimulatedDayOptions& options, std::string* error,
                          std::shared_ptr<ManualClock>* virtualClock) {
  // Cleared first, so that an early return cannot leave the caller holding a clock from a previous
  // call.
  if (virtualClock) virtualClock->reset();
  if (!CheckClockSpeedText(options.speed, error)) return false;
  std::string path;
  if (!sim::SimBroker::ResolveAddress(address, &path, error)) return false;
  sim::Scenario sc;
  if (!sim::LoadScenario(path, &sc, error)) return false;
  bool virtualTime = sc.clock.virtualTime;
  // The command line outranks the scenario: "max" forces virtual time, and a number turns it off
  // even where the scenario asks for it. The number was checked above, so it converts cleanly.
  if (options.speed == "max") {
    virtualTime = true;
  } else if (!options.speed.empty()) {
    virtualTime = false;
    sc.clock.speed = std::strtod(options.speed.c_str(), nullptr);
  }
  // Without a driver a virtual clock would stand still. At the fallback speed of 360, a simulated
  // hour passes in ten real seconds.
  if (virtualTime && !options.virtualClockAllowed) {
    virtualTime = false;
    sc.clock.speed = kVirtualFallbackSpeed;
  }
  const int64_t now = NowTicks();
  // -1 lies below any start time, so a day without a journal position does not affect the maximum
  // taken below.
  int64_t reached = -1;
  if (!sim::KeptDayReachedTicks(sc, options.journal, now, &reached, error)) return false;
  // The current clock can stay only if nothing asks for another time or pace. A journal that
  // reached beyond `now` still needs a new clock, or the day would step backwards.
  if (!virtualTime && sc.clock.startSecond < 0 && sc.clock.speed == 1 && reached <= now) return true;
  // Seconds since midnight are split into hour, minute and second: 34200 gives 9, 570 % 60 = 30
  // and 0, so 09:30:00 on today's date.
  int64_t start = sc.clock.startSecond < 0
                      ? now
                      : SameDayAt(now, sc.clock.startSecond / 3600, sc.clock.startSecond / 60 % 60,
                                  sc.clock.startSecond % 60);
  // A day continued from its journal goes on from where the journal reached.
  start = std::max(start, reached);
  if (virtualTime) {
    // One callback thread for every simulated API object: their callbacks run in the order posted.
    sim::UseOneCallbackThread(true);
    // The caller and the process share this one object, so advancing it through `*virtualClock`
    // moves the time for the whole program.
    auto clock = std::make_shared<ManualClock>(start);
    if (virtualClock) *virtualClock = clock;
    InstallClock(clock);
    return true;
  }
  InstallClock(std::make_shared<ScaledClock>(start, sc.clock.speed));
  return true;
}

}  // namespace twap
