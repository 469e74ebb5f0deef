// Pre-trade risk limits: the checks every order passes before it reaches the broker (the dispatch
// for strategy orders), read from the [RISK] section of config.ini. A missing key, or a value that
// is not a positive number, leaves its check off.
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
// Thread safety: RiskLimits is a plain value; CheckOrderLimits is pure; RequestRateGuard is used on
// one thread (the engine's sequence).
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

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

// The [RISK] section of the INI file at `configPath` (a missing file: every check off).
RiskLimits ReadRiskLimits(const std::string& configPath);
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

// Counts the account's orders and cancels against MaxOrdersPerSecond and MaxOrdersPerDay.
class RequestRateGuard {
 public:
  enum class Verdict { kOk, kWarning, kLimit };
  struct Outcome {
    Verdict verdict = Verdict::kOk;
    std::string text;  // the warning or limit text, naming the rule and the figures
  };

  // Whether a new order may go now (a cancel always may): kLimit with its text when a limit is reached.
  Outcome MayPlaceOrder(const RiskLimits& limits, int64_t now) const;
  // Counts one request sent at `now`; kWarning (once per crossing) when it reached 80 % of a limit.
  Outcome Count(const RiskLimits& limits, int64_t now);
  // The day so far holds at least `requests` (the day's orders found at start-up; a start-up run
  // again after a failed one finds them again and counts nothing twice).
  void CountAtLeast(int64_t requests) { m_today = std::max(m_today, requests); }
  int64_t Today() const { return m_today; }
  // Requests of the last second before `now`.
  int InLastSecond(int64_t now) const;

 private:
  void Trim(int64_t now) const;

  mutable std::deque<int64_t> m_recent;  // send times of the last second
  int64_t m_today = 0;
  bool m_secondWarned = false;
  bool m_dayWarned = false;
};

}  // namespace twap
