// Engine test doubles shared by the engine tests and the benchmarks: an in-memory EngineServices
// that records the orders and cancels sent and answers lookups from its own maps, and a recording
// message-box service. Every member is guarded by `mu`, so any thread may call them.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_services.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "platform/string_table.h"
#include "support/recording_boxes.h"

namespace twap::testing {

class FakeServices final : public EngineServices {
 public:
  struct Sent {
    int64_t at;
    OrderEntryRecord entry;
  };
  struct Cancelled {
    int64_t at;
    CancelRecord cancel;
  };

  bool credit = false;
  bool keepOrdersAtTarget = false;
  bool productionCheck = false;
  int insertResult = 0;
  int cancelResult = 0;
  bool securityListServed = false;  // true: a code missing from `securities` is unknown to the broker
  bool shareholderAccounts = true;  // false: every order entry lacks its shareholder account
  // Called on the sending thread as each order entry reaches the broker, before it is recorded.
  std::function<void(const OrderEntryRecord&)> onInsert;
  std::optional<double> availableFunds;    // none: the funds answer has not arrived
  bool positionsKnown = false;              // false: the positions answer has not arrived
  std::map<std::string, int64_t> sellable;  // strategy code (SH600000) -> sellable shares
  std::function<void(int64_t)> requestSentHook;
  int requestHookRegistration = 0;

  bool CreditMode() const override { return credit; }
  bool KeepsOrdersAtTarget() const override { return keepOrdersAtTarget; }
  bool ProductionCheck() const override { return productionCheck; }
  const QuoteSnapshot* FindQuote(const std::string& key) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = quotes.find(key);
    return it == quotes.end() ? nullptr : it->second.get();
  }
  QuoteSnapshot CopyQuote(const QuoteSnapshot* live) override {
    std::lock_guard<std::mutex> l(mu);
    return *live;
  }
  void SubscribeQuote(const std::string&) override {}
  bool HasSecurityList(bool) override { return securityListServed; }
  bool FindSecurity(const std::string& key, bool, SecurityRecord* out) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = securities.find(key);
    if (it == securities.end()) return false;
    *out = it->second;
    return true;
  }
  std::vector<PriceStepRow> PriceSteps(const std::string&) override { return {}; }
  bool FindOrder(const std::string& key, OrderRecord* out) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = orders.find(key);
    if (it != orders.end()) {
      *out = it->second;
      return true;
    }
    for (const OrderRecord& o : dayOrders) {
      if (OrderKeyOf(o) == key) {
        *out = o;
        return true;
      }
    }
    return false;
  }
  bool MakeOrderEntry(char exchange, const std::string& code, char side, double price, int32_t volume,
                      OrderEntryRecord* out) override {
    if (!shareholderAccounts) return false;
    OrderEntryRecord e{};
    e.m_exchange = exchange;
    SetRaw(e.m_code, code);
    e.m_side = side;
    e.m_price = price;
    e.m_volume = volume;
    e.m_orderRef = ++orderRef;
    *out = e;
    return true;
  }
  // The day's orders at the broker are what a test puts in `dayOrders` (the orders this fake takes
  // are not among them).
  std::vector<OrderRecord> DayOrders() override {
    std::lock_guard<std::mutex> l(mu);
    return dayOrders;
  }
  int RecordInsert(OrderEntryRecord& entry) {
    if (onInsert) onInsert(entry);
    std::lock_guard<std::mutex> l(mu);
    sent.push_back({NowTicks(), entry});
    if (insertResult == 0) {
      OrderRecord o{};
      o.m_exchange = entry.m_exchange;
      std::memcpy(o.m_code, entry.m_code, sizeof o.m_code);
      o.m_side = entry.m_side;
      o.m_price = entry.m_price;
      o.m_volume = entry.m_volume;
      std::memcpy(o.m_remark, entry.m_remark, sizeof o.m_remark);
      o.m_userInt = entry.m_userInt;
      o.m_requestId = 1000 + entry.m_orderRef;
      o.m_frontId = 1;
      o.m_sessionId = 2;
      o.m_orderRef = entry.m_orderRef;
      SetRaw(o.m_orderSysId, StrFormat("S%d", entry.m_orderRef));
      o.m_orderStatus = kStatusAccepted;
      orders[MakeKey(entry.m_orderRef)] = o;
    }
    return insertResult;
  }
  int InsertOrder(OrderEntryRecord& entry) override {
    const int result = RecordInsert(entry);
    if (result >= 0) NoteRequestSent();
    return result;
  }
  int SendCancel(CancelRecord& c) override {
    int result = 0;
    {
      std::lock_guard<std::mutex> l(mu);
      cancels.push_back({NowTicks(), c});
      result = cancelResult;
    }
    if (result >= 0) NoteRequestSent();
    return result;
  }
  int SetRequestSentHook(std::function<void(int64_t)> hook) override {
    std::lock_guard<std::mutex> l(mu);
    requestSentHook = std::move(hook);
    return ++requestHookRegistration;
  }
  void ClearRequestSentHook(int registration) override {
    std::lock_guard<std::mutex> l(mu);
    if (registration == requestHookRegistration) requestSentHook = nullptr;
  }
  std::optional<double> AvailableFunds() override {
    std::lock_guard<std::mutex> l(mu);
    return availableFunds;
  }
  std::optional<int64_t> SellableShares(const std::string& marketCode) override {
    std::lock_guard<std::mutex> l(mu);
    if (!positionsKnown) return std::nullopt;
    auto it = sellable.find(marketCode);
    return it == sellable.end() ? 0 : it->second;
  }
  // Another sender of the account (the ticket, a monitor) had a request taken.
  void NoteRequestSent() {
    std::function<void(int64_t)> hook;
    {
      std::lock_guard<std::mutex> l(mu);
      hook = requestSentHook;
    }
    if (hook) hook(NowTicks());
  }
  int32_t FrontId() const override { return 1; }
  int32_t SessionId() const override { return 2; }
  void SetPlacedOrderKey(const std::string& k, int v) override {
    std::lock_guard<std::mutex> l(mu);
    placed[k] = v;
  }
  void ErasePlacedOrderKey(const std::string& k) override {
    std::lock_guard<std::mutex> l(mu);
    placed.erase(k);
  }
  bool PlacedOrderValue(const std::string& k, int* v) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = placed.find(k);
    if (it == placed.end()) return false;
    *v = it->second;
    return true;
  }
  void AddPlacedOrderValue(const std::string& k, int d) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = placed.find(k);
    if (it != placed.end()) it->second += d;
  }
  void SetStrategySysId(const std::string& sys, const std::string& key, int32_t id) override {
    std::lock_guard<std::mutex> l(mu);
    sysIds[sys] = {key, id};
  }
  bool FindStrategySysId(const std::string& sys, std::string* key, int32_t* id) override {
    std::lock_guard<std::mutex> l(mu);
    auto it = sysIds.find(sys);
    if (it == sysIds.end()) return false;
    *key = it->second.first;
    *id = it->second.second;
    return true;
  }

  static std::string MakeKey(int ref) { return "1_2_" + std::to_string(ref); }

  // Sets the quote of a CodeKey (created on first use; the address stays).
  void SetQuote(const std::string& key, double last, double bid1, double ask1, double lower = 0, double upper = 0) {
    std::lock_guard<std::mutex> l(mu);
    auto& q = quotes[key];
    if (!q) q = std::make_unique<QuoteSnapshot>();
    SetRaw(q->m_code, key.substr(0, key.find('_')));
    q->m_lastPrice = last;
    for (int i = 1; i <= 5; ++i) {
      SetBid(*q, i, bid1 > 0 ? bid1 - 0.01 * (i - 1) : 0, 1000);
      SetAsk(*q, i, ask1 > 0 ? ask1 + 0.01 * (i - 1) : 0, 1000);
    }
    q->m_lowerLimitPrice = lower;
    q->m_upperLimitPrice = upper;
    q->m_exchange = key.back();
    // As the market data session does: the window hears of every quote.
    if (quoteWindow) quoteWindow.Post(Message::WithRef(UM_QUOTE_ARRIVED, q.get()));
  }
  // Where SetQuote announces a quote (UM_QUOTE_ARRIVED), as the market data session does.
  WindowHandle quoteWindow;
  std::vector<Sent> SentOrders() {
    std::lock_guard<std::mutex> l(mu);
    return sent;
  }
  std::vector<Cancelled> SentCancels() {
    std::lock_guard<std::mutex> l(mu);
    return cancels;
  }
  OrderRecord Order(int ref) {
    std::lock_guard<std::mutex> l(mu);
    return orders[MakeKey(ref)];
  }

  std::mutex mu;
  std::map<std::string, std::unique_ptr<QuoteSnapshot>> quotes;
  std::map<std::string, SecurityRecord> securities;
  std::map<std::string, OrderRecord> orders;
  std::vector<OrderRecord> dayOrders;
  std::vector<Sent> sent;
  std::vector<Cancelled> cancels;
  std::map<std::string, int> placed;
  std::map<std::string, std::pair<std::string, int32_t>> sysIds;
  std::atomic<int> orderRef{0};
};

}  // namespace twap::testing
