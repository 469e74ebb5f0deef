// The FIX mapping of the broker interfaces; docs/fix.md, "Mapping", describes it field by field.
// This file holds the routing every message carries, which message carries which method and how
// the method is recognised again; broker_call_codec_records.cpp places records in the messages.
#include "fix_adapter/broker_call_codec.h"

#include <cstring>

#include "fix_adapter/broker_call_codec_fields.h"
#include "fix_adapter/broker_call_codec_messages.h"

namespace twap::fix {

using namespace codec;

namespace {

void Add(FixMessage& m, int tagNumber, std::string value) { m.fields.push_back(FixField{tagNumber, std::move(value)}); }

// AddRouting and ReadRouting both ask these predicates, so the fields one side writes are the ones
// the other side looks for. A new CallShape has to be considered in each of them.
bool CarriesRequestId(CallShape shape) {
  return shape == CallShape::kRequest || shape == CallShape::kResponse || shape == CallShape::kError ||
         shape == CallShape::kFence;
}
bool CarriesIsLast(CallShape shape) { return shape == CallShape::kResponse || shape == CallShape::kError; }
bool CarriesInfo(CallShape shape) {
  return shape == CallShape::kResponse || shape == CallShape::kError || shape == CallShape::kErrorReport;
}
// Decided by method instead of shape, because OpenChannel shares kRequest with many requests that
// have no reason to send.
bool CarriesReason(BrokerMethod method) {
  return method == BrokerMethod::kOpenChannel || method == BrokerMethod::kOnFrontDisconnected;
}

void AddRouting(const BrokerCall& call, FixMessage& m) {
  const char api = static_cast<char>(call.api);
  // A kind outside printable ASCII leaves the field out, and ReadRouting, which requires it, then
  // refuses the message.
  if (api > ' ' && api < 0x7f) Add(m, tag::kBrokerApiKind, std::string(1, api));
  Add(m, tag::kBrokerChannel, std::to_string(call.channel));
  const CallShape shape = ShapeOf(call.method);
  if (CarriesRequestId(shape)) Add(m, tag::kBrokerRequestId, std::to_string(call.requestId));
  if (CarriesIsLast(shape)) Add(m, tag::kBrokerIsLast, call.isLast ? "Y" : "N");
  // The presence of the error id is what says hasInfo on the other side, so it is written even
  // when the id is 0; a call without info writes neither id nor text.
  if (CarriesInfo(shape) && call.hasInfo) {
    Add(m, tag::kBrokerErrorId, std::to_string(call.info.m_errorId));
    // Describes the error text as a record member so that FormatMember can extract it; the offset
    // counts from the start of RspInfo, which is why the base pointer below is &call.info. When
    // FormatMember returns false, the text field is left out and the decoded message stays empty.
    static constexpr MemberField kErrorText{tag::kText, "errorMsg", ValueKind::kText, offsetof(RspInfo, m_errorMsg),
                                            sizeof(RspInfo::m_errorMsg), false, false};
    std::string text;
    if (FormatMember(kErrorText, reinterpret_cast<const char*>(&call.info), &text)) Add(m, tag::kText, text);
  }
  if (CarriesReason(call.method)) Add(m, tag::kBrokerReason, std::to_string(call.reason));
  // A record that is absent and one of the wrong size are marked alike, so both arrive as an empty
  // record. Methods without a record get no mark, since their expected size is 0.
  if (RecordSizeOf(call.method) > 0 && call.record.size() != RecordSizeOf(call.method)) {
    Add(m, tag::kBrokerNoRecord, "Y");
  }
}

// call->method must be set before this runs, because its shape decides which fields are required.
// On failure the call may be partly filled, which is why DecodeBrokerCall passes a local one.
bool ReadRouting(MessageReader& in, BrokerCall* call) {
  const std::string* api = in.Require(tag::kBrokerApiKind);
  if (!api) return false;
  // Only the four declared kinds pass, so the cast below always yields an enumerator of
  // BrokerApiKind.
  if (*api != "S" && *api != "C" && *api != "M" && *api != "V") return in.Fail(tag::kBrokerApiKind, *api, "not an API kind");
  call->api = static_cast<BrokerApiKind>((*api)[0]);
  if (!in.ReadInt(tag::kBrokerChannel, &call->channel)) return false;
  const CallShape shape = ShapeOf(call->method);
  if (CarriesRequestId(shape) && !in.ReadInt(tag::kBrokerRequestId, &call->requestId)) return false;
  if (CarriesIsLast(shape)) {
    const std::string* isLast = in.Require(tag::kBrokerIsLast);
    if (!isLast) return false;
    if (*isLast != "Y" && *isLast != "N") return in.Fail(tag::kBrokerIsLast, *isLast, "not Y or N");
    call->isLast = *isLast == "Y";
  }
  // The error id is optional and stands for a non-null error record; an error text without an id
  // is not read.
  if (CarriesInfo(shape) && in.message().Find(tag::kBrokerErrorId)) {
    call->hasInfo = true;
    if (!in.ReadInt(tag::kBrokerErrorId, &call->info.m_errorId)) return false;
    if (const std::string* text = in.message().Find(tag::kText)) {
      // A text exactly as long as the array is refused too, because one byte must remain for the
      // terminator. The copy writes none itself: it relies on info having been zeroed when the
      // BrokerCall was made.
      if (text->size() >= sizeof call->info.m_errorMsg) return in.Fail(tag::kText, *text, "longer than the error text (251 bytes)");
      std::memcpy(call->info.m_errorMsg, text->data(), text->size());
    }
  }
  if (CarriesReason(call->method) && !in.ReadInt(tag::kBrokerReason, &call->reason)) return false;
  return true;
}

// Which message carries the method, and the value that tells it from the other methods the same
// message type carries.
struct ChannelMethod {
  BrokerMethod method;
  const char* messageType;
  int discriminatorTag;
  const char* discriminator;
};
// The first matching row wins, so a pair of message type and value may appear only once. Rows of
// one message type must also share one tag, because IdentifyMethod reports a failure under a
// single tag per type. For example, "BE" with value "2" gives kUserLogout.
constexpr ChannelMethod kDiscriminatedMethods[] = {
    {BrokerMethod::kOpenChannel, "UC", tag::kChannelAction, "O"},
    {BrokerMethod::kCloseChannel, "UC", tag::kChannelAction, "C"},
    {BrokerMethod::kFence, "UC", tag::kChannelAction, "F"},
    {BrokerMethod::kOnFrontConnected, "UE", tag::kChannelEvent, "C"},
    {BrokerMethod::kOnFrontDisconnected, "UE", tag::kChannelEvent, "D"},
    {BrokerMethod::kOnFence, "UE", tag::kChannelEvent, "F"},
    {BrokerMethod::kOnRspError, "UE", tag::kChannelEvent, "E"},
    {BrokerMethod::kUserLogin, "BE", tag::kUserRequestType, "1"},
    {BrokerMethod::kUserLogout, "BE", tag::kUserRequestType, "2"},
    {BrokerMethod::kOnRspUserLogin, "BF", tag::kUserRequestType, "1"},
    {BrokerMethod::kOnRspUserLogout, "BF", tag::kUserRequestType, "2"},
    {BrokerMethod::kSubscribeMarketData, "V", tag::kSubscriptionRequestType, "1"},
    {BrokerMethod::kUnsubscribeMarketData, "V", tag::kSubscriptionRequestType, "2"},
    {BrokerMethod::kOnRspQueryFunds, "BA", tag::kBrokerApiKind, "S"},
    {BrokerMethod::kOnRspQueryCreditFunds, "BA", tag::kBrokerApiKind, "C"},
};
// Message types that carry one method only.
struct SingleMethod {
  BrokerMethod method;
  const char* messageType;
};
constexpr SingleMethod kSingleMethods[] = {
    {BrokerMethod::kInsertOrder, "D"},           {BrokerMethod::kCancelOrder, "F"},
    {BrokerMethod::kOnRspCancelOrder, "9"},      {BrokerMethod::kQueryOrders, "AF"},
    {BrokerMethod::kQueryPositions, "AN"},       {BrokerMethod::kOnRspQueryPositions, "AP"},
    {BrokerMethod::kQueryFunds, "BB"},           {BrokerMethod::kQuerySecurities, "x"},
    {BrokerMethod::kOnRspQuerySecurities, "y"},  {BrokerMethod::kOnDepthMarketData, "W"},
};

// ExecutionReport: ExecType F is a trade report; I an order's state (with MassStatusReqID a row
// of the order query); 8 a refused order entry (with BrokerRequestID the answer to InsertOrder).
bool IdentifyExecutionReport(MessageReader& in, BrokerMethod* method) {
  const std::string* execType = in.Require(tag::kExecType);
  if (!execType) return false;
  if (*execType == "F") {
    *method = BrokerMethod::kOnTradeReport;
  } else if (*execType == "I") {
    *method = in.message().Find(tag::kMassStatusReqId) ? BrokerMethod::kOnRspQueryOrders : BrokerMethod::kOnOrderReport;
  } else if (*execType == "8") {
    *method = in.message().Find(tag::kBrokerRequestId) ? BrokerMethod::kOnRspInsertOrder : BrokerMethod::kOnOrderErrorReport;
  } else {
    return in.Fail(tag::kExecType, *execType, "no broker callback has this ExecType");
  }
  return true;
}

bool IdentifyMethod(MessageReader& in, BrokerMethod* method) {
  const std::string& type = in.message().type;
  if (type == "8") return IdentifyExecutionReport(in, method);
  if (type == "UQ" || type == "UR") {
    const std::string* queryType = in.Require(tag::kUserQueryType);
    if (!queryType) return false;
    if (!MethodOfQueryType(*queryType, type == "UQ", method)) {
      return in.Fail(tag::kUserQueryType, *queryType, "not a query of the broker interfaces");
    }
    return true;
  }
  // These types match without looking at any field, so a type listed here must not also appear in
  // kDiscriminatedMethods: its rows there would never be reached.
  for (const SingleMethod& single : kSingleMethods) {
    if (type == single.messageType) {
      *method = single.method;
      return true;
    }
  }
  // Stays 0 until a row has the message's type, which separates an unknown type from a known type
  // with a bad value. "UC" with action "X" leaves it at ChannelAction and fails on that value.
  int discriminatorTag = 0;
  for (const ChannelMethod& entry : kDiscriminatedMethods) {
    if (type != entry.messageType) continue;
    discriminatorTag = entry.discriminatorTag;
    const std::string* value = in.message().Find(entry.discriminatorTag);
    if (value && *value == entry.discriminator) {
      *method = entry.method;
      return true;
    }
  }
  if (discriminatorTag == 0) return in.FailType("not a broker call");
  const std::string* value = in.Require(discriminatorTag);
  return value && in.Fail(discriminatorTag, *value, "no broker call has this value");
}

}  // namespace

// The reverse of IdentifyMethod; the two must agree for a call to survive the round trip.
const char* codec::MessageTypeOf(BrokerMethod method) {
  for (const SingleMethod& single : kSingleMethods) {
    if (single.method == method) return single.messageType;
  }
  for (const ChannelMethod& entry : kDiscriminatedMethods) {
    if (entry.method == method) return entry.messageType;
  }
  // The five methods of message type "8" fit neither table, since ExecType alone does not tell
  // them all apart. Whatever is left counts as a user query: QueryTrades goes out as "UQ" and
  // OnRspQueryTrades as "UR". A method added to the list without a table row therefore ends up
  // here too.
  switch (method) {
    case BrokerMethod::kOnRspInsertOrder:
    case BrokerMethod::kOnOrderErrorReport:
    case BrokerMethod::kOnOrderReport:
    case BrokerMethod::kOnRspQueryOrders:
    case BrokerMethod::kOnTradeReport:
      return "8";
    default:
      return IsRequest(method) ? "UQ" : "UR";
  }
}

FixMessage EncodeBrokerCall(const BrokerCall& call) {
  FixMessage m;
  m.type = MessageTypeOf(call.method);
  for (const ChannelMethod& entry : kDiscriminatedMethods) {
    // BrokerApiKind, the funds reports' discriminator, is part of the routing.
    if (entry.method == call.method && entry.discriminatorTag != tag::kBrokerApiKind) {
      Add(m, entry.discriminatorTag, entry.discriminator);
    }
  }
  AddRouting(call, m);
  // The same size test as in AddRouting, so a null pointer goes to AddMethodFields exactly when
  // the message is marked BrokerNoRecord or the method has no record.
  const bool hasRecord = RecordSizeOf(call.method) > 0 && call.record.size() == RecordSizeOf(call.method);
  AddMethodFields(call, hasRecord ? call.record.data() : nullptr, m);
  return m;
}

// The method is identified first because both the routing fields and the record size depend on it.
// Everything is read into a local call, so *call keeps its old value when decoding fails.
bool DecodeBrokerCall(const FixMessage& message, BrokerCall* call, std::string* error) {
  MessageReader in(message, error);
  BrokerCall decoded;
  if (!IdentifyMethod(in, &decoded.method)) return false;
  if (!ReadRouting(in, &decoded)) return false;
  const size_t size = RecordSizeOf(decoded.method);
  const std::string* noRecord = message.Find(tag::kBrokerNoRecord);
  if (noRecord && *noRecord != "Y" && *noRecord != "N") return in.Fail(tag::kBrokerNoRecord, *noRecord, "not Y or N");
  const bool hasRecord = size > 0 && !(noRecord && *noRecord == "Y");
  // Sized and zeroed up front, so bytes that no field fills stay zero. ReadMethodFields gets a
  // pointer into this string as well as the call that owns it, so resizing the record there would
  // leave the pointer dangling.
  if (hasRecord) decoded.record.assign(size, '\0');
  if (!ReadMethodFields(in, hasRecord ? decoded.record.data() : nullptr, &decoded)) return false;
  *call = std::move(decoded);
  return true;
}

}  // namespace twap::fix
