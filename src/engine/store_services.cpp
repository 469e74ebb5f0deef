#include "engine/store_services.h"

#include <cstdlib>
#include <cstring>

#include "gateway/store.h"
#include "gateway/store_keys.h"

namespace twap {

StoreEngineServices::StoreEngineServices(StoreServicesOptions options) : m_options(options) {}

bool StoreEngineServices::CreditMode() const {
  Store* m = GetManager();
  return m != nullptr && m->m_creditMode.load();
}

const QuoteSnapshot* StoreEngineServices::FindQuote(const std::string& codeKey) {
  Store* m = GetManager();
  return m ? m->m_quotes.Find(codeKey) : nullptr;
}

QuoteSnapshot StoreEngineServices::CopyQuote(const QuoteSnapshot* live) {
  return live ? twap::CopyQuote(live) : QuoteSnapshot{};
}

void StoreEngineServices::SubscribeQuote(const std::string& marketCode) {
  Store* m = GetManager();
  if (m == nullptr || marketCode.size() < 3) return;
  auto api = m->MdApi();
  if (!api) return;
  char exchange = marketCode.rfind("SH", 0) == 0 ? '1' : marketCode.rfind("SZ", 0) == 0 ? '2' : marketCode.rfind("BJ", 0) == 0 ? '4' : '1';
  std::string code = marketCode.substr(2);
  if (!code.empty() && code[0] == 'H') code.erase(0, 1);
  char* codes[1] = {code.data()};
  // Held for the strategies whatever the answer: the resubscription after a reconnection asks again.
  m->m_subscribedCodes.Insert(marketCode, QuoteUser::kStrategy);
  api->SubscribeMarketData(codes, 1, exchange);
}

bool StoreEngineServices::FindSecurity(const std::string& codeKey, bool credit, SecurityRecord* out) {
  Store* m = GetManager();
  if (m == nullptr) return false;
  const SecurityRecord* rec = (credit ? m->m_creditSecurities : m->m_securities).FindByCodeKey(codeKey);
  if (rec == nullptr) return false;
  *out = *rec;
  return true;
}

std::vector<PriceStepRow> StoreEngineServices::PriceSteps(const std::string& tableKey) {
  std::vector<PriceStepRow> rows;
  Store* m = GetManager();
  if (m == nullptr) return rows;
  // A price-step row carries its kind and its two bounds as texts ("0.01" "0.25") and the step.
  for (const PriceTickRow& r : m->PriceTicksOf(tableKey)) {
    std::string bounds(RawOf(r.m_text16));
    PriceStepRow row;
    char* endp = nullptr;
    row.lower = std::strtod(bounds.c_str(), &endp);
    row.upper = endp ? std::strtod(endp, nullptr) : 0;
    row.step = r.m_priceTick;
    rows.push_back(row);
  }
  return rows;
}

bool StoreEngineServices::FindOrder(const std::string& orderKey, OrderRecord* out) {
  Store* m = GetManager();
  if (m == nullptr) return false;
  OrderRecord* rec = m->Orders().Find(orderKey);
  if (rec == nullptr) return false;
  *out = CopyRecord(rec);
  return true;
}

bool StoreEngineServices::MakeOrderEntry(char exchange, const std::string& code, char side, double price,
                                         int32_t volume, OrderEntryRecord* out) {
  Store* m = GetManager();
  if (m == nullptr) return false;
  auto entry = m->m_creditMode ? m->MakeCreditOrderEntry(exchange, code, side, price, volume)
                               : m->MakeOrderEntry(exchange, code, side, price, volume);
  if (!entry) return false;
  *out = *entry;
  return true;
}

int StoreEngineServices::InsertOrder(OrderEntryRecord& entry) {
  Store* m = GetManager();
  if (m == nullptr) return -1;
  const int requestId = m->NextRequestId();
  // A refusal that comes back without its record is matched to the order by its request number.
  m->m_entriesInFlight.Set(std::to_string(requestId), entry);
  int rc = -1;
  if (m->m_creditMode) {
    auto api = m->CreditApi();
    if (api) rc = api->InsertOrder(&entry, requestId);
  } else {
    auto api = m->StockApi();
    if (api) rc = api->InsertOrder(&entry, requestId);
  }
  if (rc < 0) m->m_entriesInFlight.Erase(std::to_string(requestId));
  return rc;
}

int StoreEngineServices::SendCancel(CancelRecord& cancel) {
  Store* m = GetManager();
  if (m == nullptr) return -1;
  cancel.m_cancelRef = m->NextOrderRef();
  if (m->m_creditMode) {
    auto api = m->CreditApi();
    return api ? api->CancelOrder(&cancel, m->NextRequestId()) : -1;
  }
  auto api = m->StockApi();
  return api ? api->CancelOrder(&cancel, m->NextRequestId()) : -1;
}

int32_t StoreEngineServices::FrontId() const {
  Store* m = GetManager();
  return m ? m->m_frontId.load() : 0;
}

int32_t StoreEngineServices::SessionId() const {
  Store* m = GetManager();
  return m ? m->m_sessionId.load() : 0;
}

void StoreEngineServices::SetPlacedOrderKey(const std::string& orderKey, int value) {
  if (Store* m = GetManager()) m->m_placedOrderKeys.Set(orderKey, value);
}

void StoreEngineServices::ErasePlacedOrderKey(const std::string& orderKey) {
  if (Store* m = GetManager()) m->m_placedOrderKeys.Erase(orderKey);
}

bool StoreEngineServices::PlacedOrderValue(const std::string& orderKey, int* value) {
  Store* m = GetManager();
  if (m == nullptr) return false;
  auto v = m->m_placedOrderKeys.Get(orderKey);
  if (!v) return false;
  *value = *v;
  return true;
}

void StoreEngineServices::AddPlacedOrderValue(const std::string& orderKey, int delta) {
  if (Store* m = GetManager()) m->m_placedOrderKeys.Update(orderKey, false, [delta](int* v) {
      if (v) *v += delta;
    });
}

void StoreEngineServices::SetStrategySysId(const std::string& sysId, const std::string& orderKey, int32_t strategyId) {
  if (Store* m = GetManager()) m->m_strategySysIds.Set(sysId, Store::StrategySysId{orderKey, strategyId});
}

bool StoreEngineServices::FindStrategySysId(const std::string& sysId, std::string* orderKey, int32_t* strategyId) {
  Store* m = GetManager();
  if (m == nullptr) return false;
  auto v = m->m_strategySysIds.Get(sysId);
  if (!v) return false;
  *orderKey = v->orderKey;
  *strategyId = v->strategyId;
  return true;
}

}  // namespace twap
