// One request or callback of the broker interfaces (gateway/api) as a plain value: what the FIX
// adapter sends over the wire and the FIX server of the simulated broker replays against its
// in-process broker objects.
//
// Contract:
// - A client process holds one FIX session per front address. Every broker API object the
//   program makes over that address is a channel of the session, numbered by the client
//   (`channel`), of one API kind. Requests go client -> broker, callbacks broker -> client.
// - `record` holds the bytes of the method's record (RecordSizeOf(method) bytes, the fixed layout
//   of gateway/api/broker_records.h) or is empty for a null record pointer / a method without
//   one. What crosses the wire is the record's meaningful fields; reserved bytes arrive as zero.
// - `info` is the error record of the callbacks that carry one (hasInfo false: a null pointer).
// - OpenChannel (client -> broker) makes the broker side's API object of `api` and starts it;
//   OnFrontConnected / OnFrontDisconnected(reason) come back on the channel as the broker object
//   says. CloseChannel releases it. Fence / OnFence: a request the broker answers once every
//   callback its objects had queued has been sent (tests use it to wait until the wire is idle).
// - Plain values, no locking: each holder owns its copy. The record's bytes are wiped when a copy
//   is dropped (a login record holds the password).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/api/broker_methods.h"
#include "platform/secret_memory.h"

namespace twap::fix {

// The API object a channel stands for.
enum class BrokerApiKind : char {
  kStockTrader = 'S',
  kCreditTrader = 'C',
  kMarketData = 'M',
  kValueAdded = 'V',
};

// How a method's arguments look.
enum class CallShape {
  kRequest,       // client -> broker: record (may be none), requestId
  kSubscription,  // client -> broker: codes, exchange
  kConnected,     // OnFrontConnected()
  kDisconnected,  // OnFrontDisconnected(reason)
  kResponse,      // (record, info, requestId, isLast)
  kError,         // OnRspError(info, requestId, isLast)
  kReport,        // (record)
  kErrorReport,   // (record, info)
  kFence,         // Fence / OnFence: requestId only
};

// Every method that crosses the wire: the channel's own (open, close, fence), the connection
// callbacks and the methods of the API lists (gateway/api/broker_methods.h), requests first.
// OTHER(name, shape, record type or void) names the methods outside the lists; REQUEST, RESPONSE,
// REPORT and ERROR_REPORT receive the lists' entries (Name, WireName, Record), the method being
// k<WireName>. A name two APIs use with different records has a wire name of its own
// (QueryFunds answers OnRspQueryFunds on a stock channel and OnRspQueryCreditFunds on a credit one).
#define TWAP_BROKER_METHODS(OTHER, REQUEST, RESPONSE, REPORT, ERROR_REPORT)       \
  /* requests */                                                                  \
  OTHER(OpenChannel, kRequest, void)                                              \
  OTHER(CloseChannel, kRequest, void)                                             \
  OTHER(Fence, kFence, void)                                                      \
  OTHER(GetConnectionInfo, kRequest, void)                                        \
  OTHER(SubscribeMarketData, kSubscription, void)                                 \
  OTHER(UnsubscribeMarketData, kSubscription, void)                               \
  TWAP_EVERY_API_METHOD(REQUEST, TWAP_NO_METHOD, TWAP_NO_METHOD, TWAP_NO_METHOD)  \
  /* callbacks */                                                                 \
  OTHER(OnFence, kFence, void)                                                    \
  OTHER(OnFrontConnected, kConnected, void)                                       \
  OTHER(OnFrontDisconnected, kDisconnected, void)                                 \
  OTHER(OnRspError, kError, void)                                                 \
  TWAP_EVERY_API_METHOD(TWAP_NO_METHOD, RESPONSE, REPORT, ERROR_REPORT)

enum class BrokerMethod : int {
#define TWAP_BROKER_METHOD_ENUM(name, shape, record) k##name,
#define TWAP_BROKER_LISTED_METHOD_ENUM(Name, WireName, Record) k##WireName,
  TWAP_BROKER_METHODS(TWAP_BROKER_METHOD_ENUM, TWAP_BROKER_LISTED_METHOD_ENUM, TWAP_BROKER_LISTED_METHOD_ENUM,
                      TWAP_BROKER_LISTED_METHOD_ENUM, TWAP_BROKER_LISTED_METHOD_ENUM)
#undef TWAP_BROKER_METHOD_ENUM
#undef TWAP_BROKER_LISTED_METHOD_ENUM
      kCount
};

struct BrokerCall {
  BrokerApiKind api = BrokerApiKind::kStockTrader;
  int channel = 0;
  BrokerMethod method = BrokerMethod::kOpenChannel;
  int requestId = 0;
  bool isLast = true;
  bool hasInfo = false;
  RspInfo info{};
  // A login record holds a password: every copy is wiped when it goes.
  WipedString record;
  // SubscribeMarketData / UnsubscribeMarketData: the codes (no leading 'H') and the exchange.
  std::vector<std::string> codes;
  char exchange = 0;
  // OnFrontDisconnected: the reason; OpenChannel: the private stream mode (SubscribePrivateStream).
  int reason = 0;
};

CallShape ShapeOf(BrokerMethod method);
// Bytes of the method's record; 0 for a method without one.
size_t RecordSizeOf(BrokerMethod method);
// "InsertOrder", "OnOrderReport" ... (for log lines and errors); "?" out of range.
const char* NameOf(BrokerMethod method);
// True for a request (client -> broker), false for a callback.
bool IsRequest(BrokerMethod method);

// The record of a call as its type (zero-filled when the call has none or its size differs).
template <class Record>
Record RecordOf(const BrokerCall& call) {
  Record r{};
  if (call.record.size() == sizeof(Record)) std::memcpy(&r, call.record.data(), sizeof(Record));
  return r;
}
template <class Record>
void SetRecord(BrokerCall& call, const Record* record) {
  if (record) {
    call.record.assign(reinterpret_cast<const char*>(record), sizeof(Record));
  } else {
    call.record.clear();
  }
}

}  // namespace twap::fix
