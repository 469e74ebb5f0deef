// Pre-trade risk limits: the checks every order passes before it reaches the broker (the dispatch
// for strategy orders), read from the [RISK] section of config.ini. A missing key leaves its check
// off; a value that is not acceptable keeps the program from starting (ReadRiskLimits).
//
//   MaxOrderAmount      yuan per order (price x volume)
//   MaxOrderVolume      shares per order
//   PriceBandPercent    a limit order priced more than this percent from the latest price (buys
//                       above, sells below) is refused
//   MaxOrdersPerSecond  orders plus cancels of the account in any one second
//   MaxOrdersPerDay     orders plus cancels of the account today
//   StaleQuoteSeconds   a strategy does not price on a quotation older than this (continuous trading)
//   ConfirmManualAbove  yuan: a manual order of at least this amount asks for confirmation (default 0:
//                       every manual order)
//
// Thread safety: RiskLimits is a plain value; CheckOrderLimits is pure; RequestRateGuard locks its own
// figures (any thread).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "gateway/api/broker_records.h"

namespace twap {

struct RiskLimits {
  std::optional<double> maxOrderAmount;
  std::optional<int64_t> maxOrderVolume;
  std::optional<double> priceBandPercent;
  std::optional<int> maxOrdersPerSecond;
  std::optional<int> maxOrdersPerDay;
  std::optional<int> staleQuoteSeconds;
  double confirmManualAbove = 0;

  bool Any() const {
    return maxOrderAmount || maxOrderVolume || priceBandPercent || maxOrdersPerSecond || maxOrdersPerDay ||
           staleQuoteSeconds;
  }
};

// The [RISK] section of the INI file at `configPath` (a missing file: every check off). A missing
// key, an empty value or 0 leaves its check off; counts (MaxOrdersPerSecond, MaxOrdersPerDay,
// StaleQuoteSeconds) are whole numbers up to 2147483647, MaxOrderVolume a whole number of shares,
// the amounts and the percent positive numbers. Any other value leaves its check off and, with
// `error`, names the first such key and value there (the program does not start with it).
RiskLimits ReadRiskLimits(const std::string& configPath, std::string* error = nullptr);
// One line naming the limits in force, e.g. "MaxOrderAmount=500000 MaxOrdersPerSecond=20"; "none"
// when every check is off (ConfirmManualAbove is always named).
std::string RiskLimitsText(const RiskLimits& limits);

// The order a check looks at.
struct OrderToCheck {
  bool buy = true;
  bool limitOrder = true;  // market orders have no price of their own to band
  double price = 0;
  int64_t volume = 0;
  double latestPrice = 0;  // 0 when there is none
};

// Empty when the order passes, else the reason in the interface language, naming the rule and the
// figures.
std::string CheckOrderLimits(const RiskLimits& limits, const OrderToCheck& order);

// What a strategy's start still asks of the account.
struct StartNeeds {
  char direction = '0';        // '0' buy, '1' sell, 'i' credit buy, 'j' credit sell
  int64_t volume = 0;          // still to trade: planned minus traded and working
  double latestPrice = 0;      // 0 when there is no quotation yet
  std::optional<double> availableFunds;   // none before the funds answer
  std::optional<int64_t> sellableShares;  // none before the positions answer
};
// Empty when the account covers the start, or when it cannot be told (no price, no answer yet, or a
// credit buy or short sale, which draw on the credit line); else the shortfall in the interface
// language: a buy's amount at the latest price against the available funds, a sell's volume
// against the sellable shares.
std::string StartShortfall(const StartNeeds& needs);
// The price a start check values a buy at: the latest price, else the quotation's previous close,
// else the security record's; 0 when none is known. Either may be null.
double StartCheckPrice(const QuoteSnapshot* quote, const SecurityRecord* security);

// Counts the account's orders and cancels (strategies, the ticket, the cancel dialog, the position
// monitors) against MaxOrdersPerSecond and MaxOrdersPerDay. Any thread.
class RequestRateGuard {
 public:
  enum class Verdict { kOk, kWarning, kLimit };
  struct Outcome {
    Verdict verdict = Verdict::kOk;
    std::string text;  // the warning or limit text, naming the rule and the figures
  };
  // What the account line shows.
  struct Figures {
    int64_t today = 0;     // orders and cancels today
    int busiestSecond = 0;  // the most in any one second today
  };

  // Whether a new order may go now (a cancel always may): kLimit with its text when a limit is reached.
  Outcome MayPlaceOrder(const RiskLimits& limits, int64_t now) const;
  // Counts one request sent at `now`; kWarning (once per crossing) when it reached 80 % of a limit.
  Outcome Count(const RiskLimits& limits, int64_t now);
  // The day so far holds at least `requests` (the day's orders found at start-up; a start-up run
  // again after a failed one finds them again and counts nothing twice).
  void CountAtLeast(int64_t requests);
  int64_t Today() const;
  Figures Now() const;
  // Requests of the last second before `now`.
  int InLastSecond(int64_t now) const;

 private:
  int InLastSecondLocked(int64_t now) const;

  mutable std::mutex m_lock;
  mutable std::deque<int64_t> m_recent;  // send times of the last second
  int64_t m_today = 0;
  int m_busiestSecond = 0;
  bool m_secondWarned = false;
  bool m_dayWarned = false;
};

// The exchanges treat an account that sends this many orders and cancels in a second, or in a day,
// as high-frequency program trading.
inline constexpr int kHighFrequencyPerSecond = 300;
inline constexpr int kHighFrequencyPerDay = 20000;

// How close the account's requests are to the lower of the exchanges' thresholds and the limits in
// force: kNear from 80 %, kReached at or over.
enum class RequestLoad { kNormal, kNear, kReached };
RequestLoad LoadOfRequests(const RequestRateGuard::Figures& figures, const RiskLimits& limits);
// The account line: today's orders and cancels, the busiest second and the exchanges' thresholds
// (interface language).
std::string RequestLineText(const RequestRateGuard::Figures& figures);

}  // namespace twap
