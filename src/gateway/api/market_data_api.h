// Level-1 market data API: the operations the system calls and the callback interface it implements.
//
// Contract:
// - Lifecycle: Create('0', '0') -> RegisterCallbacks -> RegisterFrontAddress -> StartApi
//   -> requests ... -> ReleaseApi. The owner deletes the object after ReleaseApi.
// - Operations may be called from several threads at once.
// - UserLogin/UserLogout return 0 when sent and a negative number when not; Subscribe/Unsubscribe
//   return 0 on success and any other value on failure.
// - Callbacks arrive on the API object's own thread, after the request that caused them returned;
//   record pointers are valid only during the call and may be null.
#pragma once

#include <functional>
#include <memory>

#include "gateway/api/broker_methods.h"

namespace twap {

class MarketDataEvents {
 public:
  virtual ~MarketDataEvents() = default;
  TWAP_DECLARE_CONNECTION_CALLBACKS()
  TWAP_DECLARE_ERROR_CALLBACK()
  TWAP_DECLARE_CALLBACKS(TWAP_SESSION_METHODS)
  TWAP_DECLARE_CALLBACKS(TWAP_MARKET_DATA_METHODS)
};

class MarketDataApi {
 public:
  using Factory = std::function<std::unique_ptr<MarketDataApi>(char arg1, char arg2)>;
  // Makes the implementation chosen at start-up; null when no factory is installed.
  static std::unique_ptr<MarketDataApi> Create(char arg1, char arg2);
  static void SetFactory(Factory factory);

  virtual ~MarketDataApi() = default;
  // After it returns no callback runs any more; safe to call twice.
  virtual void ReleaseApi() = 0;
  virtual void RegisterCallbacks(MarketDataEvents* callbacks) = 0;
  virtual void RegisterFrontAddress(const char* address) = 0;
  virtual int StartApi() = 0;
  TWAP_DECLARE_REQUESTS(TWAP_SESSION_METHODS)
  // `codes`: `count` NUL-terminated codes without a leading 'H'; `exchange` '1', '2' or '4'.
  virtual int SubscribeMarketData(char* codes[], int count, char exchange) = 0;
  virtual int UnsubscribeMarketData(char* codes[], int count, char exchange) = 0;
};

}  // namespace twap
