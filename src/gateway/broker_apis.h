// BrokerApis: the broker API objects of the session (stock and credit trading, market data, the
// value-added service) and the callback objects they call.
//
// Contract:
// - Part of the Store (one per process, handed by reference).
// - API objects are held as shared pointers to the abstract interfaces and swapped under a lock: a
//   thread that took a reference may finish its call even while the session is being re-created
//   (the released object then refuses the request with a negative result).
// - The callback objects are set once by the app before the APIs are created (StockTradeCallbacks,
//   CreditTradeCallbacks, MarketDataCallbacks, ValueAddedCallbacks or test doubles) and live as long
//   as this object.
// - ReleaseAllApis (at exit, and on destruction) joins every callback thread: after it returns no
//   callback runs any more.
#pragma once

#include <memory>
#include <mutex>

#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/api/value_added_api.h"

namespace twap {

// The value-added session: its API object and callback object (started once, with the login).
struct ValueAddSession {
  std::shared_ptr<ValueAddedApi> m_api;
  std::unique_ptr<ValueAddedEvents> m_callbacks;
  // Held while the session is being started, so that two logins start it only once.
  std::mutex m_startLock;
};

class BrokerApis {
 public:
  BrokerApis() = default;
  ~BrokerApis() { ReleaseAllApis(); }
  BrokerApis(const BrokerApis&) = delete;
  BrokerApis& operator=(const BrokerApis&) = delete;

  std::shared_ptr<StockTraderApi> StockApi() const;
  std::shared_ptr<CreditTraderApi> CreditApi() const;
  std::shared_ptr<MarketDataApi> MarketDataSessionApi() const;
  // Replace the API object; the previous one (if any) is released (ReleaseApi) first.
  void SetStockApi(std::shared_ptr<StockTraderApi> api);
  void SetCreditApi(std::shared_ptr<CreditTraderApi> api);
  void SetMarketDataSessionApi(std::shared_ptr<MarketDataApi> api);
  // Releases every API object (value-added included) and drops them: after it returns no callback
  // runs any more. Part of the exit procedure and of a cancelled login.
  void ReleaseAllApis();

  // Callback objects.
  std::unique_ptr<StockTraderEvents> m_stockTradeCallbacks;    // StockTradeCallbacks
  std::unique_ptr<CreditTraderEvents> m_creditTradeCallbacks;  // CreditTradeCallbacks
  std::unique_ptr<MarketDataEvents> m_marketDataCallbacks;        // MarketDataCallbacks (stock market data)
  std::unique_ptr<MarketDataEvents> m_creditMarketDataCallbacks;       // MarketDataCallbacks (credit market data)

  ValueAddSession m_valueAdd;

 private:
  mutable std::mutex m_apiLock;
  std::shared_ptr<StockTraderApi> m_stockApi;
  std::shared_ptr<CreditTraderApi> m_creditApi;
  std::shared_ptr<MarketDataApi> m_marketDataApi;
};

}  // namespace twap
