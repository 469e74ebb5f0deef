/*
 * Looks up a broker method's argument shape, record size, name and direction in a constant table.
 * The table expands from the same macro list as the BrokerMethod enum, so a method's value is its
 * index, and the lookups check the range before indexing.
 */
#include "fix_adapter/broker_call.h"

#include <type_traits>

namespace twap::fix {

namespace {

template <class T>
constexpr size_t SizeOfRecord() {
  // The untaken branch is discarded at compile time, so sizeof is not applied to void.
  if constexpr (std::is_void_v<T>) {
    return 0;
  } else {
    return sizeof(T);
  }
}

struct MethodInfo {
  const char* name;
  CallShape shape;
  size_t recordSize;
};

constexpr MethodInfo kMethods[] = {
#define TWAP_BROKER_METHOD_INFO(name, shape, record) {#name, CallShape::shape, SizeOfRecord<record>()},
#define TWAP_REQUEST_INFO(Name, WireName, Record) TWAP_BROKER_METHOD_INFO(WireName, kRequest, Record)
#define TWAP_RESPONSE_INFO(Name, WireName, Record) TWAP_BROKER_METHOD_INFO(WireName, kResponse, Record)
#define TWAP_REPORT_INFO(Name, WireName, Record) TWAP_BROKER_METHOD_INFO(WireName, kReport, Record)
#define TWAP_ERROR_REPORT_INFO(Name, WireName, Record) TWAP_BROKER_METHOD_INFO(WireName, kErrorReport, Record)
    TWAP_BROKER_METHODS(TWAP_BROKER_METHOD_INFO, TWAP_REQUEST_INFO, TWAP_RESPONSE_INFO, TWAP_REPORT_INFO,
                        TWAP_ERROR_REPORT_INFO)
#undef TWAP_BROKER_METHOD_INFO
#undef TWAP_REQUEST_INFO
#undef TWAP_RESPONSE_INFO
#undef TWAP_REPORT_INFO
#undef TWAP_ERROR_REPORT_INFO
};
// Compares only the counts; matching order comes from the shared list.
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == static_cast<size_t>(BrokerMethod::kCount));

bool InRange(BrokerMethod m) { return static_cast<int>(m) >= 0 && m < BrokerMethod::kCount; }

}  // namespace

// An out-of-range value also gives kRequest, while IsRequest is false for it.
CallShape ShapeOf(BrokerMethod method) {
  return InRange(method) ? kMethods[static_cast<int>(method)].shape : CallShape::kRequest;
}
size_t RecordSizeOf(BrokerMethod method) {
  return InRange(method) ? kMethods[static_cast<int>(method)].recordSize : 0;
}
const char* NameOf(BrokerMethod method) { return InRange(method) ? kMethods[static_cast<int>(method)].name : "?"; }
// Relies on OnFence staying the first callback in the list: a request placed after it would count
// as a callback.
bool IsRequest(BrokerMethod method) { return InRange(method) && method < BrokerMethod::kOnFence; }

}  // namespace twap::fix
