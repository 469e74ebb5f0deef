// What the engine needs from the store, the broker sessions and the settings, as one interface.
//
// The strategy runs and the dispatch (on the engine's sequence) and the desk reach the broker and
// the store only through this interface, so the same engine runs on the real store (wired by the
// app), on the simulated broker and on test fakes.
//
// Contract for implementations:
// - Every operation may be called from any thread at the same time (the engine's sequence, on its
//   own thread or stepped on the desk's, and the desk's thread).
// - Pointers returned by FindQuote point into the store and stay valid until exit; CopyQuote takes
//   an untorn copy of such a record.
// - Send operations return 0 when the request was sent and a negative number when it was not.
// - Nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/pricing.h"
#include "gateway/api/broker_records.h"

namespace twap {

class EngineServices {
 public:
  virtual ~EngineServices() = default;

  // ---- Mode and settings ----
  virtual bool CreditMode() const = 0;
  // isRightHQ: leave an overdue order alone while its price is still the target price.
  virtual bool KeepsOrdersAtTarget() const = 0;
  // The production-check setting is 1: compare the quote source with the security information.
  virtual bool ProductionCheck() const = 0;

  // ---- Market data ----
  // Live snapshot of a CodeKey ("600000_1"), or null when none has arrived yet.
  virtual const QuoteSnapshot* FindQuote(const std::string& codeKey) = 0;
  virtual QuoteSnapshot CopyQuote(const QuoteSnapshot* live) = 0;
  // Requests the level-1 subscription of a strategy code (MarketKey form).
  virtual void SubscribeQuote(const std::string& marketCode) = 0;

  // ---- Securities ----
  // Security record of a CodeKey from the credit map (`credit`) or the stock map.
  virtual bool FindSecurity(const std::string& codeKey, bool credit, SecurityRecord* out) = 0;
  // Whether the broker served a security list for the credit or the stock map: a code missing from
  // a served list is unknown to the broker, and a start of it is refused.
  virtual bool HasSecurityList(bool credit) {
    (void)credit;
    return false;
  }
  // Rows of the connect price-step table with this kind key (empty when none).
  virtual std::vector<PriceStepRow> PriceSteps(const std::string& tableKey) = 0;

  // ---- Orders of the current mode ----
  // Stored order of an OrderKey ("front_session_ref"), also one of the day's orders an earlier
  // process placed.
  virtual bool FindOrder(const std::string& orderKey, OrderRecord* out) = 0;
  // Every order of the account today, as the broker's books and this session's reports tell
  // (strategies started again continue from them).
  virtual std::vector<OrderRecord> DayOrders() = 0;
  // Order entry through the shareholder-account lookup: false when the exchange has no
  // shareholder account. The entry gets a new order reference.
  virtual bool MakeOrderEntry(char exchange, const std::string& code, char side, double price, int32_t volume,
                              OrderEntryRecord* out) = 0;
  virtual int InsertOrder(OrderEntryRecord& entry) = 0;
  // Fills the cancel reference from the order-reference counter and sends with the next request
  // number.
  virtual int SendCancel(CancelRecord& cancel) = 0;
  // Every order entry and cancel the broker's API took, whoever sent it (the strategies, the
  // ticket, the cancel dialog, the position monitors), calls `hook` with the installed clock's time
  // of the send. Setting returns the hook's registration; clearing removes the hook only while that
  // registration is the one in place (a newer desk's hook stays).
  virtual int SetRequestSentHook(std::function<void(int64_t sentAt)> hook) = 0;
  virtual void ClearRequestSentHook(int registration) = 0;

  // ---- Account ----
  // Available funds of the account in use; none before the funds answer arrived.
  virtual std::optional<double> AvailableFunds() = 0;
  // Sellable shares of a strategy code (MarketKey form) in the account in use: 0 when not held;
  // none before the positions answer arrived.
  virtual std::optional<int64_t> SellableShares(const std::string& marketCode) = 0;

  // This login's front and session numbers.
  virtual int32_t FrontId() const = 0;
  virtual int32_t SessionId() const = 0;

  // ---- Orders placed in this run (store maps) ----
  virtual void SetPlacedOrderKey(const std::string& orderKey, int value) = 0;
  // Forgets a placed order whose send failed (it will never be reported).
  virtual void ErasePlacedOrderKey(const std::string& orderKey) = 0;
  // Value of a placed order, false when the key is unknown.
  virtual bool PlacedOrderValue(const std::string& orderKey, int* value) = 0;
  virtual void AddPlacedOrderValue(const std::string& orderKey, int delta) = 0;
  // Exchange order number -> (OrderKey, strategy number) of strategy orders.
  virtual void SetStrategySysId(const std::string& sysId, const std::string& orderKey, int32_t strategyId) = 0;
  virtual bool FindStrategySysId(const std::string& sysId, std::string* orderKey, int32_t* strategyId) = 0;
};

}  // namespace twap
