// Store: the one process-wide store of account and market data and owner of the broker
// API objects and their callback objects.
//
// Contract:
// - One instance, owned by the application (created before the login dialog, deleted at exit) and
//   handed by reference to every object and function that uses it; nothing looks it up. Tests make
//   a fresh one per test on the stack.
// - The containers (orders, positions, quotations, securities, ...) live in the manager, so a new
//   manager starts empty. Records never move once inserted; see account_containers.h for the
//   thread-safety of each container.
// - Flags and counters read by several threads are atomics. The request counter and the
//   order-reference counter hand out numbers with an atomic increment.
// - Single records written by a callback thread and read elsewhere (funds, login responses, the
//   connection information, inquiry answers) are GuardedRecords: read them as copies.
// - API objects are held as shared pointers to the abstract interfaces and swapped under a lock: a
//   thread that took a reference may finish its call even while the session is being re-created
//   (the released object then refuses the request with a negative result). The callback objects are
//   owned here for the whole life of the manager; the app installs its implementations (StockTradeCallbacks,
//   CreditTradeCallbacks, MarketDataCallbacks, ValueAddedCallbacks or test doubles).
// - Destruction order (at exit): release the API objects first (ReleaseApi joins their callback
//   threads), then destroy the manager; no other thread may use it then.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gateway/account_containers.h"
#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/api/value_added_api.h"
#include "gateway/login_retry.h"
#include "gateway/query_event.h"

namespace twap {

// The value-added session: its API object and callback object (started once, Part of the login).
struct ValueAddSession {
  std::shared_ptr<ValueAddedApi> m_api;
  std::unique_ptr<ValueAddedEvents> m_spi;
  // Held while the session is being started, so that two logins start it only once.
  std::mutex m_startLock;
};

class PositionMonitor;

// The threads of the position monitors of a store, joined by StopAllPositionMonitors.
struct PositionMonitorThreads {
  std::mutex lock;
  std::vector<std::pair<std::shared_ptr<PositionMonitor>, std::thread>> threads;  // guarded by lock
};

class Store {
 public:
  Store();
  virtual ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // 1. Version text.
  const std::string m_version = "4.0.2";

  // 2. Last request number used. Requests take NextRequestId().
  std::atomic<int> RequestCounter{0};
  int NextRequestId() { return RequestCounter.fetch_add(1) + 1; }

  // 3. Addresses (filled at start-up from address.ini; the login dialog may change them).
  std::string TradeAddress() const;
  std::string MdAddress() const;
  std::string CreditTradeAddress() const;
  std::string CreditMdAddress() const;
  void SetAddresses(std::string trade, std::string md, std::string creditTrade, std::string creditMd);
  void SetTradeAddress(std::string address);
  void SetCreditTradeAddress(std::string address);
  void SetMdAddress(std::string address);

  // 4. Connection flags. m_tradeLoggedIn is the one every query wrapper tests.
  std::atomic<int> m_tradeConnected{0};
  std::atomic<int> m_mdConnected{0};
  std::atomic<int> m_mdLoggedIn{0};
  std::atomic<int> m_tradeLoggedIn{0};
  // Each trader front's own connection; m_tradeConnected is the one of the account kind in use.
  std::atomic<int> m_stockFrontConnected{0};
  std::atomic<int> m_creditFrontConnected{0};
  // Chooses the account kind (the login's mode): sets the credit flag and takes the trading
  // connected flag from that kind's front.
  void UseCreditMode(bool credit);
  // The trading re-login after a reconnection, sent again while it is refused or unanswered.
  LoginRetry m_tradeLoginRetry;

  // 5. Last login error text (UTF-8).
  std::string LastLoginError() const;
  void SetLastLoginError(std::string text);

  // 6. Connection information of the trading front (64 bytes).
  GuardedRecord<ConnectionInfo> m_connectionInfo;

  // 7. API objects, login responses and callback objects.
  std::shared_ptr<StockTraderApi> StockApi() const;
  std::shared_ptr<CreditTraderApi> CreditApi() const;
  std::shared_ptr<MarketDataApi> MdApi() const;
  // Replace the API object; the previous one (if any) is released (ReleaseApi) first.
  void SetStockApi(std::shared_ptr<StockTraderApi> api);
  void SetCreditApi(std::shared_ptr<CreditTraderApi> api);
  void SetMdApi(std::shared_ptr<MarketDataApi> api);
  // Releases every API object (value-added included) and drops them: after it returns no callback
  // runs any more. Part of the exit procedure and of a cancelled login.
  void ReleaseAllApis();

  GuardedRecord<LoginResponse> m_loginResponse;        // stock
  GuardedRecord<LoginResponse> m_creditLoginResponse;  // credit
  // The login response of the account in use (credit when the credit flag is set).
  LoginResponse CurrentLoginResponse() const;

  // Callback objects (set once by the app before the APIs are created; live as long as the manager).
  std::unique_ptr<StockTraderEvents> m_tradeSpi;    // StockTradeCallbacks
  std::unique_ptr<CreditTraderEvents> m_mTradeSpi;  // CreditTradeCallbacks
  std::unique_ptr<MarketDataEvents> m_mdSpi;           // MarketDataCallbacks (stock market data)
  std::unique_ptr<MarketDataEvents> m_mdSpi2;          // MarketDataCallbacks (credit market data)

  // 8. Shareholder accounts and positions.
  ShareholderList m_shareholders{AccountKind::kStock};
  ShareholderList m_creditShareholders{AccountKind::kCredit};
  PositionStore m_positions;
  PositionStore m_creditPositions;

  // 9. Price-step tables: kind key -> (int -> row); the order-reference counter.
  void SetPriceTick(const std::string& kind, int index, const PriceTickRow& row);
  // A row of a price-tick answer: it replaces the row of its kind with the same range (every funds
  // refresh answers the whole table again), or is added after the kind's last row.
  void UpsertPriceTick(const PriceTickRow& row);
  std::optional<PriceTickRow> FindPriceTick(const std::string& kind, int index) const;
  std::vector<PriceTickRow> PriceTicksOf(const std::string& kind) const;
  size_t PriceTickKinds() const;
  // Starts at the highest order reference already used (login response); every order entry and
  // every cancel takes NextOrderRef().
  std::atomic<int> m_orderRefCounter{0};
  int NextOrderRef() { return m_orderRefCounter.fetch_add(1) + 1; }

  // 10. Funds and inquiry answers.
  GuardedRecord<FundRecord> m_fund;
  GuardedRecord<CreditFundRecord> m_creditFund;
  GuardedRecord<RealTimeMarginRecord> m_realTimeMargin;
  GuardedRecord<CreditInfoRecord> m_creditInfo;
  GuardedRecord<FastSystemFundBalance> m_jzFund;          // stock
  GuardedRecord<FastSystemFundBalance> m_creditJzFund;    // credit
  GuardedRecord<BankAccountFundRecord> m_bankFund;  // IsPresent(): the bank answer has arrived

  // 11. Own front and session numbers (from the login response).
  std::atomic<int> m_frontId{0};
  std::atomic<int> m_sessionId{0};

  // 12. Login state (1 logged in, 3 refused), security maps, subscribed codes, credit flag, maximum
  // order volumes, display language, configuration numbers, login texts, value-added session.
  std::atomic<int> m_loginState{0};
  // Successful trading logins of the account in use so far (the first one and every re-login);
  // whoever waits for the next login compares it.
  std::atomic<int> m_tradeLogins{0};
  SecurityStore m_securities;
  SecurityStore m_creditSecurities;
  // The security map of the mode in use.
  SecurityStore& Securities() { return m_creditMode ? m_creditSecurities : m_securities; }
  SubscribedCodes m_subscribedCodes;
  std::atomic<bool> m_creditMode{false};
  std::atomic<int> m_maxCreditBuyVolume{0};
  std::atomic<int> m_maxCreditSellVolume{0};
  std::atomic<int> m_maxBuyVolume{0};
  std::atomic<int> m_maxSellVolume{0};
  std::atomic<int> m_language{0};  // 0 Chinese, 1 English
  std::atomic<int> ShowMaxRows{50};
  // Start-up settings of config.ini, written once by the app before the sessions start.
  std::atomic<double> m_dThreshold1{0.0};  // COMM/YZ1 (percent)
  std::atomic<double> m_dThreshold2{0.0};  // COMM/YZ2
  std::atomic<double> m_dThreshold3{2.9};  // COMM/YZ3
  std::atomic<int> m_nSkipFirstTrigger{1};  // TRADE/SKIP
  std::atomic<bool> m_bShowHQ{false};       // COMM/ShowHQ
  std::atomic<bool> m_bRightHQ{false};      // COMM/isRightHQ
  std::atomic<int> m_nAccountUsing{2};      // address.ini NowUsing/AccountUsing
  std::string Account() const;
  void SetAccount(std::string account);
  // The password entered at login, kept only for re-login and the lock screen; wiped by
  // WipePassword (at exit) and never logged.
  std::string Password() const;
  void SetPassword(std::string password);
  void WipePassword();
  bool PasswordEquals(std::string_view candidate) const;  // constant time
  ValueAddSession m_valueAdd;

  // 13. Start-up: the query answers signal m_queryEvent while m_startupFlag is 1 (from the start
  // until the start-up sequence completes). The failure text (without stamp) of the latest start-up
  // run that failed, empty while it runs or after it succeeded.
  std::atomic<int> m_startupFlag{1};
  QueryEvent m_queryEvent;
  std::string StartupFailureText() const;
  void SetStartupFailureText(std::string text);

  // Process-wide containers.
  OrderStore m_orders;
  OrderStore m_creditOrders;
  QuoteStore m_quotes;
  PositionMonitorMap m_positionMonitors;
  // 1 while the positions tab exists; clearing it makes every monitor leave at its next wake-up.
  std::atomic<int> m_monitorsEnabled{1};
  PositionMonitorThreads m_monitorThreads;
  CommissionList m_commissions;
  CommissionList m_creditCommissions;
  RowList<ExchangeFeeRate> m_exchangeFees;
  RowList<ExchangeFeeRate> m_creditExchangeFees;
  TradeRowList m_tradeRows;
  TipFeed m_tipFeed;
  // Set when every position had its share of snapshots; the views clear it when they redraw.
  std::atomic<int> m_quotesChanged{0};
  std::atomic<double> m_repoInTransit{0.0};
  GuardedMap<double> m_repoAnswers;  // request number -> rows added up so far (answers in flight)
  std::atomic<double> m_totalAssets{0.0};
  void AddRepoInTransit(double value);

  // The order containers of the mode in use.
  OrderStore& Orders() { return m_creditMode ? m_creditOrders : m_orders; }
  PositionStore& Positions() { return m_creditMode ? m_creditPositions : m_positions; }

  // Strategy bookkeeping shared by the dispatch thread, the report routing and the export.
  struct StrategySysId {
    std::string orderKey;
    int strategyId = 0;
  };
  GuardedMap<StrategySysId> m_strategySysIds;  // exchange order number -> order and strategy
  GuardedMap<int> m_placedOrderKeys;           // OrderKey -> -1 when sent, +2 per later report
  GuardedMap<int> m_refusedOrderKeys;          // OrderKey -> request number, refused at entry
  // Strategy order entries sent and not yet reported, by request number: a refusal whose callback
  // carries no record still finds its order (and its volume goes back to the offset).
  GuardedMap<OrderEntryRecord> m_entriesInFlight;

  // Order entries. Null when the account has no shareholder account for the exchange. The order
  // reference is taken from the order-reference counter; codes '2', '3', '1'; '0' at 132.
  // Stock: a code beginning with 'H' keeps its last 5 characters; '1' at 100.
  std::unique_ptr<OrderEntryRecord> MakeOrderEntry(char exchange, std::string_view code, char side, double price,
                                                   int volume);
  std::unique_ptr<OrderEntryRecord> MakeCreditOrderEntry(char exchange, std::string_view code, char side,
                                                         double price, int volume);

  // The request counter file (req.dat in the working directory). Restore reads it back when it was
  // written today and is not empty; the counter never goes below a number already used in this run.
  // Save writes it (4 bytes, little-endian) atomically when the counter is non-zero. Both return
  // false on an I/O failure (Restore: also when the file was ignored).
  bool RestoreRequestCounter(const std::string& path = "req.dat");
  bool SaveRequestCounter(const std::string& path = "req.dat", std::string* error = nullptr) const;

 private:
  std::unique_ptr<OrderEntryRecord> MakeEntry(const ShareholderList& accounts, bool stock, char exchange,
                                              std::string_view code, char side, double price, int volume);

  mutable std::mutex m_textLock;  // addresses, texts
  std::string m_tradeAddress, m_mdAddress, m_creditTradeAddress, m_creditMdAddress;
  std::string m_lastLoginError;
  std::string m_account;
  std::string m_password;
  std::string m_startupFailure;

  mutable std::mutex m_apiLock;
  std::shared_ptr<StockTraderApi> m_stockApi;
  std::shared_ptr<CreditTraderApi> m_creditApi;
  std::shared_ptr<MarketDataApi> m_mdApi;

  mutable std::mutex m_priceTickLock;
  std::map<std::string, std::map<int, PriceTickRow>, std::less<>> m_priceTicks;
};

}  // namespace twap
