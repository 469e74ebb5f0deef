// The simulated broker's core without the api: scenario loading, quote models, matching, the
// account's money and shares, and the fault schedule.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/clock.h"
#include "sim/quote_model.h"
#include "sim/scenario.h"
#include "sim/sim_exchange.h"
#include "support/recording_sink.h"
#include "support/sim_fixture.h"

namespace twap::sim {
namespace {

using testing::RecordingSink;
using Event = RecordingSink::Event;

// Times handed to the exchange are in ticks, so a wait is written as seconds times this factor,
// while a bare 1 added or subtracted in the tests below is a single tick at the edge of an event.
constexpr int64_t kSec = kTicksPerSecond;

// A scenario text with one account and a static book SH600000: preclose 10.00, ask 10.00..10.04,
// bid 9.99..9.95, 1000 shares at every level; always in continuous trading.
std::string BaseScenario(const std::string& extra = "") {
  // The simulated broker fixture's small scenario without what only the API objects use.
  return testing::SimFixture::SmallScenarioParts()
             .Erase("clock", "speed")
             .Erase("account.100001", "bank")
             .Erase("account.100001", "fast")
             .Erase("account.100001", "last_login")
             .Erase("security.SH688981", "name")
             .Text() +
         extra;
}

// The process id keeps test processes that run side by side out of each other's files. The
// directory is created again without harm on later calls and is not removed here, so tests in one
// process share it and need different file names, such as replay.csv and walk.csv.
std::string TempDir() {
  auto dir = std::filesystem::temp_directory_path() / ("twap_sim_core_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The scenario.ini named here is never written; its path serves messages and gives the directory
// in which a relative replay file is looked up. A failed parse is recorded without stopping the
// test, so the message is seen first and the half-read scenario is still returned.
Scenario Parse(const std::string& text) {
  Scenario sc;
  std::string err;
  EXPECT_TRUE(ParseScenarioText(text, TempDir() + "/scenario.ini", &sc, &err)) << err;
  return sc;
}

// Drives a SimExchange with a clock that moves only when a test moves it, so each outcome depends
// on the scenario and the steps alone. Open has to come first because the other helpers use
// m_exchange. After that, At and Later advance time, Place and CancelOrder act at m_now, and the
// reports they cause are read back from m_sink.
class ExchangeTest : public ::testing::Test {
 protected:
  // Builds a new exchange on a fixed day, starting at 10:00 unless told otherwise. The recorded
  // events and m_ref carry over from an earlier Open, so a test that opens several exchanges
  // clears m_sink.events itself.
  void Open(const std::string& text, int hour = 10, int minute = 0) {
    m_dayStart = FromLocal(2026, 3, 2, 0, 0, 0);
    m_now = m_dayStart + (hour * 3600 + minute * 60) * kSec;
    m_exchange = std::make_unique<SimExchange>(Parse(text), m_dayStart, m_now, &m_sink);
  }
  // Runs everything due up to and including the given tick, then leaves m_now there, so that the
  // next order is placed at the same moment the book was last brought up to.
  void At(int64_t ticks) {
    m_now = ticks;
    m_exchange->RunUntil(m_now);
  }
  void Later(int64_t seconds) { At(m_now + seconds * kSec); }
  // The side picks the account: 'i' and 'j' go to credit account 200001, any other character to
  // stock account 100001, and the shareholder number follows account and exchange. Each call takes
  // a new m_ref, even if the order is later refused, so front 1, session 1 and the current m_ref
  // identify the latest request built.
  OrderRequest Order(char side, double price, int volume, const std::string& code = "600000", char ex = '1') {
    OrderRequest r;
    r.accountId = side == 'i' || side == 'j' ? "200001" : "100001";
    r.credit = side == 'i' || side == 'j';
    r.frontId = 1;
    r.sessionId = 1;
    r.orderRef = ++m_ref;
    r.exchange = ex;
    r.code = code;
    r.shareholder = r.credit ? (ex == '1' ? "E000000001" : "0600000001") : (ex == '1' ? "A000000001" : "0000000001");
    r.side = side;
    r.price = price;
    r.volume = volume;
    return r;
  }
  Status Place(const OrderRequest& r) { return m_exchange->PlaceOrder(r, m_now); }
  // Searches backwards for the newest order report, or returns null when none was recorded. The
  // pointer leads into m_sink's events and must not be kept across a clear or further reports; the
  // tests call Last() afresh after each step.
  const SimOrder* Last() const {
    for (auto it = m_sink.events.rbegin(); it != m_sink.events.rend(); ++it) {
      if (it->kind == 'O') return &it->order;
    }
    return nullptr;
  }
  // Returns copies in the order reported, so the list stays valid when more events arrive or the
  // sink is cleared.
  std::vector<SimTrade> TradesSeen() const {
    std::vector<SimTrade> out;
    for (const Event& e : m_sink.events) {
      if (e.kind == 'T') out.push_back(e.trade);
    }
    return out;
  }

  // Declared before m_exchange and therefore destroyed after it; the exchange holds this sink's
  // address for its whole life.
  RecordingSink m_sink;
  std::unique_ptr<SimExchange> m_exchange;
  int64_t m_dayStart = 0;
  int64_t m_now = 0;
  int m_ref = 0;
};

// ----- scenario -----

TEST(ScenarioTest, ReadsSecuritiesAccountsAndLimitPrices) {
  // The two faults are written with the later one first, 10:05 before 10:01, so that the order
  // checked below can only come from sorting.
  Scenario sc = Parse(BaseScenario(R"(
[security.BJ430090]
board = bj
preclose = 5.00
[security.SZH00700]
board = connect
preclose = 380.0
lot = 100
[price_steps]
r1 = 0_1 0.01 0.25 0.001
r2 = 0_1 200 500 0.2
[faults]
b = 10:05:00 refuse_orders 2 资金账户冻结
a = 10:01:00 abnormal SH600000 3
)"));
  const SecuritySpec* pf = sc.FindSecurity("SH600000");
  ASSERT_NE(pf, nullptr);
  EXPECT_EQ(pf->name, "浦发银行");
  // The price limits are derived from the previous close and the board: 10.00 gives 11.00 and 9.00
  // here, and 5.00 on the bj board gives 6.50 and 3.50. The connect security has no limit, which
  // is stored as 0.
  EXPECT_DOUBLE_EQ(pf->upperLimit, 11.00);
  EXPECT_DOUBLE_EQ(pf->lowerLimit, 9.00);
  EXPECT_DOUBLE_EQ(pf->ask[0], 10.00);
  EXPECT_DOUBLE_EQ(pf->bid[0], 9.99);
  EXPECT_EQ(pf->lot, 100);
  const SecuritySpec* star = sc.FindSecurity("SH688981");
  EXPECT_EQ(star->lot, 1);
  EXPECT_EQ(star->minimumOrder, 200);
  EXPECT_EQ(star->productKind, 'i');
  EXPECT_EQ(star->securityType, '*');
  EXPECT_DOUBLE_EQ(star->upperLimit, 60.00);
  const SecuritySpec* bj = sc.FindSecurity("BJ430090");
  EXPECT_EQ(bj->exchange, '4');
  EXPECT_DOUBLE_EQ(bj->upperLimit, 6.50);
  EXPECT_DOUBLE_EQ(bj->lowerLimit, 3.50);
  // Looks the security up by exchange character and bare code, the form an order uses; exchange
  // '2' with 00700 has to lead to the key SZH00700.
  const SecuritySpec* hk = sc.FindSecurity('2', "00700");
  ASSERT_NE(hk, nullptr);
  EXPECT_EQ(hk->marketKey, "SZH00700");
  EXPECT_DOUBLE_EQ(hk->upperLimit, 0);
  EXPECT_EQ(hk->securityType, 'y');
  ASSERT_EQ(sc.priceSteps.size(), 2u);
  const AccountSpec* acc = sc.FindAccount("100001");
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->shareholders.size(), 3u);
  EXPECT_EQ(acc->positions[0].sellable, 15000);
  EXPECT_TRUE(sc.FindAccount("200001")->credit);
  ASSERT_EQ(sc.faults.size(), 2u);
  EXPECT_EQ(sc.faults[0].kind, FaultKind::kAbnormal);  // sorted by time
  EXPECT_EQ(sc.faults[1].text, "资金账户冻结");
  // The start is held as seconds since midnight, 36000 for 10:00.
  EXPECT_EQ(sc.clock.startSecond, 10 * 3600);
  EXPECT_EQ(sc.clock.seed, 7u);
}

// Every impossible scenario is refused with one message naming the section and the key.
TEST(ScenarioTest, RefusesImpossibleScenariosNamingSectionAndKey) {
  // Each extra text is appended to a scenario that is valid by itself, so the refusal can only
  // come from the addition. Some rows fail on a relation and not on a malformed value: positions
  // 100:200 offer more sellable shares than are held, last = 12 lies above the limit of 11.00 for
  // a close of 10, and the price step runs from 0.25 down to 0.01. Others leave out a required
  // part, such as the message after refuse_orders 2.
  struct Case {
    const char* extra;
    const char* expected;
  } cases[] = {
      {"[account.9]\npassword=1\npositions = SH999999:100:100\n", "[account.9] positions"},
      {"[account.9]\npassword=1\npositions = SH600000:100:200\n", "[account.9] positions"},
      {"[account.9]\nfunds=1\n", "[account.9] password"},
      {"[account.9]\npassword=1\nkind = margin\n", "[account.9] kind"},
      {"[account.9]\npassword=1\nshareholders = 3:X\n", "[account.9] shareholders"},
      {"[security.SH600001]\npreclose = abc\n", "[security.SH600001] preclose"},
      {"[security.SH600001]\nname = x\n", "[security.SH600001] preclose"},
      {"[security.SH600001]\npreclose = 10\nboard = nasdaq\n", "[security.SH600001] board"},
      {"[security.SH600001]\npreclose = 10\nlast = 12\n", "[security.SH600001] last"},
      {"[security.SH600001]\npreclose = 10\nmodel = replay\n", "[security.SH600001] file"},
      {"[security.SH600001]\npreclose = 10\nmodel = replay\nfile = missing.csv\n", "[security.SH600001] file"},
      {"[security.SH600001]\npreclose = 10\ndepth = 1,2,3\n", "[security.SH600001] depth"},
      {"[security.XX600001]\npreclose = 10\n", "[security.XX600001]"},
      {"[faults]\nf1 = 25:00:00 abnormal SH600000 1\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 abnormal SH999999 1\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 explode\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 disconnect router 5\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 refuse_orders 2\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 refuse_login 1\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 query_error balances 繁忙\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 query_error funds\n", "[faults] f1"},
      {"[faults]\nf1 = 10:00:00 drop_answer funds now\n", "[faults] f1"},
      {"[price_steps]\nr1 = 0_1 0.25 0.01 0.001\n", "[price_steps] r1"},
      {"[clock]\nspeed = 0\n", "[clock] speed"},
  };
  for (const Case& c : cases) {
    Scenario sc;
    std::string err;
    EXPECT_FALSE(ParseScenarioText(BaseScenario(c.extra), "/x/scenario.ini", &sc, &err)) << c.extra;
    EXPECT_NE(err.find(c.expected), std::string::npos) << "case: " << c.extra << "\nmessage: " << err;
    EXPECT_NE(err.find("/x/scenario.ini"), std::string::npos) << err;
  }
}

// Goes through LoadScenario, which opens the file itself, whereas the cases above hand over text
// already in memory.
TEST(ScenarioTest, MissingFileIsOneClearMessage) {
  Scenario sc;
  std::string err;
  EXPECT_FALSE(LoadScenario("/nonexistent/dir/scenario.ini", &sc, &err));
  EXPECT_NE(err.find("/nonexistent/dir/scenario.ini"), std::string::npos) << err;
}

// ----- quote models -----

TEST(QuoteModelTest, WalkIsDeterministicStaysOnTicksAndWithinLimits) {
  Scenario sc = Parse(BaseScenario("[security.SZ300750]\nboard=chinext\npreclose=100\nmodel=walk\nvolatility=0.01\n"));
  const SecuritySpec& s = *sc.FindSecurity("SZ300750");
  // Models a and b share seed 7 and must agree at every step; c differs in its seed alone, so any
  // difference in c comes from the seed.
  auto a = QuoteModel::Create(s, sc.priceSteps, 7);
  auto b = QuoteModel::Create(s, sc.priceSteps, 7);
  auto c = QuoteModel::Create(s, sc.priceSteps, 8);
  bool differs = false;
  double prevVolume = 0;
  for (int i = 1; i <= 2000; ++i) {
    // Step takes milliseconds since midnight, so i * 3000 is one snapshot every three seconds. It
    // returns a reference to a book, which is why the previous volume is kept as a copied number
    // and not read from an earlier reference.
    const Book& x = a->Step(i * 3000);
    const Book& y = b->Step(i * 3000);
    const Book& z = c->Step(i * 3000);
    ASSERT_EQ(x.last, y.last) << "step " << i;
    ASSERT_EQ(x.bidVol[2], y.bidVol[2]) << "step " << i;
    // The two seeds may give the same price at some steps, so one difference over the whole run is
    // enough.
    differs = differs || x.last != z.last;
    ASSERT_GE(x.last, s.lowerLimit - 1e-9);
    ASSERT_LE(x.last, s.upperLimit + 1e-9);
    // With a tick of 0.01 the price times 100 must be a whole number; the small tolerance absorbs
    // binary rounding, since a price such as 100.01 has no exact double.
    ASSERT_NEAR(x.last * 100, std::round(x.last * 100), 1e-6) << x.last;
    ASSERT_GE(x.volume, prevVolume);
    prevVolume = x.volume;
    for (int l = 0; l < kLevels; ++l) {
      // A price of 0 marks an empty level. Near a price limit the outer levels can be empty, and
      // comparing those zeros with the limits would say nothing about the quotes.
      if (x.ask[l] > 0) {
        ASSERT_LE(x.ask[l], s.upperLimit + 1e-9);
      }
      if (x.bid[l] > 0) {
        ASSERT_GE(x.bid[l], s.lowerLimit - 1e-9);
      }
    }
    // Bid below ask can be asked only while both sides have a price; a book at its limit has one
    // side empty.
    if (x.ask[0] > 0 && x.bid[0] > 0) {
      ASSERT_LT(x.bid[0], x.ask[0]);
    }
  }
  EXPECT_TRUE(differs) << "another seed gives another day";
  // Without this, a model that never traded would still pass the check that volume does not fall.
  EXPECT_GT(prevVolume, 0);
}

TEST(QuoteModelTest, ConnectWalkUsesThePriceStepTable) {
  // A row gives a price range and its step: 380 falls between 200 and 500, so prices move by 0.2.
  // The low volatility matters, because the checks below expect 0.2 throughout and a price under
  // 200 would use the 0.1 row.
  Scenario sc = Parse(BaseScenario(
      "[security.SZH00700]\nboard=connect\npreclose=380\nmodel=walk\nvolatility=0.002\n"
      "[price_steps]\nr1 = 0_1 200 500 0.2\nr2 = 0_1 100 200 0.1\n"));
  const SecuritySpec& s = *sc.FindSecurity("SZH00700");
  auto m = QuoteModel::Create(s, sc.priceSteps, 1);
  for (int i = 1; i <= 200; ++i) {
    const Book& b = m->Step(i * 3000);
    // Dividing by the step must leave a whole number, and the distance between neighbouring asks
    // shows that the levels of the book use the same step as the last price.
    ASSERT_NEAR(b.last / 0.2, std::round(b.last / 0.2), 1e-6) << b.last;
    ASSERT_NEAR(b.ask[1] - b.ask[0], 0.2, 1e-6);
  }
}

TEST(QuoteModelTest, ReplayPlaysRowsAtTheirTimes) {
  std::string dir = TempDir();
  // A row holds the time, the last price, five bids, five asks, five bid volumes, five ask
  // volumes, then the day's volume and turnover. The heading line is skipped. Volumes 1 to 10 are
  // all different, so a shifted column shows up at once.
  std::ofstream(dir + "/replay.csv") << "time,last,...\n"
                                        "10:00:00,10.00,9.99,9.98,9.97,9.96,9.95,10.00,10.01,10.02,10.03,10.04,"
                                        "1,2,3,4,5,6,7,8,9,10,1000,10000\n"
                                        "10:00:05,10.05,10.04,10.03,10.02,10.01,10.00,10.05,10.06,10.07,10.08,10.09,"
                                        "1,2,3,4,5,6,7,8,9,10,2000,20050\n";
  Scenario sc = Parse(BaseScenario("[security.SH600001]\npreclose=10\nmodel=replay\nfile=replay.csv\n"));
  const SecuritySpec& s = *sc.FindSecurity("SH600001");
  auto m = QuoteModel::Create(s, sc.priceSteps, 1);
  // NextTime answers with the first row strictly after the given millisecond: 0 leads to 36000000,
  // which is 10:00:00, that time leads to the row five seconds later, and after the last row the
  // answer is -1.
  EXPECT_EQ(m->NextTime(0), 36000000);
  EXPECT_EQ(m->NextTime(36000000), 36005000);
  EXPECT_EQ(m->NextTime(36005000), -1);
  // Goes straight to the second row without stepping through the first; the book must be that of
  // the row due at this time.
  const Book& b = m->Step(36005000);
  EXPECT_DOUBLE_EQ(b.last, 10.05);
  EXPECT_DOUBLE_EQ(b.ask[4], 10.09);
  EXPECT_EQ(b.askVol[4], 10);
  EXPECT_DOUBLE_EQ(b.volume, 2000);
  EXPECT_DOUBLE_EQ(b.turnover, 20050);
}

// ----- matching and the account -----

TEST_F(ExchangeTest, LimitBuyCrossesLevelsAtTheirPricesThenFundsAndPositionFollow) {
  Open(BaseScenario());
  Later(3);  // first snapshot
  // Account returns a pointer to the live account, so the balance is copied before the order
  // changes it.
  const double before = m_exchange->Account("100001")->available;
  ASSERT_TRUE(Place(Order('0', 10.01, 1500)).ok());
  // Digits are order reports by status and T is a trade: 2 accepted, 3 partly traded, 4 fully
  // traded. Each report comes before the trade that caused it, so 1500 shares over two levels give
  // 3T for the first 1000 and 4T for the last 500.
  EXPECT_EQ(m_sink.Statuses(), "23T4T");
  std::vector<SimTrade> trades = TradesSeen();
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_DOUBLE_EQ(trades[0].price, 10.00);
  EXPECT_EQ(trades[0].volume, 1000);
  EXPECT_DOUBLE_EQ(trades[1].price, 10.01);
  EXPECT_EQ(trades[1].volume, 500);
  EXPECT_NE(trades[0].tradeId, trades[1].tradeId);
  EXPECT_FALSE(Last()->sysId.empty());
  const double amount = 10000 + 5005;
  // The fees of both trades are added up because the minimum commission counts once per order.
  // Charging it per trade would give 10.15 in place of 5.15.
  const double fees = trades[0].fee + trades[1].fee;
  // 0.03% of 15005 is 4.50, so the minimum of 5 applies; transfer fee 0.15.
  EXPECT_NEAR(fees, 5.00 + 0.15, 0.011);
  const SimAccount& acc = *m_exchange->Account("100001");
  EXPECT_NEAR(acc.available, before - amount - fees, 1e-6);
  // The order is complete, so nothing of the money set aside for it at its limit price may stay
  // frozen.
  EXPECT_NEAR(acc.frozen, 0, 1e-6);
  const SimPosition& pos = acc.positions.at("SH600000");
  EXPECT_EQ(pos.balance, 21500);
  EXPECT_EQ(pos.sellable, 15000) << "shares bought today are not sellable today";
}

TEST_F(ExchangeTest, PartialFillRestsThenCancelReportsPartCancelledAndReleasesFunds) {
  Open(BaseScenario());
  Later(3);
  const double before = m_exchange->Account("100001")->available;
  // Only 1000 shares are offered at 10.00, so 600 of the 1600 rest in the book and keep their
  // money frozen until the cancel.
  ASSERT_TRUE(Place(Order('0', 10.00, 1600)).ok());
  EXPECT_EQ(m_sink.Statuses(), "23T");
  EXPECT_GT(m_exchange->Account("100001")->frozen, 0);
  // Names the order by front, session and reference, leaving the exchange number empty; the next
  // test uses the number and leaves these three at zero.
  CancelRequest c{"100001", 1, 1, m_ref, ""};
  ASSERT_TRUE(m_exchange->CancelOrder(c, m_now).ok());
  // A cancel ends in '5' when part of the order had traded and in '6' when nothing had. The
  // account then pays for the 1000 traded shares and their fee only.
  EXPECT_EQ(Last()->status, '5');
  EXPECT_EQ(Last()->traded, 1000);
  EXPECT_FALSE(Last()->cancelTime.empty());
  const SimAccount& acc = *m_exchange->Account("100001");
  EXPECT_NEAR(acc.frozen, 0, 1e-6);
  EXPECT_NEAR(acc.available, before - 10000 - TradesSeen()[0].fee, 1e-6);
  // A finished order cannot be cancelled again.
  EXPECT_EQ(m_exchange->CancelOrder(c, m_now).code, kErrOrderFinished);
  EXPECT_EQ(m_exchange->CancelOrder(CancelRequest{"100001", 1, 1, 999, ""}, m_now).code, kErrOrderNotFound);
}

TEST_F(ExchangeTest, UntradedOrderCancelledIsAllCancelled) {
  Open(BaseScenario());
  Later(3);
  ASSERT_TRUE(Place(Order('1', 10.50, 1000)).ok());
  // A sell order reserves its shares as soon as it is accepted: 15000 sellable become 14000 while
  // it rests, and the cancel gives the 1000 back.
  EXPECT_EQ(m_exchange->Account("100001")->positions.at("SH600000").sellable, 14000);
  ASSERT_TRUE(m_exchange->CancelOrder(CancelRequest{"100001", 0, 0, 0, Last()->sysId}, m_now).ok());
  EXPECT_EQ(m_sink.Statuses(), "26");
  EXPECT_EQ(m_exchange->Account("100001")->positions.at("SH600000").sellable, 15000);
}

// A cancel by exchange order number reaches that order among many, only for its own account; each
// account's query lists its own orders and trades in arrival order.
TEST_F(ExchangeTest, CancelByExchangeNumberAndQueriesKeepToTheAccount) {
  Open(BaseScenario());
  Later(3);
  std::vector<std::string> stockNumbers;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Place(Order('1', 10.50 + i * 0.01, 100)).ok());  // rests above the book
    stockNumbers.push_back(Last()->sysId);
  }
  ASSERT_TRUE(Place(Order('0', 10.00, 100)).ok());  // trades at once
  ASSERT_TRUE(Place(Order('i', 9.90, 100)).ok());   // credit account, rests
  const std::string creditNumber = Last()->sysId;

  // Another account's number is no order of this one.
  EXPECT_EQ(m_exchange->CancelOrder(CancelRequest{"100001", 0, 0, 0, creditNumber}, m_now).code, kErrOrderNotFound);
  EXPECT_EQ(m_exchange->CancelOrder(CancelRequest{"100001", 0, 0, 0, "9999999999"}, m_now).code, kErrOrderNotFound);
  // Takes an order from the middle of the five, so reaching the first or last one by mistake would
  // be noticed.
  ASSERT_TRUE(m_exchange->CancelOrder(CancelRequest{"100001", 0, 0, 0, stockNumbers[3]}, m_now).ok());
  EXPECT_EQ(Last()->sysId, stockNumbers[3]);
  EXPECT_EQ(Last()->status, '6');
  EXPECT_EQ(m_exchange->CancelOrder(CancelRequest{"100001", 0, 0, 0, stockNumbers[3]}, m_now).code, kErrOrderFinished);
  ASSERT_TRUE(m_exchange->CancelOrder(CancelRequest{"200001", 0, 0, 0, creditNumber}, m_now).ok());

  std::vector<const SimOrder*> stock = m_exchange->Orders("100001");
  // Five resting sells and one buy. The cancelled order keeps its place in the list with status
  // '6', so finishing an order neither removes nor moves it.
  ASSERT_EQ(stock.size(), 6u);
  for (size_t i = 0; i < stockNumbers.size(); ++i) EXPECT_EQ(stock[i]->sysId, stockNumbers[i]);
  EXPECT_EQ(stock[3]->status, '6');
  EXPECT_EQ(stock[5]->status, '4');
  ASSERT_EQ(m_exchange->Orders("200001").size(), 1u);
  // An account that does not exist gets an empty list and no failure.
  EXPECT_TRUE(m_exchange->Orders("300001").empty());
  ASSERT_EQ(m_exchange->Trades("100001").size(), 1u);
  EXPECT_EQ(m_exchange->Trades("100001")[0].sysId, stock[5]->sysId);
  EXPECT_TRUE(m_exchange->Trades("200001").empty());
}

// The trades query answers each account's trades with every field as they were reported: trades
// of one order at two levels, of orders placed later (other times and numbers), a sell with its
// remark, and the credit account's.
TEST_F(ExchangeTest, TradesQueryRepeatsTheReportedTrades) {
  Open(BaseScenario());
  Later(3);
  ASSERT_TRUE(Place(Order('0', 10.01, 1500)).ok());
  // Moves the clock to 10:00:10, so the later trades carry another time than the first two and a
  // query that mixed up times would fail.
  Later(7);
  OrderRequest sell = Order('1', 9.99, 1000);
  sell.remark = "12";
  sell.userInt = 3;
  sell.investor = "100001";
  ASSERT_TRUE(Place(sell).ok());
  ASSERT_TRUE(Place(Order('i', 10.01, 200)).ok());
  const std::vector<SimTrade> reported = TradesSeen();
  ASSERT_EQ(reported.size(), 4u);
  // Stock answers followed by credit answers match the order of reporting only because the credit
  // order was placed last. Another credit order placed earlier would break the comparison by
  // index.
  std::vector<SimTrade> answered = m_exchange->Trades("100001");
  for (const SimTrade& t : m_exchange->Trades("200001")) answered.push_back(t);
  ASSERT_EQ(answered.size(), reported.size());
  for (size_t i = 0; i < reported.size(); ++i) {
    const SimTrade& a = answered[i];
    const SimTrade& r = reported[i];
    SCOPED_TRACE("trade " + std::to_string(i));
    EXPECT_EQ(std::tie(a.accountId, a.credit, a.tradeId, a.sysId, a.frontId, a.sessionId, a.orderRef, a.exchange),
              std::tie(r.accountId, r.credit, r.tradeId, r.sysId, r.frontId, r.sessionId, r.orderRef, r.exchange));
    EXPECT_EQ(std::tie(a.code, a.investor, a.shareholder, a.remark, a.side, a.volume, a.time),
              std::tie(r.code, r.investor, r.shareholder, r.remark, r.side, r.volume, r.time));
    // Exact equality is intended: the query has to give back the very price and fee that were
    // reported, not figures that are merely close.
    EXPECT_EQ(a.price, r.price);
    EXPECT_EQ(a.fee, r.fee);
  }
  // These last checks are about the test data: they make sure that times, remark and account kind
  // really differ between the trades, so the comparison above had something to tell apart.
  EXPECT_NE(reported[0].time, reported[2].time);
  EXPECT_EQ(reported[2].remark, "12");
  EXPECT_TRUE(reported[3].credit);
}

TEST_F(ExchangeTest, OrdersOfOneSnapshotShareItsVolumesAndLaterSnapshotsRefill) {
  Open(BaseScenario());
  Later(3);
  ASSERT_TRUE(Place(Order('0', 10.00, 800)).ok());
  ASSERT_TRUE(Place(Order('0', 10.00, 800)).ok());  // only 200 left at 10.00
  EXPECT_EQ(Last()->status, '3');
  EXPECT_EQ(Last()->traded, 200);
  Later(3);  // the next snapshot shows 1000 again: the rest fills
  EXPECT_EQ(Last()->status, '4');
  // The first order took 800 of the 1000 shares and left 200; the refilled level then covers the
  // remaining 600.
  EXPECT_EQ(Last()->traded, 800);
}

TEST_F(ExchangeTest, RestingOrderFillsWhenALaterSnapshotTradesThroughItsPrice) {
  std::string dir = TempDir();
  std::ofstream(dir + "/walk.csv") << "10:00:03,10.00,9.99,9.98,9.97,9.96,9.95,10.00,10.01,10.02,10.03,10.04,"
                                      "500,500,500,500,500,500,500,500,500,500,1000,10000\n"
                                      "10:00:06,9.96,9.95,9.94,9.93,9.92,9.91,9.96,9.97,9.98,9.99,10.00,"
                                      "500,500,500,500,500,300,300,300,300,300,2000,20000\n";
  Open(BaseScenario("[security.SH600002]\npreclose=10\nmodel=replay\nfile=walk.csv\nphase=2\n"));
  Later(3);
  // A buy at 9.98 is below the best ask of 10.00 in the first row, so it is accepted and waits.
  ASSERT_TRUE(Place(Order('0', 9.98, 1000, "600002")).ok());
  EXPECT_EQ(m_sink.Statuses(), "2");
  Later(3);
  // 300 at 9.96, 300 at 9.97, 300 at 9.98; 9.99 is above the limit.
  EXPECT_EQ(m_sink.Statuses(), "23T3T3T");
  // The fills happen at the book's prices, 9.96 and 9.97 being better than the limit, and the last
  // 100 shares stay open because the fourth level asks 9.99.
  EXPECT_EQ(Last()->traded, 900);
  std::vector<SimTrade> t = TradesSeen();
  EXPECT_DOUBLE_EQ(t[0].price, 9.96);
  EXPECT_DOUBLE_EQ(t[2].price, 9.98);
  // The snapshot counts the account's fills in the day's volume and turnover.
  const Book* b = m_exchange->Published("SH600002");
  // The replay row gives 2000 for the day and the 900 shares just filled are added on top; the
  // turnover grows by each fill at its own price.
  EXPECT_DOUBLE_EQ(b->volume, 2000 + 900);
  EXPECT_NEAR(b->turnover, 20000 + 300 * (9.96 + 9.97 + 9.98), 1e-6);
}

// Market orders by their condition characters against the static book (asks 10.00..10.04, bids
// 9.99..9.95, 1000 each).
TEST_F(ExchangeTest, MarketOrdersFollowTheirConditionCodes) {
  // The three characters of codes become priceKind, timeCond and volCond. Five levels of 1000
  // explain the totals: 6000 under 511 trades 5000 and cancels the rest, under 531 the last 1000
  // wait at 10.04, and 5100 under 113 trades nothing since the whole amount is not there.
  struct Case {
    const char* name;
    const char* codes;
    char side;
    int volume;
    const char* statuses;  // order reports and trades in order
    int traded;
    double restPrice;  // 0: not resting
  } cases[] = {
      {"511 best five, rest cancelled", "511", '0', 6000, "23T3T3T3T3T5", 5000, 0},
      {"511 filled within five", "511", '0', 1500, "23T4T", 1500, 0},
      {"531 best five, rest as limit at last fill", "531", '0', 6000, "23T3T3T3T3T", 5000, 10.04},
      {"631 own best waits at bid 1", "631", '0', 500, "2", 0, 9.99},
      {"631 sell waits at ask 1", "631", '1', 500, "2", 0, 10.00},
      {"331 counterparty best takes level 1 only", "331", '0', 1500, "23T", 1000, 10.00},
      {"111 immediate or cancel", "111", '1', 5500, "23T3T3T3T3T5", 5000, 0},
      {"113 fill or kill, not enough", "113", '0', 5100, "26", 0, 0},
      {"113 fill or kill, enough", "113", '0', 5000, "23T3T3T3T4T", 5000, 0},
      {"431 after-hours outside its hours", "431", '0', 100, "7", 0, 0},
  };
  for (const Case& c : cases) {
    // Statuses covers everything recorded so far, so reports of the previous case would otherwise
    // stand in front of this one's.
    m_sink.events.clear();
    Open(BaseScenario());
    Later(3);
    // The price is 0 because these orders take their price from the book.
    OrderRequest r = Order(c.side, 0, c.volume);
    r.priceKind = c.codes[0];
    r.timeCond = c.codes[1];
    r.volCond = c.codes[2];
    ASSERT_TRUE(Place(r).ok()) << c.name;
    EXPECT_EQ(m_sink.Statuses(), c.statuses) << c.name;
    EXPECT_EQ(Last()->traded, c.traded) << c.name;
    // Reads the order from the exchange itself, since whether it rests, and at what price, is a
    // matter of its present state.
    const SimOrder* o = m_exchange->Orders("100001").back();
    EXPECT_EQ(o->resting, c.restPrice > 0) << c.name;
    if (c.restPrice > 0) {
      EXPECT_DOUBLE_EQ(o->restPrice, c.restPrice) << c.name;
    }
    // Frozen money must be back to zero for finished orders only; a resting buy rightly keeps its
    // share.
    if (o->Finished()) {
      EXPECT_NEAR(m_exchange->Account("100001")->frozen, 0, 1e-6) << c.name;
    }
  }
}

// Refusals at the counter come back from PlaceOrder; refusals of the exchange as status '7'.
TEST_F(ExchangeTest, RefusalsAtTheCounterAndAtTheExchange) {
  // The figures sit just past a boundary. With 150 shares of 000001 sellable, 50 or 150 may be
  // sold but 120 would split the odd 50. An order of 100000 shares at 10.00 uses the whole
  // 1,000,000 and fails on the fees, and 15100 is one lot above the 15000 sellable.
  struct Case {
    const char* name;
    char side;
    double price;
    int volume;
    const char* code;
    int expectedError;  // 0: accepted by the counter
    char expectedStatus;
  } cases[] = {
      {"price above the upper limit", '0', 11.01, 100, "600000", kOk, '7'},
      {"price below the lower limit", '1', 8.99, 100, "600000", kOk, '7'},
      {"price at the upper limit, beyond the price cage", '0', 11.00, 100, "600000", kOk, '7'},
      {"price not on the tick", '0', 10.005, 100, "600000", kErrPrice, 0},
      {"not a whole lot", '0', 10.00, 150, "600000", kErrLot, 0},
      {"odd-lot sale splitting the odd part", '1', 12.00, 120, "000001", kErrLot, 0},
      {"odd-lot sale of the odd part alone", '1', 12.00, 50, "000001", kOk, '2'},
      {"odd-lot sale of the whole remainder", '1', 12.00, 150, "000001", kOk, '2'},
      {"STAR below its minimum", '0', 50.00, 199, "688981", kErrLot, 0},
      {"STAR minimum in single shares", '0', 50.00, 201, "688981", kOk, '4'},
      {"above the per-order maximum", '0', 10.00, 1000100, "600000", kErrAboveMaximum, 0},
      {"not enough funds", '0', 10.00, 100000, "600000", kErrFunds, 0},
      {"not enough sellable shares", '1', 10.00, 15100, "600000", kErrShares, 0},
      {"unknown security", '0', 10.00, 100, "600099", kErrUnknownSecurity, 0},
      {"credit side on a stock account", 'x', 10.00, 100, "600000", kErrSide, 0},
  };
  for (const Case& c : cases) {
    m_sink.events.clear();
    Open(BaseScenario());
    Later(3);
    // The first digit of the code chooses the exchange: 6 means '1', anything else '2'.
    OrderRequest r = Order(c.side, c.price, c.volume, c.code, c.code[0] == '6' ? '1' : '2');
    Status st = Place(r);
    EXPECT_EQ(st.code, c.expectedError) << c.name << ": " << st.text;
    if (c.expectedError != kOk) {
      EXPECT_FALSE(st.text.empty()) << c.name;
      // A refusal at the counter leaves no order behind: no report is sent and, as the next line
      // checks, no money is held.
      EXPECT_TRUE(m_sink.events.empty() || m_sink.Statuses().empty()) << c.name;
      EXPECT_NEAR(m_exchange->Account("100001")->frozen, 0, 1e-9) << c.name;
    } else {
      ASSERT_NE(Last(), nullptr) << c.name;
      // An order the exchange rejects starts with '7' and was never accepted, whereas every other
      // accepted case starts with '2', whatever its final status.
      EXPECT_EQ(m_sink.Statuses()[0], c.expectedStatus == '7' ? '7' : '2') << c.name;
      if (c.expectedStatus == '7') {
        EXPECT_EQ(Last()->status, '7') << c.name;
        EXPECT_FALSE(Last()->statusText.empty()) << c.name;
      } else {
        EXPECT_EQ(Last()->status, c.expectedStatus) << c.name;
      }
    }
  }
}

TEST_F(ExchangeTest, OrdersOutsideTradingPhasesAreRejectedAndAuctionOrdersWait) {
  // No `phase` key: the trading hours decide.
  std::string text = BaseScenario("[security.SH600003]\npreclose=10\ndepth=1000\n");
  Open(text, 9, 0);
  ASSERT_TRUE(Place(Order('0', 10.00, 100, "600003")).ok());
  EXPECT_EQ(Last()->status, '7') << "before the opening auction";
  m_sink.events.clear();
  At(m_dayStart + (9 * 3600 + 20 * 60) * kSec);
  ASSERT_TRUE(Place(Order('0', 10.00, 100, "600003")).ok());
  EXPECT_EQ(m_sink.Statuses(), "2") << "the auction accepts and holds the order";
  EXPECT_EQ(m_exchange->PhaseAt("SH600003", m_now), kPhaseAuction);
  At(m_dayStart + (9 * 3600 + 30 * 60) * kSec);
  EXPECT_EQ(Last()->status, '4') << "the opening auction at 09:25 fills it";
  // Noon break: no snapshots between 11:30 and 13:00.
  At(m_dayStart + (11 * 3600 + 29 * 60 + 57) * kSec);
  // Drops the snapshots up to 11:29:57, so whatever is found next was sent after it.
  m_sink.events.clear();
  auto snapshots = [&] {
    std::vector<Book> out;
    for (const Event& e : m_sink.events) {
      if (e.kind == 'S' && e.marketKey == "SH600003") out.push_back(e.book);
    }
    return out;
  };
  At(m_dayStart + (12 * 3600 + 59 * 60 + 59) * kSec);
  EXPECT_TRUE(snapshots().empty());
  // The first snapshot of the afternoon is due at 13:00:00 itself; finding exactly one shows that
  // the break is not made up for by a burst of missed snapshots.
  At(m_dayStart + 13 * 3600 * kSec);
  ASSERT_EQ(snapshots().size(), 1u);
  EXPECT_EQ(snapshots()[0].phase, kPhaseContinuous);
}

TEST_F(ExchangeTest, SellsReleaseSharesAndFundsWithStampTax) {
  Open(BaseScenario());
  Later(3);
  const double before = m_exchange->Account("100001")->available;
  ASSERT_TRUE(Place(Order('1', 9.99, 1000)).ok());
  EXPECT_EQ(Last()->status, '4');
  const SimTrade t = TradesSeen().back();
  // commission max(5, 2.997) = 5, transfer 0.0999, stamp 4.995
  EXPECT_NEAR(t.fee, 5 + 0.10 + 5.00, 0.011);
  const SimAccount& acc = *m_exchange->Account("100001");
  // Proceeds less the fee are available at once, and the 1000 shares leave both the balance and
  // the sellable amount.
  EXPECT_NEAR(acc.available, before + 9990 - t.fee, 1e-6);
  EXPECT_EQ(acc.positions.at("SH600000").balance, 19000);
  EXPECT_EQ(acc.positions.at("SH600000").sellable, 14000);
}

TEST_F(ExchangeTest, CreditAccountBuysOnFinancingAndSellsShort) {
  Open(BaseScenario());
  Later(3);
  // Comes to 600,000, more than the account can pay and borrow together, and must fail without
  // using up what the next order needs.
  EXPECT_EQ(Place(Order('i', 10.00, 60000)).code, kErrFunds) << "beyond funds and credit line";
  ASSERT_TRUE(Place(Order('i', 10.00, 1000)).ok());
  EXPECT_EQ(Last()->status, '4');
  ASSERT_TRUE(Place(Order('j', 9.99, 1000)).ok());
  EXPECT_EQ(Last()->status, '4');
  // The short sale draws on the shares available for lending, not on a position: 4000 are left
  // after 1000 were sold. An order for 4100 then fails, and the largest volume offered for 'j' is
  // the same 4000.
  EXPECT_EQ(m_exchange->Account("200001")->lending.at("SH600000"), 4000);
  EXPECT_EQ(Place(Order('j', 9.99, 4100)).code, kErrShares);
  EXPECT_EQ(m_exchange->MaxOrderVolume("200001", '1', "600000", 'j', 0), 4000);
}

TEST_F(ExchangeTest, MaxOrderVolumeFollowsFundsLotsAndSellableShares) {
  Open(BaseScenario());
  Later(3);
  // 1,000,000 / (10 * 1.00031) = 99969 -> 99900 in lots
  EXPECT_EQ(m_exchange->MaxOrderVolume("100001", '1', "600000", '0', 10.00), 99900);
  // Sell volumes depend on shares alone, so the price may be 0.
  EXPECT_EQ(m_exchange->MaxOrderVolume("100001", '1', "600000", '1', 0), 15000);
  // Stays at 150 and is not cut to 100, because the odd part may be sold together with the whole
  // lots.
  EXPECT_EQ(m_exchange->MaxOrderVolume("100001", '2', "000001", '1', 0), 150);
  // This security counts in single shares: 1,000,000 / (50 * 1.00031) is 19993.8, cut to 19993 and
  // not to a multiple of 100.
  EXPECT_EQ(m_exchange->MaxOrderVolume("100001", '1', "688981", '0', 50.00), 19993);
  // The answer has to be usable: an order of exactly that size must pass the funds check, fees
  // included.
  EXPECT_TRUE(Place(Order('0', 10.00, 99900)).ok());
}

TEST_F(ExchangeTest, TransfersMoveMoneyBetweenBankAccountAndFastSystem) {
  Scenario sc = Parse(BaseScenario());
  Open(BaseScenario() + "");
  // A pointer to the live account, so the balances set here are the ones Transfer works on, and
  // its effects can be read back through the same pointer.
  SimAccount* acc = m_exchange->Account("100001");
  acc->bank = 5000;
  acc->fast = 300;
  // '7' brings money from the bank into the account and '6' sends it back: 5000 falls to 4000,
  // then rises to 6000. '2' takes money out of the fast system and '3' puts it in. Taking out
  // 300.01 of 300, an unknown kind and an amount of 0 are all refused.
  EXPECT_TRUE(m_exchange->Transfer("100001", '7', 1000).ok());
  EXPECT_DOUBLE_EQ(acc->bank, 4000);
  EXPECT_DOUBLE_EQ(acc->available, 1001000);
  EXPECT_TRUE(m_exchange->Transfer("100001", '6', 2000).ok());
  EXPECT_DOUBLE_EQ(acc->bank, 6000);
  EXPECT_EQ(m_exchange->Transfer("100001", '2', 300.01).code, kErrTransfer);
  EXPECT_TRUE(m_exchange->Transfer("100001", '2', 300).ok());
  EXPECT_TRUE(m_exchange->Transfer("100001", '3', 50).ok());
  EXPECT_DOUBLE_EQ(acc->fast, 50);
  EXPECT_EQ(m_exchange->Transfer("100001", '9', 1).code, kErrTransfer);
  EXPECT_EQ(m_exchange->Transfer("100001", '7', 0).code, kErrTransfer);
}

TEST_F(ExchangeTest, LoginChecksPasswordAndFrontKind) {
  Open(BaseScenario());
  EXPECT_TRUE(m_exchange->CheckLogin("100001", "123456", false).ok());
  Status wrong = m_exchange->CheckLogin("100001", "123457", false);
  EXPECT_EQ(wrong.code, kErrLogin);
  EXPECT_EQ(m_exchange->CheckLogin("999999", "123456", false).text, wrong.text) << "no hint which part was wrong";
  // The password is right but the login comes to the stock front, so the account gets its own
  // error code and not the general login error.
  EXPECT_EQ(m_exchange->CheckLogin("200001", "654321", false).code, kErrWrongFront);
  EXPECT_TRUE(m_exchange->CheckLogin("200001", "654321", true).ok());
}

// ----- faults -----

TEST_F(ExchangeTest, AbnormalSnapshotsCarryNoBidAndAsk) {
  Open(BaseScenario("[faults]\nf = 10:00:05 abnormal SH600000 2\n"));
  Later(12);
  std::vector<Book> books;
  for (const Event& e : m_sink.events) {
    if (e.kind == 'S' && e.marketKey == "SH600000") books.push_back(e.book);
  }
  ASSERT_EQ(books.size(), 5u);  // 10:00:00, 03, 06, 09, 12
  EXPECT_GT(books[1].ask[0], 0);
  // The fault begins at 10:00:05 and its count of 2 covers the next two snapshots, at 06 and 09.
  // They keep the last price while bids, asks and volumes are 0.
  for (int i : {2, 3}) {
    EXPECT_DOUBLE_EQ(books[i].last, 10.00) << i;
    EXPECT_EQ(books[i].ask[0], 0) << i;
    EXPECT_EQ(books[i].bid[0], 0) << i;
    EXPECT_EQ(books[i].askVol[0], 0) << i;
  }
  EXPECT_GT(books[4].bid[0], 0);
}

TEST_F(ExchangeTest, LimitUpMakesTheBookOneSidedForItsDuration) {
  Open(BaseScenario("[faults]\nf = 10:00:04 limit_up SH600000 5\n"));
  Later(6);
  const Book* b = m_exchange->Published("SH600000");
  EXPECT_DOUBLE_EQ(b->last, 11.00);
  EXPECT_DOUBLE_EQ(b->bid[0], 11.00);
  EXPECT_EQ(b->ask[0], 0);
  // The limit price is allowed, but the ask side is empty, so the order waits until the ordinary
  // book returns at 10:00:09 and fills it.
  ASSERT_TRUE(Place(Order('0', 11.00, 100)).ok());
  EXPECT_EQ(Last()->status, '2') << "nothing to buy at the limit";
  Later(3);  // 10:00:09: the fault ended at 10:00:09
  EXPECT_GT(m_exchange->Published("SH600000")->ask[0], 0);
  EXPECT_EQ(Last()->status, '4');
}

TEST_F(ExchangeTest, PhaseFaultChangesThePhaseAndRefusesOrders) {
  Open(BaseScenario("[faults]\nf = 10:00:02 phase SH600000 8 4\n"));
  Later(3);
  EXPECT_EQ(m_exchange->Published("SH600000")->phase, '8');
  ASSERT_TRUE(Place(Order('0', 10.00, 100)).ok());
  EXPECT_EQ(Last()->status, '7');
  // The fault runs from 10:00:02 for four seconds, so the snapshot at 10:00:06 already shows the
  // normal phase again; the end itself no longer belongs to the fault.
  Later(3);
  EXPECT_EQ(m_exchange->Published("SH600000")->phase, '2');
}

TEST_F(ExchangeTest, RefuseFaultsRefuseTheNextOrdersAndCancels) {
  Open(BaseScenario("[faults]\nf = 10:00:01 refuse_orders 2 系统繁忙 请稍后\ng = 10:00:01 refuse_cancels 1 撤单被拒\n"));
  Later(3);
  Status a = Place(Order('0', 9.90, 100));
  EXPECT_EQ(a.code, kErrRefusedByFault);
  // The message is the rest of the line after the count, including the space inside it.
  EXPECT_EQ(a.text, "系统繁忙 请稍后");
  EXPECT_EQ(Place(Order('0', 9.90, 100)).code, kErrRefusedByFault);
  ASSERT_TRUE(Place(Order('0', 9.90, 100)).ok());
  // m_ref now belongs to the third order, the first one accepted, because the two refused requests
  // used up a reference each.
  CancelRequest c{"100001", 1, 1, m_ref, ""};
  EXPECT_EQ(m_exchange->CancelOrder(c, m_now).text, "撤单被拒");
  // The refused cancel left the order open, so the same request succeeds once the fault's count of
  // 1 is used up.
  EXPECT_TRUE(m_exchange->CancelOrder(c, m_now).ok());
}

TEST_F(ExchangeTest, DelayedReportsArriveLaterAndInOrder) {
  Open(BaseScenario("[faults]\nf = 10:00:01 delay_reports 5 10\n"));
  Later(3);
  m_sink.events.clear();
  ASSERT_TRUE(Place(Order('0', 10.00, 100)).ok());
  EXPECT_EQ(m_sink.Statuses(), "") << "held back";
  // The order went in at 10:00:03 with a delay of five seconds. Stopping one tick before 10:00:08
  // and then moving on by one tick pins the delivery to that exact moment.
  At(m_now + 5 * kSec - 1);
  EXPECT_EQ(m_sink.Statuses(), "") << "not a tick early";
  At(m_now + 1);
  EXPECT_EQ(m_sink.Statuses(), "24T");
  Later(20);  // the delay window is over
  m_sink.events.clear();
  ASSERT_TRUE(Place(Order('0', 10.00, 100)).ok());
  EXPECT_EQ(m_sink.Statuses(), "24T");
}

TEST_F(ExchangeTest, DisconnectTakesAFrontDownForItsDuration) {
  Open(BaseScenario("[faults]\nf = 10:00:10 disconnect md 20\n"));
  At(m_now + 10 * kSec - 1);
  EXPECT_TRUE(m_exchange->FrontUp(Front::kMarketData));
  // Running again to the same moment must change nothing; the front goes down only with the next
  // tick.
  Later(0);
  At(m_now + 1);
  EXPECT_FALSE(m_exchange->FrontUp(Front::kMarketData));
  EXPECT_TRUE(m_exchange->FrontUp(Front::kTrade));
  At(m_dayStart + (10 * 3600 + 30) * kSec - 1);
  EXPECT_FALSE(m_exchange->FrontUp(Front::kMarketData));
  At(m_now + 1);
  EXPECT_TRUE(m_exchange->FrontUp(Front::kMarketData));
  // Joins the kind of each connection event with the front it names. D2U2 therefore means that one
  // front went down once and came back once, with no repeat and no event for another front.
  std::string seen;
  for (const Event& e : m_sink.events) {
    if (e.kind == 'D' || e.kind == 'U') seen += e.kind + e.marketKey;
  }
  EXPECT_EQ(seen, "D2U2");
}

TEST_F(ExchangeTest, SameSeedGivesTheSameDay) {
  // Plays ten minutes under the given seed and returns snapshots and trade prices in the order
  // they happened. The events are cleared first because m_sink outlives each exchange.
  auto day = [&](const std::string& seed) {
    m_sink.events.clear();
    std::string text = BaseScenario("[security.SH600010]\npreclose=3.00\nmodel=walk\nvolatility=0.003\nphase=2\n");
    // Replaces the eight characters of "seed = 7" in the scenario text. The text must contain them
    // in exactly this form; if not found, replace would throw std::out_of_range.
    text.replace(text.find("seed = 7"), 8, "seed = " + seed);
    Open(text);
    Later(3);
    Place(Order('0', 3.00, 500, "600010"));
    Later(600);
    std::vector<double> out;
    for (const Event& e : m_sink.events) {
      // Folds the last price and the first bid volume into one number, so a change in either one
      // normally shows when the lists are compared.
      if (e.kind == 'S' && e.marketKey == "SH600010") out.push_back(e.book.last * 1000 + e.book.bidVol[0]);
      if (e.kind == 'T') out.push_back(e.trade.price);
    }
    return out;
  };
  auto a = day("11");
  auto b = day("11");
  auto c = day("12");
  // From 10:00:00 to 10:10:03 there are 202 snapshots at three-second steps. The check rules out
  // two empty or cut-off runs passing as equal.
  EXPECT_GT(a.size(), 200u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace twap::sim
