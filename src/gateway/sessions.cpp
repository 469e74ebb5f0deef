#include "gateway/sessions.h"

#include <cstring>
#include <vector>

#include "gateway/store.h"
#include "gateway/market_data_callbacks.h"
#include "gateway/credit_trade_callbacks.h"
#include "gateway/session_posting.h"
#include "gateway/store_keys.h"
#include "gateway/terminal_info.h"
#include "gateway/stock_trade_callbacks.h"
#include "gateway/value_added_callbacks.h"

namespace twap {
namespace {

// Request records that held a password are wiped before their memory is given back.
template <class T>
void Wipe(T& record) {
  // Writing through a volatile pointer keeps the compiler from dropping these stores, which it
  // could otherwise do for a record that is about to go out of scope.
  volatile char* p = reinterpret_cast<volatile char*>(&record);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = 0;
}

// Removes a single leading 'H': H00700 becomes 00700, while 600000 stays as it is. The test for an
// empty code comes first.
std::string StripH(const std::string& code) { return !code.empty() && code[0] == 'H' ? code.substr(1) : code; }

}  // namespace

void InstallSessionCallbacks(Store& store) {
  if (!store.m_stockTradeCallbacks) store.m_stockTradeCallbacks = std::make_unique<StockTradeCallbacks>(store);
  if (!store.m_creditTradeCallbacks) store.m_creditTradeCallbacks = std::make_unique<CreditTradeCallbacks>(store);
  if (!store.m_marketDataCallbacks) store.m_marketDataCallbacks = std::make_unique<MarketDataCallbacks>(store);
}

int StartStockTradeSession(Store& store, const std::string& front) {
  store.SetStockApi(nullptr);
  // The new object's front connects afresh.
  store.m_stockFrontConnected = 0;
  if (!store.m_creditMode) store.m_tradeConnected = 0;
  std::shared_ptr<StockTraderApi> api =
      StockTraderApi::Create("./jy/", true);
  if (!api || !store.m_stockTradeCallbacks) return -3;
  api->RegisterCallbacks(store.m_stockTradeCallbacks.get());
  char address[200] = {};
  std::strncpy(address, front.c_str(), sizeof address - 1);
  api->RegisterFrontAddress(address);
  api->SubscribePrivateStream(1);
  api->SubscribePublicStream(1);
  store.SetStockApi(api);
  int rc = api->StartApi();
  api->GetConnectionInfo(store.NextRequestId());
  return rc < 0 ? rc : 0;
}

int StartCreditTradeSession(Store& store, const std::string& front) {
  store.SetCreditApi(nullptr);
  store.m_creditFrontConnected = 0;
  if (store.m_creditMode) store.m_tradeConnected = 0;
  std::shared_ptr<CreditTraderApi> api =
      CreditTraderApi::Create("./jy1/", true);
  if (!api || !store.m_creditTradeCallbacks) return -3;
  api->RegisterCallbacks(store.m_creditTradeCallbacks.get());
  char address[200] = {};
  std::strncpy(address, front.c_str(), sizeof address - 1);
  api->RegisterFrontAddress(address);
  api->SubscribePrivateStream(1);
  api->SubscribePublicStream(1);
  store.SetCreditApi(api);
  int rc = api->StartApi();
  api->GetConnectionInfo(store.NextRequestId());
  return rc < 0 ? rc : 0;
}

int StartMarketDataSession(BrokerApis& store, const std::string& front) {
  store.SetMarketDataSessionApi(nullptr);
  std::shared_ptr<MarketDataApi> api = MarketDataApi::Create('0', '0');
  if (!api || !store.m_marketDataCallbacks) return -3;
  api->RegisterCallbacks(store.m_marketDataCallbacks.get());
  char address[200] = {};
  std::strncpy(address, front.c_str(), sizeof address - 1);
  api->RegisterFrontAddress(address);
  store.SetMarketDataSessionApi(api);
  int rc = api->StartApi();
  return rc < 0 ? rc : 0;
}

int StartValueAddSession(Store& store, const std::string& address) {
  if (address.empty()) return -1;
  std::lock_guard<std::mutex> lock(store.m_valueAdd.m_startLock);
  if (store.m_valueAdd.m_api) return 0;  // started once
  std::shared_ptr<ValueAddedApi> api = ValueAddedApi::Create();
  if (!api) return -3;
  if (!store.m_valueAdd.m_callbacks) store.m_valueAdd.m_callbacks = std::make_unique<ValueAddedCallbacks>(store);
  api->SetServerAddress(address.c_str(), kValueAddPort);
  api->RegisterCallbacks(store.m_valueAdd.m_callbacks.get());
  store.m_valueAdd.m_api = api;
  int rc = api->StartApi();
  return rc < 0 ? rc : 0;
}

int TradeUserLogin(Store& store, const std::string& account, const std::string& password) {
  LoginRecord rec{};
  SetText(rec.m_account, account);
  rec.m_accountKind = '0';
  SetText(rec.m_password, password);
  SetRaw(rec.m_productName, "TWAP");
  SetRaw(rec.m_productName2, "TWAP");
  TerminalAddresses addresses;
  ConnectionInfo info{};
  // Until the front has reported its connection information, info stays zeroed and the login goes
  // out with empty local address and MAC fields.
  if (store.m_connectionInfo.IsPresent()) {
    info = store.m_connectionInfo.Get();
    addresses.known = true;
    addresses.publicIp = std::string(RawOf(info.m_publicIp));
    addresses.publicPort = info.m_publicPort;
    addresses.localIp = std::string(RawOf(info.m_localIp));
    addresses.mac = std::string(RawOf(info.m_mac));
  }
  std::string serial = store.DiskSerial();
  SetRaw(rec.m_terminalInfo, BuildTerminalInfo(addresses, serial));
  SetRaw(rec.m_localIp, RawOf(info.m_localIp));
  SetRaw(rec.m_mac, RawOf(info.m_mac));
  rec.m_flag428 = '0';
  SetRaw(rec.m_diskSerial, serial);
  int rc;
  if (store.m_creditMode) {
    auto api = store.CreditApi();
    rc = api ? api->UserLogin(&rec, store.NextRequestId()) : -3;
  } else {
    auto api = store.StockApi();
    rc = api ? api->UserLogin(&rec, store.NextRequestId()) : -3;
  }
  // Reached on both branches, also when no API object existed, so the password copy in the record
  // never outlives the call. The caller's own string is not touched.
  Wipe(rec);
  return rc;
}

int TradeUserLoginAgain(Store& store) {
  int rc = TradeUserLogin(store, store.Account(), store.Password());
  // A refused or unanswered re-login is sent again while the front stays connected; without it
  // the strategies paused by the disconnection would wait for ever.
  LoginRetry::Hooks hooks;
  hooks.loggedIn = [&store] { return store.m_tradeLoggedIn.load() != 0; };
  hooks.connected = [&store] { return store.m_tradeConnected.load() != 0; };
  // Account, password and credit mode are read from the store at each retry, not captured now. It
  // calls TradeUserLogin rather than this function, so a retry does not arm the retry again.
  hooks.send = [&store] { TradeUserLogin(store, store.Account(), store.Password()); };
  // Armed whatever rc was, because a login that was sent successfully can still be refused or go
  // unanswered. The hooks refer to the store, so the retry has to be shut down before the store
  // goes away.
  store.m_tradeLoginRetry.Arm(std::move(hooks), kTradeLoginRetryMs);
  return rc;
}

int MarketDataLogin(Store& store) {
  auto api = store.MarketDataSessionApi();
  if (!api) return -3;
  LoginRecord rec{};
  return api->UserLogin(&rec, store.NextRequestId());
}

int ValueAddUserLogin(Store& store, const std::string& account, const std::string& password) {
  auto api = store.m_valueAdd.m_api;
  if (!api) return -1;
  VasLoginRecord rec{};
  SetText(rec.m_account, account);
  SetText(rec.m_password, password);
  rec.m_flag544 = '0';
  int rc = api->UserLogin(&rec, store.NextRequestId());
  Wipe(rec);
  return rc;
}

int TradeUserLogout(Store& store) {
  LogoutRecord rec{};
  SetText(rec.m_account, store.Account());
  if (store.m_creditMode) {
    auto api = store.CreditApi();
    return api ? api->UserLogout(&rec, store.NextRequestId()) : -3;
  }
  auto api = store.StockApi();
  return api ? api->UserLogout(&rec, store.NextRequestId()) : -3;
}

int MarketDataLogout(Store& store) {
  auto api = store.MarketDataSessionApi();
  if (!api) return -3;
  LogoutRecord rec{};
  SetText(rec.m_account, store.Account());
  return api->UserLogout(&rec, store.NextRequestId());
}

int SubscribeCode(Store& store, const std::string& code, char exchange, QuoteUser user) {
  std::string c = StripH(code);
  store.m_subscribedCodes.Insert(MarketKey(c, exchange), user);
  auto api = store.MarketDataSessionApi();
  if (!api) return -3;
  std::vector<char> buf(c.begin(), c.end());
  buf.push_back('\0');
  char* codes[1] = {buf.data()};
  int rc = api->SubscribeMarketData(codes, 1, exchange);
  if (rc != 0) SessionLog(c + "订阅行情失败，返回码：" + std::to_string(rc));
  return rc;
}

int UnsubscribeCode(Store& store, const std::string& code, char exchange, QuoteUser user) {
  std::string c = StripH(code);
  if (!store.m_subscribedCodes.Release(MarketKey(c, exchange), user)) return 0;
  auto api = store.MarketDataSessionApi();
  if (!api) return -3;
  std::vector<char> buf(c.begin(), c.end());
  buf.push_back('\0');
  char* codes[1] = {buf.data()};
  return api->UnsubscribeMarketData(codes, 1, exchange);
}

int ResubscribeAll(Store& store) {
  auto api = store.MarketDataSessionApi();
  if (!api) return -3;
  std::vector<std::string> byExchange[3];
  for (const std::string& key : store.m_subscribedCodes.InKeyOrder()) {
    // The code is the key's last six characters; a Hong Kong key (SZH00700) gives H00700, whose
    // 'H' the API does not take.
    std::string code = key.size() > 6 ? key.substr(key.size() - 6) : key;
    code = StripH(code);
    std::string prefix = key.substr(0, 2);
    if (prefix == "SH") byExchange[0].push_back(code);
    else if (prefix == "SZ") byExchange[1].push_back(code);
    else if (prefix == "BJ") byExchange[2].push_back(code);
  }
  const char exchanges[3] = {kExchangeShanghai, kExchangeShenzhen, kExchangeBeijing};
  int first = 0;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::vector<char>> storage;
    std::vector<char*> codes;
    for (const std::string& c : byExchange[i]) storage.emplace_back(c.begin(), c.end()).push_back('\0');
    for (auto& s : storage) codes.push_back(s.data());
    int rc = api->SubscribeMarketData(codes.data(), static_cast<int>(codes.size()), exchanges[i]);
    if (rc != 0 && first == 0) first = rc;
  }
  return first;
}

void ShutdownSessions(Store& store) {
  store.m_tradeLoginRetry.Shutdown();
  if (auto* s = dynamic_cast<MarketDataCallbacks*>(store.m_marketDataCallbacks.get())) s->Shutdown();
  if (auto* s = dynamic_cast<MarketDataCallbacks*>(store.m_creditMarketDataCallbacks.get())) s->Shutdown();
}

}  // namespace twap
