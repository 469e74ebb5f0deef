// Chooses the implementation behind the broker api from a front address.
//
// Contract:
// - "sim://FILE" (FILE relative to the working directory) is the simulated broker of scenario
//   FILE; every front naming the same file reaches the same simulated broker. "fix://HOST:PORT"
//   is a broker (or twap-sim) over FIX (fix_adapter/fix_broker_client.h). Any other scheme is
//   refused with one clear message.
// - The Create* functions make an API object for an address (null and *error when refused); the
//   caller still registers its callbacks, the address and starts it as usual.
// - InstallBrokerFactories installs the factories behind Create, Create
//   and Create: their objects reach the broker named by the address given to
//   RegisterFrontAddress / SetServerAddress (StartApi returns -1 for an address that is refused;
//   CheckFrontAddress gives the message).
// - InstallScenarioClock reads the scenario's [clock] and installs it as the process clock (a
//   ScaledClock starting today at `start` and running `speed` times faster, or with `speed = max`
//   a ManualClock that the headless runner drives as a virtual clock). Call it at start-up
//   before the first log line and before any worker thread exists.
// Thread safety: call the Install* functions at start-up only; the others from any thread.
#pragma once

#include <memory>
#include <string>

#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "fix_adapter/fix_broker_client.h"
#include "gateway/api/value_added_api.h"
#include "platform/clock.h"
#include "sim/day_journal.h"

namespace twap {

namespace sim {
class SimBroker;
}

// What the program's command line says about a simulated day; its composition root (twap-run,
// the window, twap-sim) fills it and hands it to the start-up.
struct SimulatedDayOptions {
  // `--speed`: "max" for the virtual clock, or a number of simulated seconds per real second;
  // empty keeps the scenario's (CheckClockSpeedText checks it).
  std::string speed;
  // Whether `speed = max` may install the virtual clock: only a program that drives it (the
  // headless runner) allows it; elsewhere such a day runs at kVirtualFallbackSpeed.
  bool virtualClockAllowed = false;
  // --journal and --fresh-day.
  sim::DayJournalOptions journal;
};
inline constexpr double kVirtualFallbackSpeed = 360;

// True when the address names a usable scenario (the file is read and checked).
bool CheckFrontAddress(const std::string& address, std::string* error);
// True when the address is a simulated-broker address (whatever the file holds).
bool IsSimulatedFront(const std::string& address);

// `fixSettings`: the FIX session's settings (config.ini [FIX]) for a fix:// address.
std::unique_ptr<StockTraderApi> CreateStockTraderApi(const std::string& address, std::string* error,
                                                     const fix::FixClientSettings& fixSettings = {});
std::unique_ptr<CreditTraderApi> CreateCreditTraderApi(const std::string& address, std::string* error,
                                                       const fix::FixClientSettings& fixSettings = {});
std::unique_ptr<MarketDataApi> CreateMarketDataApi(const std::string& address, std::string* error,
                                                   const fix::FixClientSettings& fixSettings = {});
std::unique_ptr<ValueAddedApi> CreateValueAddApi(const std::string& address, std::string* error,
                                                 const fix::FixClientSettings& fixSettings = {});

void InstallBrokerFactories();
// The implementation of each API kind chosen by its front address: "fix://" the FIX adapter (with
// the session settings `fixSettings`), any other the simulated broker.
struct BrokerFronts {
  std::string trade, creditTrade, marketData, valueAdded;
};
void InstallBrokerFactories(const BrokerFronts& fronts, const fix::FixClientSettings& fixSettings = {});

// A fix:// front: opens the FIX session with the settings `fixSettings`, waits at most waitRealMs
// for its logon and installs the clock a simulated broker announced in its answer (a ScaledClock
// at the announced time and speed). A broker that announces none, or does not answer in time,
// leaves the system clock (`announced` false). The session goes to *session: the caller keeps it
// open for the program's connections (they are channels of it) and lets it go at the program's
// end, after the broker connections were released (it ends with its last holder). False with a
// message only for a refused address or settings. Call at start-up before the first log line,
// like InstallScenarioClock.
bool InstallAnnouncedClock(const std::string& address, const fix::FixClientSettings& fixSettings, int waitRealMs,
                           std::shared_ptr<fix::FixBrokerConnection>* session, std::string* error,
                           bool* announced = nullptr);

// Installs the [clock] of the scenario named by `address`, with the command line's `options`
// applied. With neither start nor a speed other than 1 the system clock stays. A scenario whose
// day is kept in a journal (docs/simulator.md) and was begun earlier today resumes at the time its
// journal reached, when that is later than the start. With `speed = max` where allowed, the
// virtual clock installed goes to *virtualClock (when given; null otherwise). False with a message
// when the address, the scenario, the speed or the journal is refused.
bool InstallScenarioClock(const std::string& address, const SimulatedDayOptions& options, std::string* error,
                          std::shared_ptr<ManualClock>* virtualClock = nullptr);

// Checks a `--speed` text: false (and *error) when it is neither empty, "max" nor a number of
// simulated seconds per real second.
bool CheckClockSpeedText(const std::string& text, std::string* error);
// The simulated broker behind a simulated front address, opened with the command line's journal
// choices when it is not open yet; null when the day cannot be opened (a kept day whose journal
// cannot be continued: *error names the journal and how to start afresh).
std::shared_ptr<sim::SimBroker> OpenSimulatedBroker(const std::string& address, const sim::DayJournalOptions& journal,
                                                    std::string* error);

}  // namespace twap
