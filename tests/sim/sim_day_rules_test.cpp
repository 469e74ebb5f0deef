// The exchange's rules of a real day on the simulated broker: the trading phases, the opening and
// closing call auctions with their no-cancel windows, the price cage, the volume rules of the
// boards, order references, and the faults of a stale feed and of reports given twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/order_rules.h"
#include "sim/scenario.h"
#include "sim/sim_exchange.h"
#include "sim/trading_phases.h"
#include "support/recording_sink.h"
#include "support/scenario_builder.h"

namespace twap::sim {
namespace {

// Two kinds of test share one scenario text. Table tests call the rule functions directly (phase,
// call auction, volume, parsing) and need no exchange. Fixture tests build a SimExchange from the
// parsed text, place and cancel orders at a chosen time, and compare what a RecordingSink
// collected: a string with one character per report ('T' for a trade), the trades and the
// snapshots. Time stands still until a test moves it, so the auctions, the end of a fault and
// fills on a later book appear only after such a move. Expected counts therefore depend on when
// the sink was last cleared.
constexpr int64_t kSec = kTicksPerSecond;

// One account holding SH600000 and a static book for every security: preclose 10.00, asks
// 10.00..10.04, bids 9.99..9.95, 1000 shares at each level. No `phase` key: the hours decide.
std::string DayScenario(const std::string& extra = "") {
  // The extra text goes straight after the keys of SH600000. Text without a section header, such
  // as "cage = 0", therefore still belongs to that security, while text that begins with "[...]"
  // opens a section of its own.
  return testing::ScenarioBuilder()
             .Set("clock", "seed", "7")
             .StockAccount("1000000", "SH600000:20000:20000")
             .Set("account.100001", "shareholders", "1:A000000001, 2:0000000001, 4:0000000002")
             .Lines("security.SH600000", "preclose = 10.00\ndepth = 1000\n")
             .Text() +
         extra;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and can't be used in a function
// that returns one. After a parse error the test is marked failed but runs on with whatever the
// scenario then holds.
Scenario Parse(const std::string& text) {
  Scenario sc;
  std::string err;
  EXPECT_TRUE(ParseScenarioText(text, "scenario.ini", &sc, &err)) << err;
  return sc;
}

class DayRulesTest : public ::testing::Test {
 protected:
  // Builds the exchange at the given time of a fixed date and runs it up to that same moment, so a
  // test can trade on the current book at once. m_day is set first because At() adds to it.
  void Open(const std::string& text, int h, int m, int s = 0) {
    m_day = FromLocal(2026, 3, 2, 0, 0, 0);
    m_now = At(h, m, s);
    m_exchange = std::make_unique<SimExchange>(Parse(text), m_day, m_now, &m_sink);
    m_exchange->RunUntil(m_now);
  }
  int64_t At(int h, int m, int s = 0) const { return m_day + (h * 3600 + m * 60 + s) * kSec; }
  // Sets m_now before running the exchange, because Place and CancelRef pass m_now along: an order
  // after MoveTo carries the new time.
  void MoveTo(int h, int m, int s = 0) {
    m_now = At(h, m, s);
    m_exchange->RunUntil(m_now);
  }
  // Takes the next reference on each call, whether or not the order is ever placed, so m_ref names
  // the order built last. The shareholder follows the exchange and matches the scenario's account:
  // '1' and '2' have their own, anything else gets the one listed under 4.
  OrderRequest Order(char side, double price, int volume, const std::string& code = "600000", char exchange = '1') {
    OrderRequest r;
    r.accountId = "100001";
    r.frontId = 1;
    r.sessionId = 1;
    r.orderRef = ++m_ref;
    r.exchange = exchange;
    r.code = code;
    r.shareholder = exchange == '1' ? "A000000001" : exchange == '2' ? "0000000001" : "0000000002";
    r.side = side;
    r.price = price;
    r.volume = volume;
    return r;
  }
  // An ok Status doesn't mean the order stands. Cage, phase and market-order refusals return ok
  // and arrive as a report with status '7'; a reference used twice is refused in the Status
  // itself.
  Status Place(const OrderRequest& r) { return m_exchange->PlaceOrder(r, m_now); }
  // Front and session are fixed at 1, as in Order(), so an order placed under another session
  // can't be reached from here.
  Status CancelRef(int ref) { return m_exchange->CancelOrder(CancelRequest{"100001", 1, 1, ref, ""}, m_now); }
  std::vector<testing::RecordingSink::Shot> Shots(const std::string& key) const { return m_sink.Shots(key); }

  // Declared before m_exchange because the exchange is given its address. Members are destroyed in
  // reverse order, so the sink outlives the exchange.
  testing::RecordingSink m_sink;
  std::unique_ptr<SimExchange> m_exchange;
  int64_t m_day = 0;
  int64_t m_now = 0;
  int m_ref = 0;
};

// ----- phases and windows -----

TEST(TradingPhasesTest, ScheduleAndCancelWindowsFollowTheClock) {
  SecuritySpec on;
  SecuritySpec off;
  // Switching auctions off changes only the closing stretch of the schedule: 14:57 stays '2'
  // instead of turning '4'. The morning still shows '1' from 09:15, but cancels are never refused.
  off.auctions = false;
  SecuritySpec fixed;
  // A phase given in the spec overrides the clock at every time in the table, even before 09:15
  // and after 15:00, and has no cancel window.
  fixed.phase = '2';
  const struct {
    int h, m, s;
    // The windows include their first second and exclude their end: cancels are taken at 09:19:59,
    // refused from 09:20:00 through 09:29:59, and taken again at 09:30:00.
    char phase;     // with auctions
    char phaseOff;  // without
    bool noCancel;  // with auctions
  } cases[] = {
      {9, 14, 59, '0', '0', false}, {9, 15, 0, '1', '1', false}, {9, 19, 59, '1', '1', false},
      {9, 20, 0, '1', '1', true},   {9, 25, 0, '1', '1', true},  {9, 29, 59, '1', '1', true},
      {9, 30, 0, '2', '2', false},  {11, 30, 0, '3', '3', false}, {13, 0, 0, '2', '2', false},
      {14, 56, 59, '2', '2', false}, {14, 57, 0, '4', '2', true}, {14, 59, 59, '4', '2', true},
      {15, 0, 0, '0', '0', false},
  };
  for (const auto& c : cases) {
    const int64_t ms = DayMs(c.h, c.m, c.s);
    const std::string when = std::to_string(c.h) + ":" + std::to_string(c.m) + ":" + std::to_string(c.s);
    EXPECT_EQ(ScheduledPhase(on, ms), c.phase) << when;
    EXPECT_EQ(ScheduledPhase(off, ms), c.phaseOff) << when;
    EXPECT_EQ(ScheduledPhase(fixed, ms), '2') << when;
    EXPECT_EQ(!CancelWindowRefusal(on, ms).empty(), c.noCancel) << when;
    EXPECT_TRUE(CancelWindowRefusal(off, ms).empty()) << when;
    EXPECT_TRUE(CancelWindowRefusal(fixed, ms).empty()) << when;
  }
}

TEST(TradingPhasesTest, CallAuctionFindsOnePriceAndFillsInPriceTimePriority) {
  // An interest is price, volume and time. In the second case 10.00 matches min(1500, 300 + 1000)
  // = 1300, while 10.01 and 10.02 both match 1500. 10.01 wins because it leaves 800 unmatched
  // against 1800. In the fourth case the reference 10.01 would match 100 too, yet the result is
  // 10.00, the price of an order.
  const struct Case {
    const char* name;
    std::vector<AuctionInterest> buys, sells;
    double reference;
    double price;
    int64_t volume;
    // Fills are listed in the order of the input, not of priority. In the last case the buy of
    // time 3 stands second and gets its full 100, and the one of time 5 stands first and gets the
    // remaining 50.
    std::vector<int64_t> buyFilled, sellFilled;
  } cases[] = {
      {"nothing crosses", {{9.99, 100, 0}}, {{10.00, 100, 0}}, 10.00, 0, 0, {0}, {0}},
      {"the price of the most volume",
       {{9.99, 1000, 0}, {10.02, 1500, 1}},
       {{10.00, 1000, 0}, {10.01, 1000, 0}, {10.02, 1000, 0}, {9.99, 300, 2}},
       10.00, 10.01, 1500, {0, 1500}, {1000, 200, 0, 300}},
      {"equal volume and surplus: nearest the reference", {{10.02, 100, 1}}, {{10.00, 100, 0}}, 10.05, 10.02, 100, {100}, {100}},
      {"equally near: the lower price", {{10.02, 100, 1}}, {{10.00, 100, 0}}, 10.01, 10.00, 100, {100}, {100}},
      {"at the price, the earlier order first", {{10.00, 100, 5}, {10.00, 100, 3}}, {{10.00, 150, 0}}, 10.00, 10.00, 150,
       {50, 100}, {150}},
  };
  for (const Case& c : cases) {
    AuctionResult r = RunCallAuction(c.buys, c.sells, c.reference);
    EXPECT_NEAR(r.price, c.price, 1e-9) << c.name;
    EXPECT_EQ(r.volume, c.volume) << c.name;
    EXPECT_EQ(r.buyFilled, c.buyFilled) << c.name;
    EXPECT_EQ(r.sellFilled, c.sellFilled) << c.name;
  }
}

TEST_F(DayRulesTest, OpeningAuctionCollectsMatchesAtOnePriceThenHoldsOrdersUntilTheOpen) {
  Open(DayScenario(), 9, 15);
  EXPECT_EQ(m_exchange->PhaseAt("SH600000", m_now), kPhaseAuction);
  EXPECT_TRUE(Shots("SH600000").empty()) << "no snapshots while orders collect";
  MoveTo(9, 16);
  ASSERT_TRUE(Place(Order('0', 10.02, 1500)).ok());
  ASSERT_TRUE(Place(Order('1', 9.99, 300)).ok());
  EXPECT_EQ(m_sink.reports, "22") << "collected, not matched";
  // Cancels are taken until 09:20.
  MoveTo(9, 19);
  ASSERT_TRUE(Place(Order('0', 9.90, 100)).ok());
  EXPECT_TRUE(CancelRef(m_ref).ok());
  EXPECT_EQ(m_sink.last.status, '6');
  MoveTo(9, 21);
  ASSERT_TRUE(Place(Order('0', 9.90, 100)).ok());
  // Kept because later orders move m_ref on. At 9.90 this buy is too low for the auction and for
  // the asks at the open, so it is still there to cancel at 09:30.
  const int waiting = m_ref;
  Status refused = CancelRef(waiting);
  EXPECT_EQ(refused.code, kErrCancelWindow);
  EXPECT_FALSE(refused.text.empty());

  m_sink.reports.clear();
  MoveTo(9, 25);
  // One price for everybody: 10.01 matches 1500 (at 10.00 only 1300 would), all at 10.01.
  ASSERT_EQ(m_sink.trades.size(), 2u);
  for (const SimTrade& t : m_sink.trades) EXPECT_DOUBLE_EQ(t.price, 10.01);
  // Counts the account's two sides, 1500 bought and 300 sold, although the auction matched 1500
  // shares in all.
  EXPECT_EQ(m_sink.trades[0].volume + m_sink.trades[1].volume, 1800);
  auto shots = Shots("SH600000");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].ticks, At(9, 25));
  EXPECT_EQ(shots[0].book.phase, kPhaseAuction);
  EXPECT_DOUBLE_EQ(shots[0].book.last, 10.01);
  EXPECT_DOUBLE_EQ(shots[0].book.open, 10.01);
  EXPECT_EQ(shots[0].book.askVol[0], 0) << "the auction took the market's 10.00";
  // The 1500 bought come from the cheapest sells first: 300 of the account's own at 9.99, 1000 of
  // the market at 10.00 and 200 at 10.01, which leaves 800 of 1000 there.
  EXPECT_EQ(shots[0].book.askVol[1], 800);
  EXPECT_GE(shots[0].book.volume, 1800);

  // 09:25-09:30: orders are taken and held (no price cage outside continuous trading), cancels not.
  MoveTo(9, 27);
  m_sink.reports.clear();
  // In continuous trading 10.30 would break the cage, which ends at 10.00 * 1.02 = 10.20. The cage
  // is applied when an order comes in, so the held order still fills at 09:30, at the ask of 10.00
  // rather than at its limit.
  ASSERT_TRUE(Place(Order('0', 10.30, 100)).ok());
  EXPECT_EQ(m_sink.reports, "2");
  EXPECT_EQ(CancelRef(waiting).code, kErrCancelWindow);
  MoveTo(9, 30);
  // The "2" is the acceptance from 09:27, as the reports weren't cleared in between; "4T" is the
  // fill at the open.
  EXPECT_EQ(m_sink.reports, "24T") << "the first continuous snapshot fills the held order";
  EXPECT_DOUBLE_EQ(m_sink.trades.back().price, 10.00);
  EXPECT_TRUE(CancelRef(waiting).ok()) << "cancels are taken again from 09:30";
}

TEST_F(DayRulesTest, ClosingAuctionRefusesCancelsAndMatchesAtOnePriceAtThree) {
  Open(DayScenario("[security.SH600001]\npreclose = 10.00\ndepth = 1000\nauctions = off\n"), 14, 56);
  ASSERT_TRUE(Place(Order('0', 9.99, 500)).ok());
  EXPECT_EQ(m_sink.reports, "2") << "rests below ask 1";
  MoveTo(14, 58);
  EXPECT_EQ(Shots("SH600000").back().book.phase, kPhaseClosingAuction);
  m_sink.reports.clear();
  ASSERT_TRUE(Place(Order('0', 10.01, 1500)).ok());
  const int crossing = m_ref;
  EXPECT_EQ(m_sink.reports, "2") << "collected for the close, not matched";
  EXPECT_EQ(CancelRef(crossing).code, kErrCancelWindow);
  // This order is refused, so it plays no part in the matching at 15:00.
  OrderRequest market = Order('0', 0, 100);
  market.priceKind = '5';
  market.volCond = '1';
  ASSERT_TRUE(Place(market).ok());
  EXPECT_EQ(m_sink.last.status, '7') << "market orders only in continuous trading";
  // Without auctions the same order matches at once and may be cancelled.
  m_sink.reports.clear();
  ASSERT_TRUE(Place(Order('0', 10.01, 1500, "600001")).ok());
  // 1000 shares fill at 10.00 and the other 500 on the next level, hence a partial fill with its
  // trade and then the final one.
  EXPECT_EQ(m_sink.reports, "23T4T");
  ASSERT_TRUE(Place(Order('0', 9.99, 100, "600001")).ok());
  EXPECT_TRUE(CancelRef(m_ref).ok());

  // Drops the trades of SH600001, so that the count below covers only the closing auction.
  m_sink.trades.clear();
  MoveTo(15, 0);
  // At 10.01 the asks offer 2000 and the crossing buy takes 1500; at 10.00 only 1000 would match.
  // The buy at 9.99 lies below the auction price and stays out.
  ASSERT_EQ(m_sink.trades.size(), 1u) << "only the crossing order trades";
  EXPECT_DOUBLE_EQ(m_sink.trades[0].price, 10.01);
  EXPECT_EQ(m_sink.trades[0].volume, 1500);
  // Copied rather than bound to a reference: Shots() returns a temporary vector, and a reference
  // to its last element would dangle after this statement.
  const testing::RecordingSink::Shot close = Shots("SH600000").back();
  EXPECT_EQ(close.ticks, At(15, 0));
  EXPECT_EQ(close.book.phase, kPhaseClosed);
  EXPECT_DOUBLE_EQ(close.book.last, 10.01);
  EXPECT_DOUBLE_EQ(m_exchange->CurrentBook("SH600000").last, 10.01);
  ASSERT_TRUE(Place(Order('0', 10.00, 100)).ok());
  EXPECT_EQ(m_sink.last.status, '7') << "closed";
}

// ----- price cage -----

TEST_F(DayRulesTest, LimitOrdersInContinuousTradingStayInsideThePriceCage) {
  Open(DayScenario(R"(
[security.SH600002]
preclose = 2.00
depth = 1000
[security.SH600003]
preclose = 10.00
depth = 1000
cage = off
[security.SH600004]
preclose = 10.00
depth = 1000
cage = 5
[security.BJ430001]
board = bj
preclose = 10.00
depth = 1000
[security.SH688001]
board = star
preclose = 50.00
depth = 1000
)"),
       10, 0, 3);
  // Buys are measured from ask 1 and sells from bid 1: 9.99 * 0.98 = 9.7902, so 9.80 passes and
  // 9.79 doesn't. At 2.00 the 2 % would end at 2.04, but ten steps of 0.01 reach 2.10, and the
  // wider limit counts. The STAR orders are for 200 shares to meet that board's minimum, so that
  // only the cage can refuse them.
  const struct {
    const char* name;
    char side;
    double price;
    const char* code;
    char exchange;
    int volume;
    bool refused;
  } cases[] = {
      {"buy at 102 % of ask 1", '0', 10.20, "600000", '1', 100, false},
      {"buy above 102 % of ask 1", '0', 10.21, "600000", '1', 100, true},
      {"sell at 98 % of bid 1 and a little more", '1', 9.80, "600000", '1', 100, false},
      {"sell below 98 % of bid 1", '1', 9.79, "600000", '1', 100, true},
      {"low price: ten steps are wider than 2 %", '0', 2.10, "600002", '1', 100, false},
      {"low price: beyond ten steps", '0', 2.11, "600002", '1', 100, true},
      {"cage switched off", '0', 10.50, "600003", '1', 100, false},
      {"cage of 5 %", '0', 10.50, "600004", '1', 100, false},
      {"beyond a cage of 5 %", '0', 10.51, "600004", '1', 100, true},
      {"Beijing: 5 %", '0', 10.50, "430001", '4', 100, false},
      {"Beijing: beyond 5 %", '0', 10.51, "430001", '4', 100, true},
      {"STAR: 2 %", '0', 51.00, "688001", '1', 200, false},
      {"STAR: beyond 2 %", '0', 51.01, "688001", '1', 200, true},
  };
  // The time doesn't move between cases, so no new snapshot comes in and each order is measured
  // against the same quotes.
  for (const auto& c : cases) {
    ASSERT_TRUE(Place(Order(c.side, c.price, c.volume, c.code, c.exchange)).ok()) << c.name;
    EXPECT_EQ(m_sink.last.status == '7', c.refused) << c.name << ": " << m_sink.last.statusText;
    // Looks for the words "price cage" in the text, since status '7' alone could come from any
    // other refusal.
    if (c.refused) {
      EXPECT_NE(m_sink.last.statusText.find("价格笼子"), std::string::npos) << c.name;
    }
  }
}

// ----- volume rules -----

TEST(OrderRulesTest, VolumesFollowLotsMinimaAndOddLotSells) {
  Scenario sc = Parse(DayScenario(R"(
[security.SH600001]
preclose = 10.00
volume_rules = off
[security.BJ430001]
board = bj
preclose = 10.00
[security.SH688001]
board = star
preclose = 50.00
)"));
  const SecuritySpec& main = *sc.FindSecurity("SH600000");
  const SecuritySpec& plain = *sc.FindSecurity("SH600001");
  const SecuritySpec& bj = *sc.FindSecurity("BJ430001");
  const SecuritySpec& star = *sc.FindSecurity("SH688001");
  // With 250 sellable the odd part is 50, and a main board sale may hold whole lots plus either
  // none or all of it: 150 leaves a remainder of 50 and passes, 120 leaves 20 and fails. Beijing
  // and STAR have a minimum instead, and a sale below it must empty the holding: 60 of 60 passes,
  // 60 of 160 doesn't.
  const struct {
    const char* name;
    const SecuritySpec* s;
    bool lotBound;  // buy
    int64_t volume, sellable;
    bool ok;
  } cases[] = {
      {"main: buy whole lots", &main, true, 300, 0, true},
      {"main: buy part of a lot", &main, true, 150, 0, false},
      {"main: sell the odd part alone", &main, false, 50, 250, true},
      {"main: sell lots with the odd part", &main, false, 150, 250, true},
      {"main: sell all", &main, false, 250, 250, true},
      {"main: sell part of the odd part", &main, false, 30, 250, false},
      {"main: sell lots with part of the odd part", &main, false, 120, 250, false},
      {"rules off: the odd part only with everything", &plain, false, 50, 250, false},
      {"rules off: sell all", &plain, false, 250, 250, true},
      {"Beijing: buy below 100", &bj, true, 99, 0, false},
      {"Beijing: buy 100", &bj, true, 100, 0, true},
      {"Beijing: buy in single shares above 100", &bj, true, 101, 0, true},
      {"Beijing: sell a remainder below 100 at once", &bj, false, 60, 60, true},
      {"Beijing: sell below 100 of more", &bj, false, 60, 160, false},
      {"STAR: buy below 200", &star, true, 199, 0, false},
      {"STAR: buy in single shares above 200", &star, true, 201, 0, true},
      {"STAR: sell a remainder below 200 at once", &star, false, 150, 150, true},
      {"STAR: sell below 200 of more", &star, false, 150, 350, false},
  };
  for (const auto& c : cases) {
    // An empty text means the volume is accepted; otherwise it holds the reason.
    const std::string text = VolumeRefusal(*c.s, c.lotBound, c.volume, c.sellable);
    EXPECT_EQ(text.empty(), c.ok) << c.name << ": " << text;
  }
}

TEST(OrderRulesTest, BoardsGiveTheirLotsMinimaAndMaximaUnlessSwitchedOff) {
  Scenario sc = Parse(DayScenario(R"(
[security.BJ430001]
board = bj
preclose = 10.00
[security.BJ430002]
board = bj
preclose = 10.00
volume_rules = off
[security.SH688001]
board = star
preclose = 50.00
[security.SH688002]
board = star
preclose = 50.00
volume_rules = off
[security.SH688003]
board = star
preclose = 50.00
max_limit_buy = 300000
[security.SZH00700]
board = connect
preclose = 380
)"));
  // volume_rules = off acts differently by board. Beijing falls back to lots of 100 without a
  // minimum, while STAR keeps single shares and its minimum of 200 and loses only the lower
  // maxima. An explicit max_limit_buy replaces the board's value and leaves the market-order
  // maximum at 50000.
  const struct {
    const char* key;
    int lot, minimum, maxLimit, maxMarket;
    // Held as a fraction, whereas the scenario key is written in percent: "cage = 5" allows 5 %.
    double cage;
    bool auctions;
  } cases[] = {
      {"SH600000", 100, 0, 1000000, 1000000, 0.02, true},
      {"BJ430001", 1, 100, 1000000, 1000000, 0.05, true},
      {"BJ430002", 100, 0, 1000000, 1000000, 0.05, true},
      {"SH688001", 1, 200, 100000, 50000, 0.02, true},
      {"SH688002", 1, 200, 1000000, 1000000, 0.02, true},
      {"SH688003", 1, 200, 300000, 50000, 0.02, true},
      {"SZH00700", 100, 0, 1000000, 1000000, 0, false},
  };
  for (const auto& c : cases) {
    const SecuritySpec* s = sc.FindSecurity(c.key);
    // ASSERT rather than EXPECT, because the checks below dereference the pointer.
    ASSERT_NE(s, nullptr) << c.key;
    EXPECT_EQ(s->lot, c.lot) << c.key;
    EXPECT_EQ(s->minimumOrder, c.minimum) << c.key;
    EXPECT_EQ(s->maxLimitBuy, c.maxLimit) << c.key;
    EXPECT_EQ(s->maxMarket, c.maxMarket) << c.key;
    EXPECT_DOUBLE_EQ(s->cage, c.cage) << c.key;
    EXPECT_EQ(s->auctions, c.auctions) << c.key;
  }
}

TEST(OrderRulesTest, UnreadableRuleKeysAndFaultsAreRefusedNamingTheKey) {
  // Zero is no way to switch the cage off; "off" is. A stale fault needs a security the scenario
  // defines and a duration above zero, and a duration as large as 1e300 is refused as well.
  const struct {
    const char* extra;
    const char* expected;
  } cases[] = {
      {"cage = 0\n", "[security.SH600000] cage"},
      {"cage = 2%\n", "[security.SH600000] cage"},
      {"auctions = maybe\n", "[security.SH600000] auctions"},
      {"volume_rules = 2\n", "[security.SH600000] volume_rules"},
      {"[faults]\nf = 10:00:00 stale SH999999 5\n", "[faults] f"},
      {"[faults]\nf = 10:00:00 stale SH600000\n", "[faults] f"},
      {"[faults]\nf = 10:00:00 stale SH600000 0\n", "[faults] f"},
      {"[faults]\nf = 10:00:00 duplicate_reports\n", "[faults] f"},
      {"[faults]\nf = 10:00:00 duplicate_reports 1e300\n", "[faults] f"},
  };
  for (const auto& c : cases) {
    Scenario sc;
    std::string error;
    EXPECT_FALSE(ParseScenarioText(DayScenario(c.extra), "scenario.ini", &sc, &error)) << c.extra;
    // The message must name the section and key, so a refusal for some unrelated reason fails the
    // test.
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.extra << ": " << error;
  }
}

// ----- order references -----

TEST_F(DayRulesTest, AnOrderReferenceIsUsedOncePerSession) {
  Open(DayScenario(), 10, 0, 3);
  OrderRequest first = Order('0', 9.90, 100);
  ASSERT_TRUE(Place(first).ok());
  const double frozen = m_exchange->Account("100001")->frozen;
  OrderRequest again = Order('0', 9.91, 200);
  // Order() has already handed out a fresh reference, so the first one is put back to force the
  // clash. Price and volume differ, which shows that the reference alone decides.
  again.orderRef = first.orderRef;
  Status st = Place(again);
  EXPECT_EQ(st.code, kErrDuplicateRef);
  EXPECT_FALSE(st.text.empty());
  EXPECT_DOUBLE_EQ(m_exchange->Account("100001")->frozen, frozen) << "nothing frozen for the refused one";
  again.sessionId = 2;
  EXPECT_TRUE(Place(again).ok()) << "another session has its own references";
  ASSERT_TRUE(CancelRef(first.orderRef).ok());
  // Two live orders now share the number, at 9.90 in session 1 and 9.91 in session 2. The price of
  // the cancelled one tells which of them was found.
  EXPECT_DOUBLE_EQ(m_sink.last.price, 9.90) << "the reference names the first order";
}

// ----- faults -----

TEST_F(DayRulesTest, StaleFeedHoldsSnapshotsBackWhileTheExchangeGoesOn) {
  Open(DayScenario("[security.SH600001]\npreclose = 10.00\ndepth = 1000\n[faults]\nf = 10:00:05 stale SH600000 10\n"), 10,
       0, 3);
  ASSERT_TRUE(Place(Order('0', 10.00, 1500)).ok());
  EXPECT_EQ(m_sink.last.traded, 1000) << "500 rest at 10.00";
  // Clears the snapshots from opening the exchange, so that the counts below cover only what comes
  // after 10:00:03.
  m_sink.snapshots.clear();
  MoveTo(10, 0, 14);
  EXPECT_TRUE(Shots("SH600000").empty()) << "06, 09 and 12 held back";
  EXPECT_EQ(Shots("SH600001").size(), 3u) << "other securities go on";
  EXPECT_TRUE(m_exchange->FeedStale("SH600000", m_now));
  // The new book offers 1000 at 10.00 again, enough for the 500 left. Matching goes on during the
  // fault; only the delivery of snapshots stops.
  EXPECT_EQ(m_sink.last.status, '4') << "the rest filled on the 10:00:06 book nobody saw";
  MoveTo(10, 0, 15);
  // The fault runs from 10:00:05 for 10 seconds and its end is exclusive, so the snapshot of
  // 10:00:15 gets through. There is just one: those held back are dropped, not delivered late.
  ASSERT_EQ(Shots("SH600000").size(), 1u);
  EXPECT_FALSE(m_exchange->FeedStale("SH600000", m_now));
}

TEST_F(DayRulesTest, DuplicateReportsFaultGivesEveryReportTwiceForItsDuration) {
  Open(DayScenario("[faults]\nf = 10:00:05 duplicate_reports 10\n"), 10, 0, 3);
  MoveTo(10, 0, 6);
  ASSERT_TRUE(Place(Order('0', 10.00, 100)).ok());
  // Each report is followed directly by its copy, and the trade is recorded twice as well. Both
  // copies carry one tradeId, by which a receiver can tell a repeat from a second fill.
  EXPECT_EQ(m_sink.reports, "2244TT");
  EXPECT_EQ(m_sink.trades[0].tradeId, m_sink.trades[1].tradeId) << "the same trade, twice";
  // The first moment after the fault, 10:00:05 plus 10 seconds: reports come once again.
  MoveTo(10, 0, 15);
  m_sink.reports.clear();
  ASSERT_TRUE(Place(Order('0', 10.00, 100)).ok());
  EXPECT_EQ(m_sink.reports, "24T");
}

}  // namespace
}  // namespace twap::sim
