// Raw FIX bytes to and from the plain FixMessage, outside a session: the received side as a
// session sees it (for the fuzz target and tests), and the wire text of a message to send (for
// tests and seeds).
//
// Contract:
// - ParseFixMessage reads one whole message ("8=FIX.4.4<SOH>9=..<SOH>35=..<SOH>...10=..<SOH>")
//   with QuickFIX and the built-in dictionary and validates it as a session does before the
//   message reaches a handler: BodyLength and CheckSum, BeginString FIX.4.4, a known message type,
//   known fields of that type, values of their field's type, required fields, group counts. The
//   result is what FixSessionHandler::OnMessage receives for it (the same conversion). False with
//   QuickFIX's reason otherwise; it never throws.
// - FormatFixMessage builds the message with the dictionary's groups, as FixEndpoint::Send does,
//   and writes it with a fixed header (SenderCompID, TargetCompID, MsgSeqNum 1, a fixed
//   SendingTime); false with the reason when Send would refuse it.
// Thread safety: any thread; the dictionary is loaded once per process.
#pragma once

#include <string>

#include "fix_wire/fix_message.h"

namespace twap {

bool ParseFixMessage(const std::string& wireBytes, FixMessage* message, std::string* error);
bool FormatFixMessage(const FixMessage& message, std::string* wireBytes, std::string* error);

}  // namespace twap
