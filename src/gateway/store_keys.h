// Keys of the store's maps.
//
// MarketKey: "SH" / "SZ" / "BJ" for exchange '1' / '2' / '4' (nothing for any other code), "H" when
// the code has exactly 5 characters, then the code (SH600000, SZH00700).
// CodeKey: "H" when the code has exactly 5 characters, the code, "_", the exchange character
// (600000_1, H00700_2).
// OrderKey: front number, session number and order reference in decimal joined by "_".
//
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "gateway/api/broker_records.h"

namespace twap {

// "SH", "SZ", "BJ" or "" for an exchange code character.
std::string_view MarketPrefix(char exchange);
std::string MarketKey(std::string_view code, char exchange);
std::string CodeKey(std::string_view code, char exchange);
std::string OrderKey(int frontId, int sessionId, int orderRef);

// The keys of stored records (the code and exchange fields of the record itself).
std::string OrderKeyOf(const OrderRecord& order);
std::string MarketKeyOf(const PositionRecord& position);
std::string CodeKeyOf(const QuoteSnapshot& quote);
std::string CodeKeyOf(const SecurityRecord& security);

// The cancel request naming a stored order: its exchange, front, session, order reference and
// exchange order number, action flag '0' (delete); the cancel's own reference is left 0.
CancelRecord CancelOf(const OrderRecord& order);

}  // namespace twap
