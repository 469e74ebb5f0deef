// EngineServices on the store (Store) and its broker API objects: the implementation the app and
// the headless runner install.
//
// Thread safety: every operation may be called from any thread (the store's containers are safe
// for concurrent use and the API objects may be called from several threads at once).
#pragma once

#include "engine/engine_services.h"

namespace twap {

class Store;

struct StoreServicesOptions {
  bool keepOrdersAtTarget = false;          // config.ini isRightHQ
  bool productionCheck = false;  // compare the quote source with the security information
};

class StoreEngineServices final : public EngineServices {
 public:
  explicit StoreEngineServices(Store& store, StoreServicesOptions options = {});

  bool CreditMode() const override;
  bool KeepsOrdersAtTarget() const override { return m_options.keepOrdersAtTarget; }
  bool ProductionCheck() const override { return m_options.productionCheck; }
  const QuoteSnapshot* FindQuote(const std::string& codeKey) override;
  QuoteSnapshot CopyQuote(const QuoteSnapshot* live) override;
  void SubscribeQuote(const std::string& marketCode) override;
  bool FindSecurity(const std::string& codeKey, bool credit, SecurityRecord* out) override;
  bool HasSecurityList(bool credit) override;
  std::vector<PriceStepRow> PriceSteps(const std::string& tableKey) override;
  bool FindOrder(const std::string& orderKey, OrderRecord* out) override;
  std::vector<OrderRecord> DayOrders() override;
  bool MakeOrderEntry(char exchange, const std::string& code, char side, double price, int32_t volume,
                      OrderEntryRecord* out) override;
  int InsertOrder(OrderEntryRecord& entry) override;
  int SendCancel(CancelRecord& cancel) override;
  int SetRequestSentHook(std::function<void(int64_t sentAt)> hook) override;
  void ClearRequestSentHook(int registration) override;
  std::optional<double> AvailableFunds() override;
  std::optional<int64_t> SellableShares(const std::string& marketCode) override;
  int32_t FrontId() const override;
  int32_t SessionId() const override;
  void SetPlacedOrderKey(const std::string& orderKey, int value) override;
  void ErasePlacedOrderKey(const std::string& orderKey) override;
  bool PlacedOrderValue(const std::string& orderKey, int* value) override;
  void AddPlacedOrderValue(const std::string& orderKey, int delta) override;
  void SetStrategySysId(const std::string& sysId, const std::string& orderKey, int32_t strategyId) override;
  bool FindStrategySysId(const std::string& sysId, std::string* orderKey, int32_t* strategyId) override;

 private:
  Store& m_store;
  StoreServicesOptions m_options;
};

}  // namespace twap
