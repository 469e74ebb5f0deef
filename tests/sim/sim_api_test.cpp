// The simulated broker through the broker api: sessions, order life cycles, every query, faults,
// transfers, the value-added service and a whole small day.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/broker_factory.h"
#include "gateway/store_keys.h"
#include "sim/callback_thread.h"
#include "sim/sim_apis.h"
#include "support/sim_fixture.h"

namespace twap::sim {
namespace {

using testing::CallbackRecorder;
using testing::CreditCallbackRecorder;
using testing::MarketDataCallbackRecorder;
using testing::SimFixture;
using testing::StockCallbackRecorder;
using testing::ValueAddedCallbackRecorder;

// Drives the simulated broker through the api objects a client would use. The fixture opens a
// scenario under a clock that the tests move by hand; helpers create an api object, start it and
// log it in, and a recorder turns each callback into an event text that the test waits for.
// Callbacks arrive on another thread, so a test waits for the event first and then reads the
// recorded fields, mostly under the recorder's lock. The tests at the end cover the installed
// clock, the shared callback thread and the factories, which are process-wide state and have to be
// put back afterwards.
class SimApiTest : public ::testing::Test {
 protected:
  // Derived fixtures pass the small scenario with sections appended, because the text has to be
  // complete before the broker opens it. The start is in seconds of the day: 10 * 3600 is
  // 10:00:00.
  explicit SimApiTest(std::string scenario = SimFixture::SmallScenario(), int start = 10 * 3600)
      : m_fixture(scenario, start) {}

  // Connects and logs in a stock trader API.
  std::unique_ptr<StockTraderApi> Stock(StockCallbackRecorder& recorder, const std::string& account = "100001",
                                                          const std::string& password = "123456") {
    auto api = CreateSimStockTraderApi();
    // Callbacks and address are set before StartApi, since the connected event can arrive as soon
    // as the api starts and would otherwise have nobody to record it.
    api->RegisterCallbacks(&recorder);
    api->RegisterFrontAddress(m_fixture.Address().c_str());
    EXPECT_EQ(api->StartApi(), 0);
    EXPECT_TRUE(recorder.WaitFor("connected"));
    LoginRecord login = testing::MakeLogin(account, password);
    EXPECT_EQ(api->UserLogin(&login, ++m_req), 0);
    // Any login result ends the wait, so tests of refused logins can use this helper too and then
    // check the code themselves.
    EXPECT_TRUE(recorder.WaitFor("login:*"));
    return api;
  }
  std::unique_ptr<MarketDataApi> MarketData(MarketDataCallbackRecorder& recorder, std::vector<std::string> codes = {"600000"}) {
    auto api = CreateSimMarketDataApi();
    api->RegisterCallbacks(&recorder);
    api->RegisterFrontAddress(m_fixture.Address().c_str());
    EXPECT_EQ(api->StartApi(), 0);
    EXPECT_TRUE(recorder.WaitFor("connected"));
    // The market data login names no account: a zeroed record is answered with code 0.
    LoginRecord zero{};
    EXPECT_EQ(api->UserLogin(&zero, ++m_req), 0);
    EXPECT_TRUE(recorder.WaitFor("login:0"));
    Subscribe(*api, std::move(codes));
    return api;
  }
  void Subscribe(MarketDataApi& api, std::vector<std::string> codes) {
    std::vector<char*> ptrs;
    // The pointers lead into the strings of the by-value parameter, so they are valid until this
    // function returns and no longer.
    for (std::string& c : codes) ptrs.push_back(c.data());
    EXPECT_EQ(api.SubscribeMarketData(ptrs.data(), static_cast<int>(ptrs.size()), '1'), 0);
  }
  // Builds an order entry for account 100001 with a fresh order reference. The shareholder id
  // follows the exchange, '1' taking the A account and any other value the numeric one, so a
  // caller that trades on exchange '2' has to pass both the code and the exchange.
  OrderEntryRecord Entry(char side, double price, int volume, const std::string& code = "600000", char exchange = '1') {
    OrderEntryRecord e{};
    e.m_exchange = exchange;
    SetRaw(e.m_investorId, "100001");
    SetRaw(e.m_shareholderId, exchange == '1' ? "A000000001" : "0000000001");
    SetRaw(e.m_code, code);
    e.m_side = side;
    e.m_price = price;
    e.m_volume = volume;
    e.m_priceKind = '2';
    e.m_timeCondition = '3';
    e.m_volumeCondition = '1';
    // Orders and cancels draw from the same counter, so no two of them in one test share a
    // reference.
    e.m_orderRef = ++m_ref;
    e.m_flag100 = '1';
    e.m_flag132 = '0';
    SetRaw(e.m_remark, "7");
    e.m_userInt = 0;
    return e;
  }
  CancelRecord Cancel(const OrderRecord& o) {
    CancelRecord c = CancelOf(o);
    c.m_cancelRef = ++m_ref;
    return c;
  }
  // Returns a copy taken under the lock, because the callback thread may append to the vector and
  // move its elements. At least one order must have been recorded: back() on an empty vector is
  // undefined, so callers wait for an order event first.
  OrderRecord LastOrder(CallbackRecorder& r) {
    std::lock_guard<std::mutex> lock(r.mu);
    return r.orders.back();
  }

  // The api objects are locals of the test bodies, so they are destroyed before this fixture and
  // its broker.
  SimFixture m_fixture;
  // Incremented before each use, so the first request of a test has number 1. Order reports carry
  // this number back in m_requestId.
  int m_req = 0;
  int m_ref = 0;
};

// ----- sessions -----

TEST_F(SimApiTest, LoginRefusesAWrongPasswordWithATextAndAnswersTheSessionNumbers) {
  StockCallbackRecorder recorder;
  auto api = Stock(recorder, "100001", "wrong");
  EXPECT_TRUE(recorder.Has("login:1002"));
  ASSERT_EQ(recorder.errorTexts.size(), 1u);
  EXPECT_FALSE(recorder.errorTexts[0].empty());

  // The refused login leaves the connection up: the same object logs in again without another
  // StartApi.
  LoginRecord ok = testing::MakeLogin("100001", "123456");
  ASSERT_EQ(api->UserLogin(&ok, ++m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("login:0"));
  std::lock_guard<std::mutex> lock(recorder.mu);
  EXPECT_EQ(RawOf(recorder.login.m_account), "100001");
  EXPECT_EQ(RawOf(recorder.login.m_investorId), "100001");
  EXPECT_EQ(RawOf(recorder.login.m_tradingDay), "20260302");
  EXPECT_EQ(recorder.login.m_frontId, 1);
  EXPECT_GT(recorder.login.m_sessionId, 0);
}

// Both api objects connect to the same address, so the kind of api decides which front answers.
// The stock front refuses the credit account with 1003 even though its password is right, and the
// credit front accepts it and reports front id 2, where the stock front reports 1.
TEST_F(SimApiTest, CreditAccountLogsInOnlyOnTheCreditFront) {
  StockCallbackRecorder stock;
  auto s = Stock(stock, "200001", "654321");
  EXPECT_TRUE(stock.Has("login:1003"));
  CreditCallbackRecorder credit;
  auto api = CreateSimCreditTraderApi();
  api->RegisterCallbacks(&credit);
  api->RegisterFrontAddress(m_fixture.Address().c_str());
  ASSERT_EQ(api->StartApi(), 0);
  ASSERT_TRUE(credit.WaitFor("connected"));
  LoginRecord login = testing::MakeLogin("200001", "654321");
  ASSERT_EQ(api->UserLogin(&login, ++m_req), 0);
  ASSERT_TRUE(credit.WaitFor("login:0"));
  EXPECT_EQ(credit.login.m_frontId, 2);
}

TEST_F(SimApiTest, CallbacksMayCallBackIntoTheApi) {
  StockCallbackRecorder recorder;
  auto api = CreateSimStockTraderApi();
  StockTraderApi* raw = api.get();
  // The login is sent from inside the connected callback. If the api held a lock of its own while
  // calling out, or waited there for the callback to finish, this call would hang and login:0
  // would never come.
  recorder.onConnected = [&] {
    LoginRecord login = testing::MakeLogin("100001", "123456");
    raw->UserLogin(&login, 1);
  };
  api->RegisterCallbacks(&recorder);
  api->RegisterFrontAddress(m_fixture.Address().c_str());
  ASSERT_EQ(api->StartApi(), 0);
  EXPECT_TRUE(recorder.WaitFor("login:0"));
  api->ReleaseApi();
  api->ReleaseApi();  // twice is fine
}

TEST_F(SimApiTest, OtherSchemesAndMissingScenariosAreRefused) {
  std::string error;
  EXPECT_FALSE(CheckFrontAddress("tcp://10.0.0.1:7001", &error));
  // The text has to name both the address that was given and the scheme that is accepted, so a
  // user can correct the setting from the message alone.
  EXPECT_NE(error.find("tcp://10.0.0.1:7001"), std::string::npos) << error;
  EXPECT_NE(error.find("sim://"), std::string::npos) << error;
  // Here the scheme is right and the file does not exist, so the check has to look at the file as
  // well as the prefix.
  EXPECT_FALSE(CheckFrontAddress("sim://" + m_fixture.Folder() + "/none.ini", &error));
  EXPECT_NE(error.find("none.ini"), std::string::npos) << error;
  EXPECT_TRUE(CheckFrontAddress(m_fixture.Address(), &error)) << error;
  EXPECT_EQ(CreateStockTraderApi("tcp://x", &error), nullptr);

  StockCallbackRecorder recorder;
  // Creating the object directly goes around the factory and its address check, so StartApi has to
  // refuse the address itself with a negative result.
  auto api = CreateSimStockTraderApi();
  api->RegisterCallbacks(&recorder);
  api->RegisterFrontAddress("tcp://10.0.0.1:7001");
  EXPECT_LT(api->StartApi(), 0);
  EXPECT_LT(api->QueryFunds(nullptr, 1), 0) << "nothing is sent without a connection";
}

// The second path differs as text through its "/./" but names the same file, and the pointers have
// to be equal. Were brokers kept by spelling, a trading front and a market data front could land
// on two brokers, and the fills of one would not show in the book of the other.
TEST_F(SimApiTest, FrontsNamingTheSameFileReachTheSameBroker) {
  std::string error;
  auto a = SimBroker::Open(m_fixture.ScenarioPath(), &error);
  auto b = SimBroker::Open(m_fixture.Folder() + "/./scenario.ini", &error);
  EXPECT_EQ(a.get(), &m_fixture.Broker());
  EXPECT_EQ(a.get(), b.get());
}

// ----- order life cycles -----

TEST_F(SimApiTest, FullFillReportsAcceptedThenAllTradedWithNumbers) {
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  OrderEntryRecord e = Entry('0', 10.01, 1500);
  ASSERT_EQ(api->InsertOrder(&e, ++m_req), 0);
  // The second trade is the last event waited for, yet three order reports are expected right
  // after it. This holds because the report with status '4' is delivered before the trades are
  // complete.
  ASSERT_TRUE(recorder.WaitFor("trade", 2));
  std::lock_guard<std::mutex> lock(recorder.mu);
  ASSERT_EQ(recorder.orders.size(), 3u);
  EXPECT_EQ(recorder.orders[0].m_orderStatus, '2');
  EXPECT_EQ(recorder.orders[1].m_orderStatus, '3');
  EXPECT_EQ(recorder.orders[2].m_orderStatus, '4');
  const OrderRecord& o = recorder.orders[2];
  EXPECT_EQ(o.m_orderRef, e.m_orderRef);
  EXPECT_EQ(o.m_frontId, recorder.login.m_frontId);
  EXPECT_EQ(o.m_sessionId, recorder.login.m_sessionId);
  EXPECT_EQ(o.m_requestId, m_req);
  EXPECT_EQ(o.m_tradedVolume, 1500);
  // The best ask offers 1000 shares at 10.00, and the other 500 come from the next level at 10.01:
  // 1000 * 10.00 + 500 * 10.01 = 15005. Two price levels make two trades, hence the partial status
  // '3' between '2' and '4'.
  EXPECT_NEAR(o.m_tradedAmount, 10000 + 5005, 1e-6);
  EXPECT_EQ(RawOf(o.m_remark), "7");
  EXPECT_FALSE(RawOf(o.m_orderSysId).empty());
  EXPECT_FALSE(RawOf(o.m_insertTime).empty());
  EXPECT_GT(o.m_availableFunds, 0);
  ASSERT_EQ(recorder.trades.size(), 2u);
  EXPECT_EQ(RawOf(recorder.trades[0].m_orderSysId), RawOf(o.m_orderSysId));
  EXPECT_NE(RawOf(recorder.trades[0].m_tradeId), RawOf(recorder.trades[1].m_tradeId));
  EXPECT_EQ(recorder.trades[1].m_volume, 500);
  EXPECT_DOUBLE_EQ(recorder.trades[1].m_price, 10.01);
  EXPECT_EQ(recorder.trades[1].m_orderRef, e.m_orderRef);
  EXPECT_EQ(RawOf(recorder.trades[1].m_tradeTime), "10:00:00");
}

TEST_F(SimApiTest, PartialFillThenCancelOfTheRest) {
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  // Only 1000 shares are offered at 10.00 and the next ask is dearer, so 600 of the 1600 stay in
  // the book for the cancel.
  OrderEntryRecord e = Entry('0', 10.00, 1600);
  ASSERT_EQ(api->InsertOrder(&e, ++m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("trade"));
  // The cancel is built from the newest order report, so the partial fill has to be recorded
  // before LastOrder is read.
  ASSERT_TRUE(recorder.WaitFor("order:3"));
  CancelRecord c = Cancel(LastOrder(recorder));
  ASSERT_EQ(api->CancelOrder(&c, ++m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("order:5"));
  OrderRecord last = LastOrder(recorder);
  // Cancelling ends the remaining 600 and leaves the traded volume as it was.
  EXPECT_EQ(last.m_tradedVolume, 1000);
  EXPECT_FALSE(RawOf(last.m_cancelTime).empty());
  // A second cancel of the finished order is refused with an error.
  ASSERT_EQ(api->CancelOrder(&c, ++m_req), 0);
  EXPECT_TRUE(recorder.WaitFor("cancel_error:1021"));
}

TEST_F(SimApiTest, RestingOrderIsFilledByALaterSnapshot) {
  // Each row holds a time, the last price, five bids, five asks, the ten volumes of those levels
  // and two totals. The stream is a temporary that closes at the end of its statement, so the rows
  // are on disk before the broker reads them.
  std::ofstream(m_fixture.Folder() + "/move.csv") << "10:00:03,10.00,9.99,9.98,9.97,9.96,9.95,10.00,10.01,10.02,10.03,10.04,"
                                               "500,500,500,500,500,500,500,500,500,500,1000,10000\n"
                                               "10:00:06,9.96,9.95,9.94,9.93,9.92,9.91,9.96,9.97,9.98,9.99,10.00,"
                                               "500,500,500,500,500,500,500,500,500,500,2000,20000\n";
  std::ofstream(m_fixture.ScenarioPath(), std::ios::app) << "[security.SH600002]\npreclose=10\nmodel=replay\nfile=move.csv\nphase=2\n";
  // The broker was opened before the section was added: open a new one on a copy.
  std::string copy = m_fixture.Folder() + "/scenario2.ini";
  // A different file name is needed, because opening the same file again would return the broker
  // that is already running without the new section.
  std::filesystem::copy_file(m_fixture.ScenarioPath(), copy);
  StockCallbackRecorder recorder;
  auto api = CreateSimStockTraderApi();
  api->RegisterCallbacks(&recorder);
  api->RegisterFrontAddress(("sim://" + copy).c_str());
  ASSERT_EQ(api->StartApi(), 0);
  ASSERT_TRUE(recorder.WaitFor("connected"));
  LoginRecord login = testing::MakeLogin("100001", "123456");
  api->UserLogin(&login, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("login:0"));
  // Moves to 10:00:03, the time of the first row, whose lowest ask is 10.00. The buy at 9.97 finds
  // no seller and waits in the book.
  m_fixture.Clock().AdvanceMs(3000);
  OrderEntryRecord e = Entry('0', 9.97, 800, "600002");
  ASSERT_EQ(api->InsertOrder(&e, ++m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("order:2"));
  EXPECT_EQ(recorder.Count("trade"), 0);
  m_fixture.Clock().AdvanceMs(3000);
  // No Sync here: the engine thread publishes the 10:00:06 snapshot on its own.
  ASSERT_TRUE(recorder.WaitFor("order:4"));
  ASSERT_TRUE(recorder.WaitFor("trade", 2));
  std::lock_guard<std::mutex> lock(recorder.mu);
  // The 10:00:06 row offers 500 at 9.96 and 500 at 9.97. The waiting 800 take 500 at 9.96, better
  // than their own limit, and then 300 at 9.97, which makes two trades.
  ASSERT_EQ(recorder.trades.size(), 2u);
  EXPECT_DOUBLE_EQ(recorder.trades[0].m_price, 9.96);
  EXPECT_EQ(recorder.trades[0].m_volume, 500);
  EXPECT_DOUBLE_EQ(recorder.trades[1].m_price, 9.97);
  EXPECT_EQ(RawOf(recorder.trades[1].m_tradeTime), "10:00:06");
}

// Refusals: counter checks answer the insert-order error callback with the entry; exchange
// checks end the order with status '7'.
TEST_F(SimApiTest, EachRefusalReachesTheSession) {
  struct Case {
    const char* name;
    char side;
    double price;
    int volume;
    const char* code;
    const char* expect;  // event
  } cases[] = {
      {"funds", '0', 10.00, 100000, "600000", "insert_error:1017"},
      {"sellable shares", '1', 10.00, 15100, "600000", "insert_error:1018"},
      {"whole lot", '0', 10.00, 150, "600000", "insert_error:1014"},
      {"maximum", '0', 10.00, 1000100, "600000", "insert_error:1015"},
      {"unknown security", '0', 10.00, 100, "600099", "insert_error:1010"},
      {"above the upper limit", '0', 11.01, 100, "600000", "order:7"},
  };
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  for (const Case& c : cases) {
    // Without this the texts and events of the earlier cases would remain, and the check for
    // exactly one error text would fail from the second case on.
    recorder.Clear();
    OrderEntryRecord e = Entry(c.side, c.price, c.volume, c.code);
    ASSERT_EQ(api->InsertOrder(&e, ++m_req), 0) << c.name;
    EXPECT_TRUE(recorder.WaitFor(c.expect)) << c.name;
    std::lock_guard<std::mutex> lock(recorder.mu);
    // Events that begin with 'i' are insert_error callbacks, whose text is in errorTexts. The
    // others are order reports, which carry their reason in the status message of the order
    // itself.
    if (c.expect[0] == 'i') {
      ASSERT_EQ(recorder.errorTexts.size(), 1u) << c.name;
      EXPECT_FALSE(recorder.errorTexts[0].empty()) << c.name;
    } else {
      EXPECT_FALSE(TextOf(recorder.orders.back().m_statusMsg).empty()) << c.name;
    }
  }
  // The odd-lot remainder may be sold whole.
  recorder.Clear();
  OrderEntryRecord odd = Entry('1', 12.00, 150, "000001", '2');
  ASSERT_EQ(api->InsertOrder(&odd, ++m_req), 0);
  EXPECT_TRUE(recorder.WaitFor("order:2"));
}

class SimRefuseApiTest : public SimApiTest {
 protected:
  // From 10:00:01 the fault refuses one order and answers with the text at the end of its line.
  SimRefuseApiTest() : SimApiTest(SimFixture::SmallScenario() + "[faults]\nf = 10:00:01 refuse_orders 1 柜台繁忙\n") {}
};

TEST_F(SimRefuseApiTest, RefusedOrdersFaultGivesItsText) {
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  // The fault starts at 10:00:01 and the clock stands at 10:00:00, so without this step the first
  // order would be filled instead of refused.
  m_fixture.AdvanceSeconds(1);
  OrderEntryRecord e = Entry('0', 10.00, 100);
  api->InsertOrder(&e, 2);
  ASSERT_TRUE(recorder.WaitFor("insert_error:1019"));
  EXPECT_EQ(recorder.errorTexts.back(), "柜台繁忙");
  // The fault's count of one is used up by the first order, so the same entry under a new
  // reference goes through and fills against the 1000 shares offered at 10.00.
  e.m_orderRef = ++m_ref;
  api->InsertOrder(&e, 3);
  EXPECT_TRUE(recorder.WaitFor("order:4"));
}

// ----- queries -----

TEST_F(SimApiTest, EveryStockQueryAnswersWithItsLastRow) {
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  QueryFundsRequest f{};
  QueryPositionsRequest p{};
  QueryShareholderAccountsRequest sh{};
  QueryCommissionRatesRequest cr{};
  QueryExchangeFeeRatesRequest fe{};
  QueryOrdersRequest o{};
  o.m_maxCount = 2147483647;
  QueryTradesRequest t{};
  QuerySecuritiesRequest s{};
  QueryPriceTicksRequest pt{};
  QueryRepoInTransitRequest rp{};
  InquiryFundRequest inq{};
  struct Case {
    const char* event;
    // The lambdas capture by reference and take their request number when the loop calls them, not
    // when the table is built, so the numbers rise in the order of sending.
    std::function<int()> send;
  } cases[] = {
      {"rsp:Funds:1", [&] { return api->QueryFunds(&f, ++m_req); }},
      {"rsp:Positions:2", [&] { return api->QueryPositions(&p, ++m_req); }},
      {"rsp:ShareholderAccounts:3", [&] { return api->QueryShareholderAccounts(&sh, ++m_req); }},
      {"rsp:CommissionRates:6", [&] { return api->QueryCommissionRates(&cr, ++m_req); }},
      {"rsp:ExchangeFeeRates:3", [&] { return api->QueryExchangeFeeRates(&fe, ++m_req); }},
      {"rsp:Orders:0", [&] { return api->QueryOrders(&o, ++m_req); }},
      {"rsp:Trades:0", [&] { return api->QueryTrades(&t, ++m_req); }},
      {"rsp:Securities:3", [&] { return api->QuerySecurities(&s, ++m_req); }},
      {"rsp:PriceTicks:0", [&] { return api->QueryPriceTicks(&pt, ++m_req); }},
      {"rsp:RepoInTransit:0", [&] { return api->QueryRepoInTransit(&rp, ++m_req); }},
      {"rsp:InquiryJZFund:1", [&] { return api->InquiryJZFund(&inq, ++m_req); }},
      {"rsp:InquiryBankAccountFund:1", [&] { return api->InquiryBankAccountFund(&inq, ++m_req); }},
      {"rsp:GetConnectionInfo:1", [&] { return api->GetConnectionInfo(++m_req); }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.send(), 0) << c.event;
    EXPECT_TRUE(recorder.WaitFor(c.event)) << c.event;
  }
  std::lock_guard<std::mutex> lock(recorder.mu);
  EXPECT_DOUBLE_EQ(recorder.funds.m_available, 1000000);
  EXPECT_EQ(RawOf(recorder.funds.m_account), "100001");
  // Rows are looked up by code, so the checks do not depend on the order in which the broker lists
  // them.
  std::map<std::string, PositionRecord> pos;
  for (const PositionRecord& r : recorder.positions) pos[std::string(RawOf(r.m_code))] = r;
  EXPECT_EQ(pos["600000"].m_balance, 20000);
  // Of the 20000 shares held, 5000 cannot be sold today. The refusal test relies on this number
  // when it tries to sell 15100.
  EXPECT_EQ(pos["600000"].m_sellableVolume, 15000);
  EXPECT_EQ(TextOf(pos["600000"].m_name), "浦发银行");
  EXPECT_EQ(pos["000001"].m_exchange, '2');
  ASSERT_EQ(recorder.shareholders.size(), 3u);
  EXPECT_EQ(recorder.shareholders[2].m_exchange, '4');
  EXPECT_EQ(RawOf(recorder.shareholders[0].m_shareholderId), "A000000001");
  std::map<std::string, SecurityRecord> sec;
  for (const SecurityRecord& r : recorder.securities) sec[std::string(RawOf(r.m_code))] = r;
  EXPECT_EQ(sec["688981"].m_productKind, 'i');
  // On this front the STAR share has type '*' and carries 'i' as its product kind; the credit
  // front gives 'i' as the type. Code that recognises these shares has to look at the right field
  // for its front.
  EXPECT_EQ(sec["688981"].m_securityType, '*');
  EXPECT_EQ(sec["688981"].m_lot, 1);
  EXPECT_EQ(sec["688981"].m_minStarVolume, 200);
  EXPECT_DOUBLE_EQ(sec["600000"].m_upperLimitPrice, 11.00);
  EXPECT_DOUBLE_EQ(sec["600000"].m_priceTick, 0.01);
  EXPECT_EQ(TextOf(sec["600000"].m_name), "浦发银行");
  EXPECT_DOUBLE_EQ(recorder.jzFund.m_available, 20000);
  EXPECT_DOUBLE_EQ(recorder.bankFund.m_bankBalance, 50000);
}

// With a connection but no login the request is sent, so the call returns 0 and the refusal comes
// as an answer with no rows and error 1001. Without a connection the call itself returns a
// negative number and no callback follows, so callers have to handle both ways.
TEST_F(SimApiTest, QueriesBeforeLoginAnswerWithAnError) {
  StockCallbackRecorder recorder;
  auto api = CreateSimStockTraderApi();
  api->RegisterCallbacks(&recorder);
  api->RegisterFrontAddress(m_fixture.Address().c_str());
  ASSERT_EQ(api->StartApi(), 0);
  ASSERT_TRUE(recorder.WaitFor("connected"));
  QueryFundsRequest f{};
  ASSERT_EQ(api->QueryFunds(&f, 1), 0);
  EXPECT_TRUE(recorder.WaitFor("rsp:Funds:0:err1001"));
}

TEST_F(SimApiTest, EveryCreditQueryAnswersWithItsLastRow) {
  CreditCallbackRecorder recorder;
  auto api = CreateSimCreditTraderApi();
  api->RegisterCallbacks(&recorder);
  api->RegisterFrontAddress(m_fixture.Address().c_str());
  ASSERT_EQ(api->StartApi(), 0);
  ASSERT_TRUE(recorder.WaitFor("connected"));
  LoginRecord login = testing::MakeLogin("200001", "654321");
  api->UserLogin(&login, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("login:0"));
  QueryFundsRequest f{};
  QueryPositionsRequest p{};
  QuerySecuritiesRequest s{};
  QueryRealTimeMarginRequest m{};
  QueryNewShareInfoRequest ni{};
  QueryEligibleSecuritiesRequest el{};
  QueryNewShareQuotaRequest nq{};
  QueryCreditInfoRequest ci{};
  QueryDebtsRequest d{};
  QueryFinancingPositionsRequest fp{};
  QueryLendingPositionsRequest lp{};
  // The same kind of table as for the stock queries, with the row count at the end of each event.
  // The account starts without debts, so the debt, financing and lending queries have to give an
  // empty answer instead of none.
  struct Case {
    const char* event;
    std::function<int()> send;
  } cases[] = {
      {"rsp:Funds:1", [&] { return api->QueryFunds(&f, ++m_req); }},
      {"rsp:Positions:1", [&] { return api->QueryPositions(&p, ++m_req); }},
      {"rsp:Securities:3", [&] { return api->QuerySecurities(&s, ++m_req); }},
      {"rsp:RealTimeMargin:1", [&] { return api->QueryRealTimeMargin(&m, ++m_req); }},
      {"rsp:NewShareInfo:0", [&] { return api->QueryNewShareInfo(&ni, ++m_req); }},
      {"rsp:EligibleSecurities:3", [&] { return api->QueryEligibleSecurities(&el, ++m_req); }},
      {"rsp:NewShareQuota:0", [&] { return api->QueryNewShareQuota(&nq, ++m_req); }},
      {"rsp:CreditInfo:1", [&] { return api->QueryCreditInfo(&ci, ++m_req); }},
      {"rsp:Debts:0", [&] { return api->QueryDebts(&d, ++m_req); }},
      {"rsp:FinancingPositions:0", [&] { return api->QueryFinancingPositions(&fp, ++m_req); }},
      {"rsp:LendingPositions:0", [&] { return api->QueryLendingPositions(&lp, ++m_req); }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.send(), 0) << c.event;
    EXPECT_TRUE(recorder.WaitFor(c.event)) << c.event;
  }
  std::lock_guard<std::mutex> lock(recorder.mu);
  EXPECT_DOUBLE_EQ(recorder.creditFunds.m_available, 500000);
  // Without debt the net assets are the total assets and there is no maintenance ratio.
  EXPECT_GT(recorder.creditFunds.m_double224, 500000);
  EXPECT_DOUBLE_EQ(recorder.creditInfo.m_netAssets, recorder.creditFunds.m_double224);
  EXPECT_DOUBLE_EQ(recorder.creditInfo.m_maintenanceRatio, 0);
  for (const SecurityRecord& r : recorder.securities) {
    if (RawOf(r.m_code) == "688981") {
      EXPECT_EQ(r.m_securityType, 'i') << "the credit front marks STAR shares with 'i'";
      EXPECT_EQ(TextOf(r.m_shortName), "中芯国际");
    }
  }
}

TEST_F(SimApiTest, CreditOrdersReachOnlyTheCreditSession) {
  CreditCallbackRecorder credit;
  auto api = CreateSimCreditTraderApi();
  api->RegisterCallbacks(&credit);
  api->RegisterFrontAddress(m_fixture.Address().c_str());
  ASSERT_EQ(api->StartApi(), 0);
  ASSERT_TRUE(credit.WaitFor("connected"));
  LoginRecord login = testing::MakeLogin("200001", "654321");
  api->UserLogin(&login, ++m_req);
  ASSERT_TRUE(credit.WaitFor("login:0"));
  OrderEntryRecord e = Entry('i', 10.00, 1000);
  // Entry fills in the stock account's shareholder id, which does not belong to the credit
  // account, so it is replaced before sending.
  SetRaw(e.m_shareholderId, "E000000001");
  ASSERT_EQ(api->InsertOrder(&e, ++m_req), 0);
  // 1000 shares at 10.00 are exactly what the first ask level offers, so the order fills
  // completely and at once.
  EXPECT_TRUE(credit.WaitFor("order:4"));
  EXPECT_TRUE(credit.WaitFor("trade"));
  EXPECT_EQ(LastOrder(credit).m_side, 'i');
}

TEST_F(SimApiTest, MaximumOrderVolumeAnswersPerSide) {
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  MaxOrderVolumeRecord q{};
  q.m_exchange = '1';
  SetRaw(q.m_code, "600000");
  SetRaw(q.m_shareholderId, "A000000001");
  q.m_side = '0';
  q.m_priceKind = '2';
  q.m_timeCondition = '3';
  q.m_volumeCondition = '1';
  q.m_price = 10.00;
  q.m_flag88 = '1';
  ASSERT_EQ(api->QueryMaxOrderVolume(&q, ++m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("rsp:MaxOrderVolume:1"));
  // 1000000 / 10.00 would pay for 100000 shares, but fees come on top, so the last lot of 100 is
  // not affordable and 99900 remain. The sell side below is limited by the sellable shares instead
  // of the money.
  EXPECT_EQ(recorder.maxVolume.m_maxVolume, 99900);
  EXPECT_EQ(recorder.maxVolume.m_side, '0');
  q.m_side = '1';
  ASSERT_EQ(api->QueryMaxOrderVolume(&q, ++m_req), 0);
  // Both answers give the same event text, so the second one is recognised by its count. Waiting
  // for the text alone would return at once on the buy answer.
  ASSERT_TRUE(recorder.WaitFor("rsp:MaxOrderVolume:1", 2));
  EXPECT_EQ(recorder.maxVolume.m_maxVolume, 15000);
}

TEST_F(SimApiTest, TransfersAnswerAndReportAndInquiriesFollow) {
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  InputTransferFundField t{};
  SetRaw(t.m_account, "100001");
  t.m_requestId = ++m_req;
  t.m_transferKind = '7';
  t.m_amount = 1000;
  SetRaw(t.m_bankPassword, "8888");
  ASSERT_EQ(api->TransferFund(&t, m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("transfer_report:1"));
  // Has does not wait: the answer to the request has to arrive before the report that was waited
  // for above.
  EXPECT_TRUE(recorder.Has("transfer:0"));
  t.m_transferKind = '2';
  t.m_amount = 20000.01;  // more than the fast system holds
  ASSERT_EQ(api->TransferFund(&t, ++m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("transfer:1030"));
  // The refused transfer is answered with 1030 and causes no report, so the one counted here still
  // belongs to the first transfer.
  EXPECT_EQ(recorder.Count("transfer_report:*"), 1);
  InquiryFundRequest inq{};
  api->InquiryBankAccountFund(&inq, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("rsp:InquiryBankAccountFund:1"));
  // The first transfer moved 1000 out of the bank, 50000 - 1000 = 49000, and into the account,
  // 1000000 + 1000 = 1001000. The refused one must leave both balances alone.
  EXPECT_DOUBLE_EQ(recorder.bankFund.m_bankBalance, 49000);
  QueryFundsRequest f{};
  api->QueryFunds(&f, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("rsp:Funds:1"));
  EXPECT_DOUBLE_EQ(recorder.funds.m_available, 1001000);
}

// ----- market data -----

TEST_F(SimApiTest, MarketDataLoginSaysVipAndSnapshotsCarryTheDay) {
  MarketDataCallbackRecorder callbacks;
  auto api = MarketData(callbacks);
  EXPECT_EQ(callbacks.errorTexts.front(), "VIP:正确");
  ASSERT_TRUE(callbacks.WaitFor("quote:600000"));  // the current book at subscription
  // Snapshots come every three seconds, so this brings the 10:00:03 one as the second quote after
  // the book sent at subscription.
  m_fixture.AdvanceSeconds(3);
  ASSERT_TRUE(callbacks.WaitFor("quote:600000", 2));
  std::lock_guard<std::mutex> lock(callbacks.mu);
  const QuoteSnapshot& q = callbacks.quotes.back();
  EXPECT_EQ(RawOf(q.m_tradingDay), "20260302");
  EXPECT_EQ(q.m_exchange, '1');
  EXPECT_EQ(RawOf(q.m_updateTime), "10:00:03");
  EXPECT_DOUBLE_EQ(q.m_preClosePrice, 10.00);
  // The limits are ten percent either side of the previous close: 10.00 + 1.00 = 11.00 and 10.00 -
  // 1.00 = 9.00.
  EXPECT_DOUBLE_EQ(q.m_upperLimitPrice, 11.00);
  EXPECT_DOUBLE_EQ(q.m_lowerLimitPrice, 9.00);
  // Levels count from 1, the best price: the asks rise by one tick of 0.01 from 10.00 at level 1
  // to 10.04 at level 5.
  EXPECT_DOUBLE_EQ(AskPrice(q, 1), 10.00);
  EXPECT_DOUBLE_EQ(AskPrice(q, 5), 10.04);
  EXPECT_DOUBLE_EQ(BidPrice(q, 5), 9.95);
  EXPECT_EQ(BidVolume(q, 3), 1000);
  EXPECT_EQ(q.m_tradingPhase, '2');
  for (const QuoteSnapshot& s : callbacks.quotes) EXPECT_EQ(RawOf(s.m_code), "600000") << "only subscribed codes";
}

TEST_F(SimApiTest, OwnFillsCountInTheSnapshotVolume) {
  MarketDataCallbackRecorder callbacks;
  auto marketDataApi = MarketData(callbacks);
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  m_fixture.AdvanceSeconds(3);
  ASSERT_TRUE(callbacks.WaitFor("quote:600000", 2));
  // Taken from the second quote, before the order is sent. The order of 700 is less than the 1000
  // offered, so it fills in one trade, and the third quote has to show at least 700 more; the
  // simulated market may add volume of its own, so the check is not for equality.
  double before = callbacks.quotes.back().m_volume;
  OrderEntryRecord e = Entry('0', 10.00, 700);
  api->InsertOrder(&e, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("trade"));
  m_fixture.AdvanceSeconds(3);
  ASSERT_TRUE(callbacks.WaitFor("quote:600000", 3));
  std::lock_guard<std::mutex> lock(callbacks.mu);
  EXPECT_GE(callbacks.quotes.back().m_volume, before + 700);
}

// Both connections break at 10:00:10. Trading is away for 5 seconds and returns at 10:00:15,
// market data for 30 seconds and returns at 10:00:40. The abnormal snapshots start at 10:01:00,
// when both are back, so the two kinds of fault do not overlap.
class SimFaultApiTest : public SimApiTest {
 protected:
  SimFaultApiTest()
      : SimApiTest(SimFixture::SmallScenario() +
                   "[faults]\n"
                   "a = 10:00:10 disconnect md 30\n"
                   "b = 10:00:10 disconnect trade 5\n"
                   "c = 10:01:00 abnormal SH600000 2\n") {}
};

TEST_F(SimFaultApiTest, ScheduledDisconnectAndReconnect) {
  MarketDataCallbackRecorder callbacks;
  auto marketDataApi = MarketData(callbacks);
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  m_fixture.AdvanceTo(SimFixture::At(10, 0, 10));
  ASSERT_TRUE(recorder.WaitFor("disconnected:4097"));
  ASSERT_TRUE(callbacks.WaitFor("disconnected:4097"));
  QueryFundsRequest f{};
  EXPECT_LT(api->QueryFunds(&f, ++m_req), 0) << "nothing is sent while disconnected";
  // One tick before the five seconds are over the trade front must still be down, so the count
  // holds just the first connection; the next step lands exactly on the reconnection time.
  m_fixture.AdvanceTo(SimFixture::At(10, 0, 15) - 1);
  EXPECT_EQ(recorder.Count("connected"), 1);
  m_fixture.AdvanceTo(SimFixture::At(10, 0, 15));
  ASSERT_TRUE(recorder.WaitFor("connected", 2));
  // Logged out by the disconnection: log in again.
  EXPECT_EQ(api->QueryFunds(&f, ++m_req), 0);
  ASSERT_TRUE(recorder.WaitFor("rsp:Funds:0:err1001"));
  LoginRecord login = testing::MakeLogin("100001", "123456");
  api->UserLogin(&login, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("login:0", 2));
  // Market data stays down until 10:00:40 and sends nothing meanwhile.
  int quotes = callbacks.Count("quote:*");
  m_fixture.AdvanceTo(SimFixture::At(10, 0, 39));
  EXPECT_EQ(callbacks.Count("quote:*"), quotes);
  m_fixture.AdvanceTo(SimFixture::At(10, 0, 40));
  ASSERT_TRUE(callbacks.WaitFor("connected", 2));
  LoginRecord zero{};
  marketDataApi->UserLogin(&zero, ++m_req);
  ASSERT_TRUE(callbacks.WaitFor("login:0", 2));
  // The broken connection took its subscriptions along: nothing comes until the client subscribes
  // again.
  m_fixture.AdvanceSeconds(6);
  // The six seconds would have brought two snapshots. Waiting until the pending callbacks have run
  // makes the unchanged count below mean that nothing was sent, and not that a quote is still on
  // its way.
  ASSERT_TRUE(m_fixture.Broker().WaitForCallbacks(10'000));
  EXPECT_EQ(callbacks.Count("quote:*"), quotes) << "no subscription survives the reconnection";
  Subscribe(*marketDataApi, {"600000"});
  EXPECT_TRUE(callbacks.WaitFor("quote:*", quotes + 1)) << "the current book right after subscribing again";
  m_fixture.AdvanceSeconds(3);
  EXPECT_TRUE(callbacks.WaitFor("quote:*", quotes + 2)) << "then every snapshot";
}

TEST_F(SimFaultApiTest, ScheduledAbnormalSnapshotsHaveNoBidAndAsk) {
  MarketDataCallbackRecorder callbacks;
  auto marketDataApi = MarketData(callbacks);
  m_fixture.AdvanceTo(SimFixture::At(10, 0, 40));  // after the market data disconnection
  ASSERT_TRUE(callbacks.WaitFor("connected", 2));
  LoginRecord zero{};
  marketDataApi->UserLogin(&zero, ++m_req);
  ASSERT_TRUE(callbacks.WaitFor("login:0", 2));
  Subscribe(*marketDataApi, {"600000"});  // the reconnection dropped the subscription
  // The new subscription sends the current book at once. It has to be delivered before Clear
  // removes it, or it could arrive afterwards and count as one of the ten snapshots below.
  ASSERT_TRUE(m_fixture.Broker().WaitForCallbacks(10'000));
  callbacks.Clear();
  m_fixture.AdvanceTo(SimFixture::At(10, 1, 9));
  // From 10:00:42 to 10:01:09 there is a snapshot every three seconds, ten in all.
  ASSERT_TRUE(callbacks.WaitFor("quote:*", 10));
  std::lock_guard<std::mutex> lock(callbacks.mu);
  std::map<std::string, QuoteSnapshot> byTime;
  for (const QuoteSnapshot& q : callbacks.quotes) byTime[std::string(RawOf(q.m_updateTime))] = q;
  // The fault covers two snapshots, so 10:01:00 and 10:01:03 keep their last price but have 0 as
  // best bid and ask. The neighbours at 10:00:57 and 10:01:06 are checked below to show that the
  // fault neither starts early nor runs on.
  for (const char* t : {"10:01:00", "10:01:03"}) {
    EXPECT_DOUBLE_EQ(byTime[t].m_lastPrice, 10.00) << t;
    EXPECT_EQ(byTime[t].m_bidPrice1, 0) << t;
    EXPECT_EQ(byTime[t].m_askPrice1, 0) << t;
  }
  EXPECT_GT(byTime["10:00:57"].m_askPrice1, 0);
  EXPECT_GT(byTime["10:01:06"].m_askPrice1, 0);
}

// ----- value-added service -----

TEST_F(SimApiTest, ValueAddedServiceAnswersTheCurrentLoginThenTheEarlierOnes) {
  StockCallbackRecorder recorder;
  auto trade = Stock(recorder);
  ValueAddedCallbackRecorder vas;
  auto api = CreateSimValueAddedApi();
  api->SetServerAddress(m_fixture.Address().c_str(), 25556);
  api->RegisterCallbacks(&vas);
  ASSERT_EQ(api->StartApi(), 0);
  ASSERT_TRUE(vas.WaitFor("connected"));
  VasLoginRecord bad{};
  SetRaw(bad.m_account, "100001");
  SetRaw(bad.m_password, "nope");
  api->UserLogin(&bad, ++m_req);
  ASSERT_TRUE(vas.WaitFor("login:1002"));
  VasLoginRecord login{};
  SetRaw(login.m_account, "100001");
  SetRaw(login.m_password, "123456");
  login.m_flag544 = '0';
  api->UserLogin(&login, ++m_req);
  ASSERT_TRUE(vas.WaitFor("login:0"));
  LastLoginQuery q{};
  SetRaw(q.m_account, "100001");
  q.m_accountKind = '1';
  q.m_flag14 = '0';
  q.m_flag52 = '2';
  q.m_int56 = 2;
  ASSERT_EQ(api->QueryLastLogin(&q, ++m_req), 0);
  ASSERT_TRUE(vas.WaitFor("rsp:LastLogin:3"));
  std::lock_guard<std::mutex> lock(vas.mu);
  // Row 0 is today's login, stamped 10:00:00 because this test never moves the clock. The older
  // logins follow, and the refused attempt above adds no row of its own.
  EXPECT_EQ(RawOf(vas.lastLogins[0].m_date), "20260302");
  EXPECT_EQ(RawOf(vas.lastLogins[0].m_time), "10:00:00");
  EXPECT_EQ(RawOf(vas.lastLogins[1].m_date), "20260227");
  EXPECT_EQ(RawOf(vas.lastLogins[1].m_ip), "10.0.0.6");
  EXPECT_EQ(RawOf(vas.lastLogins[1].m_mac), "00-11-22-33-44-66");
  EXPECT_EQ(RawOf(vas.lastLogins[2].m_time), "09:01:02");
}

// ----- a whole small day -----

// Logs in, queries, places a few orders and cancels over an hour of the day, then checks the
// account's funds and positions against the trades it was told about.
class SimDayTest : public SimApiTest {
 protected:
  SimDayTest()
      : SimApiTest(SimFixture::SmallScenario() +
                   // The buys chase the walk from afar: no price cage.
                   "[security.SZ000002]\nname=万科A\npreclose=8.00\nmodel=walk\nvolatility=0.002\ndepth=3000\nphase=2\n"
                   "cage=off\n") {}
};

TEST_F(SimDayTest, WholeSmallDayLeavesFundsAndPositionsMatchingTheTrades) {
  SimFixture& fx = m_fixture;
  StockCallbackRecorder recorder;
  auto api = Stock(recorder);
  QueryFundsRequest f{};
  api->QueryFunds(&f, ++m_req);
  QueryPositionsRequest p{};
  api->QueryPositions(&p, ++m_req);
  // The opening answers have to be in before funds0 is read, and they also count as the first of
  // the two answers that are awaited at the end of the day.
  ASSERT_TRUE(recorder.WaitFor("rsp:Positions:*"));
  ASSERT_TRUE(recorder.WaitFor("rsp:Funds:1"));
  const double funds0 = recorder.funds.m_available;

  int sent = 0;
  int cancels = 0;
  // The amounts leave room for every order. Sixty sells of 200 make 12000 shares, below the 15000
  // sellable, and even if all buys filled at their limits they would cost 20 * 500 * 8.40 + 40 *
  // 500 * 7.90 = 242000 before fees, well below the 1000000 available. No order is therefore
  // refused for lack of money or shares.
  for (int minute = 0; minute < 60; ++minute) {
    fx.AdvanceSeconds(60);
    // Buy the walk security a little under its ask, sell some SH600000, cancel what waits.
    OrderEntryRecord buy = Entry('0', minute % 3 == 0 ? 8.40 : 7.90, 500, "000002", '2');
    OrderEntryRecord sell = Entry('1', 9.99, 200);
    ASSERT_EQ(api->InsertOrder(&buy, ++m_req), 0);
    ASSERT_EQ(api->InsertOrder(&sell, ++m_req), 0);
    sent += 2;
    // Every order is first reported with status '2', so the number of these events has to reach
    // the number of orders sent. After this wait the recorder knows all of them, and the cancel
    // round cannot miss one.
    ASSERT_TRUE(recorder.WaitFor("order:2", sent));
    // True in minutes 3, 7 and so on up to 59. The last round falls in the last minute, so no
    // order is left working at the end; the later check that nothing is frozen depends on that.
    if (minute % 4 == 3) {
      // Cancel every order still working.
      std::map<int, OrderRecord> latest;
      {
        // The lock is held just for the copy. Reports are in order of arrival, so the last one for
        // a reference overwrites the earlier ones and gives its current state. Cancels are sent
        // after the lock is released, so the callback thread can go on recording.
        std::lock_guard<std::mutex> lock(recorder.mu);
        for (const OrderRecord& o : recorder.orders) latest[o.m_orderRef] = o;
      }
      for (auto& [ref, o] : latest) {
        if (o.m_orderStatus == '2' || o.m_orderStatus == '3') {
          CancelRecord c = Cancel(o);
          ASSERT_EQ(api->CancelOrder(&c, ++m_req), 0);
          ++cancels;
        }
      }
    }
  }
  // Let the reports of the last minute arrive, then read the account.
  fx.AdvanceSeconds(1);
  QueryOrdersRequest qo{};
  api->QueryOrders(&qo, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("rsp:Orders:*"));
  // Drops the opening rows, so the closing positions are looked up among the rows of the second
  // query alone.
  recorder.positions.clear();
  api->QueryFunds(&f, ++m_req);
  api->QueryPositions(&p, ++m_req);
  ASSERT_TRUE(recorder.WaitFor("rsp:Funds:1", 2));
  ASSERT_TRUE(recorder.WaitFor("rsp:Positions:*", 2));
  EXPECT_GT(cancels, 0);

  std::lock_guard<std::mutex> lock(recorder.mu);
  double bought = 0, soldAmount = 0;
  int64_t boughtVol = 0, soldVol = 0;
  for (const TradeRecord& t : recorder.trades) {
    if (t.m_side == '0') {
      bought += t.m_price * static_cast<double>(t.m_volume);
      boughtVol += t.m_volume;
    } else {
      soldAmount += t.m_price * static_cast<double>(t.m_volume);
      soldVol += t.m_volume;
    }
  }
  // Without trades on both sides the balance checks below would hold for an idle account and prove
  // little.
  ASSERT_GT(boughtVol, 0);
  ASSERT_GT(soldVol, 0);
  const double fees = recorder.funds.m_double88;
  EXPECT_GT(fees, 0);
  // Money is either available or frozen for waiting orders, so the two are added. With one buy of
  // 500 at 8.00, one sell of 200 at 9.99 and fees of 10, the sum would be 1000000 - 4000 + 1998 -
  // 10 = 997988. The tolerance of 0.01 allows for floating point sums.
  EXPECT_NEAR(recorder.funds.m_available + recorder.funds.m_double48, funds0 - bought + soldAmount - fees, 0.01);
  EXPECT_NEAR(recorder.funds.m_double48, 0, 0.01) << "nothing is left frozen once every order ended";
  std::map<std::string, PositionRecord> pos;
  for (const PositionRecord& r : recorder.positions) pos[std::string(RawOf(r.m_code))] = r;
  EXPECT_EQ(pos["000002"].m_balance, boughtVol);
  EXPECT_EQ(pos["000002"].m_sellableVolume, 0) << "bought today";
  // A sale takes shares from both the balance and the sellable volume, so the 5000 that could not
  // be sold in the morning remain the difference between the two.
  EXPECT_EQ(pos["600000"].m_balance, 20000 - soldVol);
  EXPECT_EQ(pos["600000"].m_sellableVolume, 15000 - soldVol);
}

}  // namespace
}  // namespace twap::sim

namespace twap::sim {
namespace {

TEST(BrokerFactoryTest, InstallsTheScenarioClockAndRefusesOtherAddresses) {
  std::string text = SimFixture::SmallScenario();
  // The lengths 16 and 9 are those of the texts being replaced and must change with them. If the
  // small scenario no longer contained such a text, find would return npos and replace would throw
  // out_of_range.
  text.replace(text.find("start = 10:00:00"), 16, "start = 09:25:00");
  text.replace(text.find("speed = 1"), 9, "speed = 60");
  SimFixture fx(text);
  std::string error;
  ASSERT_TRUE(InstallScenarioClock(fx.Address(), {}, &error)) << error;
  // The raw pointer stays valid because the installed clock is kept alive by its process-wide
  // holder; it must not be used once another clock has been installed.
  auto* scaled = dynamic_cast<ScaledClock*>(GetClockShared().get());
  ASSERT_NE(scaled, nullptr);
  EXPECT_DOUBLE_EQ(scaled->speed(), 60);
  const int64_t start = SimFixture::At(9, 25, 0);
  EXPECT_GE(NowTicks(), start);
  // The clock runs on while the test does. At speed 60 this hour of simulated time is one minute
  // of real time, which is the margin for reaching this line.
  EXPECT_LT(NowTicks(), start + 3600 * kTicksPerSecond);
  EXPECT_FALSE(InstallScenarioClock("tcp://10.0.0.1:7001", {}, &error));
  EXPECT_NE(error.find("tcp://10.0.0.1:7001"), std::string::npos);
  EXPECT_EQ(GetClockShared().get(), scaled) << "a refused address leaves the clock alone";
}

// speed = max (or --speed max) is the virtual clock, a manual clock at the start that the runner
// drives; a program that cannot drive it (the window) runs such a day at a fixed speed instead, and
// --speed N overrides the scenario's speed.
TEST(BrokerFactoryTest, SpeedMaxInstallsTheVirtualClockWhereItCanBeDriven) {
  std::string text = SimFixture::SmallScenario();
  text.replace(text.find("speed = 1"), 9, "speed = max");
  SimFixture fx(text);
  struct Case {
    const char* name;
    bool allowed;
    const char* speedOption;
    double scaledSpeed;  // 0: the virtual clock
  } cases[] = {
      {"runner", true, "", 0},
      {"window", false, "", kVirtualFallbackSpeed},
      {"runner with --speed 2", true, "2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    SimulatedDayOptions options;
    options.virtualClockAllowed = c.allowed;
    options.speed = c.speedOption;
    // Receives the manual clock when the virtual one is installed, so that the caller can move it.
    std::shared_ptr<ManualClock> virtualClock;
    ASSERT_TRUE(InstallScenarioClock(fx.Address(), options, &error, &virtualClock)) << error;
    if (c.scaledSpeed == 0) {
      auto manual = std::dynamic_pointer_cast<ManualClock>(GetClockShared());
      ASSERT_NE(manual, nullptr);
      // The returned clock and the installed one have to be the same object. With two, the runner
      // would advance one while the simulation kept reading the other, and the day would never
      // move.
      EXPECT_EQ(manual, virtualClock);
      EXPECT_EQ(NowTicks(), SimFixture::At(10, 0, 0)) << "it stands still until driven";
    } else {
      auto* scaled = dynamic_cast<ScaledClock*>(GetClockShared().get());
      ASSERT_NE(scaled, nullptr);
      // The third case shows that the option wins over the scenario: the virtual clock is allowed
      // and the file says max, yet --speed 2 gives a running clock at speed 2.
      EXPECT_DOUBLE_EQ(scaled->speed(), c.scaledSpeed);
    }
  }
  std::string error;
  SimulatedDayOptions fast;
  fast.speed = "fast";
  // A speed that is neither a number nor max is refused, and the error names the option and not
  // the scenario, because that is where the wrong value came from.
  EXPECT_FALSE(InstallScenarioClock(fx.Address(), fast, &error));
  EXPECT_NE(error.find("--speed"), std::string::npos);
  // The thread mode and the clock belong to the whole process, so they are set back here for the
  // tests that run after this one.
  UseOneCallbackThread(false);
  InstallClock(std::make_shared<SystemClock>());
}

// With one callback thread, the callbacks of several objects run in the order they were posted;
// an object that stops takes its waiting callbacks with it and none of its callbacks runs after.
TEST(CallbackThreadTest, SharedThreadKeepsThePostingOrderAcrossObjects) {
  UseOneCallbackThread(true);
  std::mutex mu;
  std::vector<std::string> ran;
  std::mutex hold;  // the first callback waits on it, so the rest queue up behind it
  {
    // Both objects live in this block, so they are gone before the thread mode is switched back.
    CallbackThread a, b;
    a.Start(nullptr);
    b.Start(nullptr);
    std::unique_lock<std::mutex> held(hold);
    auto note = [&](const char* what) {
      // The returned callback runs after note has returned, so it needs its own copy of what; mu
      // and ran belong to the test body and outlive it.
      return [&, what] {
        std::lock_guard<std::mutex> lock(mu);
        ran.push_back(what);
      };
    };
    a.Post([&] { std::lock_guard<std::mutex> wait(hold); note("a1")(); });
    b.Post(note("b1"));
    a.Post(note("a2"));
    b.Post(note("b2"));
    held.unlock();
    // b2 was posted last, so once b is idle the callbacks of a before it have run as well.
    ASSERT_TRUE(b.IdleWaiter()(10'000));
    {
      // b3 holds the thread while a3 and a4 wait behind it; a stops before they could run.
      std::unique_lock<std::mutex> again(hold);
      b.Post([&] { std::lock_guard<std::mutex> wait(hold); note("b3")(); });
      a.Post(note("a3"));
      a.Post(note("a4"));
      b.Post(note("b4"));
      // The shared thread is stuck in b3 until this thread releases hold. Stop therefore must not
      // wait for the callbacks of other objects, or both threads would wait for each other. It
      // drops a3 and a4 and leaves b4 in the queue.
      a.Stop();
    }
    ASSERT_TRUE(b.IdleWaiter()(10'000));
    b.Stop();
  }
  UseOneCallbackThread(false);
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "a2", "b2", "b3", "b4"}));
}

// When the waiters run the shared thread's callbacks, a waiter runs every queued one on its own
// thread in the posting order (those posted meanwhile too); a callback that releases its own
// object does not wait for itself; what no waiter ran goes to the callback thread once the waiters
// stop running them.
TEST(CallbackThreadTest, WaitersRunTheSharedCallbacksOnTheirOwnThread) {
  UseOneCallbackThread(true);
  RunCallbacksOnWaiters(true);
  std::mutex mu;
  std::condition_variable cv;
  // The thread id is recorded with each name, because the test is as much about where a callback
  // runs as about the order.
  std::vector<std::pair<std::string, std::thread::id>> ran;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> lock(mu);
    ran.emplace_back(what, std::this_thread::get_id());
    cv.notify_all();
  };
  {
    CallbackThread a, b;
    a.Start(nullptr);
    b.Start(nullptr);
    a.Post([&] { note("a1"); });
    // b1-later is posted while b1 runs and goes to the end of the queue. By then a-stops and
    // a-after-stop are already waiting, so it runs after a-stops, and a-after-stop has been
    // dropped.
    b.Post([&] {
      note("b1");
      b.Post([&] { note("b1-later"); });  // posted by a callback: the same waiter runs it
    });
    a.Post([&] {
      note("a-stops");
      a.Stop();  // its own object, from its own callback: returns at once
    });
    a.Post([&] { note("a-after-stop"); });
    // Waiting on b runs the queued callbacks of a too, on this thread, since the queue is shared
    // by both objects.
    ASSERT_TRUE(b.IdleWaiter()(10'000));
    {
      // The lock ends with this block, because note takes the same mutex when b2 runs on the
      // callback thread.
      std::lock_guard<std::mutex> lock(mu);
      // a-after-stop went with its object.
      const std::vector<std::string> order = {"a1", "b1", "a-stops", "b1-later"};
      ASSERT_EQ(ran.size(), order.size());
      for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(ran[i].first, order[i]);
        EXPECT_EQ(ran[i].second, std::this_thread::get_id()) << order[i];
      }
    }
    // Nobody waits for b2: it runs once the waiters leave the callbacks to the thread.
    b.Post([&] { note("b2"); });
    RunCallbacksOnWaiters(false);
    std::unique_lock<std::mutex> lock(mu);
    // The four names recorded above make back() valid here. The wait releases mu while it sleeps,
    // so the callback thread can add b2, and the 30 seconds merely bound a failing run.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return ran.back().first == "b2"; }));
    EXPECT_NE(ran.back().second, std::this_thread::get_id());
    lock.unlock();
    b.Stop();
  }
  UseOneCallbackThread(false);
}

TEST(BrokerFactoryTest, InstalledFactoriesMakeSimulatedApis) {
  SimFixture fx;
  InstallBrokerFactories();
  StockCallbackRecorder recorder;  // outlives the API object, whose callbacks may still be arriving
  auto api = StockTraderApi::Create(".\\jy\\", true);
  ASSERT_NE(api, nullptr);
  api->RegisterCallbacks(&recorder);
  api->RegisterFrontAddress(fx.Address().c_str());
  ASSERT_EQ(api->StartApi(), 0);
  // Being connected shows that the object made by Create talks to the simulated broker behind the
  // fixture's address. For the other three kinds it is enough here that their factories return an
  // object.
  EXPECT_TRUE(recorder.WaitFor("connected"));
  EXPECT_NE(CreditTraderApi::Create(".\\jy1\\", true), nullptr);
  EXPECT_NE(MarketDataApi::Create('0', '0'), nullptr);
  EXPECT_NE(ValueAddedApi::Create(), nullptr);
}

}  // namespace
}  // namespace twap::sim
