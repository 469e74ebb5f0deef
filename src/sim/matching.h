// Matching of one order against a level-1 book: a buy takes the ask levels in price order, a sell
// the bid levels, each at the level's price and up to its volume, never beyond the order's limit
// price. Taking depletes the given book (the working copy of the current snapshot), so two orders
// arriving before the next snapshot share its volumes.
//
// Pure functions; no locking, no clock.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/quote_model.h"

namespace twap::sim {

struct Fill {
  double price = 0;
  int64_t volume = 0;
};

inline constexpr double kPriceEpsilon = 1e-6;

// Volume the opposite side offers within `limit` (limit <= 0: any price) over the first `levels` levels.
int64_t AvailableVolume(const Book& book, bool buy, double limit, int levels);
// Takes up to `volume` from the opposite side of `book` within `limit` over the first `levels`
// levels; returns the fills in price order and lowers the taken levels' volumes.
std::vector<Fill> TakeLiquidity(Book* book, bool buy, double limit, int64_t volume, int levels);

}  // namespace twap::sim
