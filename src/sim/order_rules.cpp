/*
 * Decides whether one order's volume and price are acceptable, returning the refusal text or an
 * empty string. The two checks are independent of each other and leave the book untouched.
 */
#include "sim/order_rules.h"

#include <algorithm>

#include "sim/matching.h"

namespace twap::sim {

std::string VolumeRefusal(const SecuritySpec& s, bool lotBound, int64_t volume, int64_t sellable) {
  // A lot of 0 would otherwise divide by zero in the remainders below.
  const int64_t lot = std::max(s.lot, 1);
  const bool belowMinimum = s.minimumOrder > 0 && volume < s.minimumOrder;
  if (!belowMinimum && volume % lot == 0) return {};
  if (lotBound) return belowMinimum ? "委托数量低于最小委托数量" : "委托数量不是交易单位的整数倍";
  // Sells: the remainder that is not a whole lot (or below the minimum) goes all at once.
  if (volume == sellable) return {};
  // With a lot of 100 and 370 sellable, 170 passes because both leave 70, while 150 leaves 50 and
  // is refused.
  if (s.volumeRules && !belowMinimum && volume < sellable && volume % lot == sellable % lot) return {};
  return belowMinimum ? "低于最小委托数量的余额须一次性卖出" : "委托数量不是交易单位的整数倍";
}

double CageReference(const SecuritySpec& s, const Book& book, bool buy) {
  const double first = buy ? book.ask[0] : book.bid[0];
  const double second = buy ? book.bid[0] : book.ask[0];
  if (first > 0) return first;
  if (second > 0) return second;
  if (book.last > 0) return book.last;
  return s.preclose;
}

std::string CageRefusal(const SecuritySpec& s, const Book& book, bool buy, double price) {
  if (s.cage <= 0) return {};
  const double ref = CageReference(s, book, buy);
  if (ref <= 0) return {};
  // At a cage of 0.02 and a tick of 0.01, a reference of 3.00 gives max(0.06, 0.10), so buys reach
  // 3.10.
  const double room = std::max(ref * s.cage, 10 * s.tick);
  if (buy && price > ref + room + kPriceEpsilon) return "买入价格高于价格笼子上限";
  if (!buy && price < ref - room - kPriceEpsilon) return "卖出价格低于价格笼子下限";
  return {};
}

}  // namespace twap::sim
