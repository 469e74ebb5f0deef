#include "engine/order_messages.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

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
  // "%f" (six decimals, rounded as printf rounds; std::to_chars rounds the same way), then cut.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  std::string s = ec == std::errc() ? std::string(buf, end) : StrFormat("%f", value);
  size_t dot = s.find('.');
  if (dot != std::string::npos && s.size() > dot + 4) s.resize(dot + 4);
  return s;
}

std::string MakeOrderKey(int32_t front, int32_t session, int32_t orderRef) {
  return StrFormat("%d_%d_%d", front, session, orderRef);
}


namespace {

// Appends `value` as printf's "%.3f" would write it (std::to_chars rounds the same way), without
// the cost of a format string: the order lines carry eleven prices each.
void AppendPrice3(std::string& out, double value) {
  // Prices are far from the halfway points of the third decimal: there the thousandths, rounded
  // to nearest, are exactly what printf writes (the product's error is below 1e-7 for values
  // under a million, and the test below keeps a thousand times that away from a halfway point).
  // Anything else takes the exact path.
  if (std::fabs(value) < 1e6) {
    const double scaled = std::fabs(value) * 1000.0;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) > 1e-4) {
      const long long units = static_cast<long long>(whole) + (fraction > 0.5 ? 1 : 0);
      char digits[32];
      char* p = digits;
      if (std::signbit(value)) *p++ = '-';  // printf keeps the sign of a negative value rounded to 0
      p = std::to_chars(p, digits + sizeof digits, units / 1000).ptr;
      const int thousandths = static_cast<int>(units % 1000);
      *p++ = '.';
      *p++ = static_cast<char>('0' + thousandths / 100);
      *p++ = static_cast<char>('0' + thousandths / 10 % 10);
      *p++ = static_cast<char>('0' + thousandths % 10);
      out.append(digits, p);
      return;
    }
  }
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  if (ec == std::errc()) {
    out.append(buf, end);
  } else {
    out += StrFormat("%.3f", value);
  }
}

}  // namespace

OrderLineQuote OrderLineQuoteOf(const QuoteSnapshot& q) {
  return {q.m_tradingPhase,
          {q.m_askPrice1, q.m_bidPrice1, q.m_lastPrice, q.m_bidPrice2, q.m_askPrice2, q.m_bidPrice3, q.m_askPrice3,
           q.m_bidPrice4, q.m_askPrice4, q.m_bidPrice5, q.m_askPrice5}};
}

namespace {

std::string PricesText(const OrderLineQuote& q) {
  static constexpr const char* kLabels[] = {"卖一价", ",买一价", ",最新价", ",买二价", ",卖二价", ",买三价",
                                            ",卖三价", ",买四价", ",卖四价", ",买五价", ",卖五价"};
  std::string out;
  out.reserve(200);
  for (size_t i = 0; i < q.prices.size(); ++i) {
    out += kLabels[i];
    AppendPrice3(out, q.prices[i]);
  }
  return out;
}

}  // namespace

std::string QuotePricesText(const QuoteSnapshot& q) { return PricesText(OrderLineQuoteOf(q)); }

std::string LetterAndQuoteText(const OrderLineQuote& q, bool creditMode) {
  std::string s = (creditMode && q.phase == 'm') ? "" : PriceLetterText(q.phase);
  return s + PricesText(q);
}

std::string LetterAndQuoteText(const QuoteSnapshot& q, bool creditMode) {
  return LetterAndQuoteText(OrderLineQuoteOf(q), creditMode);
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
