// The ticket's quotation panel on successive snapshots, and the order lists of the ticket and of the
// strategy order cancel view with their cancels and result texts.
#include <gtest/gtest.h>

#include "app/order_lists.h"
#include "app/ticket_quote_panel.h"
#include "gateway/store_keys.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/ticket_fakes.h"

namespace twap {
namespace {

using testing::TicketFixture;

QuoteSnapshot Book(double last, double preClose) {
  QuoteSnapshot q{};
  SetRaw(q.m_code, "600000");
  q.m_exchange = '1';
  q.m_lastPrice = last;
  q.m_preClosePrice = preClose;
  q.m_upperLimitPrice = 11.0;
  q.m_lowerLimitPrice = 9.0;
  SetRaw(q.m_updateTime, "10:00:03");
  for (int l = 1; l <= 5; ++l) {
    SetAsk(q, l, 10.00 + 0.01 * l, 1000 * l);
    // The offset is l - 1 here but l for the asks, so no level stands at 10.00 and the first ask
    // and bid fall on opposite sides of a 10.00 pre-close.
    SetBid(q, l, 9.99 - 0.01 * (l - 1), 500 * l);
  }
  return q;
}

// All calls share prev and have, which the test itself never updates after declaring them.
// ComputeQuotePanel stores the snapshot it was given there, so each result depends on the call
// before it and the steps cannot be reordered.
TEST(QuotePanel, ColoursSignsAndIncrementsOnSuccessiveSnapshots) {
  QuoteSnapshot prev{};
  bool have = false;
  // First snapshot: no increments, last above pre-close: red with '+'.
  QuoteSnapshot first = Book(10.10, 10.00);
  // The 2 is the number of price decimals and the 100 the shares in a lot.
  QuotePanel p = ComputeQuotePanel(first, prev, have, 2, 100);
  EXPECT_TRUE(have);
  EXPECT_EQ(p.time, "10:00:03");
  EXPECT_EQ(p.last.text, "10.10");
  // 10.10 - 10.00 gives 0.10, and 0.10 / 10.00 gives the 1.00% below.
  EXPECT_EQ(p.change.text, "+0.10");
  EXPECT_EQ(p.percent.text, "+1.00%");
  EXPECT_EQ(p.last.colour, PanelColour::kRed);
  EXPECT_EQ(p.percent.colour, PanelColour::kRed);
  EXPECT_EQ(p.upper, "11.00");
  EXPECT_EQ(p.lower, "9.00");
  EXPECT_EQ(p.askPrice[0].text, "10.01");
  EXPECT_EQ(p.askPrice[0].colour, PanelColour::kRed);
  EXPECT_EQ(p.bidPrice[0].text, "9.99");
  EXPECT_EQ(p.bidPrice[0].colour, PanelColour::kBlue);
  // Volumes show in lots: 1000 / 100 is 10, and the fifth bid's 2500 / 100 is 25.
  EXPECT_EQ(p.askVolume[0], "10");
  EXPECT_EQ(p.bidVolume[4], "25");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(p.askIncrement[i].text.empty() && p.bidIncrement[i].text.empty());

  // Second: ask 1 same price with 300 more shares (+3, red); bid 1 same price 200 fewer (-2,
  // blue); ask 2 moved its price (empty); last below pre-close: blue with '-'.
  QuoteSnapshot second = first;
  second.m_lastPrice = 9.90;
  SetAsk(second, 1, 10.01, 1300);
  SetBid(second, 1, 9.99, 300);
  // The volume goes from 2000 to 5000, which would read as +30 if the level were compared by
  // position alone; an increment needs the same price in both snapshots.
  SetAsk(second, 2, 10.05, 5000);
  // Price and volume 0 mean an empty level, which the panel shows as dashes instead of zeros.
  SetBid(second, 5, 0, 0);
  p = ComputeQuotePanel(second, prev, have, 2, 100);
  EXPECT_EQ(p.askIncrement[0].text, "+3");
  EXPECT_EQ(p.askIncrement[0].colour, PanelColour::kRed);
  EXPECT_EQ(p.bidIncrement[0].text, "-2");
  EXPECT_EQ(p.bidIncrement[0].colour, PanelColour::kBlue);
  EXPECT_EQ(p.askIncrement[1].text, "");
  EXPECT_EQ(p.askIncrement[2].text, "");  // unchanged volume
  EXPECT_EQ(p.bidPrice[4].text, "--.--");
  EXPECT_EQ(p.bidVolume[4], "-----");
  EXPECT_EQ(p.bidIncrement[4].text, "");  // volume 0 shows no increment
  EXPECT_EQ(p.change.text, "-0.10");
  EXPECT_EQ(p.percent.text, "-1.00%");
  EXPECT_EQ(p.last.colour, PanelColour::kBlue);

  // Third: the same book again shows no increments; a last price of 0 gives a blank sign.
  QuoteSnapshot third = second;
  third.m_lastPrice = 0;
  p = ComputeQuotePanel(third, prev, have, 3, 100);
  // Measured against the first snapshot this would still be +3; it is empty because the second
  // call replaced prev.
  EXPECT_EQ(p.askIncrement[0].text, "");
  // A last price of 0 counts as no price, so the change is zero and not -10.00. The 3 decimals
  // passed in apply to the change, while the percentage keeps two.
  EXPECT_EQ(p.change.text, " 0.000");
  EXPECT_EQ(p.percent.text, " 0.00%");
  // Last equal to pre-close: black.
  QuoteSnapshot flat = Book(10.00, 10.00);
  EXPECT_EQ(ComputeQuotePanel(flat, prev, have, 2, 100).last.colour, PanelColour::kBlack);
  // No pre-close (and no lot): the ratio and the lots stay empty / 0 instead of dividing by zero.
  QuoteSnapshot odd = Book(1.0, 0);
  QuotePanel q = ComputeQuotePanel(odd, prev, have, 2, 0);
  EXPECT_EQ(q.percent.text, "");
  EXPECT_EQ(q.askVolume[0], "0");
}

// The placeholders are the ones an empty book level gets, "--.--" for prices and "-----" for
// volumes; the percentage is left blank.
TEST(QuotePanel, EmptyPanelAndColours) {
  QuotePanel p = EmptyQuotePanel();
  EXPECT_EQ(p.last.text, "--.--");
  EXPECT_EQ(p.change.text, "-----");
  EXPECT_EQ(p.percent.text, "");
  EXPECT_EQ(p.askPrice[4].text, "--.--");
  EXPECT_EQ(p.bidVolume[0], "-----");
  // Red sits in the high byte, the reverse of a Windows COLORREF.
  EXPECT_EQ(PanelRgb(PanelColour::kRed), 0xFF0000u);
  EXPECT_EQ(PanelRgb(PanelColour::kBlue), 0x0000FFu);
}

// The remark decides whose order it is: an empty one and "DEDE" are listed, while a strategy
// number such as "5" keeps the order out.
TEST_F(TicketFixture, TicketListShowsManualAndMonitorOrdersOnly) {
  StoreOrder(20, '3');
  StoreOrder(21, '4', "", 1000, 1000);
  StoreOrder(22, '3', "DEDE");
  StoreOrder(23, '3', "5");  // a strategy's order
  // Stored last but with the lowest reference, so the expected 22, 21, 20, 19 shows a descending
  // sort by reference and not the reverse of insertion.
  StoreOrder(19, '6');
  auto refs = [](const std::vector<OrderRecord>& rows) {
    std::vector<int> out;
    for (const auto& r : rows) out.push_back(r.m_orderRef);
    return out;
  };
  EXPECT_EQ(refs(LoadTicketOrders(m_store, false)), (std::vector<int>{22, 21, 20, 19}));
  // With true only cancellable orders remain: 21 is filled and 19 already cancelled.
  EXPECT_EQ(refs(LoadTicketOrders(m_store, true)), (std::vector<int>{22, 20}));

  // Row updates: a listed order is overwritten by key or appended; a strategy order is ignored.
  auto rows = LoadTicketOrders(m_store, false);
  // rows[2] is order 20; its key is unchanged, so the update must overwrite it in place and leave
  // four rows.
  OrderRecord changed = rows[2];
  changed.m_tradedVolume = 300;
  EXPECT_TRUE(UpdateTicketRows(rows, changed, false, true));
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].m_tradedVolume, 300);
  OrderRecord fresh = changed;
  // Another reference makes another key, so this is a new row. It goes to the front, which keeps
  // the list descending.
  fresh.m_orderRef = 30;
  EXPECT_TRUE(UpdateTicketRows(rows, fresh, false, true));
  EXPECT_EQ(refs(rows), (std::vector<int>{30, 22, 21, 20, 19}));
  OrderRecord strategy = fresh;
  strategy.m_orderRef = 31;
  SetRaw(strategy.m_remark, "2");
  EXPECT_FALSE(UpdateTicketRows(rows, strategy, false, true));
  EXPECT_EQ(rows.size(), 5u);
}

TEST_F(TicketFixture, TicketCells) {
  SecurityRecord s{};
  s.m_exchange = '1';
  SetRaw(s.m_code, "600000");
  SetText(s.m_name, "浦发银行");
  s.m_priceTick = 0.01;
  m_store.m_securities.Insert(s);
  // 300 of 1000 shares traded and the rest was cancelled, hence 700 in column 7.
  OrderRecord* o = StoreOrder(20, '5', "", 1000, 300);
  SetText(o->m_statusMsg, "部成部撤");
  const std::vector<std::string> expected = {"S20", "浦发银行", "买  ", "10.50", "1000", "300", "10.50", "700",
                                             "部成部撤", "10:00:01"};
  for (int c = 0; c < kTicketColumns; ++c) {
    EXPECT_EQ(TicketOrderCell(*o, c, StoreSecurityNames(m_store), StorePriceDecimals(m_store)), expected[c]) << c;
  }
  // A security stepping by tenths of a cent shows three decimals in both price columns.
  s.m_priceTick = 0.001;
  m_store.m_securities.Insert(s);
  // The name lookup may be null here because the price columns do not use it.
  EXPECT_EQ(TicketOrderCell(*o, 3, nullptr, StorePriceDecimals(m_store)), "10.500");
  EXPECT_EQ(TicketOrderCell(*o, 6, nullptr, StorePriceDecimals(m_store)), "10.500");
  OrderRecord sell = *o;
  sell.m_side = '1';
  sell.m_tradedVolume = 0;
  sell.m_tradedAmount = 0;
  SetRaw(sell.m_code, "000001");
  sell.m_orderStatus = '3';
  EXPECT_EQ(TicketOrderCell(sell, 1, StoreSecurityNames(m_store)), "000001");  // unknown security: the code
  // Buy is padded on the right and sell on the left, so the two sides stand at opposite ends of
  // the column.
  EXPECT_EQ(TicketOrderCell(sell, 2, nullptr), "  卖");
  EXPECT_EQ(TicketOrderCell(sell, 6, nullptr), "");  // no trade: no trade price
  // The whole 1000 is untraded, yet the cell is 0: the order is still open, and the column counts
  // cancelled shares, not outstanding ones.
  EXPECT_EQ(TicketOrderCell(sell, 7, nullptr), "0");
}

TEST_F(TicketFixture, CancelOneRowMessages) {
  OrderRecord* open = StoreOrder(20, '3');
  OrderRecord* filled = StoreOrder(21, '4', "", 1000, 1000);
  // The copy still has status '3' and looks cancellable, but no stored order has reference 99.
  // CancelRow looks the order up by its key and does not rely on the row alone.
  OrderRecord missing = *open;
  missing.m_orderRef = 99;
  EXPECT_EQ(CancelOutcomeText(CancelRow(m_store, *filled)), kTextCannotCancel);
  EXPECT_TRUE(m_stock->sent.cancels.empty());
  EXPECT_EQ(CancelOutcomeText(CancelRow(m_store, missing)), kTextOrderNotFound);
  EXPECT_TRUE(m_stock->sent.cancels.empty());
  EXPECT_EQ(CancelOutcomeText(CancelRow(m_store, *open)), kTextCancelSent);
  ASSERT_EQ(m_stock->sent.cancels.size(), 1u);
  // The request names the order both by front, session and reference and by exchange and system
  // number.
  const CancelRecord& c = m_stock->sent.cancels[0];
  EXPECT_EQ(c.m_exchange, '1');
  EXPECT_EQ(c.m_frontId, 3);
  EXPECT_EQ(c.m_sessionId, 9);
  EXPECT_EQ(c.m_orderRef, 20);
  EXPECT_EQ(RawOf(c.m_orderSysId), "S20");
  EXPECT_EQ(c.m_cancelRef, 17);
  // The fake API returns this value from the next send, and a negative one becomes the send-failed
  // text.
  m_stock->sent.result = -1;
  EXPECT_EQ(CancelOutcomeText(CancelRow(m_store, *open)), kTextCancelSendFailed);
}

TEST_F(TicketFixture, CancelAllCountsAndTexts) {
  EXPECT_EQ(CancelAllRows(m_store, {}, true).text, "当前无可撤委托");
  OrderRecord* a = StoreOrder(20, '3');
  OrderRecord* b = StoreOrder(21, '2');
  OrderRecord* done = StoreOrder(22, '4', "", 1000, 1000);
  EXPECT_EQ(CancelAllRows(m_store, {*done}, true).text, "当前无可撤委托");
  // The filled order is skipped without counting as a failure, so the text has no failure part.
  CancelAllResult r = CancelAllRows(m_store, {*a, *b, *done}, true);
  EXPECT_EQ(r.successes, 2);
  EXPECT_EQ(r.text, "本次成功发出2条撤单请求");
  // StoreOrder does not record keys, as the filter test below relies on, so this one was added by
  // CancelAllRows.
  EXPECT_TRUE(m_store.m_placedOrderKeys.Contains(OrderKey(3, 9, 20)));
  // The first round only sent requests and left both orders open, so they are tried again here and
  // both fail.
  m_stock->sent.result = -3;
  EXPECT_EQ(CancelAllRows(m_store, {*a, *b}, false).text, "本次成功发出0条撤单请求,失败2条");
  EXPECT_EQ(CancelAllText(3, 1), "本次成功发出3条撤单请求,失败1条");
  SetThreadLanguage(kLangEnglish);
  EXPECT_EQ(CancelAllText(3, 1), "3 cancellation requests were successfully sent, and 1 failed.");
  // The language belongs to the thread, so it is put back for the tests that run after this one.
  SetThreadLanguage(0);
}

// An order is listed when its key is among this run's placed orders, its remark names a strategy,
// and it is open or, on request, cancelled. Orders 23 (filled), 24 (no strategy) and 25 (not
// placed in this run) therefore appear in none of the cases.
TEST_F(TicketFixture, StrategyCancelFilters) {
  // Orders placed in this run by strategies 3 and 12, a manual one, and one from an earlier run.
  auto placed = [&](OrderRecord* o) { m_store.m_placedOrderKeys.Set(OrderKeyOf(*o), -1); };
  placed(StoreOrder(20, '3', "3", 1000, 0, "600000"));
  placed(StoreOrder(21, '3', "12", 1000, 200, "600036"));
  placed(StoreOrder(22, '6', "3", 1000, 0, "000001"));
  placed(StoreOrder(23, '4', "3", 1000, 1000, "600000"));
  placed(StoreOrder(24, '3', "", 1000, 0, "600000"));
  StoreOrder(25, '3', "3", 1000, 0, "600000");  // not placed in this run
  // Strategy 0 or -1 means every strategy. Code "0" means no code filter, not a prefix: strategy 3
  // still lists 600000. The strategy number must match whole, so 1 does not find 12, whereas codes
  // match by prefix.
  struct Case {
    const char* what;
    int strategyId;
    const char* code;
    bool showCancelled;
    std::vector<int> refs;
  } cases[] = {
      {"everything open", 0, "0", false, {21, 20}},
      {"with cancelled", 0, "0", true, {22, 21, 20}},
      {"strategy 3", 3, "0", true, {22, 20}},
      {"strategy 1 is not 12", 1, "", true, {}},
      {"code prefix 6000", 0, "6000", true, {21, 20}},
      {"code prefix 600036", -1, "600036", false, {21}},
  };
  for (const auto& c : cases) {
    StrategyCancelFilter filter;
    filter.strategyId = c.strategyId;
    filter.code = c.code;
    filter.showCancelled = c.showCancelled;
    std::vector<int> refs;
    for (const auto& o : LoadStrategyCancelOrders(m_store, filter)) refs.push_back(o.m_orderRef);
    EXPECT_EQ(refs, c.refs) << c.what;
  }
}

// The broker writes its status texts in Chinese: the English window shows the status in English.
TEST_F(TicketFixture, TicketStatusInTheWindowsLanguage) {
  // In Chinese the broker's text passes through unchanged; in English the text comes from the
  // status character. A rejection thereby loses its reason: the broker's "资金不足" becomes plain
  // "Rejected".
  struct Case {
    char status;
    int traded;
    const char* broker;
    const char* english;
  } cases[] = {
      {'2', 0, "已报", "Sent"},          {'3', 300, "部分成交", "PartTraded"},
      {'4', 1000, "全部成交", "AllTraded"}, {'5', 300, "部成部撤", "PartTradedCancelled"},
      {'6', 0, "已撤", "Cancelled"},      {'7', 0, "资金不足", "Rejected"},
  };
  for (const auto& c : cases) {
    OrderRecord o{};
    o.m_volume = 1000;
    o.m_tradedVolume = c.traded;
    o.m_orderStatus = c.status;
    SetText(o.m_statusMsg, c.broker);
    SetThreadLanguage(kLangChinese);
    EXPECT_EQ(TicketOrderCell(o, 8, nullptr), c.broker) << c.status;
    SetThreadLanguage(kLangEnglish);
    EXPECT_EQ(TicketOrderCell(o, 8, nullptr), c.english) << c.status;
  }
  SetThreadLanguage(0);
}

TEST_F(TicketFixture, StrategyCancelCellsAndStatus) {
  // No broker text is set on these orders, so this view makes its own from status and traded
  // volume: status '3' reads "未成交" with 0 traded and "部分成交" with 300. Cancelled shares are volume
  // less traded for '5' and '6' only: 1000 - 300 = 700.
  struct Case {
    char status;
    int traded;
    const char* text;
    const char* cancelled;
  } cases[] = {
      {'5', 300, "部成部撤", "700"}, {'6', 0, "已撤单", "1000"}, {'3', 0, "未成交", "0"},
      {'3', 300, "部分成交", "0"},   {'4', 1000, "已成交", "0"},
  };
  for (const auto& c : cases) {
    OrderRecord o{};
    o.m_volume = 1000;
    o.m_tradedVolume = c.traded;
    o.m_orderStatus = c.status;
    EXPECT_EQ(StrategyCancelStatusText(o), c.text) << c.status << c.traded;
    EXPECT_EQ(StrategyCancelCell(o, 7), c.cancelled) << c.status;
  }
  OrderRecord* o = StoreOrder(20, '3', "7", 1000, 400);
  // Column 0 is the remark, here the strategy number, and column 7 is 0 although 600 shares are
  // untraded, because the order is open.
  const std::vector<std::string> expected = {"7",      "600000", "买  ", "10.50",    "1000",
                                             "400",    "10.50",  "0",    "部分成交", "10:00:01",
                                             "S20"};
  for (int c = 0; c < kStrategyCancelColumns; ++c) EXPECT_EQ(StrategyCancelCell(*o, c), expected[c]) << c;
  // Unknown securities have two decimals; a fund's step of 0.001 three.
  EXPECT_EQ(StrategyCancelCell(*o, 3, [](const OrderRecord&) { return PriceDecimalsOfTick(0.001); }), "10.500");
}

}  // namespace
}  // namespace twap
