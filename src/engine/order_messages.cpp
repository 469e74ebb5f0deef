#include "engine/order_messages.h"

#include <cstring>

#include "engine/pricing.h"
#include "platform/string_table.h"

namespace twap {

namespace {
constexpr const char* kConditions[8] = {"511", "531", "631", "331", "431", "111", "113", "231"};
}

const char* ConditionChars(int code) {
  if (code < 0 || code > 7) code = 7;
  return kConditions[code];
}

int MarketTypeFromConditions(char a, char b, char c) {
  for (int i = 0; i < 7; ++i) {
    if (kConditions[i][0] == a && kConditions[i][1] == b && kConditions[i][2] == c) return i;
  }
  return 7;
}

std::string MarketCodeText(char exchange, const std::string& code) {
  std::string s;
  if (exchange == '1') s = "SH";
  else if (exchange == '2') s = "SZ";
  else if (exchange == '4') s = "BJ";
  if (code.size() == 5) s += "H";
  return s + code;
}

std::string CutThree(double value) {
  std::string s = StrFormat("%f", value);
  size_t dot = s.find('.');
  if (dot != std::string::npos && s.size() > dot + 4) s.resize(dot + 4);
  return s;
}

std::string MakeOrderKey(int32_t front, int32_t session, int32_t orderRef) {
  return StrFormat("%d_%d_%d", front, session, orderRef);
}


std::string QuotePricesText(const QuoteSnapshot& q) {
  return StrFormat("卖一价%.3f,买一价%.3f,最新价%.3f,买二价%.3f,卖二价%.3f,买三价%.3f,卖三价%.3f,买四价%.3f,卖四价%.3f,"
                   "买五价%.3f,卖五价%.3f",
                   q.m_askPrice1, q.m_bidPrice1, q.m_lastPrice, q.m_bidPrice2, q.m_askPrice2, q.m_bidPrice3,
                   q.m_askPrice3, q.m_bidPrice4, q.m_askPrice4, q.m_bidPrice5, q.m_askPrice5);
}

std::string LetterAndQuoteText(const QuoteSnapshot& q, bool creditMode) {
  std::string s = (creditMode && q.m_tradingPhase == 'm') ? "" : PriceLetterText(q.m_tradingPhase);
  return s + QuotePricesText(q);
}

OrderRecord MakeCancelRequest(const OrderRecord& o, int32_t strategyId) {
  OrderRecord c{};
  c.m_exchange = o.m_exchange;
  std::memcpy(c.m_investorId, o.m_investorId, sizeof c.m_investorId);
  std::memcpy(c.m_code, o.m_code, sizeof c.m_code);
  c.m_price = o.m_price;
  c.m_frontId = o.m_frontId;
  c.m_sessionId = o.m_sessionId;
  c.m_orderRef = o.m_orderRef;
  std::memcpy(c.m_orderSysId, o.m_orderSysId, sizeof c.m_orderSysId);
  SetRaw(c.m_remark, std::to_string(strategyId));
  return c;
}

}  // namespace twap
