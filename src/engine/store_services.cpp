/*
 * Forwards the engine's questions and orders to one Store, whose containers and request senders do
 * the work. An order is built by MakeOrderEntry and then sent by InsertOrder, which files it under
 * its request number first. Lookups with an out parameter return false on a miss and leave that
 * parameter untouched.
 */
#include "engine/store_services.h"

#include <cstdlib>
#include <cstring>

#include "gateway/store.h"
#include "gateway/store_keys.h"

namespace twap {

// Only a reference is kept, so the store must outlive this object.
StoreEngineServices::StoreEngineServices(Store& store, StoreServicesOptions options)
    : m_store(store), m_options(options) {}

bool StoreEngineServices::CreditMode() const {
  return m_store.m_creditMode.load();
}

const QuoteSnapshot* StoreEngineServices::FindQuote(const std::string& codeKey) {
  return m_store.m_quotes.Find(codeKey);
}

QuoteSnapshot StoreEngineServices::CopyQuote(const QuoteSnapshot* live) {
  // The twap:: qualifier picks the free function; the bare name would find this member and call
  // itself. A null pointer gives a default snapshot.
  return live ? twap::CopyQuote(live) : QuoteSnapshot{};
}

void StoreEngineServices::SubscribeQuote(const std::string& marketCode) {
  // A code needs its two-letter market prefix and at least one character after it.
  if (marketCode.size() < 3) return;
  auto api = m_store.MarketDataSessionApi();
  if (!api) return;
  // rfind with position 0 tests the prefix only. Any prefix other than SZ or BJ is sent as '1',
  // the same as SH.
  char exchange = marketCode.rfind("SH", 0) == 0 ? '1' : marketCode.rfind("SZ", 0) == 0 ? '2' : marketCode.rfind("BJ", 0) == 0 ? '4' : '1';
  std::string code = marketCode.substr(2);
  // What follows the prefix loses one leading H, so "H600000" is asked for as "600000", while
  // m_subscribedCodes keeps the full marketCode.
  if (!code.empty() && code[0] == 'H') code.erase(0, 1);
  char* codes[1] = {code.data()};
  // Held for the strategies whatever the answer: the resubscription after a reconnection asks again.
  m_store.m_subscribedCodes.Insert(marketCode, QuoteUser::kStrategy);
  api->SubscribeMarketData(codes, 1, exchange);
}

bool StoreEngineServices::FindSecurity(const std::string& codeKey, bool credit, SecurityRecord* out) {
  const SecurityRecord* rec = (credit ? m_store.m_creditSecurities : m_store.m_securities).FindByCodeKey(codeKey);
  if (rec == nullptr) return false;
  *out = *rec;
  return true;
}

bool StoreEngineServices::HasSecurityList(bool credit) {
  // An empty list counts as no list, so a caller can tell a code missing from the list from a list
  // that holds nothing.
  return (credit ? m_store.m_creditSecurities : m_store.m_securities).Size() > 0;
}

std::vector<PriceStepRow> StoreEngineServices::PriceSteps(const std::string& tableKey) {
  std::vector<PriceStepRow> rows;
  // A price-step row carries its kind and its two bounds as texts ("0.01" "0.25") and the step.
  for (const PriceTickRow& r : m_store.PriceTicksOf(tableKey)) {
    std::string bounds(RawOf(r.m_text16));
    PriceStepRow row;
    char* endp = nullptr;
    // strtod leaves endp just past the first number, and the second call goes on from there,
    // skipping blanks. "0.01 0.25" gives lower 0.01 and upper 0.25; a text with one number gives
    // upper 0.
    row.lower = std::strtod(bounds.c_str(), &endp);
    row.upper = endp ? std::strtod(endp, nullptr) : 0;
    row.step = r.m_priceTick;
    rows.push_back(row);
  }
  return rows;
}

bool StoreEngineServices::FindOrder(const std::string& orderKey, OrderRecord* out) {
  // The store's own order record wins; the day's book is asked only when that has no such key.
  if (const OrderRecord* rec = m_store.Orders().Find(orderKey)) {
    *out = CopyRecord(rec);
    return true;
  }
  // An order of an earlier process the tabs do not show (QryOldTrade) is in the day's book.
  std::optional<OrderRecord> kept = m_store.DayOrders().Find(orderKey);
  if (!kept) return false;
  *out = *kept;
  return true;
}

std::vector<OrderRecord> StoreEngineServices::DayOrders() { return m_store.DayOrders().InArrivalOrder(); }

bool StoreEngineServices::MakeOrderEntry(char exchange, const std::string& code, char side, double price,
                                         int32_t volume, OrderEntryRecord* out) {
  auto entry = m_store.m_creditMode ? m_store.MakeCreditOrderEntry(exchange, code, side, price, volume)
                               : m_store.MakeOrderEntry(exchange, code, side, price, volume);
  if (!entry) return false;
  *out = *entry;
  return true;
}

int StoreEngineServices::InsertOrder(OrderEntryRecord& entry) {
  const int requestId = m_store.NextRequestId();
  // A refusal that comes back without its record is matched to the order by its request number.
  m_store.m_entriesInFlight.Set(std::to_string(requestId), entry);
  // The entry is filed before this call because an answer may arrive on another thread before the
  // send returns.
  const int rc = m_store.SendOrderEntry(m_store.m_creditMode, entry, requestId);
  // A negative result takes the entry out again, so it does not stay behind waiting for an answer.
  // Otherwise it is still filed when this method returns.
  if (rc < 0) m_store.m_entriesInFlight.Erase(std::to_string(requestId));
  return rc;
}

int StoreEngineServices::SendCancel(CancelRecord& cancel) {
  // Overwrites whatever reference the caller had set. As `cancel` is passed by reference, the
  // caller can read the new one afterwards.
  cancel.m_cancelRef = m_store.NextOrderRef();
  return m_store.SendCancelRequest(m_store.m_creditMode, cancel, m_store.NextRequestId());
}

int StoreEngineServices::SetRequestSentHook(std::function<void(int64_t sentAt)> hook) {
  return m_store.SetRequestSentHook(std::move(hook));
}

void StoreEngineServices::ClearRequestSentHook(int registration) { m_store.ClearRequestSentHook(registration); }

std::optional<double> StoreEngineServices::AvailableFunds() { return m_store.AvailableFunds(); }

std::optional<int64_t> StoreEngineServices::SellableShares(const std::string& marketCode) {
  // The positions are known once the start-up queries have ended.
  if (m_store.m_startupFlag.load() != 0) return std::nullopt;
  // From here a missing position means 0 shares, which differs from the absent value above, where
  // the holding is not yet known.
  const PositionRecord* p = m_store.Positions().Find(marketCode);
  return p ? CopyRecord(p).m_sellableVolume : 0;
}

int32_t StoreEngineServices::FrontId() const {
  return m_store.m_frontId.load();
}

int32_t StoreEngineServices::SessionId() const {
  return m_store.m_sessionId.load();
}

void StoreEngineServices::SetPlacedOrderKey(const std::string& orderKey, int value) {
  m_store.m_placedOrderKeys.Set(orderKey, value);
}

void StoreEngineServices::ErasePlacedOrderKey(const std::string& orderKey) {
  m_store.m_placedOrderKeys.Erase(orderKey);
}

bool StoreEngineServices::PlacedOrderValue(const std::string& orderKey, int* value) {
  auto v = m_store.m_placedOrderKeys.Get(orderKey);
  // The return value separates a key that is not held from one whose stored value is 0.
  if (!v) return false;
  *value = *v;
  return true;
}

void StoreEngineServices::AddPlacedOrderValue(const std::string& orderKey, int delta) {
  // The delta is added inside Update, since a Get followed by a Set could lose a change made in
  // between by another thread. A null pointer adds nothing.
  m_store.m_placedOrderKeys.Update(orderKey, false, [delta](int* v) {
      if (v) *v += delta;
    });
}

void StoreEngineServices::SetStrategySysId(const std::string& sysId, const std::string& orderKey, int32_t strategyId) {
  // The order key and the strategy id are stored as one value, so FindStrategySysId reads a
  // matching pair.
  m_store.m_strategySysIds.Set(sysId, Store::StrategySysId{orderKey, strategyId});
}

bool StoreEngineServices::FindStrategySysId(const std::string& sysId, std::string* orderKey, int32_t* strategyId) {
  auto v = m_store.m_strategySysIds.Get(sysId);
  if (!v) return false;
  *orderKey = v->orderKey;
  *strategyId = v->strategyId;
  return true;
}

}  // namespace twap
