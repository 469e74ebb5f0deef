// Value-added information API (last login information): operations and callback interface.
//
// Contract:
// - Lifecycle: GetApiVersion -> Create -> SetServerAddress(address, 25556) ->
//   RegisterCallbacks -> StartApi -> UserLogin -> QueryLastLogin ... -> ReleaseApi.
// - Operations may be called from several threads at once; requests return 0 when sent and a
//   negative number when not.
// - Callbacks arrive on the API object's own thread; record pointers are valid during the call only
//   and may be null.
#pragma once

#include <functional>
#include <memory>

#include "gateway/api/broker_methods.h"

namespace twap {

class ValueAddedEvents {
 public:
  virtual ~ValueAddedEvents() = default;
  TWAP_DECLARE_CONNECTION_CALLBACKS()
  TWAP_DECLARE_CALLBACKS(TWAP_VALUE_ADDED_METHODS)
};

class ValueAddedApi {
 public:
  using Factory = std::function<std::unique_ptr<ValueAddedApi>()>;
  static const char* GetApiVersion();
  // Makes the implementation chosen at start-up; null when no factory is installed.
  static std::unique_ptr<ValueAddedApi> Create();
  static void SetFactory(Factory factory);

  virtual ~ValueAddedApi() = default;
  virtual void ReleaseApi() = 0;
  virtual void SetServerAddress(const char* address, int port) = 0;
  virtual void RegisterCallbacks(ValueAddedEvents* callbacks) = 0;
  virtual int StartApi() = 0;
  TWAP_DECLARE_REQUESTS(TWAP_VALUE_ADDED_METHODS)
};

}  // namespace twap
