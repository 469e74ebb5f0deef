// The execution figures: measured time, market TWAP, VWAP and volume, arrival price, slippage,
// participation, schedule deviation and shortfall, crossing the spread, fees. Times in the tables
// are seconds from an arbitrary origin; expected values are worked out by hand in the comments.
#include "engine/execution_figures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace twap {
namespace {

constexpr int64_t S = kTicksPerSecond;

TimeSpan Span(int64_t from, int64_t to) { return {from * S, to * S}; }
QuoteSample At(int64_t sec, double price, double volume = 0, double turnover = 0) {
  return {sec * S, price, volume, turnover};
}

void ExpectNear(const std::optional<double>& got, const std::optional<double>& expected, double tolerance,
                const std::string& what) {
  ASSERT_EQ(got.has_value(), expected.has_value()) << what;
  if (got) {
    EXPECT_NEAR(*got, *expected, tolerance) << what;
  }
}

struct SpanCase {
  const char* name;
  std::vector<TimeSpan> slices;
  std::vector<TimeSpan> running;
  std::vector<TimeSpan> expected;
};

TEST(MeasuredSpansTest, SlicesClippedToRunsWithoutTheNoonBreak) {
  // Noon break is [1000, 2000) in these cases.
  const SpanCase cases[] = {
      {"slice inside the run", {Span(100, 200)}, {Span(0, 5000)}, {Span(100, 200)}},
      {"run starts within the slice", {Span(100, 200)}, {Span(150, 5000)}, {Span(150, 200)}},
      {"run ends within the slice (paused)", {Span(100, 200)}, {Span(0, 120)}, {Span(100, 120)}},
      {"pause and resume give two stretches", {Span(100, 400)}, {Span(0, 150), Span(300, 5000)},
       {Span(100, 150), Span(300, 400)}},
      {"slice across the noon break is split", {Span(900, 2100)}, {Span(0, 5000)}, {Span(900, 1000), Span(2000, 2100)}},
      {"slice inside the noon break counts nothing", {Span(1100, 1200)}, {Span(0, 5000)}, {}},
      {"adjacent slices merge", {Span(100, 200), Span(200, 300)}, {Span(0, 5000)}, {Span(100, 300)}},
      {"slices out of order come out sorted", {Span(300, 400), Span(100, 200)}, {Span(0, 5000)},
       {Span(100, 200), Span(300, 400)}},
      {"never running", {Span(100, 200)}, {}, {}},
  };
  for (const SpanCase& c : cases) {
    EXPECT_EQ(MeasuredSpans(c.slices, c.running, 1000 * S, 2000 * S), c.expected) << c.name;
  }
}

struct PriceCase {
  const char* name;
  std::vector<QuoteSample> samples;
  std::vector<TimeSpan> spans;
  std::optional<double> expected;
};

TEST(MarketTwapTest, TimeWeightedLastPrice) {
  const PriceCase cases[] = {
      {"one price standing all along", {At(-5, 10.0)}, {Span(0, 60)}, 10.0},
      // (10 x 30 + 11 x 30) / 60
      {"two prices half the time each", {At(0, 10.0), At(30, 11.0)}, {Span(0, 60)}, 10.5},
      // the price before the start stands until the first change: (9 x 20 + 12 x 20) / 40
      {"price from before the stretch", {At(-10, 9.0), At(20, 12.0)}, {Span(0, 40)}, 10.5},
      // nothing before 10: (10 x 20 + 12 x 10) / 30
      {"first quote inside the stretch", {At(10, 10.0), At(30, 12.0)}, {Span(0, 40)}, 320.0 / 30.0},
      // the zero price is skipped, 10 stands until 20: (10 x 20 + 12 x 20) / 40
      {"snapshot without a price skipped", {At(0, 10.0), At(10, 0.0), At(20, 12.0)}, {Span(0, 40)}, 11.0},
      // the price standing over the break does not count: (10 x 10 + 20 x 10) / 20
      {"two stretches around a gap", {At(0, 10.0), At(50, 20.0)}, {Span(0, 10), Span(100, 110)}, 15.0},
      // a change after the end does not count
      {"quote after the end ignored", {At(0, 10.0), At(70, 30.0)}, {Span(0, 60)}, 10.0},
      {"no quotes", {}, {Span(0, 60)}, std::nullopt},
      {"quotes only after the stretch", {At(100, 10.0)}, {Span(0, 60)}, std::nullopt},
      {"no measured time", {At(0, 10.0)}, {}, std::nullopt},
  };
  for (const PriceCase& c : cases) {
    std::optional<double> got = MarketTwap(c.samples, c.spans);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
    }
  }
}

TEST(MarketVwapTest, TurnoverOverVolumeBetweenSuccessiveSnapshots) {
  const std::vector<QuoteSample> day = {At(0, 10, 100, 1000), At(10, 10, 300, 3020), At(20, 10, 400, 4040)};
  const PriceCase cases[] = {
      // (2020 + 1020) / (200 + 100)
      {"both differences inside", day, {Span(0, 20)}, 3040.0 / 300.0},
      // the difference at 20 lies outside (0, 10]
      {"difference after the end excluded", day, {Span(0, 10)}, 2020.0 / 200.0},
      // the difference at 10 is counted at 10, outside (10, 20]
      {"difference at the start excluded", day, {Span(10, 20)}, 1020.0 / 100.0},
      // the drop from 300 to 50 is a reset and ignored; the rise after it counts: (2020 + 1020) / (200 + 100)
      {"feed reset ignored", {At(0, 10, 100, 1000), At(10, 10, 300, 3020), At(15, 10, 50, 500), At(20, 10, 150, 1520)},
       {Span(0, 20)}, (2020.0 + 1020.0) / 300.0},
      {"no traded volume", {At(0, 10, 100, 1000), At(10, 10, 100, 1000)}, {Span(0, 20)}, std::nullopt},
      {"single snapshot", {At(5, 10, 100, 1000)}, {Span(0, 20)}, std::nullopt},
  };
  for (const PriceCase& c : cases) {
    std::optional<double> got = MarketVwap(c.samples, c.spans);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
    }
  }
}

// The running figures of the fills file give, bit for bit, what the figures computed from the
// first sample give at each fill's time: on a tape with unpriced samples, a feed reset, equal
// times and two measured stretches with a gap, at fill times between, on and after samples, the
// same time twice, and a time that goes back.
TEST(RunningMarketTest, GivesTheFiguresFromTheStartAtEveryTime) {
  std::vector<QuoteSample> tape;
  double volume = 0, turnover = 0;
  for (int i = 0; i < 200; ++i) {
    const double price = 10 + (i * 37 % 23) * 0.01;
    const double traded = (i * 53 % 7) * 100.0;
    volume += traded;
    turnover += traded * price;
    if (i == 120) volume = turnover = 0;  // the feed restarted its day totals
    tape.push_back(At(i * 3 + (i % 5 == 0 ? 1 : 0), i % 9 == 4 ? 0 : price, volume, turnover));
  }
  tape.push_back(tape.back());  // a second snapshot at the same time
  const std::vector<TimeSpan> spans = {Span(30, 250), Span(300, 500)};
  std::vector<int64_t> times;
  for (int64_t t = 0; t < 640; t += 7) times.push_back(t * S + (t % 3) * S / 2);
  times.insert(times.begin() + 40, times[40]);
  times.insert(times.begin() + 60, 100 * S);  // goes back
  RunningMarket running;
  for (int64_t t : times) {
    running.Until(tape, spans, t);
    const std::optional<double> vwap = MarketVwap(tape, SpansUntil(spans, t));
    const std::optional<double> last = LastPriceAt(tape, t);
    ASSERT_EQ(running.Vwap().has_value(), vwap.has_value()) << t;
    if (vwap) {
      ASSERT_EQ(*running.Vwap(), *vwap) << t;
    }
    ASSERT_EQ(running.LastPrice(), last) << t;
  }
}

TEST(SlippageTest, PositiveWhenWorseForTheStrategy) {
  struct Case {
    const char* name;
    bool buy;
    double avg;
    std::optional<double> twap;
    std::optional<double> expected;
  } cases[] = {
      {"buy paying more", true, 10.10, 10.0, 100.0},
      {"buy paying less", true, 9.90, 10.0, -100.0},
      {"sell getting less", false, 9.90, 10.0, 100.0},
      {"sell getting more", false, 10.10, 10.0, -100.0},
      {"nothing traded", true, 0.0, 10.0, std::nullopt},
      {"no market price", false, 10.0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<double> got = SlippageBps(c.buy, c.avg, c.twap);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-6) << c.name;
    }
  }
}

TEST(ArrivalPriceTest, LastPriceStandingAtTheStart) {
  const struct {
    const char* name;
    std::vector<QuoteSample> samples;
    std::optional<double> expected;
  } cases[] = {
      {"price from before the start", {At(-5, 10.0), At(5, 11.0)}, 10.0},
      {"a snapshot at the start itself counts", {At(-5, 10.0), At(0, 11.0)}, 11.0},
      {"a snapshot without a price is skipped", {At(-5, 10.0), At(-1, 0.0)}, 10.0},
      {"nothing before: the first price after the start", {At(5, 0.0), At(7, 12.0)}, 12.0},
      {"no quotes", {}, std::nullopt},
  };
  for (const auto& c : cases) ExpectNear(ArrivalPrice(c.samples, 0), c.expected, 1e-12, c.name);
}

TEST(ParticipationTest, OwnVolumeOverMarketVolume) {
  const std::vector<QuoteSample> day = {At(0, 10, 100, 1000), At(10, 10, 300, 3000), At(20, 10, 400, 4000)};
  EXPECT_DOUBLE_EQ(MarketVolume(day, {Span(0, 20)}), 300.0) << "200 + 100";
  EXPECT_DOUBLE_EQ(MarketVolume(day, {Span(10, 20)}), 100.0) << "the difference at 10 lies outside (10, 20]";
  ExpectNear(Participation(60, 300.0), 0.2, 1e-12, "60 of 300");
  ExpectNear(Participation(60, 0.0), std::nullopt, 0, "no market volume");
  ExpectNear(Participation(400, 300.0), 1.0, 1e-12, "a feed that leaves the own fills out counts them");
  // Only the fills of the measured time count, as only its market volume does.
  const std::vector<FillSample> fills = {{5 * S, 10.0, 50}, {10 * S, 10.0, 10}, {15 * S, 10.0, 30}, {25 * S, 10.0, 70}};
  EXPECT_EQ(TradedWithin(fills, {Span(0, 10), Span(20, 30)}), 130) << "5 s, 10 s and 25 s; 15 s lies between";
  EXPECT_EQ(TradedWithin(fills, {Span(5, 10)}), 10) << "start excluded, end included";
  ExpectNear(FillRatio(150, 200), 0.75, 1e-12, "150 of 200");
  ExpectNear(FillRatio(0, 0), std::nullopt, 0, "nothing planned");
}

// The plan of the cases below: three orders of 100 due at 0, 20 and 40.
std::vector<PlannedOrder> ThreeOrders() {
  return {{0 * S, 100, 0, 1, 1}, {20 * S, 100, 0, 2, 1}, {40 * S, 100, 0, 3, 1}};
}

TEST(ScheduleTest, DeviationAndLargestShortfall) {
  const struct {
    const char* name;
    std::vector<FillSample> fills;
    int64_t at;
    int64_t deviation;
    std::optional<double> percent;
    int64_t shortfall;  // over the run up to `at`
  } cases[] = {
      // Planned before 30: 200 (orders at 0 and 20); traded 100. Shortfall at 20: 100 - 100 = 0;
      // at 30: 200 - 100 = 100.
      {"one order filled, the next not yet", {{5 * S, 10.0, 100}}, 30, -100, -50.0, 100},
      // Nothing is planned before 0: no percent; no shortfall.
      {"at the first order's due time", {}, 0, 0, std::nullopt, 0},
      // At 20 the order due then is not counted yet: planned 100, traded 0 -> shortfall 100; by 60
      // everything is traded: deviation 0.
      {"late then caught up", {{25 * S, 10.0, 300}}, 60, 0, 0.0, 100},
      // Ahead of the schedule: 300 traded by 10, 100 planned.
      {"ahead of the schedule", {{1 * S, 10.0, 300}}, 10, 200, 200.0, 0},
      // A fill at the very moment an order comes due counts for it.
      {"fill at the due time", {{0 * S, 10.0, 100}, {20 * S, 10.0, 100}, {40 * S, 10.0, 100}}, 60, 0, 0.0, 0},
  };
  for (const auto& c : cases) {
    ScheduleDeviation d = DeviationAt(ThreeOrders(), c.fills, c.at * S);
    EXPECT_EQ(d.shares, c.deviation) << c.name;
    ExpectNear(d.percent, c.percent, 1e-9, c.name);
    EXPECT_EQ(MaxScheduleShortfall(ThreeOrders(), c.fills, c.at * S), c.shortfall) << c.name;
  }
}

// A whole strategy against a known tape. The market over [0, 60]:
//   before 0 the price is 10.00 (cumulative volume 1000, turnover 10000);
//   at 20: 10.10, volume 1500, turnover 15050 (500 shares for 5050);
//   at 40: 10.20, volume 2500, turnover 25250 (1000 shares for 10200).
// Market TWAP = (10.00 x 20 + 10.10 x 20 + 10.20 x 20) / 60 = 10.10; VWAP = 15250 / 1500; volume 1500.
TEST(MarketFiguresTest, FillsAgainstAKnownTape) {
  const double vwap = 15250.0 / 1500.0;
  const struct {
    const char* name;
    bool buy;
    std::vector<FillSample> fills;
    double avg;
    std::optional<double> slipArrival, slipTwap, slipVwap, participation, fillRatio;
    int64_t deviation;
    std::optional<double> deviationPercent;
    int64_t shortfall;
  } cases[] = {
      // Buys 100 at 10.00 (5 s) and 100 at 10.20 (45 s): average 10.10 on a plan of 300.
      {"buy two of three orders", true, {{5 * S, 10.00, 100}, {45 * S, 10.20, 100}}, 10.10,
       (10.10 - 10.00) / 10.00 * 1e4, 0.0, (10.10 - vwap) / vwap * 1e4, 200.0 / 1500.0, 200.0 / 300.0,
       -100, -100.0 / 300.0 * 100.0, 100},
      // Sells all 300 at 10.05 at 25 s: better than the arrival price, worse than TWAP and VWAP.
      // Shortfall at 20: 100 planned, nothing traded.
      {"sell everything late", false, {{25 * S, 10.05, 300}}, 10.05, (10.00 - 10.05) / 10.00 * 1e4,
       (10.10 - 10.05) / 10.10 * 1e4, (vwap - 10.05) / vwap * 1e4, 300.0 / 1500.0, 1.0, 0, 0.0, 100},
      {"nothing traded", true, {}, 0.0, std::nullopt, std::nullopt, std::nullopt, 0.0, 0.0, -300, -100.0, 300},
  };
  for (const auto& c : cases) {
    FigureInputs in;
    in.buy = c.buy;
    in.planned = 300;
    for (const FillSample& f : c.fills) in.traded += f.volume;
    in.avgPrice = c.avg;
    in.runStart = 0;
    in.now = 60 * S;
    in.spans = {Span(0, 60)};
    in.samples = {At(-5, 10.00, 1000, 10000), At(20, 10.10, 1500, 15050), At(40, 10.20, 2500, 25250)};
    in.plan = ThreeOrders();
    in.fills = c.fills;
    MarketFigures f = ComputeMarketFigures(in);
    ExpectNear(f.arrivalPrice, 10.00, 1e-12, std::string(c.name) + ": arrival");
    ExpectNear(f.marketTwap, 10.10, 1e-9, std::string(c.name) + ": twap");
    ExpectNear(f.marketVwap, vwap, 1e-9, std::string(c.name) + ": vwap");
    ExpectNear(f.slippageArrivalBps, c.slipArrival, 1e-6, std::string(c.name) + ": slippage against arrival");
    ExpectNear(f.slippageTwapBps, c.slipTwap, 1e-6, std::string(c.name) + ": slippage against TWAP");
    ExpectNear(f.slippageVwapBps, c.slipVwap, 1e-6, std::string(c.name) + ": slippage against VWAP");
    ExpectNear(f.participation, c.participation, 1e-12, std::string(c.name) + ": participation");
    ExpectNear(f.fillRatio, c.fillRatio, 1e-12, std::string(c.name) + ": fill ratio");
    EXPECT_EQ(f.plannedSoFar, 300) << c.name;
    EXPECT_EQ(f.deviation.shares, c.deviation) << c.name;
    ExpectNear(f.deviation.percent, c.deviationPercent, 1e-9, std::string(c.name) + ": deviation percent");
    EXPECT_EQ(f.maxShortfall, c.shortfall) << c.name;
  }
}

// A strategy that traded earlier today (before the market this process saw) is compared on its
// fills of the measured time, both sides over the same time.
TEST(MarketFiguresTest, AfterARestartTheSlippageComparesTheSameTime) {
  FigureInputs in;
  in.buy = true;
  in.planned = 300;
  in.traded = 300;
  in.avgPrice = 12.0;  // the whole day's: 200 earlier at 13.00, 100 now at 10.00
  in.earlierTraded = 200;
  in.runStart = 0;
  in.now = 60 * S;
  in.spans = {Span(0, 60)};
  in.samples = {At(-5, 10.00, 1000, 10000), At(20, 10.00, 1500, 15000)};
  in.fills = {{5 * S, 10.00, 100}};
  MarketFigures f = ComputeMarketFigures(in);
  ExpectNear(f.slippageTwapBps, 0.0, 1e-9, "the fills of the measured time against its TWAP");
  in.earlierTraded = 0;
  f = ComputeMarketFigures(in);
  ExpectNear(f.slippageTwapBps, 2000.0, 1e-9, "without earlier trades the strategy's own average counts");
}

TEST(CrossesSpreadTest, AtOrThroughTheOppositeBest) {
  const struct {
    const char* name;
    bool buy, market;
    double price, bid, ask;
    bool crosses;
  } cases[] = {
      {"buy at the ask", true, false, 10.01, 10.00, 10.01, true},
      {"buy above the ask", true, false, 10.02, 10.00, 10.01, true},
      {"buy at the bid waits", true, false, 10.00, 10.00, 10.01, false},
      {"sell at the bid", false, false, 10.00, 10.00, 10.01, true},
      {"sell at the ask waits", false, false, 10.01, 10.00, 10.01, false},
      {"buy with no ask in the book", true, false, 10.05, 10.00, 0.0, false},
      {"market order", false, true, 0.0, 0.0, 0.0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(CrossesSpread(c.buy, c.market, c.price, c.bid, c.ask), c.crosses) << c.name;
}

TEST(FeesTest, CommissionWithMinimumTransferFeeAndStampTaxOnSells) {
  const FeeRates rates{0.00025, 5.0, 0.00001, 0.0005};
  const struct {
    const char* name;
    bool buy;
    std::vector<double> amounts;
    double fees;
  } cases[] = {
      // 100000 x 0.00025 = 25 commission, + 1 transfer fee.
      {"buy above the minimum", true, {100000.0}, 26.0},
      // 10000 x 0.00025 = 2.5, raised to 5; + 0.1 transfer.
      {"buy below the minimum", true, {10000.0}, 5.1},
      // 25 + 1 + 50 stamp tax.
      {"sell pays the stamp tax", false, {100000.0}, 76.0},
      // Each order pays its own minimum: 2 x (5 + 0.1); an order that traded nothing pays nothing.
      {"two small orders and an unfilled one", true, {10000.0, 10000.0, 0.0}, 10.2},
  };
  for (const auto& c : cases) EXPECT_NEAR(OrderFees(rates, c.buy, c.amounts), c.fees, 1e-9) << c.name;
}

TEST(FeesTest, RatesFromTheBrokersRowsByExchangeAndSide) {
  CommissionRate shBuy{}, shSell{};
  shBuy.m_code14 = '1';
  shBuy.m_code15 = '0';
  shBuy.m_rate = 0.0003;
  shBuy.m_minimum = 5;
  shSell = shBuy;
  shSell.m_code15 = '1';
  shSell.m_rate = 0.0002;
  ExchangeFeeRate sh{};
  sh.m_exchange = '1';
  sh.m_transferRate = 0.00001;
  sh.m_stampTaxRate = 0.0005;
  FeeRates sell = FeeRatesFor({shBuy, shSell}, {sh}, '1', false);
  EXPECT_DOUBLE_EQ(sell.commission, 0.0002);
  EXPECT_DOUBLE_EQ(sell.minCommission, 5);
  EXPECT_DOUBLE_EQ(sell.transferFee, 0.00001);
  EXPECT_DOUBLE_EQ(sell.stampTax, 0.0005);
  FeeRates sz = FeeRatesFor({shBuy, shSell}, {sh}, '2', true);
  EXPECT_EQ(sz.commission + sz.minCommission + sz.transferFee + sz.stampTax, 0.0) << "no rows of that exchange";
}

}  // namespace
}  // namespace twap
