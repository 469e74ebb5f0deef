/*
 * Turns configured limits into checks on single orders, on a strategy's start and on the rate of
 * requests. RiskReader parses each key into an optional, so a limit that is off is an empty
 * optional the later checks skip. The order and start checks keep no state and answer with an
 * empty string for a pass, else a reason. RequestRateGuard keeps a sliding one-second window and a
 * day count under one mutex: MayPlaceOrder only looks, Count records a request, and LoadOfRequests
 * grades a copy of the figures.
 */
#include "engine/risk_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

constexpr const char* kSection = "RISK";

// Reads the keys of the section; the first value that is not acceptable is named in `error`.
class RiskReader {
 public:
  // Keeps only a reference and a pointer, so both must outlive the reader. With a null `error` a
  // bad value is still refused, just not named.
  RiskReader(const IniFile& ini, std::string* error) : m_ini(ini), m_error(error) {}

  // A positive finite number; a missing key, an empty value or 0 leaves the check off.
  std::optional<double> Amount(const char* key) {
    std::string text;
    if (!Present(key, &text)) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so the test of `*end` refuses "500k"
    // instead of reading 500; isfinite refuses "inf" and "nan", which strtod accepts.
    if (end == text.c_str() || *end != 0 || !std::isfinite(v) || v < 0 || v > 1e15) return Refuse(key, text);
    if (v == 0) return std::nullopt;
    return v;
  }
  // A positive whole number of at most `largest`; a missing key, an empty value or 0: off.
  std::optional<int64_t> Whole(const char* key, int64_t largest) {
    std::string text;
    if (!Present(key, &text)) return std::nullopt;
    bool digits = !text.empty();
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    // Eighteen digits fit an int64_t, so strtoll below cannot overflow. A sign or a decimal point
    // is not a digit, so "-5" and "1.0" are refused.
    if (!digits || text.size() > 18) {
      Refuse(key, text);
      return std::nullopt;
    }
    const int64_t v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > largest) {
      Refuse(key, text);
      return std::nullopt;
    }
    if (v == 0) return std::nullopt;
    return v;
  }

 private:
  bool Present(const char* key, std::string* text) {
    if (!m_ini.HasKey(kSection, key)) return false;
    *text = m_ini.GetString(kSection, key);
    // A value of spaces and tabs alone trims to empty and counts as missing, not as refused.
    const size_t first = text->find_first_not_of(" \t");
    const size_t last = text->find_last_not_of(" \t");
    *text = first == std::string::npos ? "" : text->substr(first, last - first + 1);
    return !text->empty();
  }
  std::nullopt_t Refuse(const char* key, const std::string& text) {
    // Only the first refusal is kept, so the caller's string must be empty on entry to receive
    // one.
    if (m_error != nullptr && m_error->empty()) {
      *m_error = StrFormat(LoadText(kTextRiskValueRefused).c_str(), kSection, key, text.c_str());
    }
    return std::nullopt;
  }

  const IniFile& m_ini;
  std::string* m_error;
};

// The int32_t ceiling passed to Whole keeps the narrowing cast lossless.
std::optional<int> Count(RiskReader& reader, const char* key) {
  const std::optional<int64_t> v = reader.Whole(key, std::numeric_limits<int32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<int>(*v);
}

// 80 % of a limit, at least one request below it.
int WarningLevel(int limit) { return std::min(limit - 1, static_cast<int>(std::ceil(limit * 0.8))); }

}  // namespace

RiskLimits ReadRiskLimits(const std::string& configPath, std::string* error) {
  IniFile ini(configPath);
  RiskReader reader(ini, error);
  RiskLimits r;
  // Reading goes on after a refusal, and the order of these calls decides which bad key is named.
  r.maxOrderAmount = reader.Amount("MaxOrderAmount");
  r.maxOrderVolume = reader.Whole("MaxOrderVolume", std::numeric_limits<int64_t>::max());
  r.priceBandPercent = reader.Amount("PriceBandPercent");
  r.maxOrdersPerSecond = Count(reader, "MaxOrdersPerSecond");
  r.maxOrdersPerDay = Count(reader, "MaxOrdersPerDay");
  r.staleQuoteSeconds = Count(reader, "StaleQuoteSeconds");
  r.confirmManualAbove = reader.Amount("ConfirmManualAbove").value_or(0);
  return r;
}

std::string RiskLimitsText(const RiskLimits& r) {
  std::string out;
  auto add = [&out](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
  if (r.maxOrderAmount) add(StrFormat("MaxOrderAmount=%.2f", *r.maxOrderAmount));
  if (r.maxOrderVolume) add(StrFormat("MaxOrderVolume=%lld", static_cast<long long>(*r.maxOrderVolume)));
  if (r.priceBandPercent) add(StrFormat("PriceBandPercent=%.2f", *r.priceBandPercent));
  if (r.maxOrdersPerSecond) add(StrFormat("MaxOrdersPerSecond=%d", *r.maxOrdersPerSecond));
  if (r.maxOrdersPerDay) add(StrFormat("MaxOrdersPerDay=%d", *r.maxOrdersPerDay));
  if (r.staleQuoteSeconds) add(StrFormat("StaleQuoteSeconds=%d", *r.staleQuoteSeconds));
  if (out.empty()) out = "none";
  return out + StrFormat(" ConfirmManualAbove=%.2f", r.confirmManualAbove);
}

std::string CheckOrderLimits(const RiskLimits& r, const OrderToCheck& o) {
  if (r.maxOrderVolume && o.volume > *r.maxOrderVolume) {
    return StrFormat(LoadText(kTextRiskOrderVolume).c_str(), static_cast<long long>(o.volume),
                     static_cast<long long>(*r.maxOrderVolume));
  }
  const double amount = o.price * static_cast<double>(o.volume);
  // Half a cent of slack absorbs rounding in the product: with a limit of 1000.00, an amount of
  // 1000.004 passes and 1000.01 is refused.
  if (r.maxOrderAmount && amount > *r.maxOrderAmount + 0.005) {
    return StrFormat(LoadText(kTextRiskOrderAmount).c_str(), amount, *r.maxOrderAmount);
  }
  if (r.priceBandPercent && o.limitOrder && o.latestPrice > 0) {
    // With 2 percent and a latest price of 10.00, a buy passes up to 10.20 and a sell down to
    // 9.80; the 1e-9 keeps a price on the edge inside despite floating-point error.
    const double band = *r.priceBandPercent / 100.0;
    const bool outside = o.buy ? o.price > o.latestPrice * (1 + band) + 1e-9 : o.price < o.latestPrice * (1 - band) - 1e-9;
    if (outside) return StrFormat(LoadText(kTextRiskPriceBand).c_str(), o.price, o.latestPrice, *r.priceBandPercent);
  }
  return {};
}

std::string StartShortfall(const StartNeeds& n) {
  if (n.volume <= 0) return {};
  if (n.direction == '0' && n.latestPrice > 0 && n.availableFunds) {
    const double amount = static_cast<double>(n.volume) * n.latestPrice;
    if (amount <= *n.availableFunds + 0.005) return {};
    return StrFormat(LoadText(kTextStartFundsShort).c_str(), amount, static_cast<long long>(n.volume), n.latestPrice,
                     *n.availableFunds, amount - *n.availableFunds);
  }
  if (n.direction == '1' && n.sellableShares && n.volume > *n.sellableShares) {
    return StrFormat(LoadText(kTextStartSharesShort).c_str(), static_cast<long long>(n.volume),
                     static_cast<long long>(*n.sellableShares), static_cast<long long>(n.volume - *n.sellableShares));
  }
  return {};
}

// A price of zero counts as absent and falls through to the next source; a final 0 makes
// StartShortfall pass a buy without judging it.
double StartCheckPrice(const QuoteSnapshot* quote, const SecurityRecord* security) {
  if (quote != nullptr && quote->m_lastPrice > 0) return quote->m_lastPrice;
  if (quote != nullptr && quote->m_preClosePrice > 0) return quote->m_preClosePrice;
  return security != nullptr && security->m_preClosePrice > 0 ? security->m_preClosePrice : 0;
}

// The caller holds m_lock. Pruning looks only at the front, so it relies on times being added in
// ascending order; a request exactly one second old no longer counts. m_recent is mutable so that
// const readers can prune it.
int RequestRateGuard::InLastSecondLocked(int64_t now) const {
  while (!m_recent.empty() && m_recent.front() <= now - kTicksPerSecond) m_recent.pop_front();
  return static_cast<int>(m_recent.size());
}

int RequestRateGuard::InLastSecond(int64_t now) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return InLastSecondLocked(now);
}

void RequestRateGuard::CountAtLeast(int64_t requests) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_today = std::max(m_today, requests);
}

int64_t RequestRateGuard::Today() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_today;
}

RequestRateGuard::Figures RequestRateGuard::Now() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return {m_today, m_busiestSecond};
}

RequestRateGuard::Outcome RequestRateGuard::MayPlaceOrder(const RiskLimits& r, int64_t now) const {
  std::lock_guard<std::mutex> lock(m_lock);
  // The day limit is tested first, so its text wins when both are reached. With a limit of 20,
  // twenty counted requests refuse the next order.
  if (r.maxOrdersPerDay && m_today >= *r.maxOrdersPerDay) {
    return {Verdict::kLimit, StrFormat(LoadText(kTextRiskPerDayReached).c_str(), static_cast<long long>(m_today),
                                       *r.maxOrdersPerDay)};
  }
  if (const int inSecond = InLastSecondLocked(now); r.maxOrdersPerSecond && inSecond >= *r.maxOrdersPerSecond) {
    return {Verdict::kLimit, StrFormat(LoadText(kTextRiskPerSecondReached).c_str(), inSecond, *r.maxOrdersPerSecond)};
  }
  return {};
}

RequestRateGuard::Outcome RequestRateGuard::Count(const RiskLimits& r, int64_t now) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Expired times go before the push, so the size afterwards is the number of requests in the
  // second ending at `now`, this one included.
  InLastSecondLocked(now);
  m_recent.push_back(now);
  ++m_today;
  const int inSecond = static_cast<int>(m_recent.size());
  m_busiestSecond = std::max(m_busiestSecond, inSecond);
  Outcome out;
  // WarningLevel gives 8 for a limit of 10, and 2 for a limit of 3, where the rounded-up 3 is held
  // below the limit. The test is >= because CountAtLeast can jump past the level.
  if (r.maxOrdersPerDay && !m_dayWarned && m_today >= WarningLevel(*r.maxOrdersPerDay)) {
    m_dayWarned = true;
    out = {Verdict::kWarning, StrFormat(LoadText(kTextRiskPerDayWarning).c_str(), static_cast<long long>(m_today),
                                        *r.maxOrdersPerDay)};
  }
  // One outcome carries one warning. When the day warning has taken it, m_secondWarned stays
  // false, so the next request still at the level reports the burst.
  if (r.maxOrdersPerSecond) {
    if (inSecond < WarningLevel(*r.maxOrdersPerSecond)) {
      m_secondWarned = false;  // a later burst warns again
    } else if (!m_secondWarned && out.verdict == Verdict::kOk) {
      m_secondWarned = true;
      out = {Verdict::kWarning, StrFormat(LoadText(kTextRiskPerSecondWarning).c_str(), inSecond, *r.maxOrdersPerSecond)};
    }
  }
  return out;
}

RequestLoad LoadOfRequests(const RequestRateGuard::Figures& f, const RiskLimits& r) {
  // With a limit of 20 per second, kNear starts at 16 and kReached at 20; a limit of 500 leaves
  // the threshold of 300 in force.
  const int perSecond = std::min(kHighFrequencyPerSecond, r.maxOrdersPerSecond.value_or(kHighFrequencyPerSecond));
  const int perDay = std::min(kHighFrequencyPerDay, r.maxOrdersPerDay.value_or(kHighFrequencyPerDay));
  if (f.busiestSecond >= perSecond || f.today >= perDay) return RequestLoad::kReached;
  if (f.busiestSecond >= WarningLevel(perSecond) || f.today >= WarningLevel(perDay)) return RequestLoad::kNear;
  return RequestLoad::kNormal;
}

std::string RequestLineText(const RequestRateGuard::Figures& f) {
  return StrFormat(LoadText(kTextRequestLine).c_str(), static_cast<long long>(f.today), f.busiestSecond,
                   kHighFrequencyPerSecond, kHighFrequencyPerDay);
}

}  // namespace twap
