// Order price selection: turns a private copy of the level-1 snapshot and the slice's price rule
// into the price of one order, or refuses the order.
//
// PriceOrder is a pure function of its request except for the BadQuoteCounter it is handed, the
// count of consecutive abnormal snapshots shared by every strategy of one desk (raised by each
// abnormal snapshot it refuses or prices at the last good price, reset by every successful
// pricing). It never logs or posts by itself: the result lists the log messages
// (the text that follows ",[策略N]CODE") and the tips (string-table ids, with the "once" marker)
// that the caller writes and posts in that order. Callable from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace twap {

// Consecutive abnormal snapshots (no best bid and no best ask) priced by the strategies of one desk.
// The desk owns one and hands it to every run through RunnerEnv; the strategies update it without a
// lock, so one strategy's good snapshot ends another's run of bad ones. Any thread.
class BadQuoteCounter {
 public:
  // Counts one more abnormal snapshot and returns the new count.
  int64_t Increment() { return ++m_count; }
  void Reset() { m_count = 0; }
  int64_t Count() const { return m_count.load(); }

 private:
  std::atomic<int64_t> m_count{0};
};

// Price type names as the strategy slices store them.
inline constexpr const char* kPriceNameLast = "最新价";
inline constexpr const char* kPriceNameAsk1 = "卖一价";
inline constexpr const char* kPriceNameBid1 = "买一价";
inline constexpr const char* kPriceNameMarket = "市价";
inline constexpr const char* kPriceNameAsk2 = "卖二价";
inline constexpr const char* kPriceNameBid2 = "买二价";
inline constexpr const char* kPriceNameAsk3 = "卖三价";
inline constexpr const char* kPriceNameBid3 = "买三价";
inline constexpr const char* kPriceNameAsk4 = "卖四价";
inline constexpr const char* kPriceNameBid4 = "买四价";
inline constexpr const char* kPriceNameAsk5 = "卖五价";
inline constexpr const char* kPriceNameBid5 = "买五价";
inline constexpr const char* kPriceNameLimit = "限价";

// Tip texts (string-table ids) used by pricing.
inline constexpr int kTipNoQuote = 337;         // ",暂无行情数据,等待中"
inline constexpr int kTipBadQuote = 338;        // ",行情数据有误,下一笔再报单"
inline constexpr int kTipLimitDownSell = 339;   // ",跌停不报卖单"
inline constexpr int kTipLimitUpBuy = 340;      // ",涨停不报买单"
inline constexpr int kTipZeroPrice = 341;       // ",限价单报单价格为零不报单"
inline constexpr int kTipBeyondLimit = 342;     // ",拟报单价格超过限价，不报单"

// The prices of a snapshot that pricing reads. A price is present when above 0.001.
struct PriceLevels {
  bool hasCode = false;  // the snapshot's code text is not empty
  double last = 0;
  double bid[5] = {0, 0, 0, 0, 0};
  double ask[5] = {0, 0, 0, 0, 0};
  double upper = 0;
  double lower = 0;
};

// One row of a connect price-step table: between `lower` and `upper` prices move by `step`.
struct PriceStepRow {
  double lower = 0;
  double upper = 0;
  double step = 0;
};

struct PricingRequest {
  PriceLevels quote;
  std::string priceType;       // the slice's price type name (the one-key name in one-key mode)
  double orderPrice = -1;      // fixed price of 限价
  int optimizeMode = 0;        // 0 ticks, 1 percent
  double optimizeValue = 0;
  double limitPrice = -1;      // negative: no limit
  char direction = '0';
  bool creditMode = false;     // 'i' and 'j' count as buy and sell only in credit mode
  bool connect = false;        // Shenzhen-Hong Kong connect security (third character of the code 'H')
  double tickSize = 0;
  double lastGoodPrice = 0;
  int64_t orderCount = 0;      // of the current slice
  int64_t currentOrder = 0;
  const std::vector<PriceStepRow>* steps = nullptr;  // connect table of the security, null when none
};

struct PricingTip {
  int textId = 0;
  bool once = false;  // post only when the strategy has no warning tip yet
};

struct PricingResult {
  bool ok = false;
  double price = 0;
  char letter = 0;                // price letter; 0 when the letter is not rewritten
  bool usedLastGoodPrice = false; // the last good price was reused: do not rewrite it
  std::vector<std::string> logs;  // messages after ",[策略N]CODE"
  std::vector<PricingTip> tips;
};

PricingResult PriceOrder(const PricingRequest& request, BadQuoteCounter& badQuotes);

// Price a fresh pricing of `request` would target before the protective checks: the price by
// type with the optimisation applied (used to leave orders that still sit at their target price).
// Returns false when the type gives no price.
bool TargetPrice(const PricingRequest& request, double* price);

// Price letter of a price type name (0 for an unknown name).
char PriceLetter(const std::string& priceType);
// Log text of a price letter in the order lines ("最新价,", "市价,最优五档成交剩余转撤销，", ...);
// empty for an unknown letter.
const char* PriceLetterText(char letter);
// Exchange character from the market prefix of a strategy code ("SH" '1', "SZ" '2', "BJ" '4'), 0 else.
char OrderExchangeOfCode(const std::string& marketCode);
bool IsBuyClass(char direction, bool creditMode);
bool IsSellClass(char direction, bool creditMode);
// Key of the connect price-step table for a security kind character ("0_1", "1_1", "2_1" or "_1").
std::string PriceStepTableKey(char kind);
// Moves `price` by `n` steps of the table (n may be negative); stops where no row matches.
double MovePriceBySteps(double price, int n, const std::vector<PriceStepRow>& rows);
// Number of decimals of a price step (2 for 0.01, 3 for 0.001 or 0.005); 0 for steps <= 0.
int TickDecimals(double tick);
double RoundHalfAway(double value, int decimals);

}  // namespace twap
