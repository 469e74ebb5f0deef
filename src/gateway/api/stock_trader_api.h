// Stock trader API: the operations the system calls and the callback interface it implements.
//
// Contract:
// - Lifecycle: Create(flow directory ".\jy\", true) -> RegisterCallbacks ->
//   RegisterFrontAddress -> SubscribePrivateStream(1) / SubscribePublicStream(1) -> StartApi ->
//   requests ... -> ReleaseApi. The owner (Store) deletes the object after ReleaseApi.
// - Every operation may be called from several threads at once (the GUI thread, the dispatch
//   thread, strategy threads, the monitor thread); an implementation serialises internally.
// - Requests return 0 when the request was sent and a negative number when it was not. Request
//   records are read during the call only; the caller keeps ownership.
// - Callbacks arrive on the API object's own callback thread, one at a time, always after the
//   request that caused them has returned. Record pointers passed to callbacks are valid only during
//   the call (the callee copies what it keeps); any of them may be null. List answers come one row
//   per call, the last one with isLast = true (an empty list: one call with a null row and isLast).
// - Errors are reported by return codes and error records; nothing throws across this interface.
#pragma once

#include <functional>
#include <memory>

#include "gateway/api/broker_methods.h"

namespace twap {

class StockTraderEvents {
 public:
  virtual ~StockTraderEvents() = default;
  TWAP_DECLARE_CONNECTION_CALLBACKS()
  TWAP_DECLARE_ERROR_CALLBACK()
  TWAP_DECLARE_CALLBACKS(TWAP_SESSION_METHODS)
  TWAP_DECLARE_CALLBACKS(TWAP_TRADER_METHODS)
  TWAP_DECLARE_CALLBACKS(TWAP_STOCK_TRADER_METHODS)
};

class StockTraderApi {
 public:
  // Makes the implementation chosen at start-up (see SetFactory). Returns null when none is
  // installed or the implementation refuses.
  using Factory = std::function<std::unique_ptr<StockTraderApi>(const char* flowDir, bool usePrivate)>;
  static std::unique_ptr<StockTraderApi> Create(const char* flowDir, bool usePrivate);
  // Installs the factory used by Create (start-up and test fixtures; not thread-safe
  // against a concurrent Create).
  static void SetFactory(Factory factory);

  virtual ~StockTraderApi() = default;
  TWAP_DECLARE_TRADER_LIFE_CYCLE(StockTraderEvents)
  TWAP_DECLARE_REQUESTS(TWAP_SESSION_METHODS)
  TWAP_DECLARE_REQUESTS(TWAP_TRADER_METHODS)
  TWAP_DECLARE_REQUESTS(TWAP_STOCK_TRADER_METHODS)
};

}  // namespace twap
