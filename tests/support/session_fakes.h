// Test doubles of the broker API objects that record what the sessions send, and a fixture with a
// fresh store, the session callback objects, a manual clock and a recording main window
// (support/recording_window.h).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/store.h"
#include "gateway/session_posting.h"
#include "gateway/sessions.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/messages.h"
#include "support/log_lines.h"
#include "support/recording_window.h"

namespace twap::testing {

// requestId stays 0 for subscriptions, because those calls carry no id, while codes and exchange
// stay empty for the other requests.
struct SentRequest {
  std::string what;
  int requestId = 0;
  std::vector<std::string> codes;  // subscriptions
  char exchange = 0;
};

// The lock lets one thread record a request while another reads the log.
class RequestLog {
 public:
  void Add(SentRequest r) {
    std::lock_guard<std::mutex> lock(m_mu);
    m_sent.push_back(std::move(r));
  }
  // Gives a copy made under the lock, so the caller can walk through it while further requests are
  // added.
  std::vector<SentRequest> Sent() const {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_sent;
  }
  // Reads through Sent(), which locks and unlocks by itself. Taking m_mu here as well would
  // deadlock, since std::mutex is not recursive.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& r : Sent()) out.push_back(r.what);
    return out;
  }
  // Read without the lock, so set it before another thread starts sending.
  int result = 0;  // what every request returns

 private:
  mutable std::mutex m_mu;
  std::vector<SentRequest> m_sent;
};

// #Name turns the method name into the logged text: TWAP_FAKE_REQ(QueryFunds, QueryFundsRequest)
// logs "QueryFunds". The request record is dropped, and the class using the macro must have a
// member called log.
#define TWAP_FAKE_REQ(Name, Rec) \
  int Name(const Rec*, int id) override { log.Add({#Name, id}); return log.result; }

// The callback pointer is dropped on registration, so no answer ever comes from this object; a
// test has to call the callback objects itself.
class FakeStockApi : public StockTraderApi {
 public:
  RequestLog log;
  LoginRecord lastLogin{};
  void ReleaseApi() override {}
  void RegisterCallbacks(StockTraderEvents*) override {}
  void RegisterFrontAddress(const char*) override {}
  void SubscribePrivateStream(int) override {}
  void SubscribePublicStream(int) override {}
  int StartApi() override { return 0; }
  // Answers 0 even when log.result is set to a failure.
  int GetConnectionInfo(int id) override { log.Add({"GetConnectionInfo", id}); return 0; }
  // The record is copied before the log entry is added, so a test that sees "UserLogin" in the log
  // also finds lastLogin filled.
  int UserLogin(const LoginRecord* r, int id) override { lastLogin = *r; log.Add({"UserLogin", id}); return log.result; }
  TWAP_FAKE_REQ(UserLogout, LogoutRecord)
  int InsertOrder(const OrderEntryRecord* e, int id) override {
    {
      // The entry is stored before the request is logged, so whoever sees "InsertOrder" in the log
      // finds its entry, also when log.result refuses it. The scope ends first so that the two
      // mutexes are never held together.
      std::lock_guard<std::mutex> lock(entriesMu);
      entries.push_back(*e);
    }
    log.Add({"InsertOrder", id});
    return log.result;
  }
  std::vector<OrderEntryRecord> Entries() {
    std::lock_guard<std::mutex> lock(entriesMu);
    return entries;
  }
  std::mutex entriesMu;
  std::vector<OrderEntryRecord> entries;
  TWAP_FAKE_REQ(CancelOrder, CancelRecord)
  TWAP_FAKE_REQ(QueryFunds, QueryFundsRequest)
  TWAP_FAKE_REQ(QueryPositions, QueryPositionsRequest)
  TWAP_FAKE_REQ(QueryShareholderAccounts, QueryShareholderAccountsRequest)
  TWAP_FAKE_REQ(QueryCommissionRates, QueryCommissionRatesRequest)
  TWAP_FAKE_REQ(QueryExchangeFeeRates, QueryExchangeFeeRatesRequest)
  TWAP_FAKE_REQ(QueryOrders, QueryOrdersRequest)
  TWAP_FAKE_REQ(QueryTrades, QueryTradesRequest)
  TWAP_FAKE_REQ(QuerySecurities, QuerySecuritiesRequest)
  TWAP_FAKE_REQ(QueryMaxOrderVolume, MaxOrderVolumeRecord)
  TWAP_FAKE_REQ(InquiryJZFund, InquiryFundRequest)
  TWAP_FAKE_REQ(InquiryBankAccountFund, InquiryFundRequest)
  TWAP_FAKE_REQ(TransferFund, InputTransferFundField)
  TWAP_FAKE_REQ(QueryPriceTicks, QueryPriceTicksRequest)
  TWAP_FAKE_REQ(QueryRepoInTransit, QueryRepoInTransitRequest)
};

class FakeMarketDataApi : public MarketDataApi {
 public:
  RequestLog log;
  // Separate from the login result, which is fixed at 0, so a test can refuse subscriptions on a
  // session that logged in normally.
  int subscribeResult = 0;
  void ReleaseApi() override {}
  void RegisterCallbacks(MarketDataEvents*) override {}
  void RegisterFrontAddress(const char*) override {}
  int StartApi() override { return 0; }
  int UserLogin(const LoginRecord*, int id) override { log.Add({"UserLogin", id}); return 0; }
  int UserLogout(const LogoutRecord*, int id) override { log.Add({"UserLogout", id}); return 0; }
  int SubscribeMarketData(char* codes[], int count, char exchange) override {
    return Record("Subscribe", codes, count, exchange);
  }
  int UnsubscribeMarketData(char* codes[], int count, char exchange) override {
    return Record("Unsubscribe", codes, count, exchange);
  }

 private:
  // Copies the codes into strings, so the log does not depend on the caller's array afterwards. A
  // count of 0 still logs a request, with no codes.
  int Record(const char* what, char* codes[], int count, char exchange) {
    SentRequest r{what, 0, {}, exchange};
    for (int i = 0; i < count; ++i) r.codes.push_back(codes[i]);
    log.Add(r);
    return subscribeResult;
  }
};

// A fresh store with the session callback objects and fake API objects, a manual clock on
// 2026-12-14 09:30:00, an empty log queue and a recording main window (not attached yet).
class SessionFixture : public ::testing::Test {
 protected:
  // The clock and the log queue are shared by the whole process, so both are reset before the
  // session callbacks are installed.
  void SetUp() override {
    m_clock = std::make_shared<ManualClock>(FromLocal(2026, 12, 14, 9, 30, 0));
    InstallClock(m_clock);
    ClearLogQueue();
    InstallSessionCallbacks(m_store);
    m_stock = std::make_shared<FakeStockApi>();
    m_marketData = std::make_shared<FakeMarketDataApi>();
    m_store.SetStockApi(m_stock);
    m_store.SetMarketDataSessionApi(m_marketData);
  }
  // The sessions are shut down while the window and the API objects are still in place. The system
  // clock goes back last, so a later test does not inherit this manual one.
  void TearDown() override {
    ShutdownSessions(m_store);
    DetachMainWindow(m_store);
    m_store.ReleaseAllApis();
    InstallClock(std::make_shared<SystemClock>());
  }
  void Attach() { AttachMainWindow(m_store, m_window.Handle()); }
  int Deliver() { return m_loop.ProcessPending(); }
  std::vector<std::string> Log() {
    return AllLogLines();
  }
  // An accepted login whose default trading day is the date of the fixture's clock.
  LoginResponse Login(const char* tradingDay = "20261214") {
    LoginResponse r{};
    SetRaw(r.m_account, "100001");
    r.m_frontId = 1;
    r.m_sessionId = 7;
    r.m_maxOrderRef = 40;
    SetRaw(r.m_tradingDay, tradingDay);
    SetRaw(r.m_investorId, "100001");
    return r;
  }

  Store m_store;
  std::shared_ptr<ManualClock> m_clock;
  std::shared_ptr<FakeStockApi> m_stock;
  std::shared_ptr<FakeMarketDataApi> m_marketData;
  MessageLoop m_loop;
  // Must stay declared after m_loop: it takes the loop's address, and members are destroyed in
  // reverse order, so the window goes first.
  RecordingWindow m_window{&m_loop};
};

inline RspInfo Rsp(int id, const char* utf8Text = "") {
  RspInfo r{};
  r.m_errorId = id;
  SetText(r.m_errorMsg, utf8Text);
  return r;
}

}  // namespace twap::testing
