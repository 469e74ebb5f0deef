// Bytes arriving on the broker's FIX session: parsed and validated as the session does, then
// mapped back to a call of the broker interfaces. Neither step crashes or throws on any input; a
// refusal says why in one line; a decoded call has its method's record size, and encodes again
// into a message the session can send and the mapping reads back.
//
// An input starting with "8=" is a whole message. Any other input is a message body from MsgType
// on, given its BeginString, BodyLength and CheckSum here: mutations rarely keep a checksum right,
// and the mapping behind the parser is what this target is for.
#include <cstdint>
#include <string>

#include "fix_adapter/broker_call_codec.h"
#include "fix_wire/fix_message_parse.h"
#include "fuzz_support.h"

namespace {

std::string Framed(const std::string& body) {
  std::string message = "8=FIX.4.4\x01" "9=" + std::to_string(body.size()) + "\x01" + body;
  unsigned sum = 0;
  for (unsigned char c : message) sum += c;
  const char checksum[] = {static_cast<char>('0' + sum % 256 / 100), static_cast<char>('0' + sum % 100 / 10),
                           static_cast<char>('0' + sum % 10), '\0'};
  return message + "10=" + checksum + "\x01";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twap;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string wire = input.compare(0, 2, "8=") == 0 ? input : Framed(input);
  FixMessage message;
  std::string error;
  if (!ParseFixMessage(wire, &message, &error)) {
    FUZZ_CHECK(!error.empty(), wire);
    return 0;
  }
  fix::BrokerCall call;
  if (!fix::DecodeBrokerCall(message, &call, &error)) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos, error);
    return 0;
  }
  FUZZ_CHECK(call.record.empty() || call.record.size() == fix::RecordSizeOf(call.method), fix::NameOf(call.method));

  const FixMessage again = fix::EncodeBrokerCall(call);
  std::string againWire;
  FUZZ_CHECK(FormatFixMessage(again, &againWire, &error), error);
  FixMessage againReceived;
  FUZZ_CHECK(ParseFixMessage(againWire, &againReceived, &error), error);
  fix::BrokerCall back;
  FUZZ_CHECK(fix::DecodeBrokerCall(againReceived, &back, &error), error);
  FUZZ_CHECK(back.method == call.method && back.record.size() == call.record.size(), fix::NameOf(call.method));
  return 0;
}
