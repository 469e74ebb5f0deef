/*
 * Runs a simulated broker for a test and turns its callbacks into records that the test can wait
 * for. The fixture writes a scenario file, installs a manual clock and opens the broker on both;
 * advancing the clock then makes the broker catch up. Callback objects first store a copy of the
 * record they keep, then add a short event text, and that event wakes the waiting test. Both steps
 * share one mutex, which is not recursive, so it is released between them. The helpers at the end
 * log a stock session in and build order records.
 */
#include "support/sim_fixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace twap::testing {

ScenarioBuilder SimFixture::SmallScenarioParts() {
  ScenarioBuilder b;
  b.Clock("10:00:00", "1", "7");
  // The Set calls that follow add keys to the section StockAccount has just made. Its two usual
  // shareholder accounts are replaced by the list of three, since setting a key again overwrites
  // its value.
  b.StockAccount("1000000", "SH600000:20000:15000, SZ000001:150:150")
      .Set("account.100001", "bank", "50000")
      .Set("account.100001", "fast", "20000")
      .Set("account.100001", "shareholders", "1:A000000001, 2:0000000001, 4:0000000002")
      .Set("account.100001", "last_login",
           "20260226 09:01:02 10.0.0.5 00-11-22-33-44-55, 20260227 14:30:00 10.0.0.6 00-11-22-33-44-66");
  // The adjacent literals join into one string, so each key needs its own \n or it would run into
  // the next one.
  b.Lines("account.200001",
          "password = 654321\nkind = credit\nfunds = 500000\ncredit_limit = 100000\n"
          "shareholders = 1:E000000001, 2:0600000001\npositions = SH600000:10000:10000\nlending = SH600000:5000\n");
  // Written out instead of using WalkSecurity, which would make the price a random walk; tests can
  // count on a book that stays around the preclose.
  b.Lines("security.SH600000", "name = 浦发银行\npreclose = 10.00\ndepth = 1000\nphase = 2\n");
  b.Lines("security.SZ000001", "name = 平安银行\npreclose = 12.00\ndepth = 1000\nphase = 2\n");
  b.Lines("security.SH688981", "name = 中芯国际\nboard = star\npreclose = 50.00\ndepth = 1000\nphase = 2\n");
  return b.StandardFees();
}

std::string SimFixture::SmallScenario() { return SmallScenarioParts().Text(); }

int64_t SimFixture::At(int hour, int minute, int second) { return FromLocal(kYear, kMonth, kDay, hour, minute, second); }

// The file must exist and the clock must be installed before the broker is opened. startSecond is
// split into hours, minutes and seconds: 34215 gives 34215 / 3600 = 9, 570 % 60 = 30 and 34215 %
// 60 = 15, so 09:30:15.
SimFixture::SimFixture(const std::string& scenarioText, int startSecond) {
  // The process id keeps test programs running side by side apart, and the counter does so for
  // several fixtures in one program.
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("twap_sim_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Process ids are reused, so a folder left by an earlier run may have the same name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  m_folder = dir.string();
  m_path = (dir / "scenario.ini").string();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the broker reads it.
  std::ofstream(m_path) << scenarioText;
  m_clock = std::make_shared<ManualClock>(At(startSecond / 3600, startSecond / 60 % 60, startSecond % 60));
  InstallClock(m_clock);
  std::string error;
  m_broker = sim::SimBroker::Open(m_path, &error);
  // A constructor cannot return a failure, and Broker() dereferences the pointer unchecked, so a
  // scenario that does not open ends the test program with the broker's message.
  if (!m_broker) {
    std::fprintf(stderr, "SimFixture: %s\n", error.c_str());
    std::abort();
  }
}

// The fixture lets go of the broker before deleting the folder its scenario lies in. The
// error_code form of remove_all reports a failed delete instead of throwing, and an exception
// leaving a destructor would end the program.
SimFixture::~SimFixture() {
  m_broker.reset();
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
}

// The clock moves first because Sync works up to the clock's time; in the other order the broker
// would stay one step behind.
void SimFixture::AdvanceMs(int64_t ms) {
  m_clock->AdvanceMs(ms);
  m_broker->Sync();
}

// Takes an absolute time, such as At(10, 0, 3), where AdvanceMs takes a distance.
void SimFixture::AdvanceTo(int64_t ticks) {
  m_clock->AdvanceTo(ticks);
  m_broker->Sync();
}

// The predicate is tested before the first sleep, so something that happened before the call is
// not missed. False means that it still did not hold when the time ran out. It runs with mu held
// and must not call anything that locks mu again, such as Count.
bool WaitUntil(std::mutex& mu, std::condition_variable& cv, const std::function<bool()>& pred, int realMs) {
  std::unique_lock<std::mutex> lock(mu);
  return cv.wait_for(lock, std::chrono::milliseconds(realMs), pred);
}

// Locks mu itself, so the caller must not hold it. Callbacks that keep a record store it before
// calling this, so a test woken by the event can read the record at once.
void CallbackRecorder::Add(const std::string& event) {
  std::lock_guard<std::mutex> lock(mu);
  events.push_back(event);
  cv.notify_all();
}

std::vector<std::string> CallbackRecorder::Events() {
  std::lock_guard<std::mutex> lock(mu);
  return events;
}

// Goes through Count, so a trailing '*' works as a prefix here too.
bool CallbackRecorder::Has(const std::string& event) { return Count(event) > 0; }

namespace {
// A trailing '*' compares only what stands before it: "order:*" matches any order status, while
// "login:0" matches only itself. "*" alone compares nothing and so matches every event. An event
// shorter than the prefix does not match.
bool Matches(const std::string& e, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*') return e.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return e == pattern;
}
}  // namespace

int CallbackRecorder::Count(const std::string& pattern) {
  std::lock_guard<std::mutex> lock(mu);
  int n = 0;
  for (const std::string& e : events) n += Matches(e, pattern) ? 1 : 0;
  return n;
}

// Counts everything since the start or the last Clear, not since the call: after two trades,
// waiting for one more means times = 3. The counting is repeated here because the predicate
// already holds mu, which Count would lock again.
bool CallbackRecorder::WaitFor(const std::string& pattern, int times, int realMs) {
  return WaitUntil(mu, cv, [&] {
    int n = 0;
    for (const std::string& e : events) n += Matches(e, pattern) ? 1 : 0;
    return n >= times;
  }, realMs);
}

// Empties the events and the record lists. The single records such as login and funds keep their
// last values, and so do the row counts, so a list answer that is under way goes on counting.
void CallbackRecorder::Clear() {
  std::lock_guard<std::mutex> lock(mu);
  events.clear();
  errorTexts.clear();
  orders.clear();
  trades.clear();
  quotes.clear();
  positions.clear();
  securities.clear();
  shareholders.clear();
  lastLogins.clear();
}

// A null record and error number 0 both mean no error, and nothing is added. It locks mu, so call
// it before taking the lock.
void CallbackRecorder::Error(const RspInfo* info) {
  if (info && info->m_errorId != 0) {
    std::lock_guard<std::mutex> lock(mu);
    errorTexts.push_back(TextOf(info->m_errorMsg));
  }
}

// Called once for each callback of a list answer, and adds one event when the last one arrives.
// Three position rows give "rsp:Positions:3"; a single last callback without a record gives
// "rsp:Positions:0"; with error 5 it would be "rsp:Positions:0:err5".
void CallbackRecorder::Row(const std::string& name, bool present, const RspInfo* info, bool isLast) {
  Error(info);
  int rows = 0;
  {
    std::lock_guard<std::mutex> lock(mu);
    // The search is by name and not by request number, so two answers of the same kind that
    // overlap would share one count.
    auto it = rowCounts.begin();
    for (; it != rowCounts.end(); ++it) {
      if (it->first == name) break;
    }
    // Inserting may move the vector's storage, so the iterator is taken from the result of insert.
    if (it == rowCounts.end()) it = rowCounts.insert(rowCounts.end(), {name, 0});
    if (present) ++it->second;
    rows = it->second;
    // Removing the entry makes the next answer of this name start from 0. The count was copied out
    // above because the iterator is invalid after this.
    if (isLast) rowCounts.erase(it);
  }
  // Outside the locked scope, since Add takes mu again.
  if (isLast) {
    int err = info ? info->m_errorId : 0;
    Add("rsp:" + name + ":" + std::to_string(rows) + (err ? ":err" + std::to_string(err) : ""));
  }
}

namespace {
// A missing record gives -1, so "login:0" stands only for an answer that carried error number 0.
std::string Err(const RspInfo* info) { return std::to_string(info ? info->m_errorId : -1); }
}  // namespace

// ----- stock -----
void StockCallbackRecorder::OnFrontConnected() {
  // The event comes first, so a test waiting for "connected" may go on while onConnected is still
  // running. mu is free at that point, so the function may use this recorder.
  Add("connected");
  if (onConnected) onConnected();
}
void StockCallbackRecorder::OnFrontDisconnected(int reason) { Add("disconnected:" + std::to_string(reason)); }
void StockCallbackRecorder::OnRspError(const RspInfo* info, int, bool) {
  Error(info);
  Add("error:" + Err(info));
}
void StockCallbackRecorder::OnRspGetConnectionInfo(const ConnectionInfo* rec, const RspInfo* info, int, bool isLast) {
  Row("GetConnectionInfo", rec != nullptr, info, isLast);
}
// An answer without a record leaves login as it was, so check the event before reading it.
void StockCallbackRecorder::OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int, bool) {
  Error(info);
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    login = *rec;
  }
  Add("login:" + Err(info));
}
// Keeps the number only; the text of a refused logout does not go to errorTexts.
void StockCallbackRecorder::OnRspUserLogout(const LogoutRecord*, const RspInfo* info, int, bool) { Add("logout:" + Err(info)); }
void StockCallbackRecorder::OnRspInsertOrder(const OrderEntryRecord*, const RspInfo* info, int, bool) {
  Error(info);
  Add("insert_error:" + Err(info));
}
void StockCallbackRecorder::OnRspCancelOrder(const CancelRecord*, const RspInfo* info, int, bool) {
  Error(info);
  Add("cancel_error:" + Err(info));
}
// The copy lets the test read the report after the callback has returned. The scope closes before
// Add, which locks mu itself.
void StockCallbackRecorder::OnOrderReport(const OrderRecord* rec) {
  {
    std::lock_guard<std::mutex> lock(mu);
    orders.push_back(*rec);
  }
  Add(std::string("order:") + rec->m_orderStatus);
}
void StockCallbackRecorder::OnTradeReport(const TradeRecord* rec) {
  {
    std::lock_guard<std::mutex> lock(mu);
    trades.push_back(*rec);
  }
  Add("trade");
}
void StockCallbackRecorder::OnTransferReport(const TransferReport* rec) { Add(std::string("transfer_report:") + rec->m_status); }
void StockCallbackRecorder::OnRspTransferFund(const InputTransferFundField*, const RspInfo* info, int, bool) {
  Error(info);
  Add("transfer:" + Err(info));
}
// Each row overwrites jzFund, so only the last one remains, while the event still gives the number
// of rows.
void StockCallbackRecorder::OnRspInquiryJZFund(const FastSystemFundRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    jzFund = *rec;
  }
  Row("InquiryJZFund", rec != nullptr, info, isLast);
}
void StockCallbackRecorder::OnRspInquiryBankAccountFund(const BankAccountFundRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    bankFund = *rec;
  }
  Row("InquiryBankAccountFund", rec != nullptr, info, isLast);
}
void StockCallbackRecorder::OnRspQueryMaxOrderVolume(const MaxOrderVolumeRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    maxVolume = *rec;
  }
  Row("MaxOrderVolume", rec != nullptr, info, isLast);
}
// Rows pile up over several answers until Clear: two queries of two rows leave four in positions,
// though each event says "rsp:Positions:2".
void StockCallbackRecorder::OnRspQueryPositions(const PositionRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    positions.push_back(*rec);
  }
  Row("Positions", rec != nullptr, info, isLast);
}
void StockCallbackRecorder::OnRspQueryShareholderAccounts(const ShareholderAccount* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    shareholders.push_back(*rec);
  }
  Row("ShareholderAccounts", rec != nullptr, info, isLast);
}
// Only the number of rows is kept, not their contents.
void StockCallbackRecorder::OnRspQueryCommissionRates(const CommissionRate* rec, const RspInfo* info, int, bool isLast) {
  Row("CommissionRates", rec != nullptr, info, isLast);
}
void StockCallbackRecorder::OnRspQueryExchangeFeeRates(const ExchangeFeeRate* rec, const RspInfo* info, int, bool isLast) {
  Row("ExchangeFeeRates", rec != nullptr, info, isLast);
}
// These rows are counted but not added to orders, which therefore holds only what came through
// OnOrderReport.
void StockCallbackRecorder::OnRspQueryOrders(const OrderRecord* rec, const RspInfo* info, int, bool isLast) {
  Row("Orders", rec != nullptr, info, isLast);
}
// Likewise, trades holds only the rows of OnTradeReport.
void StockCallbackRecorder::OnRspQueryTrades(const TradeRecord* rec, const RspInfo* info, int, bool isLast) {
  Row("Trades", rec != nullptr, info, isLast);
}
void StockCallbackRecorder::OnRspQuerySecurities(const SecurityRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    securities.push_back(*rec);
  }
  Row("Securities", rec != nullptr, info, isLast);
}
// Overwrites funds with the latest row, so a test reads the current figures after waiting for
// "rsp:Funds:1".
void StockCallbackRecorder::OnRspQueryFunds(const FundRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    funds = *rec;
  }
  Row("Funds", rec != nullptr, info, isLast);
}
void StockCallbackRecorder::OnRspQueryPriceTicks(const PriceTickRow* rec, const RspInfo* info, int, bool isLast) {
  Row("PriceTicks", rec != nullptr, info, isLast);
}
void StockCallbackRecorder::OnRspQueryRepoInTransit(const RepoInTransitRow* rec, const RspInfo* info, int, bool isLast) {
  Row("RepoInTransit", rec != nullptr, info, isLast);
}

// ----- credit -----
void CreditCallbackRecorder::OnFrontConnected() { Add("connected"); }
void CreditCallbackRecorder::OnFrontDisconnected(int reason) { Add("disconnected:" + std::to_string(reason)); }
void CreditCallbackRecorder::OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int, bool) {
  Error(info);
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    login = *rec;
  }
  Add("login:" + Err(info));
}
void CreditCallbackRecorder::OnRspInsertOrder(const OrderEntryRecord*, const RspInfo* info, int, bool) {
  Error(info);
  Add("insert_error:" + Err(info));
}
// Same order as in the stock recorder: the copy is stored, the lock is released, then the event is
// added.
void CreditCallbackRecorder::OnOrderReport(const OrderRecord* rec) {
  {
    std::lock_guard<std::mutex> lock(mu);
    orders.push_back(*rec);
  }
  Add(std::string("order:") + rec->m_orderStatus);
}
void CreditCallbackRecorder::OnTradeReport(const TradeRecord* rec) {
  {
    std::lock_guard<std::mutex> lock(mu);
    trades.push_back(*rec);
  }
  Add("trade");
}
// The event has the same name as the stock one, but the record goes to creditFunds; funds stays
// untouched on a credit recorder.
void CreditCallbackRecorder::OnRspQueryFunds(const CreditFundRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    creditFunds = *rec;
  }
  Row("Funds", rec != nullptr, info, isLast);
}
// Counts the rows only, so positions stays empty here, unlike on the stock recorder.
void CreditCallbackRecorder::OnRspQueryPositions(const PositionRecord* rec, const RspInfo* info, int, bool isLast) {
  Row("Positions", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQuerySecurities(const SecurityRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    securities.push_back(*rec);
  }
  Row("Securities", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQueryRealTimeMargin(const RealTimeMarginRecord* rec, const RspInfo* info, int, bool isLast) {
  Row("RealTimeMargin", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQueryNewShareInfo(const NewShareInfoRow* rec, const RspInfo* info, int, bool isLast) {
  Row("NewShareInfo", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQueryEligibleSecurities(const EligibleSecurityRow* rec, const RspInfo* info, int, bool isLast) {
  Row("EligibleSecurities", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQueryNewShareQuota(const NewShareQuotaRow* rec, const RspInfo* info, int, bool isLast) {
  Row("NewShareQuota", rec != nullptr, info, isLast);
}
// Keeps the last row, which can be read once "rsp:CreditInfo:1" has arrived.
void CreditCallbackRecorder::OnRspQueryCreditInfo(const CreditInfoRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    creditInfo = *rec;
  }
  Row("CreditInfo", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQueryDebts(const DebtRow* rec, const RspInfo* info, int, bool isLast) {
  Row("Debts", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQueryFinancingPositions(const FinancingPositionRow* rec, const RspInfo* info, int, bool isLast) {
  Row("FinancingPositions", rec != nullptr, info, isLast);
}
void CreditCallbackRecorder::OnRspQueryLendingPositions(const LendingPositionRow* rec, const RspInfo* info, int, bool isLast) {
  Row("LendingPositions", rec != nullptr, info, isLast);
}

// ----- market data -----
void MarketDataCallbackRecorder::OnFrontConnected() { Add("connected"); }
void MarketDataCallbackRecorder::OnFrontDisconnected(int reason) { Add("disconnected:" + std::to_string(reason)); }
void MarketDataCallbackRecorder::OnRspUserLogin(const LoginResponse*, const RspInfo* info, int, bool) {
  if (info) {
    std::lock_guard<std::mutex> lock(mu);
    errorTexts.push_back(TextOf(info->m_errorMsg));
  }
  Add("login:" + Err(info));
}
// Stores each quote before its event. Waiting for "quote:*" accepts any security, and "quote:"
// with a code accepts just that one.
void MarketDataCallbackRecorder::OnDepthMarketData(const QuoteSnapshot* q) {
  {
    std::lock_guard<std::mutex> lock(mu);
    quotes.push_back(*q);
  }
  Add("quote:" + std::string(RawOf(q->m_code)));
}

// ----- value-added -----
void ValueAddedCallbackRecorder::OnFrontConnected() { Add("connected"); }
void ValueAddedCallbackRecorder::OnFrontDisconnected(int reason) { Add("disconnected:" + std::to_string(reason)); }
// The response has a type of its own that does not fit login, so only the error number and text
// are kept.
void ValueAddedCallbackRecorder::OnRspUserLogin(const VasLoginResponse*, const RspInfo* info, int, bool) {
  Error(info);
  Add("login:" + Err(info));
}
// Rows are collected in the order they arrive, and the event follows the last one.
void ValueAddedCallbackRecorder::OnRspQueryLastLogin(const LastLoginRecord* rec, const RspInfo* info, int, bool isLast) {
  if (rec) {
    std::lock_guard<std::mutex> lock(mu);
    lastLogins.push_back(*rec);
  }
  Row("LastLogin", rec != nullptr, info, isLast);
}

// The braces zero the record, so every field not set here is empty or 0.
LoginRecord MakeLogin(const std::string& account, const std::string& password) {
  LoginRecord r{};
  SetRaw(r.m_account, account);
  r.m_accountKind = '0';
  SetRaw(r.m_password, password);
  SetRaw(r.m_productName, "TWAP");
  SetRaw(r.m_productName2, "TWAP");
  r.m_flag428 = '0';
  return r;
}

::testing::AssertionResult StartAndLogIn(StockTraderApi& api, StockCallbackRecorder& recorder, const std::string& front,
                                         int requestId, int streamMode) {
  // The recorder, the address and the stream mode are set before StartApi, because callbacks may
  // come on another thread as soon as it runs.
  api.RegisterCallbacks(&recorder);
  api.RegisterFrontAddress(front.c_str());
  api.SubscribePrivateStream(streamMode);
  if (const int started = api.StartApi(); started != 0) return ::testing::AssertionFailure() << "StartApi gave " << started;
  // Looks at all events the recorder holds, so one that has already seen a connection passes at
  // once; call Clear before using a recorder again.
  if (!recorder.WaitFor("connected")) return ::testing::AssertionFailure() << "not connected to " << front;
  LoginRecord login = MakeLogin("100001", "123456");
  if (const int sent = api.UserLogin(&login, requestId); sent != 0)
    return ::testing::AssertionFailure() << "UserLogin gave " << sent;
  // Waits only for acceptance. A refused login adds a different event, so the failure shows after
  // the whole default wait of 10 seconds.
  if (!recorder.WaitFor("login:0")) return ::testing::AssertionFailure() << "the login was not accepted";
  return ::testing::AssertionSuccess();
}

// The exchange is fixed, so an order for a Shenzhen security needs m_exchange changed in the
// result. Fields not set here are zero.
OrderEntryRecord LimitOrderEntry(const char* investor, const char* code, char side, double price, int32_t volume,
                                 int32_t orderRef) {
  OrderEntryRecord e{};
  e.m_exchange = '1';
  SetRaw(e.m_investorId, investor);
  SetRaw(e.m_code, code);
  e.m_side = side;
  e.m_price = price;
  e.m_volume = volume;
  e.m_priceKind = '2';
  e.m_timeCondition = '3';
  e.m_volumeCondition = '1';
  e.m_orderRef = orderRef;
  return e;
}

}  // namespace twap::testing
