/*
 * Builds the text keys under which orders, positions, quotes and securities are found, and the
 * cancel request for a stored order. The overloads for records read the fields and pass them to
 * the plain functions, so a key made from loose values matches one made from a record.
 */
#include "gateway/store_keys.h"

#include <cstring>

namespace twap {

std::string_view MarketPrefix(char exchange) {
  switch (exchange) {
    case kExchangeShanghai: return "SH";
    case kExchangeShenzhen: return "SZ";
    case kExchangeBeijing: return "BJ";
    default: return "";
  }
}

// An exchange without a prefix leaves just the code, so such exchanges share keys; CodeKey keeps
// them apart by its last character.
std::string MarketKey(std::string_view code, char exchange) {
  std::string key(MarketPrefix(exchange));
  if (code.size() == 5) key += 'H';
  key += code;
  return key;
}

std::string CodeKey(std::string_view code, char exchange) {
  std::string key;
  if (code.size() == 5) key += 'H';
  key += code;
  key += '_';
  key += exchange;
  return key;
}

// The separators keep numbers apart: 1, 23, 4 gives 1_23_4 and 12, 3, 4 gives 12_3_4.
std::string OrderKey(int frontId, int sessionId, int orderRef) {
  return std::to_string(frontId) + "_" + std::to_string(sessionId) + "_" + std::to_string(orderRef);
}

std::string OrderKeyOf(const OrderRecord& order) { return OrderKey(order.m_frontId, order.m_sessionId, order.m_orderRef); }
std::string MarketKeyOf(const PositionRecord& position) { return MarketKey(RawOf(position.m_code), position.m_exchange); }
std::string CodeKeyOf(const QuoteSnapshot& quote) { return CodeKey(RawOf(quote.m_code), quote.m_exchange); }
std::string CodeKeyOf(const SecurityRecord& security) { return CodeKey(RawOf(security.m_code), security.m_exchange); }

CancelRecord CancelOf(const OrderRecord& order) {
  CancelRecord c{};
  c.m_exchange = order.m_exchange;
  c.m_frontId = order.m_frontId;
  c.m_sessionId = order.m_sessionId;
  c.m_orderRef = order.m_orderRef;
  // The copy below takes the whole field, so both sizes must agree.
  static_assert(sizeof c.m_orderSysId == sizeof order.m_orderSysId);
  std::memcpy(c.m_orderSysId, order.m_orderSysId, sizeof c.m_orderSysId);
  c.m_actionFlag = '0';
  return c;
}

}  // namespace twap
