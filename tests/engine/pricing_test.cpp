// Order pricing: the price by type, the limit-up and limit-down rules, missing and abnormal
// snapshots, tick and percent optimisation, the day's limits, the slice's limit price and the
// connect price steps. Expected values come from the worked cases of the pricing rules. Also the
// quote text of the order lines, written as printf would.
#include "engine/pricing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/order_messages.h"
#include "platform/string_table.h"

namespace twap {
namespace {

// Builds five levels a cent apart, bids going down and asks going up: a first bid of 9.99 gives a
// fifth of 9.95. A first price of 0 empties that whole side, which is how the cases make an
// abnormal or limit-locked book.
PriceLevels Book(double last, double bid1, double ask1, double lower = 9.0, double upper = 11.0) {
  PriceLevels q;
  q.hasCode = true;
  q.last = last;
  for (int i = 0; i < 5; ++i) {
    q.bid[i] = bid1 > 0 ? bid1 - 0.01 * i : 0;
    q.ask[i] = ask1 > 0 ? ask1 + 0.01 * i : 0;
  }
  q.lower = lower;
  q.upper = upper;
  return q;
}

// Order 1 of 20 leaves 19 to go, far enough from the end that the near-the-end fallback stays out
// of the ordinary cases. Optimisation and the limit price keep their defaults unless a case sets
// them.
PricingRequest Req(PriceLevels q, const char* type, char dir, double tick = 0.01) {
  PricingRequest r;
  r.quote = q;
  r.priceType = type;
  r.direction = dir;
  r.tickSize = tick;
  r.orderCount = 20;
  r.currentOrder = 1;
  return r;
}

// Price and letter are compared only when ok is true. The tip lists run in parallel: tipOnce[i]
// belongs to tipIds[i].
struct Case {
  const char* name;
  PricingRequest request;
  bool ok;
  double price;
  char letter;
  std::vector<std::string> logs;
  std::vector<int> tipIds;
  std::vector<bool> tipOnce;
};

std::vector<Case> Cases() {
  std::vector<Case> cs;
  // Give tips and once with the same length, because the test reads both with one index.
  auto add = [&](const char* name, PricingRequest r, bool ok, double price, char letter,
                 std::vector<std::string> logs, std::vector<int> tips = {}, std::vector<bool> once = {}) {
    cs.push_back({name, r, ok, price, letter, std::move(logs), std::move(tips), std::move(once)});
  };
  PriceLevels noCode;
  add("no data", Req(noCode, kPriceNameLast, '0'), false, 0, 0, {",暂无行情数据,等待中"}, {kTipNoQuote}, {false});

  // A latest price of 0 means no trade yet, but the book can still price an order from its own
  // levels.
  add("no trade yet, ask 1", Req(Book(0, 9.99, 10.00), kPriceNameAsk1, '0'), true, 10.00, 'c', {});
  add("no trade yet, bid 1", Req(Book(0, 9.99, 10.00), kPriceNameBid1, '1'), true, 9.99, 'b', {});
  {
    auto r = Req(Book(0, 0, 0), kPriceNameLimit, '0');
    r.orderPrice = 9.5;
    add("no trade yet, limit price", r, true, 9.5, 'm', {});
  }
  // The latest price is the one value missing here, so the order waits. The log lists lower limit,
  // bid 1, latest, ask 1 and upper limit, in that order.
  add("no trade yet, latest asked", Req(Book(0, 9.99, 10.00), kPriceNameLast, '0'), false, 0, 0,
      {",暂无行情数据，等待,9.000000,9.990000,0.000000,10.000000,11.000000"}, {kTipNoQuote}, {false});
  {
    auto r = Req(Book(0, 0, 0, 9.0, 11.0), kPriceNameLimit, '0');
    r.orderPrice = 11.5;
    add("no trade yet, limit price still clamped", r, true, 11.0, 'm',
        {",拟委托价格11.500000大于涨停价11.000000,使用涨停价报单"});
  }

  // Limit down is recognised by the latest price equalling the lower limit, 10.00, whatever the
  // book shows.
  add("limit down refuses a sell", Req(Book(10.00, 9.99, 10.01, 10.00, 12.0), kPriceNameBid1, '1'), false, 0, 0,
      {",市价跌停不报卖单,10.000000"}, {kTipLimitDownSell}, {true});
  // The price is the latest, 10.00, not ask 1 at 10.01, yet the letter remains that of the ask 1
  // type.
  add("limit down buys at the latest", Req(Book(10.00, 9.99, 10.01, 10.00, 12.0), kPriceNameAsk1, '0'), true, 10.00,
      'c', {});
  // The ask side is empty at limit up, so ask 5 would give 0; the latest price stands in for it.
  add("limit up sells at the latest", Req(Book(11.00, 10.99, 0, 9.0, 11.00), kPriceNameAsk5, '1'), true, 11.00, 'l',
      {});
  add("limit up refuses a buy", Req(Book(11.00, 10.99, 0, 9.0, 11.00), kPriceNameAsk1, '0'), false, 0, 0,
      {",涨停不报买单,11.000000"}, {kTipLimitUpBuy}, {true});

  {
    auto r = Req(Book(10.0, 9.99, 10.01), kPriceNameBid1, '0');
    // The value counts ticks unless optimizeMode is 1: 9.99 + 2 * 0.01 = 10.01.
    r.optimizeValue = 2;
    add("two ticks above bid 1", r, true, 10.01, 'b', {});
  }
  {
    auto r = Req(Book(10.0, 9.99, 10.00), kPriceNameAsk1, '1');
    r.optimizeMode = 1;
    // In percent mode the value scales the price: 10.00 * (1 - 0.015) = 9.85.
    r.optimizeValue = -1.5;
    add("minus 1.5 percent of ask 1", r, true, 9.85, 'c', {});
  }
  {
    auto r = Req(Book(10.0, 9.99, 10.01), kPriceNameAsk1, '0');
    r.optimizeMode = 1;
    r.optimizeValue = 1;
    // Without a tick the order is refused, and the log shows the price before optimisation, 10.01.
    r.tickSize = 0;
    add("percent without a tick is refused", r, false, 0, 0, {",价格步长未知,按百分比优化不报单,10.010000"});
  }
  {
    auto r = Req(Book(10.0, 9.99, 10.01), kPriceNameAsk1, '0');
    r.optimizeValue = 3;
    r.tickSize = 0;
    add("ticks without a tick add nothing", r, true, 10.01, 'c', {});
  }
  {
    auto r = Req(Book(10.0, 9.99, 10.01), kPriceNameBid1, '0');
    // The limit is checked after optimisation: bid 1 at 9.99 would pass, but 9.99 + 0.02 = 10.01
    // does not.
    r.limitPrice = 10.00;
    r.optimizeValue = 2;
    add("buy above the limit price", r, false, 0, 0, {",拟报单价格10.010000超过限价10.000000,不报单"}, {kTipBeyondLimit},
        {false});
  }
  {
    auto r = Req(Book(2.30, 2.29, 2.31, 2.0, 2.5), kPriceNameBid1, '1');
    // The subtraction in binary floating point may land a hair off 2.28, and a sell exactly at its
    // limit must still go out.
    r.optimizeValue = -1;
    r.limitPrice = 2.28;
    add("2.29 minus a tick equals a limit of 2.28", r, true, 2.28, 'b', {});
  }
  {
    auto r = Req(Book(10.0, 9.99, 10.01), kPriceNameBid1, '0');
    // Zero is a real limit here, not a sign that none is set.
    r.limitPrice = 0;
    add("limit price 0 refuses every buy", r, false, 0, 0, {",拟报单价格9.990000超过限价0.000000,不报单"}, {kTipBeyondLimit},
        {false});
  }
  {
    auto r = Req(Book(10.0, 9.99, 10.01, 9.0, 11.0), kPriceNameMarket, '0');
    // The limit price itself becomes the order price, and 12.34 is not cut to the upper limit of
    // 11.00.
    r.limitPrice = 12.34;
    add("market order carries the protective price unchecked", r, true, 12.34, 'd', {});
  }
  {
    auto r = Req(Book(10.95, 10.97, 10.98, 9.0, 11.0), kPriceNameAsk1, '0');
    // 10.98 + 0.05 = 11.03 is cut to 11.00. The latest price, 10.95, is below the limit, so the
    // limit-up refusal does not come first.
    r.optimizeValue = 5;
    add("clamped to the upper limit", r, true, 11.00, 'c', {",拟委托价格11.030000大于涨停价11.000000,使用涨停价报单"});
  }
  {
    auto r = Req(Book(9.05, 9.02, 9.03, 9.0, 11.0), kPriceNameBid1, '1');
    r.optimizeValue = -5;
    add("clamped to the lower limit", r, true, 9.00, 'b', {",拟委托价格8.970000小于跌停价9.000000,使用跌停价报单"});
  }
  {
    auto q = Book(10.0, 9.99, 10.01);
    // Only level 5 is emptied. The first levels stay valid, so the snapshot is not abnormal and
    // the zero-price check is reached.
    q.bid[4] = 0;
    add("empty level gives price zero", Req(q, kPriceNameBid5, '0'), false, 0, 0, {",限价单报单价格为零不报单,0.000000"},
        {kTipZeroPrice}, {true});
  }
  add("credit buy counts as a buy in credit mode",
      [] {
        auto r = Req(Book(11.00, 10.99, 0, 9.0, 11.00), kPriceNameAsk1, 'i');
        r.creditMode = true;
        return r;
      }(),
      false, 0, 0, {",涨停不报买单,11.000000"}, {kTipLimitUpBuy}, {true});
  // The first levels are empty on both sides, but the latest price does not need them.
  add("latest price on an abnormal snapshot is priced", Req(Book(10.0, 0, 0), kPriceNameLast, '0'), true, 10.0, 'a', {});
  return cs;
}

TEST(PricingTest, CasesOfThePricingRules) {
  for (auto& c : Cases()) {
    // A fresh counter for each case keeps one abnormal snapshot from affecting the next case.
    BadQuoteCounter badQuotes;
    PricingResult r = PriceOrder(c.request, badQuotes);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_NEAR(r.price, c.price, 1e-9) << c.name;
      EXPECT_EQ(r.letter, c.letter) << c.name;
    }
    EXPECT_EQ(r.logs, c.logs) << c.name;
    ASSERT_EQ(r.tips.size(), c.tipIds.size()) << c.name;
    for (size_t i = 0; i < r.tips.size(); ++i) {
      EXPECT_EQ(r.tips[i].textId, c.tipIds[i]) << c.name;
      EXPECT_EQ(r.tips[i].once, c.tipOnce[i]) << c.name;
    }
  }
}

TEST(PricingTest, AbnormalSnapshotsSkipTwiceThenUseTheLastGoodPrice) {
  // The counter lives outside the request and is passed to every call, which is how the third
  // failure in a row is recognised.
  BadQuoteCounter badQuotes;
  auto r = Req(Book(10.0, 0, 0), kPriceNameBid1, '0');
  r.lastGoodPrice = 9.87;
  r.orderCount = 21;
  r.currentOrder = 1;  // 20 orders left
  auto first = PriceOrder(r, badQuotes);
  auto second = PriceOrder(r, badQuotes);
  auto third = PriceOrder(r, badQuotes);
  EXPECT_FALSE(first.ok);
  EXPECT_FALSE(second.ok);
  ASSERT_EQ(first.logs.size(), 1u);
  EXPECT_EQ(first.logs[0], ",行情数据有误,下一笔再报单,9.000000,0.000000,10.000000,0.000000,11.000000");
  EXPECT_EQ(first.tips[0].textId, kTipBadQuote);
  EXPECT_FALSE(first.tips[0].once) << "posted every time";
  ASSERT_TRUE(third.ok);
  EXPECT_TRUE(third.usedLastGoodPrice);
  EXPECT_DOUBLE_EQ(third.price, 9.87);
  ASSERT_EQ(third.logs.size(), 1u);
  EXPECT_EQ(third.logs[0],
            ",最新行情有误,距离结束不到5笔或连续3次异常,采用上次合理价9.870000报单;行情:9.000000,0.000000,10.000000,"
            "0.000000,11.000000;3,1");
  EXPECT_EQ(badQuotes.Count(), 3) << "the fallback does not reset the counter";

  // A good snapshot resets the run of abnormal ones.
  auto good = Req(Book(10.0, 9.99, 10.01), kPriceNameBid1, '0');
  // Without this reset, scattered bad snapshots would add up and trigger the fallback too early.
  EXPECT_TRUE(PriceOrder(good, badQuotes).ok);
  EXPECT_EQ(badQuotes.Count(), 0);
}

TEST(PricingTest, AbnormalSnapshotNearTheEndUsesLastGoodPriceAtOnceOrSkipsWithoutOne) {
  BadQuoteCounter badQuotes;
  auto r = Req(Book(10.0, 0, 0), kPriceNameAsk1, '1');
  r.orderCount = 10;
  // With 10 - 5 = 5 orders left the fallback applies at the first abnormal snapshot, with no skips
  // before it.
  r.currentOrder = 5;  // 5 left
  r.lastGoodPrice = 10.02;
  auto withPrice = PriceOrder(r, badQuotes);
  EXPECT_TRUE(withPrice.ok);
  EXPECT_DOUBLE_EQ(withPrice.price, 10.02);
  badQuotes.Reset();
  // Zero means no good price has been seen, so even near the end there is nothing to fall back on.
  r.lastGoodPrice = 0;
  EXPECT_FALSE(PriceOrder(r, badQuotes).ok);
}

TEST(PricingTest, ConnectPriceSteps) {
  // Each row is a lower bound, an upper bound and the step between them. Moves go one step at a
  // time, choosing the row again after each: 9.99 + 0.01 = 10.00, then + 0.02 = 10.02.
  std::vector<PriceStepRow> rows = {{0.01, 0.25, 0.001}, {0.25, 0.5, 0.005}, {0.5, 10, 0.01}, {10, 20, 0.02}};
  struct StepCase {
    double price;
    int n;
    double expect;
  } cases[] = {
      {9.99, 2, 10.02},   // crosses 10.00: the step above the bound applies from there
      {10.00, -1, 9.99},  // down from a bound uses the step below it
      {0.30, 1, 0.305},
      {25.0, 1, 25.0},    // no row: the price stays
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(MovePriceBySteps(c.price, c.n, rows), c.expect, 1e-9) << c.price << " by " << c.n;
  }
  EXPECT_EQ(PriceStepTableKey('y'), "0_1");
  EXPECT_EQ(PriceStepTableKey('8'), "1_1");
  EXPECT_EQ(PriceStepTableKey('#'), "2_1");
  EXPECT_EQ(PriceStepTableKey('A'), "_1");

  auto r = Req(Book(9.98, 9.97, 9.99), kPriceNameAsk1, '0', 0.01);
  r.connect = true;
  r.optimizeValue = 2.7;  // truncated to 2 steps
  // The request only points to the table, so rows must outlive every pricing call that uses it.
  r.steps = &rows;
  // Zero limits must count as absent; taken as real, an upper limit of 0 would cut every price.
  r.quote.upper = 0;  // connect quotes carry no limit prices
  r.quote.lower = 0;
  BadQuoteCounter badQuotes;
  auto res = PriceOrder(r, badQuotes);
  ASSERT_TRUE(res.ok);
  EXPECT_NEAR(res.price, 10.02, 1e-9);
  r.steps = nullptr;
  EXPECT_NEAR(PriceOrder(r, badQuotes).price, 9.99, 1e-9) << "no table: the price stays";
}

TEST(PricingTest, TargetPriceIncludesOptimisation) {
  auto r = Req(Book(10.0, 9.99, 10.01), kPriceNameBid1, '0');
  r.optimizeValue = 1;
  double p = 0;
  ASSERT_TRUE(TargetPrice(r, &p));
  EXPECT_NEAR(p, 10.00, 1e-9);
  // An unknown price type makes TargetPrice return false, so callers must check the result before
  // using the price.
  r.priceType = "其他";
  EXPECT_FALSE(TargetPrice(r, &p));
}


// The order lines write their numbers as printf would ("%.3f" for the quote, "%f" cut to three
// decimals for an order's price): the fast formatting must round every value the same way,
// halfway cases and the largest prices included.
TEST(OrderLineNumbersTest, WrittenAsPrintfWould) {
  // Most of the halfway values have no exact binary form, so printf rounds by what is really
  // stored. The negative values near zero must keep their minus sign, as in -0.000.
  std::vector<double> values = {0.0, 0.0005, 0.0015, 1.0005, 2.675, 9.9995, 10.0005, 12.3445, 99.9995,
                                123456.7895, 999999.0, 999998.9995, 1e-7, -0.0, -0.0004, -2.675, 1e6 + 0.0005,
                                0.00049999, 0.00050001, 3.14159265358979};
  // The fixed seed makes every run test the same values, so a failure can be repeated. It must not
  // be zero, or xorshift would yield only zeros.
  uint64_t state = 88172645463325252ULL;  // xorshift: many ordinary prices besides the chosen ones
  for (int i = 0; i < 5000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    values.push_back(static_cast<double>(state % 100000000) / 10000.0);
    values.push_back(-static_cast<double>(state % 1000000000000ULL) / 1e6);  // any sixth decimal, negative
  }
  for (double v : values) {
    QuoteSnapshot q{};
    q.m_askPrice1 = q.m_bidPrice1 = q.m_lastPrice = q.m_bidPrice2 = q.m_askPrice2 = q.m_bidPrice3 = v;
    q.m_askPrice3 = q.m_bidPrice4 = q.m_askPrice4 = q.m_bidPrice5 = q.m_askPrice5 = v;
    const std::string p = StrFormat("%.3f", v);
    const std::string expected = "卖一价" + p + ",买一价" + p + ",最新价" + p + ",买二价" + p + ",卖二价" + p +
                                 ",买三价" + p + ",卖三价" + p + ",买四价" + p + ",卖四价" + p + ",买五价" + p +
                                 ",卖五价" + p;
    ASSERT_EQ(QuotePricesText(q), expected) << v;
    const std::string six = StrFormat("%f", v);
    // Here the text is cut, not rounded: 9.9995 becomes 9.999500 and then 9.999. The 4 covers the
    // point and three digits.
    ASSERT_EQ(CutThree(v), six.substr(0, six.find('.') + 4)) << v;
    ASSERT_EQ(CutThree(-v), StrFormat("%f", -v).substr(0, StrFormat("%f", -v).find('.') + 4)) << -v;
  }
}

}  // namespace
}  // namespace twap
