// The FIX mapping of the broker interfaces: a BrokerCall as the FIX message that carries it, and
// back. The client's adapter and the simulated broker's FIX server use the same two functions.
//
// Contract:
// - EncodeBrokerCall never fails: a value the wire cannot carry (a control character in a text)
//   is left out or cut, never sent raw; a NaN or infinity travels as 0; a record whose size is not
//   the method's travels as none. Its message fits the built-in dictionary (FixEndpoint::Send
//   takes it). docs/fix.md, "Mapping", says which message and field carries what.
// - DecodeBrokerCall takes any message a counterparty may send; for one that is not a broker
//   call, lacks a required field or has a value out of range it returns false with one line
//   naming the message type, the tag and the value. It never crashes on any input and never
//   returns a record of the wrong size.
// - Decode(Encode(call)) gives back the call with every meaningful field of its record (reserved
//   bytes zero).
// Thread safety: pure functions.
#pragma once

#include <string>

#include "fix_adapter/broker_call.h"
#include "fix_wire/fix_message.h"

namespace twap::fix {

FixMessage EncodeBrokerCall(const BrokerCall& call);
bool DecodeBrokerCall(const FixMessage& message, BrokerCall* call, std::string* error);

}  // namespace twap::fix
