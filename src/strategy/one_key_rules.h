// The one-key command's rules without any toolkit: the checks of its dialog (order interval,
// cancel interval, order volume), the per-strategy volume checks of its preparation, and the
// settings the dialog remembers for the rest of the run.
//
// Thread safety: the checks are pure (texts in the calling thread's language); OneKeySettingsMemory
// is guarded and may be read and written from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "strategy/slice_entry_rules.h"

namespace twap {

// The dialog's values (price type as its index in the offered list and its Chinese name).
struct OneKeyDialogValues {
  int priceTypeIndex = 0;
  std::string priceTypeName;  // Chinese name, at most 14 bytes
  int orderSeconds = 5;
  int cancelSeconds = 5;
  int orderVolume = 100;
};

// Price types the dialog offers: the editor's list without 限价 (indexes 0..11).
inline constexpr int kOneKeyPriceTypeCount = 12;

// Checks of the dialog's OK in order (messages 125 to 129); on success fills the three numbers.
RuleResult CheckOneKeyInputs(const std::string& orderSecondsText, const std::string& cancelSecondsText,
                             const std::string& orderVolumeText, OneKeyDialogValues* values);

// Volume check of one strategy in the preparation (messages 318 to 321). `lot` and `maxVolume` are
// the security's (100 and 1,000,000 without a record); `remaining` is the slices' total less the
// traded volume. An order volume of 0 or below counts as not a lot multiple.
RuleResult CheckOneKeyVolume(const std::string& code, bool star, int32_t lot, int64_t remaining, int32_t maxVolume,
                             int32_t orderVolume);

// The settings the dialog accepted last, offered the next time it opens (defaults: 最新价, 5 s,
// 5 s, 100). The main window keeps one for its session and hands it to every one-key dialog.
class OneKeySettingsMemory {
 public:
  OneKeyDialogValues Remembered() const;
  void Remember(const OneKeyDialogValues& values);

 private:
  mutable std::mutex m_lock;
  OneKeyDialogValues m_values{0, "最新价", 5, 5, 100};
};

}  // namespace twap
