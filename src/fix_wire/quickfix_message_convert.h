// Internal to the wire library (includes QuickFIX; C++14 only): QuickFIX messages to and from the
// plain FixMessage.
#pragma once

#include <string>

#include <quickfix/DataDictionary.h>
#include <quickfix/Message.h>

#include "fix_wire/fix_message.h"

namespace twap {

// The body of `message` with its groups (count field, then each entry's fields), its MsgType and
// PossDupFlag.
FixMessage ToFixMessage(const FIX::Message& message);

// Fills `out` (an empty message) with the type and body of `message`, building the groups the
// dictionary defines for that type. False with an error text when a group does not fit: fewer
// entries than its count says, an entry that does not start with the group's first field, a count
// that is not a number, or a value with SOH.
bool BuildQuickFixMessage(const FixMessage& message, const FIX::DataDictionary& dictionary, FIX::Message& out,
                          std::string* error);

}  // namespace twap
