// Factory hooks of the four broker API classes and the record helpers. The program installs the
// implementation (the simulated broker, later a network adapter) at start-up.
#include <mutex>

#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/api/value_added_api.h"
#include "platform/gbk.h"

namespace twap {

namespace {

// Each broker API has one process-wide slot holding the factory that its static Create calls and
// its SetFactory replaces. The mutex covers only the exchange of the factory, so the two may run
// on different threads. A SetFactory call must come before the first Create that is to yield an
// object.
template <typename F>
struct FactorySlot {
  std::mutex lock;
  F factory;
  void Set(F f) {
    std::lock_guard<std::mutex> g(lock);
    factory = std::move(f);
  }
  // Returns a copy, so Create runs the factory after the lock is released; a slow factory, or one
  // that itself calls SetFactory, does not block on this mutex.
  F Get() {
    std::lock_guard<std::mutex> g(lock);
    return factory;
  }
};

// The function-local static is built on first use, so a SetFactory call during static
// initialisation still finds a constructed slot.
FactorySlot<StockTraderApi::Factory>& StockSlot() {
  static FactorySlot<StockTraderApi::Factory> s;
  return s;
}
FactorySlot<CreditTraderApi::Factory>& CreditSlot() {
  static FactorySlot<CreditTraderApi::Factory> s;
  return s;
}
FactorySlot<MarketDataApi::Factory>& MarketDataSlot() {
  static FactorySlot<MarketDataApi::Factory> s;
  return s;
}
FactorySlot<ValueAddedApi::Factory>& VasSlot() {
  static FactorySlot<ValueAddedApi::Factory> s;
  return s;
}

}  // namespace

// Gives a null pointer while no factory is installed, so callers must test the result before use.
std::unique_ptr<StockTraderApi> StockTraderApi::Create(const char* flowDir, bool usePrivate) {
  auto f = StockSlot().Get();
  return f ? f(flowDir, usePrivate) : nullptr;
}
void StockTraderApi::SetFactory(Factory factory) { StockSlot().Set(std::move(factory)); }

std::unique_ptr<CreditTraderApi> CreditTraderApi::Create(const char* flowDir, bool usePrivate) {
  auto f = CreditSlot().Get();
  return f ? f(flowDir, usePrivate) : nullptr;
}
void CreditTraderApi::SetFactory(Factory factory) { CreditSlot().Set(std::move(factory)); }

std::unique_ptr<MarketDataApi> MarketDataApi::Create(char arg1, char arg2) {
  auto f = MarketDataSlot().Get();
  return f ? f(arg1, arg2) : nullptr;
}
void MarketDataApi::SetFactory(Factory factory) { MarketDataSlot().Set(std::move(factory)); }

// A fixed text that does not depend on the installed factory, so it can be read before SetFactory.
const char* ValueAddedApi::GetApiVersion() { return "1.0.0"; }
std::unique_ptr<ValueAddedApi> ValueAddedApi::Create() {
  auto f = VasSlot().Get();
  return f ? f() : nullptr;
}
// Replacing the factory affects later Create calls only; objects already created stay as they are.
void ValueAddedApi::SetFactory(Factory factory) { VasSlot().Set(std::move(factory)); }

}  // namespace twap
