/*
 * Checks the texts of the one-key dialog, then one strategy's order volume, and keeps the values
 * last handed to it. CheckOneKeyInputs turns the texts into numbers, and CheckOneKeyVolume tests a
 * volume against the lot, the untraded remainder and the largest order. Both stop at the first
 * broken rule and return its message id and text; an empty result means success.
 */
#include "strategy/one_key_rules.h"

#include <cstdlib>

#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {
namespace {

// Clamps to the int range, so 3000000000 reads as 2147483647; a text without a leading number
// reads as 0.
int ReadDecimal(const std::string& s) {
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int>(v);
}

}  // namespace

RuleResult CheckOneKeyInputs(const std::string& orderText, const std::string& cancelText, const std::string& volumeText,
                             OneKeyDialogValues* values) {
  if (orderText.empty()) return Refuse(kTextOrderIntervalMissing);
  const int order = ReadDecimal(orderText);
  if (order <= 0) return Refuse(kTextOrderIntervalUnderOneSecond);
  if (cancelText.empty()) return Refuse(kTextCancelIntervalMissing);
  const int cancel = ReadDecimal(cancelText);
  if (cancel <= 2) return Refuse(kTextCancelIntervalUnderThreeSeconds);
  if (volumeText.empty()) return Refuse(kTextSingleVolumeMissing);
  if (values) {
    values->orderSeconds = order;
    values->cancelSeconds = cancel;
    // A volume of 0 or below passes here; CheckOneKeyVolume refuses it, since the limits depend on
    // the strategy's security.
    values->orderVolume = ReadDecimal(volumeText);
  }
  return {};
}

RuleResult CheckOneKeyVolume(const std::string& code, bool star, int32_t lot, int64_t remaining, int32_t maxVolume,
                             int32_t v) {
  // A lot of 0 would make the remainder test below divide by zero.
  if (lot <= 0) lot = 100;
  if (maxVolume <= 0) maxVolume = 1000000;
  if (star && v < 200) {
    return RuleResult{kTextCellStarUnder200Shares,
                      StrFormat(LoadText(kTextCellStarUnder200Shares).c_str(), code.c_str())};
  }
  if (!star && (v <= 0 || v % lot != 0)) {
    return RuleResult{kTextCellNotMultipleOf, StrFormat(LoadText(kTextCellNotMultipleOf).c_str(), code.c_str(), lot)};
  }
  if (v > remaining) {
    return RuleResult{kTextCellSingleOverRemaining, StrFormat(LoadText(kTextCellSingleOverRemaining).c_str(),
                                                              code.c_str(), static_cast<long long>(remaining))};
  }
  if (v > maxVolume) {
    return RuleResult{kTextCellSingleOverTenThousands,
                      StrFormat(LoadText(kTextCellSingleOverTenThousands).c_str(), maxVolume / 10000)};
  }
  return {};
}

OneKeyDialogValues OneKeySettingsMemory::Remembered() const {
  // The copy is made under the lock, so a reader cannot see half of a concurrent Remember.
  std::lock_guard<std::mutex> l(m_lock);
  return m_values;
}

void OneKeySettingsMemory::Remember(const OneKeyDialogValues& values) {
  std::lock_guard<std::mutex> l(m_lock);
  m_values = values;
}

}  // namespace twap
