// Masking of the secrets a FIX text may carry (Password 554, NewPassword 925, our BankPassword
// 20170) before it reaches a log line or the message store.
//
// MaskFixSecrets replaces each such value with "********". When the text is a whole message
// (8=...|9=...|...|10=...|) whose length or checksum the masking changed, BodyLength and CheckSum
// are computed again, so a masked message in the store is still a valid message. Pure function,
// any thread; plain C++14.
#pragma once

#include <string>

namespace twap {

std::string MaskFixSecrets(const std::string& text);

}  // namespace twap
