// The exchange's rules for the volume and the price of one order, apart from the day's phases:
// lots and minimum volumes (with the odd-lot remainder sold on its own) and the price cage of
// limit orders in continuous trading.
//
// Pure functions of the security and the book; no clock, no locking.
#pragma once

#include <cstdint>
#include <string>

#include "sim/quote_model.h"
#include "sim/scenario.h"

namespace twap::sim {

// The counter's text when `volume` breaks the security's volume rules, otherwise empty.
// `lotBound`: buys and short sells (whole lots above the minimum); other sells may also carry the
// odd-lot remainder of `sellable`: with the volume rules on, whole lots plus the whole odd part
// (250 held: 50, 150 or 250); a remainder below the minimum only all at once.
std::string VolumeRefusal(const SecuritySpec& s, bool lotBound, int64_t volume, int64_t sellable);

// The reference price of the cage: for a buy ask 1, else bid 1, else the last price, else the
// previous close; for a sell bid 1, else ask 1, else the same.
double CageReference(const SecuritySpec& s, const Book& book, bool buy);
// The exchange's text when a limit order at `price` lies outside the cage, otherwise empty. A buy
// may be at most the reference plus the cage (2 %) or ten price steps, whichever is wider; a sell
// at least the reference less the same.
std::string CageRefusal(const SecuritySpec& s, const Book& book, bool buy, double price);

}  // namespace twap::sim
