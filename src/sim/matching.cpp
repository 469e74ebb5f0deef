/*
 * Walks the side of the book opposite the order from level 0 outwards, once to count what is on
 * offer and once to take it. Both walks end at the first empty or out-of-limit level, so on an
 * unchanged book they reach the same levels.
 */
#include "sim/matching.h"

#include <algorithm>

namespace twap::sim {

namespace {
bool WithinLimit(bool buy, double price, double limit) {
  if (limit <= 0) return true;
  return buy ? price <= limit + kPriceEpsilon : price >= limit - kPriceEpsilon;
}
}  // namespace

int64_t AvailableVolume(const Book& book, bool buy, double limit, int levels) {
  int64_t total = 0;
  const double* prices = buy ? book.ask : book.bid;
  const int64_t* vols = buy ? book.askVol : book.bidVol;
  for (int i = 0; i < std::min(levels, kLevels); ++i) {
    if (prices[i] <= 0 || !WithinLimit(buy, prices[i], limit)) break;
    total += vols[i];
  }
  return total;
}

std::vector<Fill> TakeLiquidity(Book* book, bool buy, double limit, int64_t volume, int levels) {
  std::vector<Fill> fills;
  double* prices = buy ? book->ask : book->bid;
  int64_t* vols = buy ? book->askVol : book->bidVol;
  for (int i = 0; i < std::min(levels, kLevels) && volume > 0; ++i) {
    if (prices[i] <= 0 || !WithinLimit(buy, prices[i], limit)) break;
    int64_t take = std::min(volume, vols[i]);
    // A level emptied by an earlier order keeps its price, so it is skipped and deeper levels can
    // still fill.
    if (take <= 0) continue;
    vols[i] -= take;
    volume -= take;
    fills.push_back({prices[i], take});
  }
  return fills;
}

}  // namespace twap::sim
