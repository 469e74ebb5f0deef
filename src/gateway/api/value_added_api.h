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

#include "gateway/api/broker_records.h"

namespace twap {

class ValueAddedEvents {
 public:
  virtual ~ValueAddedEvents() = default;
  virtual void OnFrontConnected() {}
  virtual void OnFrontDisconnected(int reason) { (void)reason; }
  virtual void OnRspUserLogin(const twap::VasLoginResponse* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  virtual void OnRspUserLogout(const twap::VasLogoutRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
  // One call per login record, the current login first.
  virtual void OnRspQueryLastLogin(const twap::LastLoginRecord* rec, const twap::RspInfo* info, int requestId, bool isLast) { (void)rec; (void)info; (void)requestId; (void)isLast; }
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
  virtual void RegisterCallbacks(ValueAddedEvents* spi) = 0;
  virtual int StartApi() = 0;
  virtual int UserLogin(const twap::VasLoginRecord* login, int requestId) = 0;
  virtual int QueryLastLogin(const twap::LastLoginQuery* query, int requestId) = 0;
};

}  // namespace twap
