// Sizes and field positions of the broker records, against the byte positions the broker and the
// views rely on. A record that drifts by one byte would silently corrupt every copy of it.
#include <gtest/gtest.h>

#include <cstddef>

#include "gateway/api/broker_records.h"

namespace twap {
namespace {

// Compares the compiled layout of the broker records with fixed byte positions, and tries the
// helpers that fill and read them. The macros turn each size or offset into a row of kLayout with
// its name and expected value, and one test walks the table. The other tests start from zeroed
// records, write through the helpers and look at the resulting fields, covering the copy of a
// trade into a row, GBK texts and the five book levels. They share no state and can run in any
// order.
struct FieldCase {
  const char* field;
  size_t actual;
  size_t expected;
};

// The label and the offset come from the same two names, so they cannot disagree:
// FIELD(LoginRecord, m_password, 34) is labelled LoginRecord::m_password. A renamed field stops
// the build here.
#define FIELD(T, f, off) FieldCase{#T "::" #f, offsetof(T, f), off}
// Catches a change behind the last field listed for a record, which no offset would show.
#define SIZE(T, n) FieldCase{"sizeof " #T, sizeof(T), n}

// Offsets count from 0 at the start of the record. A field that grows shifts those behind it, so
// the first failing row of a record points near the change. In OrderEntryRecord m_price is at 80
// and m_volume at 88, leaving room for one double. LoginRecord's odd size of 729 is possible only
// with byte alignment, because a size is a multiple of its alignment. Some records are checked by
// size alone, others by offsets alone.
const FieldCase kLayout[] = {
    SIZE(LoginRecord, 729), FIELD(LoginRecord, m_password, 34), FIELD(LoginRecord, m_terminalInfo, 119),
    FIELD(LoginRecord, m_localIp, 375), FIELD(LoginRecord, m_mac, 407), FIELD(LoginRecord, m_diskSerial, 470),
    SIZE(LoginResponse, 424), FIELD(LoginResponse, m_frontId, 36), FIELD(LoginResponse, m_sessionId, 40),
    FIELD(LoginResponse, m_maxOrderRef, 44), FIELD(LoginResponse, m_tradingDay, 106),
    FIELD(LoginResponse, m_investorId, 115),
    SIZE(ConnectionInfo, 64), FIELD(ConnectionInfo, m_publicIp, 20), FIELD(ConnectionInfo, m_mac, 40),
    SIZE(OrderEntryRecord, 200), FIELD(OrderEntryRecord, m_shareholderId, 33), FIELD(OrderEntryRecord, m_code, 44),
    FIELD(OrderEntryRecord, m_side, 75), FIELD(OrderEntryRecord, m_price, 80), FIELD(OrderEntryRecord, m_volume, 88),
    FIELD(OrderEntryRecord, m_priceKind, 92), FIELD(OrderEntryRecord, m_orderRef, 96),
    FIELD(OrderEntryRecord, m_flag100, 100), FIELD(OrderEntryRecord, m_flag132, 132),
    FIELD(OrderEntryRecord, m_remark, 160),
    SIZE(CancelRecord, 104), FIELD(CancelRecord, m_frontId, 4), FIELD(CancelRecord, m_orderRef, 12),
    FIELD(CancelRecord, m_orderSysId, 16), FIELD(CancelRecord, m_actionFlag, 37), FIELD(CancelRecord, m_cancelRef, 40),
    SIZE(OrderRecord, 552), FIELD(OrderRecord, m_code, 44), FIELD(OrderRecord, m_priceKind, 76),
    FIELD(OrderRecord, m_volume, 88), FIELD(OrderRecord, m_remark, 104), FIELD(OrderRecord, m_userInt, 140),
    FIELD(OrderRecord, m_requestId, 144), FIELD(OrderRecord, m_frontId, 148), FIELD(OrderRecord, m_orderRef, 156),
    FIELD(OrderRecord, m_orderSysId, 173), FIELD(OrderRecord, m_orderStatus, 194),
    FIELD(OrderRecord, m_statusMsg, 196), FIELD(OrderRecord, m_tradedVolume, 280),
    FIELD(OrderRecord, m_insertTime, 322), FIELD(OrderRecord, m_cancelTime, 356),
    FIELD(OrderRecord, m_tradedAmount, 416), FIELD(OrderRecord, m_availableFunds, 520),
    FIELD(TradeRecord, m_code, 55), FIELD(TradeRecord, m_tradeId, 86), FIELD(TradeRecord, m_side, 107),
    FIELD(TradeRecord, m_orderSysId, 108), FIELD(TradeRecord, m_price, 144), FIELD(TradeRecord, m_volume, 152),
    FIELD(TradeRecord, m_tradeTime, 165), FIELD(TradeRecord, m_orderRef, 196),
    SIZE(TradeRow, 96), FIELD(TradeRow, m_code, 14), FIELD(TradeRow, m_orderSysId, 22), FIELD(TradeRow, m_tradeId, 43),
    FIELD(TradeRow, m_orderRef, 64), FIELD(TradeRow, m_tradeTime, 68), FIELD(TradeRow, m_price, 80),
    FIELD(TradeRow, m_volume, 88),
    SIZE(QuoteSnapshot, 464), FIELD(QuoteSnapshot, m_code, 9), FIELD(QuoteSnapshot, m_exchange, 40),
    FIELD(QuoteSnapshot, m_preClosePrice, 128), FIELD(QuoteSnapshot, m_lastPrice, 168),
    FIELD(QuoteSnapshot, m_volume, 176), FIELD(QuoteSnapshot, m_turnover, 184),
    FIELD(QuoteSnapshot, m_bidPrice1, 192), FIELD(QuoteSnapshot, m_askPrice1, 200),
    FIELD(QuoteSnapshot, m_upperLimitPrice, 208), FIELD(QuoteSnapshot, m_bidVolume1, 264),
    FIELD(QuoteSnapshot, m_askVolume5, 400), FIELD(QuoteSnapshot, m_updateTime, 408),
    FIELD(QuoteSnapshot, m_closePrice, 424), FIELD(QuoteSnapshot, m_tradingPhase, 440),
    SIZE(SecurityRecord, 424), FIELD(SecurityRecord, m_exchange, 9), FIELD(SecurityRecord, m_shortName, 41),
    FIELD(SecurityRecord, m_name, 122), FIELD(SecurityRecord, m_productKind, 235),
    FIELD(SecurityRecord, m_securityType, 236), FIELD(SecurityRecord, m_lot, 240),
    FIELD(SecurityRecord, m_maxLimitSellVolume, 256), FIELD(SecurityRecord, m_maxMarketVolume, 280),
    FIELD(SecurityRecord, m_priceTick, 320), FIELD(SecurityRecord, m_lowerLimitPrice, 416),
    SIZE(PositionRecord, 400), FIELD(PositionRecord, m_code, 54), FIELD(PositionRecord, m_name, 85),
    FIELD(PositionRecord, m_totalCost, 208), FIELD(PositionRecord, m_sellableVolume, 220),
    FIELD(PositionRecord, m_balance, 224), FIELD(PositionRecord, m_financingAmount, 280),
    FIELD(PositionRecord, m_lendingAmount, 320),
    SIZE(FundRecord, 248), FIELD(FundRecord, m_available, 56), FIELD(FundRecord, m_char161, 161),
    SIZE(CreditFundRecord, 272), FIELD(CreditFundRecord, m_double48, 48), FIELD(CreditFundRecord, m_text145, 145),
    SIZE(ShareholderAccount, 40), FIELD(ShareholderAccount, m_exchange, 16),
    FIELD(ShareholderAccount, m_shareholderId, 17),
    SIZE(CommissionRate, 120), SIZE(ExchangeFeeRate, 280), SIZE(PriceTickRow, 40),
    SIZE(MaxOrderVolumeRecord, 120), FIELD(MaxOrderVolumeRecord, m_shareholderId, 64),
    FIELD(MaxOrderVolumeRecord, m_maxVolume, 92),
    SIZE(InputTransferFundField, 184), FIELD(InputTransferFundField, m_amount, 48),
    FIELD(InputTransferFundField, m_bankPassword, 98),
    SIZE(QueryOrdersRequest, 156), FIELD(QueryOrdersRequest, m_maxCount, 148),
    SIZE(VasLoginRecord, 868), FIELD(VasLoginRecord, m_flag544, 544), SIZE(LastLoginQuery, 60),
    FIELD(LastLoginRecord, m_ip, 145), FIELD(LastLoginRecord, m_time, 191),
};

TEST(BrokerRecords, SizesAndFieldPositions) {
  // EXPECT goes on after a failure, so one run lists every row that has moved.
  for (const FieldCase& c : kLayout) EXPECT_EQ(c.actual, c.expected) << c.field;
}

TEST(BrokerRecords, TradeRowTakesTheTradeFields) {
  TradeRecord t{};
  t.m_exchange = '1';
  SetRaw(t.m_text12, "ABCDEFGHIJKLMNOP");  // longer than the row's 13 bytes
  SetRaw(t.m_code, "600000");
  t.m_side = '1';
  SetRaw(t.m_orderSysId, "SYS42");
  SetRaw(t.m_tradeId, "T7");
  t.m_orderRef = 17;
  SetRaw(t.m_tradeTime, "10:01:02");
  t.m_price = 10.5;
  t.m_volume = 300;
  // The row is not a plain slice of the record: there m_tradeId (86) comes before m_orderSysId
  // (108), here it comes after (43 and 22). The copy must go field by field, and the different ids
  // above would show a swap.
  TradeRow r = MakeTradeRow(t);
  // Twelve letters and the terminator fill the 13 bytes, so the text ends at L and the exchange in
  // the next byte is untouched.
  EXPECT_EQ(RawOf(r.m_text), "ABCDEFGHIJKL");
  EXPECT_EQ(r.m_exchange, '1');
  EXPECT_EQ(RawOf(r.m_code), "600000");
  EXPECT_EQ(r.m_side, '1');
  EXPECT_EQ(RawOf(r.m_orderSysId), "SYS42");
  EXPECT_EQ(RawOf(r.m_tradeId), "T7");
  EXPECT_EQ(r.m_orderRef, 17);
  EXPECT_EQ(RawOf(r.m_tradeTime), "10:01:02");
  EXPECT_DOUBLE_EQ(r.m_price, 10.5);
  EXPECT_EQ(r.m_volume, 300);
}

TEST(BrokerRecords, TextsAreGbkBytesInTheRecord) {
  OrderRecord o{};
  SetText(o.m_statusMsg, "全部成交");
  EXPECT_EQ(RawOf(o.m_statusMsg).size(), 8u);  // two bytes per character in GBK
  // Reading converts back from GBK, so callers compare with the same text they wrote.
  EXPECT_EQ(TextOf(o.m_statusMsg), "全部成交");
  // A text longer than its field is cut on a character boundary and stays terminated.
  char small[4];
  // Of the 4 bytes one is for the terminator, leaving 3. The first character takes 2 and the
  // second would need 4 in all, so only one is kept and no half character follows it.
  SetText(small, "全部成交");
  EXPECT_EQ(TextOf(small), "全");
}

TEST(BrokerRecords, BookLevelsMapToTheirFields) {
  QuoteSnapshot q{};
  for (int level = 1; level <= 5; ++level) {
    // Levels count from 1, and price and volume differ at each one, so a value written to the
    // wrong level shows. Level 3 gets a bid of 10.0 - 0.03 = 9.97, level 5 a bid volume of 500.
    SetBid(q, level, 10.0 - level * 0.01, 100 * level);
    SetAsk(q, level, 10.0 + level * 0.01, 200 * level);
  }
  // Reads the members by name and not through BidPrice, so that a setter and a getter with the
  // same wrong mapping could not hide each other.
  EXPECT_DOUBLE_EQ(q.m_bidPrice3, 9.97);
  EXPECT_EQ(q.m_bidVolume5, 500);
  EXPECT_DOUBLE_EQ(q.m_askPrice4, 10.04);
  EXPECT_EQ(q.m_askVolume2, 400);
  // Levels outside 1 to 5 give zero and do not reach a neighbouring field; 0 and 6 are the nearest
  // on either side.
  EXPECT_EQ(BidPrice(q, 0), 0.0);
  EXPECT_EQ(AskVolume(q, 6), 0);
}

}  // namespace
}  // namespace twap
