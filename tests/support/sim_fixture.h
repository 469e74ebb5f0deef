// Test fixture: a simulated broker on a manual clock with a small scenario, and recording
// callback objects for the four broker APIs.
//
// SimFixture writes the scenario into a fresh temporary folder, installs a ManualClock at the
// scenario's start time on a fixed trading day and opens the broker (kept alive by the fixture).
// Time moves only through Advance*, which also brings the broker's day up to the clock at once
// (the engine thread would do the same a moment later); the callbacks then arrive on the API
// objects' threads, so tests wait for them with the recorders' WaitFor (a generous real-time
// bound, never a sleep).
//
// Thread safety: the fixture is used from the test thread; the recorders may be read from it
// while the callback threads write them (they lock).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/api/value_added_api.h"
#include "platform/clock.h"
#include "sim/sim_broker.h"
#include "support/scenario_builder.h"

namespace twap::testing {

class SimFixture {
 public:
  // The small scenario: stock account 100001 / 123456 with funds 1,000,000 and positions
  // SH600000 20000 (15000 sellable) and SZ000001 150 (odd lot); credit account 200001 / 654321;
  // SH600000 (preclose 10.00, static book: asks 10.00..10.04, bids 9.99..9.95, 1000 shares at each
  // level), SZ000001 (12.00, same shape), SH688981 (STAR, 50.00), all published every 3 s at any
  // time of day (phase 2); fees: commission 0.0003 (minimum 5), stamp tax 0.0005, transfer 0.00001.
  static std::string SmallScenario();
  // The same, as parts a test can change before it takes the text.
  static ScenarioBuilder SmallScenarioParts();
  // The trading day of the fixture's manual clock (a Monday).
  static constexpr int kYear = 2026, kMonth = 3, kDay = 2;

  // `scenarioText`: the whole scenario (SmallScenario() + more sections or [faults] is typical).
  // `startSecond`: the clock's time of day at the start.
  explicit SimFixture(const std::string& scenarioText = SmallScenario(), int startSecond = 10 * 3600);
  ~SimFixture();
  SimFixture(const SimFixture&) = delete;
  SimFixture& operator=(const SimFixture&) = delete;

  const std::string& Folder() const { return m_folder; }
  const std::string& ScenarioPath() const { return m_path; }
  // "sim://" + the absolute scenario path.
  std::string Address() const { return "sim://" + m_path; }
  ManualClock& Clock() { return *m_clock; }
  sim::SimBroker& Broker() { return *m_broker; }
  // Ticks of the fixture's day at hh:mm:ss.
  static int64_t At(int hour, int minute, int second);

  void AdvanceMs(int64_t ms);
  void AdvanceSeconds(int64_t seconds) { AdvanceMs(seconds * 1000); }
  void AdvanceTo(int64_t ticks);

 private:
  std::string m_folder;
  std::string m_path;
  std::shared_ptr<ManualClock> m_clock;
  std::shared_ptr<sim::SimBroker> m_broker;
};

// Waits on the real clock (at most `realMs`) until `pred` holds; checks it under `mu`.
bool WaitUntil(std::mutex& mu, std::condition_variable& cv, const std::function<bool()>& pred, int realMs = 10'000);

// Everything a callback object saw, in order. `events` holds one short text per callback:
// "connected", "disconnected:REASON", "login:ERR", "logout:ERR", "insert_error:ERR",
// "cancel_error:ERR", "order:STATUS", "trade", "quote:CODE", "rsp:NAME:ROWS" for a finished list
// answer (NAME as the callback without OnRsp/OnRspQuery), "transfer:ERR", "transfer_report:STATUS",
// "error:ERR".
class CallbackRecorder {
 public:
  void Add(const std::string& event);
  std::vector<std::string> Events();
  bool Has(const std::string& event);
  int Count(const std::string& prefix);
  // Waits until `event` was seen `times` times (prefix match when it ends with '*').
  bool WaitFor(const std::string& event, int times = 1, int realMs = 10'000);
  void Clear();

  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::vector<std::string> errorTexts;  // UTF-8 texts of every non-zero error record
  std::vector<OrderRecord> orders;
  std::vector<TradeRecord> trades;
  std::vector<QuoteSnapshot> quotes;
  std::vector<PositionRecord> positions;
  std::vector<SecurityRecord> securities;
  std::vector<ShareholderAccount> shareholders;
  std::vector<LastLoginRecord> lastLogins;
  LoginResponse login{};
  FundRecord funds{};
  CreditFundRecord creditFunds{};
  CreditInfoRecord creditInfo{};
  MaxOrderVolumeRecord maxVolume{};
  FastSystemFundRecord jzFund{};
  BankAccountFundRecord bankFund{};
  // Rows of the list answer in progress, by callback name.
  std::vector<std::pair<std::string, int>> rowCounts;

  void Row(const std::string& name, bool present, const RspInfo* info, bool isLast);
  void Error(const RspInfo* info);
};

class StockCallbackRecorder : public StockTraderEvents, public CallbackRecorder {
 public:
  // Called on the callback thread after the connection is up (e.g. to log in from the callback).
  std::function<void()> onConnected;

  void OnFrontConnected() override;
  void OnFrontDisconnected(int reason) override;
  void OnRspError(const RspInfo* info, int requestId, bool isLast) override;
  void OnRspGetConnectionInfo(const ConnectionInfo* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspUserLogout(const LogoutRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspInsertOrder(const OrderEntryRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspCancelOrder(const CancelRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnOrderReport(const OrderRecord* rec) override;
  void OnTradeReport(const TradeRecord* rec) override;
  void OnTransferReport(const TransferReport* rec) override;
  void OnRspTransferFund(const InputTransferFundField* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspInquiryJZFund(const FastSystemFundRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspInquiryBankAccountFund(const BankAccountFundRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryMaxOrderVolume(const MaxOrderVolumeRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryPositions(const PositionRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryShareholderAccounts(const ShareholderAccount* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryCommissionRates(const CommissionRate* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryExchangeFeeRates(const ExchangeFeeRate* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryOrders(const OrderRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryTrades(const TradeRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQuerySecurities(const SecurityRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryFunds(const FundRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryPriceTicks(const PriceTickRow* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryRepoInTransit(const RepoInTransitRow* rec, const RspInfo* info, int requestId, bool isLast) override;
};

class CreditCallbackRecorder : public CreditTraderEvents, public CallbackRecorder {
 public:
  void OnFrontConnected() override;
  void OnFrontDisconnected(int reason) override;
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspInsertOrder(const OrderEntryRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnOrderReport(const OrderRecord* rec) override;
  void OnTradeReport(const TradeRecord* rec) override;
  void OnRspQueryFunds(const CreditFundRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryPositions(const PositionRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQuerySecurities(const SecurityRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryRealTimeMargin(const RealTimeMarginRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryNewShareInfo(const NewShareInfoRow* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryEligibleSecurities(const EligibleSecurityRow* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryNewShareQuota(const NewShareQuotaRow* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryCreditInfo(const CreditInfoRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryDebts(const DebtRow* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryFinancingPositions(const FinancingPositionRow* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryLendingPositions(const LendingPositionRow* rec, const RspInfo* info, int requestId, bool isLast) override;
};

class MarketDataCallbackRecorder : public MarketDataEvents, public CallbackRecorder {
 public:
  void OnFrontConnected() override;
  void OnFrontDisconnected(int reason) override;
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnDepthMarketData(const QuoteSnapshot* quote) override;
};

class ValueAddedCallbackRecorder : public ValueAddedEvents, public CallbackRecorder {
 public:
  void OnFrontConnected() override;
  void OnFrontDisconnected(int reason) override;
  void OnRspUserLogin(const VasLoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryLastLogin(const LastLoginRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
};

// Fills a trader login record.
LoginRecord MakeLogin(const std::string& account, const std::string& password);

// Starts `api` on `front` with `recorder` (private stream in `streamMode`) and logs in as the small
// scenario's stock account 100001 with request number `requestId`; waits for the connection and the
// accepted login.
::testing::AssertionResult StartAndLogIn(StockTraderApi& api, StockCallbackRecorder& recorder, const std::string& front,
                                         int requestId, int streamMode = 1);

// A day order at a limit price (price kind '2', time condition '3', volume condition '1') of
// `investor` on the Shanghai exchange; the shareholder account is left empty.
OrderEntryRecord LimitOrderEntry(const char* investor, const char* code, char side, double price, int32_t volume,
                                 int32_t orderRef);

}  // namespace twap::testing
