// A FIX message as plain values: what crosses between the FIX wire layer and the code above it.
//
// Contract:
// - `type` is the MsgType (35) text ("D", "8", "W", "UQ" ...). `fields` are the body fields as
//   (tag, value) pairs; header and trailer fields (BeginString, MsgSeqNum, SendingTime, CheckSum
//   ...) are the session's business and never appear here.
// - A repeating group is its count field (NoMDEntries = 10) followed by its entries' fields in
//   entry order; each entry starts with the group's first field (MDEntryType for NoMDEntries), and
//   a nested group sits inside its entry the same way. The data dictionary says which tags are
//   group counts and which fields belong to an entry.
// - On a received message the body fields come in tag order and an entry's fields in the
//   dictionary's order (FIX gives the order of body fields no meaning; QuickFIX sorts them); the
//   entries of a group keep the order in which they were sent.
// - Values are the texts of the wire, unconverted (prices as "10.25", times as
//   "20261214-01:30:00.000"). A value never contains the field separator (SOH).
// - Plain C++14 values: this header is read by the C++14 wire library and by C++20 code alike.
#pragma once

#include <string>
#include <vector>

namespace twap {

struct FixField {
  int tag = 0;
  std::string value;
};

struct FixMessage {
  std::string type;
  std::vector<FixField> fields;
  // Received messages only: PossDupFlag (43) was Y, so this may repeat a message that arrived
  // before (a resend after a lost connection). Ignored when sending.
  bool possibleDuplicate = false;

  // The first value of `tag` in the body (groups included); null when absent.
  const std::string* Find(int tag) const {
    for (const FixField& f : fields) {
      if (f.tag == tag) return &f.value;
    }
    return nullptr;
  }
};

}  // namespace twap
