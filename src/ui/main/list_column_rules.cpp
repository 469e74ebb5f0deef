/*
 * Computes starting column widths by dividing a list's width into equal units and adjusting each
 * column by fixed pixels or by a factor. The numbers stand in column order, so a column inserted
 * in a list needs its entry at the same place here.
 */
#include "ui/main/list_column_rules.h"

namespace twap {
namespace {

// u plus a fixed offset per column.
std::vector<int> Offsets(int u, std::initializer_list<int> offsets) {
  std::vector<int> w;
  for (int o : offsets) w.push_back(u + o);
  return w;
}

// u times a factor per column; a factor 0 leaves the column to its need.
std::vector<int> Factors(double u, std::initializer_list<double> factors) {
  std::vector<int> w;
  // The product is cut to whole pixels: a unit of 50 with factor 0.85 gives 42.
  for (double f : factors) w.push_back(static_cast<int>(u * f));
  return w;
}

}  // namespace

std::vector<int> StrategyListWidths(int width) {
  // At 1300 pixels the unit is 100, so the first column gets 90 and the fifth 140.
  return Offsets(width / 13, {-10, 0, 10, 5, 40, 30, -10, 0, 0, 20, 0, 30, 30});
}

std::vector<int> FundListWidths(int width, bool credit) {
  if (credit) return Offsets(width / 17, {0, -10, 30, 30, 30, 20, 80, 30, 30, 50, 0, 0, 0, 30, 30, 70, 70});
  return Offsets(width / 9, {0, -50, 20, 20, 15, 15, -20, -10, -10});
}

std::vector<int> TradesWidths(int width) {
  const int u = width / 8;
  return {u, u, u, u - 20, u, u, u, u};
}

std::vector<int> OrdersWidths(int width) {
  return Offsets(width / 14, {0, 0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 60});
}

std::vector<int> PositionsWidths(int width, bool credit) {
  if (credit) {
    return Factors(width / 19.0, {0.9, 1.6, 1.6, 1.6, 1.6, 1.6, 1.6, 1.6, 1.6, 1.6, 1.8, 1.6, 1.8, 2.2, 2.2, 2.2, 2.2,
                                  1.8, 1.8, 0});
  }
  return Factors(width / 11.0, {0.55, 0.85, 0.85, 1.05, 1.05, 1, 1.05, 1, 1.05, 1.2, 1.2, 0});
}

// Subtracting keeps the sum exact despite the integer division: 1001 pixels give 125 and 876.
std::vector<int> TipsWidths(int width) { return {width / 8, width - width / 8}; }

}  // namespace twap
