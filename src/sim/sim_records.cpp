/*
 * Turns the exchange's orders, trades, books, securities, positions and accounts into broker
 * records. Each function starts from a zeroed record, so a field it does not assign goes out as
 * zero. Nothing is kept between calls: a record shows its source as it was when converted and has
 * to be built again after a change. SetRaw carries codes, numbers and times, while SetText carries
 * names, remarks and messages that may hold Chinese text. ToCreditInfoRecord works from the result
 * of ToCreditFundRecord, so a change to the credit figures there reaches both records.
 */
#include "sim/sim_records.h"

#include <algorithm>

namespace twap::sim {

// m_volume stays the ordered quantity and m_tradedVolume is the total filled so far: 1000 ordered
// with 300 traded leaves 700 open. Front, session and order reference go out together because a
// reference is unique only within its front and session.
OrderRecord ToOrderRecord(const SimOrder& o) {
  OrderRecord r{};
  r.m_exchange = o.exchange;
  SetRaw(r.m_investorId, o.investor);
  SetRaw(r.m_code, o.code);
  r.m_side = o.side;
  r.m_priceKind = o.priceKind;
  r.m_timeCondition = o.timeCond;
  r.m_volumeCondition = o.volCond;
  r.m_price = o.price;
  r.m_volume = o.volume;
  SetText(r.m_remark, o.remark);
  r.m_userInt = o.userInt;
  r.m_requestId = o.requestId;
  r.m_frontId = o.frontId;
  r.m_sessionId = o.sessionId;
  r.m_orderRef = o.orderRef;
  SetRaw(r.m_orderSysId, o.sysId);
  r.m_orderStatus = o.status;
  r.m_statusCode2 = o.status;
  SetText(r.m_statusMsg, o.statusText);
  r.m_tradedVolume = o.traded;
  SetRaw(r.m_insertTime, o.insertTime);
  SetRaw(r.m_cancelTime, o.cancelTime);
  SetRaw(r.m_updateTime, o.updateTime);
  r.m_tradedAmount = o.tradedAmount;
  r.m_availableFunds = o.fundsAfter;
  return r;
}

// The trade's front, session and fee are not copied. An order reference alone can repeat in
// another session, so m_orderSysId is the field that ties the trade to its order.
TradeRecord ToTradeRecord(const SimTrade& t) {
  TradeRecord r{};
  r.m_exchange = t.exchange;
  SetRaw(r.m_investorId, t.investor);
  SetRaw(r.m_text12, t.shareholder);
  SetRaw(r.m_code, t.code);
  SetRaw(r.m_tradeId, t.tradeId);
  r.m_side = t.side;
  SetRaw(r.m_orderSysId, t.sysId);
  r.m_price = t.price;
  r.m_volume = t.volume;
  SetRaw(r.m_tradeTime, t.time);
  r.m_orderRef = t.orderRef;
  return r;
}

QuoteSnapshot ToQuoteSnapshot(const SecuritySpec& s, const Book& b, const std::string& tradingDay,
                              const std::string& updateTime) {
  QuoteSnapshot q{};
  SetRaw(q.m_tradingDay, tradingDay);
  SetRaw(q.m_code, s.code);
  q.m_exchange = s.exchange;
  q.m_preClosePrice = s.preclose;
  q.m_openPrice = b.open;
  q.m_lastPrice = b.last;
  q.m_volume = b.volume;
  q.m_turnover = b.turnover;
  q.m_upperLimitPrice = s.upperLimit;
  q.m_lowerLimitPrice = s.lowerLimit;
  // The book counts levels from 0 and the record from 1, so bid[0] becomes level 1.
  for (int i = 0; i < kLevels; ++i) {
    SetBid(q, i + 1, b.bid[i], b.bidVol[i]);
    SetAsk(q, i + 1, b.ask[i], b.askVol[i]);
  }
  SetRaw(q.m_updateTime, updateTime);
  q.m_tradingPhase = b.phase;
  return q;
}

SecurityRecord ToSecurityRecord(const SecuritySpec& s, bool creditFront) {
  SecurityRecord r{};
  r.m_exchange = s.exchange;
  SetRaw(r.m_code, s.code);
  SetText(r.m_shortName, s.name);
  SetText(r.m_name, s.name);
  r.m_productKind = s.productKind;
  // Only '*' on the credit front is rewritten; other type characters pass unchanged on both
  // fronts.
  r.m_securityType = (creditFront && s.securityType == '*') ? 'i' : s.securityType;
  r.m_lot = s.lot;
  r.m_maxLimitBuyVolume = s.maxLimitBuy;
  r.m_minStarVolume = s.minimumOrder;
  r.m_maxLimitSellVolume = s.maxLimitSell;
  r.m_lot2 = s.lot;
  r.m_maxMarketVolume = s.maxMarket;
  r.m_priceTick = s.tick;
  r.m_preClosePrice = s.preclose;
  r.m_upperLimitPrice = s.upperLimit;
  r.m_lowerLimitPrice = s.lowerLimit;
  return r;
}

// The caller supplies startBalance because SimPosition holds only the current balance and today's
// bought and sold totals.
PositionRecord ToPositionRecord(const SimPosition& p, int64_t startBalance, double lastPrice) {
  PositionRecord r{};
  r.m_exchange = p.exchange;
  SetRaw(r.m_code, p.code);
  SetText(r.m_name, p.name);
  // Multiplied from the 64-bit balance, before the share counts below are narrowed to 32 bits and
  // must fit 2147483647. 1000 shares at 12.50 give 12500.
  r.m_double176 = static_cast<double>(p.balance) * lastPrice;
  r.m_double184 = lastPrice;
  r.m_int192 = static_cast<int32_t>(p.boughtToday);
  r.m_int196 = static_cast<int32_t>(p.soldToday);
  r.m_totalCost = p.cost;
  r.m_previousVolume = static_cast<int32_t>(startBalance);
  r.m_sellableVolume = static_cast<int32_t>(p.sellable);
  r.m_balance = static_cast<int32_t>(p.balance);
  return r;
}

FundRecord ToFundRecord(const SimAccount& a) {
  FundRecord r{};
  SetRaw(r.m_account, a.spec.id);
  r.m_currency = '0';
  r.m_double48 = a.frozen;
  r.m_available = a.available;
  r.m_double80 = 0;
  r.m_double88 = a.fees;
  r.m_double96 = a.withdrawn;
  r.m_double112 = a.deposited;
  // Frozen cash is added back: 70000 available and 30000 frozen show as 100000.
  r.m_double128 = a.available + a.frozen;
  r.m_char161 = '0';
  return r;
}

CreditFundRecord ToCreditFundRecord(const SimAccount& a, double marketValue) {
  CreditFundRecord r{};
  SetRaw(r.m_department, "0001");
  SetRaw(r.m_account, a.spec.id);
  r.m_currency = '0';
  r.m_double40 = a.spec.creditLimit;
  r.m_double48 = a.available;
  r.m_available = a.available;
  r.m_double88 = a.fees;
  r.m_double96 = a.withdrawn;
  r.m_double112 = a.deposited;
  r.m_double128 = a.available + a.frozen;
  r.m_char161 = '0';
  r.m_double200 = marketValue;
  // A negative available balance counts as money borrowed: -30000 gives 30000 here, and a balance
  // of zero or more gives 0.
  r.m_double208 = std::max(0.0, -a.available);
  r.m_double224 = a.available + a.frozen + marketValue;
  return r;
}

CreditInfoRecord ToCreditInfoRecord(const SimAccount& a, double marketValue) {
  const CreditFundRecord fund = ToCreditFundRecord(a, marketValue);
  // ToCreditFundRecord leaves m_double216 at zero, so the debt equals m_double208.
  const double debt = fund.m_double208 + fund.m_double216;
  CreditInfoRecord r{};
  r.m_frozenCash = a.frozen;
  r.m_netAssets = fund.m_double224 - debt;
  r.m_maintenanceRatio = debt > 0 ? fund.m_double224 / debt * 100 : 0;
  return r;
}

RspInfo MakeRspInfo(int errorId, const std::string& utf8Text) {
  RspInfo r{};
  r.m_errorId = errorId;
  SetText(r.m_errorMsg, utf8Text);
  return r;
}

}  // namespace twap::sim
