#include "engine/pricing.h"

#include <cmath>

#include "platform/string_table.h"

namespace twap {

namespace {

constexpr double kPresent = 0.001;
constexpr double kTolerance = 0.00001;

bool Present(double p) { return p > kPresent; }

std::string QuoteList(const PriceLevels& q) {
  return StrFormat("%f,%f,%f,%f,%f", q.lower, q.bid[0], q.last, q.ask[0], q.upper);
}

// Price by type (the table of the ordinary case); false for an unknown type.
bool PriceByType(const PricingRequest& r, double* price) {
  const std::string& t = r.priceType;
  const PriceLevels& q = r.quote;
  if (t == kPriceNameAsk1) *price = q.ask[0];
  else if (t == kPriceNameLast) *price = q.last;
  else if (t == kPriceNameBid1) *price = q.bid[0];
  else if (t == kPriceNameMarket) *price = r.limitPrice;
  else if (t == kPriceNameBid2) *price = q.bid[1];
  else if (t == kPriceNameAsk2) *price = q.ask[1];
  else if (t == kPriceNameBid3) *price = q.bid[2];
  else if (t == kPriceNameAsk3) *price = q.ask[2];
  else if (t == kPriceNameBid4) *price = q.bid[3];
  else if (t == kPriceNameAsk4) *price = q.ask[3];
  else if (t == kPriceNameBid5) *price = q.bid[4];
  else if (t == kPriceNameAsk5) *price = q.ask[4];
  else if (t == kPriceNameLimit) *price = r.orderPrice;
  else return false;
  return true;
}

// Applies the optimisation of the slice. Returns false when the order must be refused (percent
// optimisation without a known price step); `log` then holds the message.
bool Optimise(const PricingRequest& r, double* price, std::string* log) {
  if (r.optimizeMode == 0) {
    if (!r.connect) {
      if (r.tickSize > 0) {
        *price += r.tickSize * r.optimizeValue;
        *price = RoundHalfAway(*price, TickDecimals(r.tickSize));
      }
      return true;
    }
    int n = static_cast<int>(r.optimizeValue);
    if (n != 0 && r.steps != nullptr) {
      *price = MovePriceBySteps(*price, n, *r.steps);
      if (r.tickSize > 0) *price = RoundHalfAway(*price, TickDecimals(r.tickSize));
    }
    return true;
  }
  if (r.optimizeMode == 1) {
    if (!(r.tickSize > 0)) {
      *log = StrFormat(",价格步长未知,按百分比优化不报单,%f", *price);
      return false;
    }
    int d = static_cast<int>(std::floor(-std::log10(r.tickSize) + 1e-9));
    if (d < 0) d = 0;
    *price = RoundHalfAway(*price + *price * r.optimizeValue / 100.0, d);
    *price = RoundHalfAway(*price, TickDecimals(r.tickSize));
    return true;
  }
  return true;
}

}  // namespace

char PriceLetter(const std::string& t) {
  if (t == kPriceNameLast) return 'a';
  if (t == kPriceNameBid1) return 'b';
  if (t == kPriceNameAsk1) return 'c';
  if (t == kPriceNameMarket) return 'd';
  if (t == kPriceNameBid2) return 'e';
  if (t == kPriceNameAsk2) return 'f';
  if (t == kPriceNameBid3) return 'g';
  if (t == kPriceNameAsk3) return 'h';
  if (t == kPriceNameBid4) return 'i';
  if (t == kPriceNameAsk4) return 'j';
  if (t == kPriceNameBid5) return 'k';
  if (t == kPriceNameAsk5) return 'l';
  if (t == kPriceNameLimit) return 'm';
  return 0;
}

const char* PriceLetterText(char letter) {
  switch (letter) {
    case 'a': return "最新价,";
    case 'b': return "买一价,";
    case 'c': return "卖一价,";
    case 'd': return "市价,最优五档成交剩余转撤销，";
    case 'e': return "买二价,";
    case 'f': return "卖二价,";
    case 'g': return "买三价,";
    case 'h': return "卖三价,";
    case 'i': return "买四价,";
    case 'j': return "卖四价,";
    case 'k': return "买五价,";
    case 'l': return "卖五价,";
    case 'm': return "限价,";
    default: return "";
  }
}

char OrderExchangeOfCode(const std::string& code) {
  if (code.rfind("SH", 0) == 0) return '1';
  if (code.rfind("SZ", 0) == 0) return '2';
  if (code.rfind("BJ", 0) == 0) return '4';
  return 0;
}

bool IsBuyClass(char d, bool credit) { return d == '0' || (credit && d == 'i'); }
bool IsSellClass(char d, bool credit) { return d == '1' || (credit && d == 'j'); }

std::string PriceStepTableKey(char kind) {
  switch (kind) {
    case 'y': return "0_1";
    case '8': return "1_1";
    case 'z':
    case '#':
    case '9': return "2_1";
    default: return "_1";
  }
}

double MovePriceBySteps(double price, int n, const std::vector<PriceStepRow>& rows) {
  for (int i = 0; i < std::abs(n); ++i) {
    const PriceStepRow* hit = nullptr;
    for (const auto& row : rows) {
      // Prices that came out of earlier steps carry binary noise: the bounds are compared with the
      // same tolerance as the edge test so 9.99 + 0.01 counts as the edge 10.00, not inside below it.
      bool inside = row.lower + kTolerance < price && price < row.upper - kTolerance;
      bool onEdge = n > 0 ? std::fabs(price - row.lower) < kTolerance : std::fabs(price - row.upper) < kTolerance;
      if (inside || onEdge) {
        hit = &row;
        break;
      }
    }
    if (hit == nullptr) break;
    price += n > 0 ? hit->step : -hit->step;
  }
  return price;
}

int TickDecimals(double tick) {
  if (!(tick > 0)) return 0;
  double scale = 1;
  for (int d = 0; d <= 8; ++d) {
    double v = tick * scale;
    if (std::fabs(v - std::round(v)) < 1e-6) return d;
    scale *= 10;
  }
  return 8;
}

double RoundHalfAway(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;  // std::round rounds half away from zero
}

bool TargetPrice(const PricingRequest& r, double* price) {
  double p = 0;
  if (!PriceByType(r, &p)) return false;
  if (r.priceType != kPriceNameMarket) {
    std::string ignored;
    if (!Optimise(r, &p, &ignored)) return false;
  }
  *price = p;
  return true;
}

namespace {

// No latest price yet: only the first ask, the first bid or the limit price can price the order.
// False when the order waits (`res` says why).
bool PriceWithoutLast(const PricingRequest& r, double* price, char* letter, PricingResult* res) {
  const PriceLevels& q = r.quote;
  const std::string& type = r.priceType;
  if (type == kPriceNameAsk1 && Present(q.ask[0])) {
    *price = q.ask[0];
    *letter = 'c';
  } else if (type == kPriceNameBid1 && Present(q.bid[0])) {
    *price = q.bid[0];
    *letter = 'b';
  } else if (type == kPriceNameLimit) {
    *price = r.orderPrice;
    *letter = 'm';
  } else {
    res->tips.push_back({kTipNoQuote, false});
    res->logs.push_back(",暂无行情数据，等待," + QuoteList(q));
    return false;
  }
  return true;
}

// A snapshot with a latest price: the abnormal-quote rule, the limit-up and limit-down rules,
// then the price type. False when `res` is final (a refusal or the last good price).
bool PriceFromSnapshot(const PricingRequest& r, BadQuoteCounter& badQuotes, bool buy, bool sell, double* price,
                       char* letter, PricingResult* res) {
  const PriceLevels& q = r.quote;
  const std::string& type = r.priceType;
  bool abnormal = !Present(q.ask[0]) && !Present(q.bid[0]);
  if (abnormal && type != kPriceNameLast) {
    int64_t count = badQuotes.Increment();
    int64_t rest = r.orderCount - r.currentOrder;
    if ((rest > 5 && count < 3) || !Present(r.lastGoodPrice)) {
      res->tips.push_back({kTipBadQuote, false});
      res->logs.push_back(",行情数据有误,下一笔再报单," + QuoteList(q));
      return false;
    }
    res->logs.push_back(StrFormat(",最新行情有误,距离结束不到5笔或连续3次异常,采用上次合理价%f报单;行情:",
                                 r.lastGoodPrice) +
                       QuoteList(q) + StrFormat(";%lld,%lld", static_cast<long long>(count),
                                                static_cast<long long>(r.currentOrder)));
    res->ok = true;
    res->price = r.lastGoodPrice;
    res->usedLastGoodPrice = true;
    return false;
  }
  // An abnormal snapshot priced at the latest price goes through the limit rules like any other.
  if (Present(q.lower) && std::fabs(q.last - q.lower) < kPresent) {
    if (buy) {
      *price = q.last;
      *letter = PriceLetter(type);
    } else if (sell) {
      res->tips.push_back({kTipLimitDownSell, true});
      res->logs.push_back(StrFormat(",市价跌停不报卖单,%f", q.last));
      return false;
    }
  } else if (Present(q.upper) && std::fabs(q.upper - q.last) < kPresent) {
    if (sell) {
      *price = q.last;
      *letter = PriceLetter(type);
    } else if (buy) {
      res->tips.push_back({kTipLimitUpBuy, true});
      res->logs.push_back(StrFormat(",涨停不报买单,%f", q.last));
      return false;
    }
  } else {
    PriceByType(r, price);
    *letter = PriceLetter(type);
  }
  return true;
}

// Every priced order but a market order: a zero price, the optimisation, the day's limits and the
// strategy's limit price. False when the order is refused (`res` says why).
bool ApplyProtections(const PricingRequest& r, bool buy, bool sell, double* price, PricingResult* res) {
  const PriceLevels& q = r.quote;
  if (*price < kPresent) {
    res->tips.push_back({kTipZeroPrice, true});
    res->logs.push_back(StrFormat(",限价单报单价格为零不报单,%f", *price));
    return false;
  }
  std::string refusal;
  if (!Optimise(r, price, &refusal)) {
    res->logs.push_back(refusal);
    return false;
  }
  if (Present(q.upper) && *price > q.upper + kTolerance) {
    res->logs.push_back(StrFormat(",拟委托价格%f大于涨停价%f,使用涨停价报单", *price, q.upper));
    *price = q.upper;
  }
  if (Present(q.lower) && *price < q.lower - kTolerance) {
    res->logs.push_back(StrFormat(",拟委托价格%f小于跌停价%f,使用跌停价报单", *price, q.lower));
    *price = q.lower;
  }
  if (r.limitPrice >= 0 && ((sell && *price < r.limitPrice - kTolerance) || (buy && *price > r.limitPrice + kTolerance))) {
    res->tips.push_back({kTipBeyondLimit, false});
    res->logs.push_back(StrFormat(",拟报单价格%f超过限价%f,不报单", *price, r.limitPrice));
    return false;
  }
  return true;
}

}  // namespace

PricingResult PriceOrder(const PricingRequest& r, BadQuoteCounter& badQuotes) {
  PricingResult res;
  const PriceLevels& q = r.quote;
  const std::string& type = r.priceType;
  bool buy = IsBuyClass(r.direction, r.creditMode);
  bool sell = IsSellClass(r.direction, r.creditMode);

  if (!q.hasCode) {
    res.tips.push_back({kTipNoQuote, false});
    res.logs.push_back(",暂无行情数据,等待中");
    return res;
  }

  double price = 0;
  char letter = 0;
  if (!Present(q.last)) {
    // The price is taken; the protective checks follow.
    if (!PriceWithoutLast(r, &price, &letter, &res)) return res;
  } else if (!PriceFromSnapshot(r, badQuotes, buy, sell, &price, &letter, &res)) {
    return res;
  }
  if (type != kPriceNameMarket && !ApplyProtections(r, buy, sell, &price, &res)) return res;

  res.ok = true;
  res.price = price;
  res.letter = letter;
  badQuotes.Reset();
  return res;
}

}  // namespace twap
