// Factory hooks of the four broker API classes and the record helpers. The program installs the
// implementation (the simulated broker, later a network adapter) at start-up.
#include <mutex>

#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/api/value_add_api.h"
#include "platform/gbk.h"

namespace {

template <typename F>
struct FactorySlot {
  std::mutex lock;
  F factory;
  void Set(F f) {
    std::lock_guard<std::mutex> g(lock);
    factory = std::move(f);
  }
  F Get() {
    std::lock_guard<std::mutex> g(lock);
    return factory;
  }
};

FactorySlot<ZEPASTOCKAPI::CZEPARvexTraderApi::Factory>& StockSlot() {
  static FactorySlot<ZEPASTOCKAPI::CZEPARvexTraderApi::Factory> s;
  return s;
}
FactorySlot<ZEPACREDITAPI::CZEPARvexTraderApi::Factory>& CreditSlot() {
  static FactorySlot<ZEPACREDITAPI::CZEPARvexTraderApi::Factory> s;
  return s;
}
FactorySlot<ZEPALEV1API::CZEPARvexXMdApi::Factory>& MdSlot() {
  static FactorySlot<ZEPALEV1API::CZEPARvexXMdApi::Factory> s;
  return s;
}
FactorySlot<YWVALUEADDPROAPI::CYWValueAddProApi::Factory>& VasSlot() {
  static FactorySlot<YWVALUEADDPROAPI::CYWValueAddProApi::Factory> s;
  return s;
}

}  // namespace

namespace ZEPASTOCKAPI {
std::unique_ptr<CZEPARvexTraderApi> CZEPARvexTraderApi::CreateRvexTraderApi(const char* flowDir, bool usePrivate) {
  auto f = StockSlot().Get();
  return f ? f(flowDir, usePrivate) : nullptr;
}
void CZEPARvexTraderApi::SetFactory(Factory factory) { StockSlot().Set(std::move(factory)); }
}  // namespace ZEPASTOCKAPI

namespace ZEPACREDITAPI {
std::unique_ptr<CZEPARvexTraderApi> CZEPARvexTraderApi::CreateRvexTraderApi(const char* flowDir, bool usePrivate) {
  auto f = CreditSlot().Get();
  return f ? f(flowDir, usePrivate) : nullptr;
}
void CZEPARvexTraderApi::SetFactory(Factory factory) { CreditSlot().Set(std::move(factory)); }
}  // namespace ZEPACREDITAPI

namespace ZEPALEV1API {
std::unique_ptr<CZEPARvexXMdApi> CZEPARvexXMdApi::CreateRvexXMdApi(char arg1, char arg2) {
  auto f = MdSlot().Get();
  return f ? f(arg1, arg2) : nullptr;
}
void CZEPARvexXMdApi::SetFactory(Factory factory) { MdSlot().Set(std::move(factory)); }
}  // namespace ZEPALEV1API

namespace YWVALUEADDPROAPI {
const char* CYWValueAddProApi::GetApiVersion() { return "1.0.0"; }
std::unique_ptr<CYWValueAddProApi> CYWValueAddProApi::CreateInfoQryApi() {
  auto f = VasSlot().Get();
  return f ? f() : nullptr;
}
void CYWValueAddProApi::SetFactory(Factory factory) { VasSlot().Set(std::move(factory)); }
}  // namespace YWVALUEADDPROAPI
