// Internal to the FIX mapping of the broker interfaces: the method-specific part of each message
// (broker_call_codec_records.cpp) and the reader the decoder reports its refusals through.
//
// Contract:
// - AddMethodFields appends to `m` the fields of `call`'s method besides the routing: the record's
//   members (`record` null: the call has no record) and the standard fields derived from them.
// - ReadMethodFields reads them back into `record` (RecordSizeOf(method) zeroed bytes, or null)
//   and the call's codes and exchange; false with the reader's error line otherwise.
// - A MessageReader's failures write one line into the error text: the message type, the tag and
//   the value (control characters shown as '?', cut to 64 bytes) and why.
// Thread safety: pure functions; a reader belongs to one decoding.
#pragma once

#include <string>

#include "fix_adapter/broker_call.h"
#include "fix_wire/fix_message.h"

namespace twap::fix::codec {

class MessageReader {
 public:
  MessageReader(const FixMessage& message, std::string* error) : m_message(message), m_error(error) {}
  const FixMessage& message() const { return m_message; }
  // The tag's value, or null after failing with "missing".
  const std::string* Require(int tagNumber);
  // A required 32-bit integer.
  bool ReadInt(int tagNumber, int* value);
  // Always false.
  bool Fail(int tagNumber, const std::string& value, const std::string& reason);
  bool FailMissing(int tagNumber, const std::string& what = std::string());
  bool FailType(const std::string& reason);

 private:
  const FixMessage& m_message;
  std::string* m_error;
};

// "D", "8", "UQ" ... for the method.
const char* MessageTypeOf(BrokerMethod method);
// The method of a UserQueryRequest (request true) or UserQueryReport of `queryType`.
bool MethodOfQueryType(const std::string& queryType, bool request, BrokerMethod* method);

void AddMethodFields(const BrokerCall& call, const char* record, FixMessage& m);
bool ReadMethodFields(MessageReader& in, char* record, BrokerCall* call);

}  // namespace twap::fix::codec
