// Bytes arriving on the broker's FIX session: parsed and validated as the session does, then
// mapped back to a call of the broker interfaces. Neither step crashes or throws on any input; a
// refusal says why in one line; a decoded call has its method's record size, and encodes again
// into a message the session can send and the mapping reads back.
//
// The same message also goes to the standard dialect (a standard sell side's answers), with an
// order and each query waiting: it never crashes, and every callback it makes has its method's
// record size (or none) and every log line is one line.
//
// An input starting with "8=" is a whole message. Any other input is a message body from MsgType
// on, given its BeginString, BodyLength and CheckSum here: mutations rarely keep a checksum right,
// and the mapping behind the parser is what this target is for.
#include <cstdint>
#include <string>

#include "fix_adapter/broker_call_codec.h"
#include "fix_adapter/standard_dialect.h"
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
  {
    fix::StandardDialect dialect(1000);
    fix::StandardOutcome out;
    fix::BrokerCall request;
    request.channel = 1;
    request.method = fix::BrokerMethod::kUserLogin;
    LoginRecord login{};
    SetRaw(login.m_account, "100001");
    fix::SetRecord(request, &login);
    dialect.Request(request, 0, &out);
    OrderEntryRecord entry{};
    entry.m_exchange = kExchangeShanghai;
    SetRaw(entry.m_code, "600000");
    entry.m_volume = 1000;
    entry.m_priceKind = '2';
    entry.m_orderRef = 1;
    request.method = fix::BrokerMethod::kInsertOrder;
    fix::SetRecord(request, &entry);
    dialect.Request(request, 0, &out);
    request.record.clear();
    for (fix::BrokerMethod query : {fix::BrokerMethod::kQueryOrders, fix::BrokerMethod::kQueryPositions,
                                    fix::BrokerMethod::kQueryFunds, fix::BrokerMethod::kQuerySecurities}) {
      request.method = query;
      dialect.Request(request, 0, &out);
    }
    for (size_t i = 0; i < out.send.size(); ++i) dialect.Sent(out.send[i].pending, static_cast<int>(i) + 1);
    fix::StandardOutcome answers;
    dialect.Incoming(message, &answers);
    dialect.Expire(1000, &answers);
    for (const fix::BrokerCall& answer : answers.answers) {
      FUZZ_CHECK(answer.record.empty() || answer.record.size() == fix::RecordSizeOf(answer.method), fix::NameOf(answer.method));
    }
    for (const std::string& line : answers.logLines) FUZZ_CHECK(line.find('\n') == std::string::npos, line);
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
