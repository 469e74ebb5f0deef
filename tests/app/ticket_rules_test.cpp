// The manual order ticket's rules: volume in Chinese numerals, max buy and reverse repurchase
// figures, price and volume steps (limits and connect tables), the entry checks in their order,
// the market-order confirmation, and what a ticket order sends and logs.
#include <gtest/gtest.h>

#include <cmath>

#include "app/ticket_rules.h"
#include "gateway/store_keys.h"
#include "platform/string_ids.h"
#include "support/ticket_fakes.h"

namespace twap {
namespace {

using testing::TicketFixture;

// Checks the ticket's rules in two layers. The plain functions for numerals, maximum figures,
// steps, entry checks and the market-order decision are run on tables of inputs and expected
// results, without a store. The tests on TicketFixture then send orders and queries through a
// store whose stock and credit connections are fakes that record each request, and compare the
// recorded fields, the log lines and the placed-order keys. Order references count up within one
// test, so the order of the sends matters there.
TEST(TicketNumerals, ReadsVolumes) {
  struct Case {
    const char* digits;
    const char* numerals;
  } cases[] = {
      {"", ""},
      {"0", ""},
      {"7", "七"},
      {"10", "一十"},
      {"100", "一百"},
      {"105", "一百零五"},
      {"1000", "一千"},
      {"1010", "一千零一十"},
      {"20000", "二万"},
      {"20500", "二万零五百"},  // the zero at the ten-thousands boundary writes nothing
      {"100010", "一十万零一十"},
      {"1000000", "一百万"},
      {"1000001", "一百万零一"},
      {"12345678", "一千二百三十四万五千六百七十八"},
      {"100000000", "一亿"},          // four zeros below the hundred millions: no 万
      {"123456789", "一亿二千三百四十五万六千七百八十九"},
      {"100050000", "一亿零五万"},
  };
  for (const auto& c : cases) EXPECT_EQ(VolumeInChineseNumerals(c.digits), c.numerals) << c.digits;
}

// Max buy divides the funds by the price plus a margin of 0.03 percent and rounds down to whole
// hundreds. A reverse repurchase leaves max buy empty and puts its figure in max sell: in Shanghai
// 250000 holds 2 full lots of 100,000, giving 2000; in Shenzhen 250 lots of 1,000 give 2500.
TEST(TicketFigures, MaxBuyAndReverseRepurchase) {
  struct Case {
    char exchange;
    const char* code;
    double funds, price;
    int sellable;
    const char* maxBuy;
    const char* maxSell;
  } cases[] = {
      // 100000 / 10.003 = 9997 -> 9900
      {'1', "600000", 100000, 10.00, 1500, "9900", "1500"},
      {'2', "000001", 99.0, 10.0, 0, "0", "0"},
      {'1', "600000", -500, 10.0, 0, "0", "0"},  // negative funds: 0
      // Reverse repurchase: Shanghai 100,000 a lot counted in thousands, Shenzhen 1,000 in tens.
      {'1', "204001", 250000, 1.5, 0, "", "2000"},
      {'2', "131810", 250000, 1.5, 0, "", "2500"},
      {'1', "204001", 99999.99, 1.5, 0, "", "0"},
      {'2', "204001", 250000, 10.0, 0, "24900", "0"},  // "204" is a repurchase only in Shanghai
      {'1', "131810", 250000, 10.0, 0, "24900", "0"},
      {'1', "204001", 5e9, 1.5, 0, "", "50000000"},  // funds above the int range
  };
  for (const auto& c : cases) {
    MaxFigures f = ComputeMaxFigures(c.exchange, c.code, c.funds, c.price, c.sellable);
    EXPECT_EQ(f.maxBuy, c.maxBuy) << c.code << " " << c.funds;
    EXPECT_EQ(f.maxSell, c.maxSell) << c.code << " " << c.funds;
  }
}

// A step that would pass a limit lands on it: 9.99996 + 0.01 is cut to 10.00. Limits of 0 mean
// unknown and must not be applied, or 12.00 could not rise to 12.01. The tolerance absorbs
// floating-point noise from the addition.
TEST(TicketSteps, PriceStepsStopAtTheLimits) {
  struct Case {
    double price, step;
    bool up;
    double upper, lower, expected;
  } cases[] = {
      {9.99, 0.01, true, 10.00, 9.00, 10.00},
      {10.00, 0.01, true, 10.00, 9.00, 10.00},  // again: stays at the limit
      {9.98, 0.01, true, 10.00, 9.00, 9.99},
      {9.99996, 0.01, true, 10.00, 9.00, 10.00},
      {9.01, 0.01, false, 10.00, 9.00, 9.00},
      {9.00, 0.01, false, 10.00, 9.00, 9.00},
      {12.00, 0.01, true, 0, 0, 12.01},  // no limits known
      {0.005, 0.01, false, 0, 0, 0},     // never below zero
      {1.234, 0.001, true, 1.5, 1.0, 1.235},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(StepPrice(c.price, c.step, c.up, c.upper, c.lower), c.expected, 1e-9)
        << c.price << (c.up ? " up" : " down");
  }
}

TEST(TicketSteps, ConnectTableRows) {
  // Each row is lower bound, upper bound, step. Going up, a price belongs to the row with lower <=
  // price < upper; going down, to the one with lower < price <= upper. At 0.25 that means 0.005
  // upwards but 0.001 downwards, and 10.00 has no row above it.
  const std::vector<ConnectStepRow> rows = {{0.01, 0.25, 0.001}, {0.25, 0.50, 0.005}, {0.50, 10.00, 0.010}};
  struct Case {
    double price;
    bool up;
    double step;  // < 0: no row
  } cases[] = {
      {0.10, true, 0.001},  {0.25, true, 0.005},   // up: the row starting at the price
      {0.25, false, 0.001},                        // down: the row ending at the price
      {0.50, false, 0.005}, {0.50, true, 0.010},
      {10.00, true, -1},    {10.00, false, 0.010},
      {0.01, false, -1},    {0.005, true, -1},
  };
  for (const auto& c : cases) {
    auto step = ConnectStep(rows, c.price, c.up);
    if (c.step < 0) {
      EXPECT_FALSE(step) << c.price << (c.up ? " up" : " down");
    } else {
      ASSERT_TRUE(step) << c.price << (c.up ? " up" : " down");
      EXPECT_DOUBLE_EQ(*step, c.step) << c.price;
    }
  }
}

TEST_F(TicketFixture, ConnectRowsComeFromTheKindTable) {
  PriceTickRow r{};
  SetRaw(r.m_text0, "2_1");
  // Both bounds sit in one text field, separated by a blank, and have to be split into lower 0.01
  // and upper 0.25.
  SetRaw(r.m_text16, "0.01 0.25");
  r.m_priceTick = 0.001;
  m_store.SetPriceTick("2_1", 0, r);
  for (char type : {'#', '9', 'z'}) {
    auto rows = ConnectStepRows(m_store, type);
    ASSERT_EQ(rows.size(), 1u) << type;
    EXPECT_DOUBLE_EQ(rows[0].lower, 0.01);
    EXPECT_DOUBLE_EQ(rows[0].upper, 0.25);
  }
  EXPECT_TRUE(ConnectStepRows(m_store, '8').empty());  // the "1_1" table is empty
  EXPECT_TRUE(ConnectStepRows(m_store, 'y').empty());
}

// Stepping down stops at zero, so 50 - 100 gives "0". An empty text does not count as zero plus a
// step: it becomes "0", or stays empty when the last argument is set. With the fourth argument
// false there is no result at all, which differs from an empty text.
TEST(TicketSteps, VolumeSteps) {
  EXPECT_EQ(StepVolumeText("300", 100, true, true, false), "400");
  EXPECT_EQ(StepVolumeText("50", 100, false, true, false), "0");
  EXPECT_EQ(StepVolumeText("", 100, true, true, false), "0");
  EXPECT_EQ(StepVolumeText("", 100, true, true, true), "");
  EXPECT_FALSE(StepVolumeText("300", 100, true, false, false));
}

// The last three flags of an input are credit account, security found and shareholder account
// found. Several cases break more than one rule, which pins the order: the zero volume also lacks
// a shareholder account, yet the volume is reported. An unknown security has message id 0 and is
// only marked. 1000000 is still allowed, 1000001 is not.
TEST(TicketChecks, FirstFailureWinsInOrder) {
  struct Case {
    const char* what;
    TicketInput in;
    int message;
    TicketFocus focus;
    bool unknown;
  } cases[] = {
      {"empty code first", {"", "", "", false, false, false}, kTextCodeEmpty, TicketFocus::kCode, false},
      {"empty price", {"600000", "", "", false, false, false}, kTextPriceEmpty, TicketFocus::kPrice, false},
      {"empty volume", {"600000", "10", "", false, false, false}, kTextVolumeEmpty, TicketFocus::kVolume, false},
      {"no security", {"600000", "10", "100", false, false, false}, 0, TicketFocus::kCode, true},
      {"credit: no security", {"600000", "10", "100", true, false, false}, 0, TicketFocus::kCode, true},
      {"zero volume", {"600000", "10", "0", false, true, false}, kTextVolumeWrong, TicketFocus::kVolume, false},
      {"above a million", {"600000", "10", "1000001", false, true, true}, kTextVolumeOverMillion, TicketFocus::kVolume, false},
      {"no shareholder", {"600000", "10", "1000000", false, true, false}, kTextNoShareholderAccount, TicketFocus::kNone, false},
  };
  for (const auto& c : cases) {
    TicketCheck r = CheckTicketOrder(c.in);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.messageId, c.message) << c.what;
    EXPECT_EQ(r.focus, c.focus) << c.what;
    EXPECT_EQ(r.markUnknown, c.unknown) << c.what;
  }
  EXPECT_EQ(CheckTicketOrder({"600000", "10", "0", false, true, false}).icon, MsgIcon::kWarning);
  EXPECT_TRUE(CheckTicketOrder({"600000", "10", "1000000", false, true, true}).ok);
  // The credit account has no volume checks of its own here.
  EXPECT_TRUE(CheckTicketOrder({"600000", "10", "0", true, true, false}).ok);
}

TEST(TicketChecks, MarketOrderConfirmation) {
  EXPECT_TRUE(NeedsMarketConfirmation(0));
  // A price this small counts as zero and so as a market order; from 0.00005 on it is a real
  // price.
  EXPECT_TRUE(NeedsMarketConfirmation(0.00004));
  EXPECT_FALSE(NeedsMarketConfirmation(0.00005));
  MarketDecision no = DecideMarketOrder(false, false);
  EXPECT_FALSE(no.send);
  EXPECT_EQ(no.messageId, kTextPriceWrong);
  EXPECT_EQ(no.focus, TicketFocus::kPrice);
  EXPECT_TRUE(DecideMarketOrder(true, false).send);
  // A repurchase has no market order, so even a confirmed one is refused, with its own message.
  MarketDecision repo = DecideMarketOrder(true, true);
  EXPECT_FALSE(repo.send);
  EXPECT_EQ(repo.messageId, kTextRepoPriceWrong);
}

TEST(TicketFormat, PriceDecimals) {
  SecurityRecord s{};
  s.m_priceTick = 0.01;
  EXPECT_EQ(PriceDecimalsOf(&s), 2);
  // A tick of half a cent needs the third decimal, or 10.005 could not be shown. Without a
  // security record two decimals are used.
  s.m_priceTick = 0.005;
  EXPECT_EQ(PriceDecimalsOf(&s), 3);
  s.m_priceTick = 0.001;
  EXPECT_EQ(PriceDecimalsOf(&s), 3);
  EXPECT_EQ(PriceDecimalsOf(nullptr), 2);
}

// Follows one limit order from the ticket to the recorded request. The key of front 3, session 9
// and reference 17 is stored so that the order can later be recognised as placed here, and the log
// line repeats the reference and the return code.
TEST_F(TicketFixture, BuySendsALimitOrderRecordsItsKeyAndLogs) {
  TicketOrder o;
  o.exchange = '1';
  o.code = "600000";
  o.price = 10.5;
  o.volume = 100;
  TicketSendResult r = SendTicketOrder(m_store, o);
  ASSERT_EQ(m_stock->sent.entries.size(), 1u);
  const OrderEntryRecord& e = m_stock->sent.entries[0];
  EXPECT_EQ(e.m_exchange, '1');
  EXPECT_EQ(RawOf(e.m_code), "600000");
  EXPECT_EQ(RawOf(e.m_shareholderId), "A000001");
  EXPECT_EQ(e.m_side, '0');
  EXPECT_EQ(e.m_priceKind, '2');
  EXPECT_EQ(e.m_timeCondition, '3');
  EXPECT_EQ(e.m_volumeCondition, '1');
  EXPECT_EQ(e.m_flag100, '1');
  EXPECT_EQ(e.m_orderRef, 17);
  EXPECT_TRUE(r.clearFields);
  EXPECT_EQ(m_store.m_placedOrderKeys.Get(OrderKey(3, 9, 17)), std::optional<int>(0));
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0], "20261214,10:00:00,手动报单,买入请求,SH600000,数量100,价格10.500000,17,retcode 0,成功 \r\n");
}

// The side comes from button, account and code together: a repurchase code turns buy and sell into
// '5' and '6', and the two credit buttons give 'i' and 'j'. m_flag100 is the character '1', or '0'
// for an odd-lot sale, while credit orders leave it as a zero byte.
TEST_F(TicketFixture, SidesOfEveryButton) {
  struct Case {
    TicketButton button;
    bool credit;
    const char* code;
    char side;
    char flag100;
    const char* request;
  } cases[] = {
      {TicketButton::kBuy, false, "600000", '0', '1', ",手动报单,买入请求,"},
      {TicketButton::kSell, false, "600000", '1', '1', ",手动报单,卖出请求,"},
      {TicketButton::kOddLotSell, false, "600000", '1', '0', ",手动报单,卖出请求,"},
      {TicketButton::kBuy, false, "204001", '5', '1', ",手动报单,买入请求,"},
      {TicketButton::kSell, false, "204001", '6', '1', ",手动报单,买入请求,"},  // the text follows side '1' only
      {TicketButton::kBuy, true, "600000", '0', 0, ",手动报单,买入请求,"},
      {TicketButton::kSell, true, "600000", '1', 0, ",手动报单,卖出请求,"},
      {TicketButton::kCreditBuy, true, "600000", 'i', 0, ",手动报单,融资买入请求,"},
      {TicketButton::kCreditSell, true, "600000", 'j', 0, ",手动报单,融券卖出请求,"},
  };
  for (const auto& c : cases) {
    ClearLogQueue();
    // The store's mode and the order's own credit flag are set together, so that both name the
    // same account.
    m_store.m_creditMode = c.credit;
    TicketOrder o;
    o.button = c.button;
    o.credit = c.credit;
    o.exchange = '1';
    o.code = c.code;
    o.price = 1.5;
    o.volume = 1000;
    SendTicketOrder(m_store, o);
    auto& sent = c.credit ? m_credit->sent.entries : m_stock->sent.entries;
    ASSERT_FALSE(sent.empty()) << c.request;
    EXPECT_EQ(sent.back().m_side, c.side) << c.code << " " << c.request;
    EXPECT_EQ(sent.back().m_flag100, c.flag100) << c.request;
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find(c.request), std::string::npos) << Log()[0];
  }
}

TEST_F(TicketFixture, MarketOrderAndFailures) {
  TicketOrder o;
  o.exchange = '2';
  o.code = "000001";
  o.price = 0;
  o.volume = 200;
  o.market = true;
  SendTicketOrder(m_store, o);
  ASSERT_EQ(m_stock->sent.entries.size(), 1u);
  EXPECT_EQ(m_stock->sent.entries[0].m_priceKind, '5');
  EXPECT_EQ(m_stock->sent.entries[0].m_timeCondition, '1');
  EXPECT_EQ(m_stock->sent.entries[0].m_volumeCondition, '1');
  EXPECT_EQ(m_stock->sent.entries[0].m_price, 0.0);

  // A refused send keeps the fields for a retry and records no key.
  m_stock->sent.result = -1;
  ClearLogQueue();
  // The refused order has used up reference 18, as the log shows, but its key must not be stored,
  // since no such order was accepted. The return code decides about the fields: -1 keeps them,
  // while -2 below clears them.
  TicketSendResult r = SendTicketOrder(m_store, o);
  EXPECT_FALSE(r.clearFields);
  EXPECT_FALSE(m_store.m_placedOrderKeys.Contains(OrderKey(3, 9, r.orderRef)));
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_NE(Log()[0].find("SZ000001,数量200,价格0.000000,18,retcode -1,失败-1 \r\n"), std::string::npos) << Log()[0];
  m_stock->sent.result = -2;
  EXPECT_TRUE(SendTicketOrder(m_store, o).clearFields);

  // No shareholder account for Beijing: 365 in stock mode, 273 in credit mode, nothing sent.
  size_t before = m_stock->sent.entries.size();
  o.exchange = '4';
  o.code = "830001";
  EXPECT_EQ(SendTicketOrder(m_store, o).messageId, kTextOrderFailed);
  EXPECT_EQ(m_stock->sent.entries.size(), before);
  m_store.m_creditMode = true;
  o.credit = true;
  EXPECT_EQ(SendTicketOrder(m_store, o).messageId, kTextNoShareholderAccount);
  EXPECT_TRUE(m_credit->sent.entries.empty());
}

TEST_F(TicketFixture, ConnectCodesAreLoggedWithH) {
  TicketOrder o;
  o.exchange = '2';
  o.code = "00700";
  o.price = 300.2;
  o.volume = 100;
  SendTicketOrder(m_store, o);
  ASSERT_EQ(m_stock->sent.entries.size(), 1u);
  // The H is for the log only; the request must carry the bare code.
  EXPECT_EQ(RawOf(m_stock->sent.entries[0].m_code), "00700");
  EXPECT_NE(Log()[0].find(",SZH00700,数量100,"), std::string::npos) << Log()[0];
}

// The return value is the number of queries sent. Stock mode asks once, for a buy; credit mode
// asks twice, for 'i' and then 'j', because the two sides have separate maximums.
TEST_F(TicketFixture, MaxVolumeQueriesFollowTheMode) {
  EXPECT_EQ(SendMaxVolumeQueries(m_store, '1', "600000", 10.5), 1);
  ASSERT_EQ(m_stock->sent.maxQueries.size(), 1u);
  const MaxOrderVolumeRecord& q = m_stock->sent.maxQueries[0];
  EXPECT_EQ(q.m_exchange, '1');
  EXPECT_EQ(RawOf(q.m_code), "600000");
  EXPECT_EQ(RawOf(q.m_shareholderId), "A000001");
  EXPECT_EQ(q.m_side, '0');
  EXPECT_EQ(std::string({q.m_priceKind, q.m_timeCondition, q.m_volumeCondition}), "231");
  EXPECT_DOUBLE_EQ(q.m_price, 10.5);
  EXPECT_EQ(q.m_flag88, '1');
  EXPECT_EQ(q.m_flag117, 0);

  m_store.m_creditMode = true;
  EXPECT_EQ(SendMaxVolumeQueries(m_store, '2', "000001", 12), 2);
  ASSERT_EQ(m_credit->sent.maxQueries.size(), 2u);
  EXPECT_EQ(m_credit->sent.maxQueries[0].m_side, 'i');
  EXPECT_EQ(m_credit->sent.maxQueries[1].m_side, 'j');
  // The two modes fill different flags: credit sets m_flag117 to the character '0' and leaves
  // m_flag88 a zero byte, while stock does the reverse with '1' in m_flag88.
  EXPECT_EQ(m_credit->sent.maxQueries[0].m_flag117, '0');
  EXPECT_EQ(m_credit->sent.maxQueries[0].m_flag88, 0);

  // Without a trade login nothing may be sent: the result is 0 and the recorded count stays at 2.
  m_store.m_tradeLoggedIn = 0;
  EXPECT_EQ(SendMaxVolumeQueries(m_store, '2', "000001", 12), 0);
  EXPECT_EQ(m_credit->sent.maxQueries.size(), 2u);
}

}  // namespace
}  // namespace twap
