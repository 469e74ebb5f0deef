/*
 * Getters copy a shared pointer under one lock, and the setters swap the member under that same
 * lock but release the displaced object only after leaving it. ReleaseAllApis reuses the setters
 * with null, so replacement and teardown take the same path; the value-added object, which has no
 * setter here, is moved out by hand.
 */
#include "gateway/broker_apis.h"

#include <utility>

namespace twap {

namespace {
template <class Api>
void Release(std::shared_ptr<Api>& api) {
  // The null check lets a first Set, or a second ReleaseAllApis, pass with nothing to release.
  if (api) api->ReleaseApi();
  api.reset();
}
}  // namespace

std::shared_ptr<StockTraderApi> BrokerApis::StockApi() const {
  std::lock_guard<std::mutex> g(m_apiLock);
  return m_stockApi;
}
std::shared_ptr<CreditTraderApi> BrokerApis::CreditApi() const {
  std::lock_guard<std::mutex> g(m_apiLock);
  return m_creditApi;
}
std::shared_ptr<MarketDataApi> BrokerApis::MarketDataSessionApi() const {
  std::lock_guard<std::mutex> g(m_apiLock);
  return m_marketDataApi;
}

void BrokerApis::SetStockApi(std::shared_ptr<StockTraderApi> api) {
  std::shared_ptr<StockTraderApi> old;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    old = std::exchange(m_stockApi, std::move(api));
  }
  // Released outside the lock: ReleaseApi joins the callback thread, which may read StockApi().
  Release(old);
}
void BrokerApis::SetCreditApi(std::shared_ptr<CreditTraderApi> api) {
  std::shared_ptr<CreditTraderApi> old;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    old = std::exchange(m_creditApi, std::move(api));
  }
  Release(old);
}
void BrokerApis::SetMarketDataSessionApi(std::shared_ptr<MarketDataApi> api) {
  std::shared_ptr<MarketDataApi> old;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    old = std::exchange(m_marketDataApi, std::move(api));
  }
  Release(old);
}

void BrokerApis::ReleaseAllApis() {
  SetStockApi(nullptr);
  SetCreditApi(nullptr);
  SetMarketDataSessionApi(nullptr);
  std::shared_ptr<ValueAddedApi> vas;
  {
    std::lock_guard<std::mutex> g(m_apiLock);
    // Moving leaves the member null, so a repeated call, such as the destructor's after an
    // explicit release, finds nothing to do.
    vas = std::move(m_valueAdd.m_api);
  }
  Release(vas);
}

}  // namespace twap
