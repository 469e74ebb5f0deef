/*
 * Holds the decisions behind the manual order ticket, from the text typed into its fields to the
 * order sent. CheckTicketOrder refuses bad input, the market-price functions settle a price of
 * practically zero, and SendTicketOrder then builds, sends and logs the order. SendTicketOrder
 * repeats none of those checks, so they have to come first. The figure and step functions work on
 * their arguments alone, while the rest of the state, such as funds, shareholder accounts and the
 * API objects, comes from the store.
 */
#include "app/ticket_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/number_text.h"
#include "platform/string_ids.h"

namespace twap {
namespace {

constexpr double kLimitTolerance = 0.00005;
// Prices out of earlier steps carry binary noise; bounds are compared with this tolerance.
constexpr double kRowTolerance = 1e-7;

// Kind key of the connect price-step table of a security type character.
std::string StepTableKey(char type) {
  switch (type) {
    case '#':
    case '9':
    case 'z': return "2_1";
    case '8': return "1_1";
    case 'y': return "0_1";
    default: return "_1";
  }
}

// Zero has an empty entry because whether it is written depends on its neighbours.
const char* const kNumerals[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

}  // namespace

// Walks from the left, with n the place counted from the right (1 is the units). For "100010": n=6
// gives 一十, n=5 adds 万, the zero at n=3 gives 零 because a 1 follows, and n=2 gives 一十.
std::string VolumeInChineseNumerals(std::string_view s) {
  std::string out;
  const size_t len = s.size();
  for (size_t i = 0; i < len; ++i) {
    const int d = s[i] - '0';
    const size_t n = len - i;
    if (d != 0) {
      out += kNumerals[d];
    } else if (n > 1 && n != 5 && n != 9 && s[i + 1] != '0') {
      out += "零";
    }
    if (d != 0) {
      if (n == 2 || n == 6 || n == 10) out += "十";
      if (n == 3 || n == 7 || n == 11) out += "百";
      if (n == 4 || n == 8 || n == 12) out += "千";
    }
    if (n == 5) {
      bool wan;
      // Up to eight digits, everything before the last four forms the 万 group. From nine digits on
      // only the four digits below 亿 count, so "100000000" gives 一亿 without a stray 万.
      if (len < 9) {
        wan = std::strtoll(std::string(s.substr(0, len - 4)).c_str(), nullptr, 10) >= 1;
      } else {
        wan = s.substr(len - 8, 4) != "0000";
      }
      if (wan) out += "万";
    }
    if (n == 9) out += "亿";
  }
  return out;
}

int PriceDecimalsOf(const SecurityRecord* security) { return PriceDecimalsOfTick(security ? security->m_priceTick : 0); }

int PriceDecimalsOfCodeKey(AccountBook& store, std::string_view codeKey) {
  return PriceDecimalsOf(store.Securities().FindByCodeKey(codeKey));
}

// Taking the prefix with substr clamps to the code's length, so a short or empty code simply does
// not match.
bool IsReverseRepoCode(char exchange, std::string_view code) {
  return (exchange == kExchangeShanghai && code.substr(0, 3) == "204") ||
         (exchange == kExchangeShenzhen && code.substr(0, 4) == "1318");
}

MaxFigures ComputeMaxFigures(char exchange, std::string_view code, double funds, double price, int sellable) {
  MaxFigures f;
  if (IsReverseRepoCode(exchange, code)) {
    // Funds beyond the int range would wrap in 32 bits: counted in 64.
    const int64_t whole = static_cast<int64_t>(funds);
    // Dividing first drops the part that fills no whole unit: Shanghai funds of 250,000 give 2 and
    // then "2000", Shenzhen funds of 250,500 give 250 and then "2500".
    int64_t v = exchange == kExchangeShanghai ? whole / 100000 : whole / 1000;
    v = v <= 0 ? 0 : (exchange == kExchangeShanghai ? v * 1000 : v * 10);
    f.maxSell = std::to_string(v);
    return f;
  }
  int64_t buy = 0;
  // The margin keeps the fee affordable: 100,000 at price 10.00 gives 9997 and, cut to hundreds,
  // "9900". A price of zero or less skips the division and leaves "0".
  if (price > 0) buy = static_cast<int64_t>(funds / (price * 1.0003)) / 100 * 100;
  if (buy < 0) buy = 0;
  f.maxBuy = std::to_string(buy);
  f.maxSell = std::to_string(sellable);
  return f;
}

std::optional<std::string> StepVolumeText(const std::string& volume, int lot, bool up, bool hasSecurity,
                                          bool credit) {
  if (!hasSecurity) return std::nullopt;
  // The first press on an empty field only fills it and adds no lot.
  if (volume.empty()) {
    if (credit) return std::string();
    return std::string("0");
  }
  long long v = std::strtoll(volume.c_str(), nullptr, 10);
  // With lot 100, a step down from "150" gives "50" and the next one "0".
  v = up ? v + lot : std::max(0LL, v - lot);
  return std::to_string(v);
}

double StepPrice(double price, double step, bool up, double upperLimit, double lowerLimit) {
  if (up) {
    double p = price + step;
    if (upperLimit > 0.0005 && p >= upperLimit - kLimitTolerance) p = upperLimit;
    return p;
  }
  double p = price - step;
  if (lowerLimit > 0.0005 && p <= lowerLimit + kLimitTolerance) p = lowerLimit;
  return p < 0 ? 0 : p;
}

std::optional<double> ConnectStep(const std::vector<ConnectStepRow>& rows, double price, bool up) {
  for (const ConnectStepRow& r : rows) {
    // A price on the border of two rows takes the row it is moving into. With rows 0.01 to 0.25
    // and 0.25 to 0.50, a price of 0.25 uses the second row going up and the first going down.
    // Both ends shift by the same tolerance, so 0.24999999999 behaves like 0.25 and adjoining rows
    // never both match.
    bool holds = up ? (r.lower <= price + kRowTolerance && price < r.upper - kRowTolerance)
                    : (r.lower + kRowTolerance < price && price <= r.upper + kRowTolerance);
    if (holds) return r.step;
  }
  return std::nullopt;
}

std::vector<ConnectStepRow> ConnectStepRows(const AccountBook& store, char securityType) {
  std::vector<ConnectStepRow> rows;
  // A row carries its two bounds as one text ("0.01 0.25") and the step.
  for (const PriceTickRow& r : store.PriceTicksOf(StepTableKey(securityType))) {
    std::string bounds(RawOf(r.m_text16));
    char* end = nullptr;
    ConnectStepRow row;
    // The first strtod leaves `end` behind the lower bound, and the second skips the blank and
    // reads the upper one. If the second number is missing, upper becomes 0 and the row holds no
    // price.
    row.lower = std::strtod(bounds.c_str(), &end);
    row.upper = end ? std::strtod(end, nullptr) : 0;
    row.step = r.m_priceTick;
    rows.push_back(row);
  }
  return rows;
}

TicketCheck CheckTicketOrder(const TicketInput& in) {
  TicketCheck c;
  auto fail = [&](int id, MsgIcon icon, TicketFocus focus, bool unknown = false) {
    c.ok = false;
    c.messageId = id;
    c.icon = icon;
    c.focus = focus;
    c.markUnknown = unknown;
    return c;
  };
  if (in.code.empty()) return fail(kTextCodeEmpty, MsgIcon::kNone, TicketFocus::kCode);
  if (in.price.empty()) return fail(kTextPriceEmpty, MsgIcon::kNone, TicketFocus::kPrice);
  if (in.volume.empty()) return fail(kTextVolumeEmpty, MsgIcon::kNone, TicketFocus::kVolume);
  if (!in.hasSecurity) return fail(0, MsgIcon::kNone, TicketFocus::kCode, true);
  // Credit tickets leave here, before the volume range and the shareholder account are checked.
  // SendTicketOrder reports a missing account for them when no entry can be built.
  if (in.credit) return c;
  long long volume = std::strtoll(in.volume.c_str(), nullptr, 10);
  // Text that does not start with a number reads as 0 and fails here. Accepted volumes run from 1
  // to 1,000,000 inclusive.
  if (volume <= 0) return fail(kTextVolumeWrong, MsgIcon::kWarning, TicketFocus::kVolume);
  if (volume > 1000000) return fail(kTextVolumeOverMillion, MsgIcon::kWarning, TicketFocus::kVolume);
  if (!in.hasShareholder) return fail(kTextNoShareholderAccount, MsgIcon::kNone, TicketFocus::kNone);
  return c;
}

bool NeedsMarketConfirmation(double price) { return price < 0.00005; }

MarketDecision DecideMarketOrder(bool yes, bool reverseRepo) {
  MarketDecision d;
  if (!yes) {
    d.messageId = kTextPriceWrong;
    d.focus = TicketFocus::kPrice;
    return d;
  }
  if (reverseRepo) {
    d.messageId = kTextRepoPriceWrong;
    return d;
  }
  d.send = true;
  return d;
}

std::string TicketOrderLogLine(const char* request, char exchange, const std::string& code, int volume, double price,
                               int orderRef, int result) {
  char priceText[64];
  std::snprintf(priceText, sizeof priceText, "%f", price);
  // A five-character code gets an "H" between the market prefix and the code. The price has six
  // decimals, so 10.5 appears as 10.500000.
  std::string line = LogStamp() + request + std::string(MarketPrefix(exchange)) + (code.size() == 5 ? "H" : "") +
                     code + ",数量" + std::to_string(volume) + ",价格" + priceText + "," + std::to_string(orderRef) +
                     ",retcode " + std::to_string(result) + "," +
                     (result == 0 ? std::string("成功") : "失败" + std::to_string(result));
  return line + " \r\n";
}

namespace {

// The side a ticket button sends; a stock account's buttons on a reverse repo code lend and borrow.
char TicketSide(const TicketOrder& o, bool repo) {
  // The account mode is tested before the repo flag, so the sides '5' and '6' come only from a
  // stock account.
  switch (o.button) {
    case TicketButton::kBuy:
      return o.credit ? kSideBuy : (repo ? '5' : kSideBuy);
    case TicketButton::kSell:
    case TicketButton::kOddLotSell:
      return o.credit ? kSideSell : (repo ? '6' : kSideSell);
    case TicketButton::kCreditBuy:
      return kSideCreditBuy;
    case TicketButton::kCreditSell:
      return kSideCreditSell;
  }
  return kSideBuy;
}

// The request's words in the log line.
const char* TicketRequestText(char side, bool credit) {
  const char* request = ",手动报单,买入请求,";
  if (credit) {
    if (side == kSideSell) request = ",手动报单,卖出请求,";
    if (side == kSideCreditBuy) request = ",手动报单,融资买入请求,";
    if (side == kSideCreditSell) request = ",手动报单,融券卖出请求,";
  } else if (side == kSideSell) {
    // The stock text follows the side actually sent.
    request = ",手动报单,卖出请求,";
  }
  return request;
}

}  // namespace

TicketSendResult SendTicketOrder(Store& store, const TicketOrder& o) {
  TicketSendResult r;
  const bool repo = IsReverseRepoCode(o.exchange, o.code);
  const char side = TicketSide(o, repo);
  const char* request = TicketRequestText(side, o.credit);
  std::unique_ptr<OrderEntryRecord> entry =
      o.credit ? store.MakeCreditOrderEntry(o.exchange, o.code, side, o.price, o.volume)
               : store.MakeOrderEntry(o.exchange, o.code, side, o.price, o.volume);
  // Without an entry nothing was sent: no request id is used, no log line is written, and `sent`
  // stays false.
  if (!entry) {
    r.messageId = o.credit ? kTextNoShareholderAccount : kTextOrderFailed;
    return r;
  }
  if (o.credit) {
    // The credit login's investor.
    SetRaw(entry->m_investorId, RawOf(store.m_creditLoginResponse.Get().m_investorId));
  }
  if (o.market) {
    entry->m_priceKind = '5';
    entry->m_timeCondition = '1';
    entry->m_volumeCondition = '1';
  }
  if (o.button == TicketButton::kOddLotSell && !o.credit) entry->m_flag100 = '0';
  r.side = side;
  r.orderRef = entry->m_orderRef;
  const int requestId = store.NextRequestId();
  const int result = store.SendOrderEntry(o.credit, *entry, requestId);
  r.sent = true;
  r.result = result;
  // Only an accepted order leaves a key. Front id, session id and order reference together tell it
  // from orders of other sessions.
  if (result == 0) store.m_placedOrderKeys.Set(OrderKey(store.m_frontId.load(), store.m_sessionId.load(), r.orderRef), 0);
  // The logged price is the one in the entry, which is what was sent, rather than the ticket's
  // own.
  r.logLine = TicketOrderLogLine(request, o.exchange, o.code, o.volume, entry->m_price, r.orderRef, result);
  AppendLogLine(r.logLine);
  // A stock ticket keeps its fields when the result is -1, so the user can try again; other
  // results, refusals included, clear them.
  r.clearFields = o.credit || result != -1;
  return r;
}

int SendMaxVolumeQueries(Store& store, char exchange, const std::string& code, double price) {
  if (!store.m_tradeLoggedIn.load()) return 0;
  const bool credit = store.m_creditMode.load();
  MaxOrderVolumeRecord q{};
  q.m_exchange = exchange;
  SetRaw(q.m_code, code);
  auto holder = (credit ? store.m_creditShareholders : store.m_shareholders).FirstForExchange(exchange);
  // Without a shareholder account for the exchange the field stays zeroed and the query still goes
  // out.
  if (holder) SetRaw(q.m_shareholderId, RawOf(holder->m_shareholderId));
  q.m_priceKind = '2';
  q.m_timeCondition = '3';
  q.m_volumeCondition = '1';
  q.m_price = price;
  int sent = 0;
  if (!credit) {
    q.m_side = kSideBuy;
    q.m_flag88 = '1';
    // A refused call or a missing API object adds nothing, so stock mode returns at most 1 and
    // credit mode at most 2.
    if (auto api = store.StockApi()) sent += api->QueryMaxOrderVolume(&q, store.NextRequestId()) == 0;
    return sent;
  }
  q.m_flag117 = '0';
  if (auto api = store.CreditApi()) {
    q.m_side = kSideCreditBuy;
    sent += api->QueryMaxOrderVolume(&q, store.NextRequestId()) == 0;
    q.m_side = kSideCreditSell;
    sent += api->QueryMaxOrderVolume(&q, store.NextRequestId()) == 0;
  }
  return sent;
}

// Missing funds count as 0, which ComputeMaxFigures turns into a maximum buy of "0".
double TicketFunds(const AccountBook& store) { return store.AvailableFunds().value_or(0.0); }

}  // namespace twap
