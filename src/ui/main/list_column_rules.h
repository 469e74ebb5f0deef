// Width rules of the main window's lists for a list `width` pixels wide (one width per column).
// The column fitter raises each to what its heading and texts need and fits the sum to the list.
#pragma once

#include <vector>

namespace twap {

// Strategy list: u = width / 13.
std::vector<int> StrategyListWidths(int width);
// Fund list: credit 17 columns with u = width / 17, stock 9 columns with u = width / 9.
std::vector<int> FundListWidths(int width, bool credit);
// Account tabs: trades (8), orders (14), positions (stock 12, credit 20), tips (2).
std::vector<int> TradesWidths(int width);
std::vector<int> OrdersWidths(int width);
std::vector<int> PositionsWidths(int width, bool credit);
std::vector<int> TipsWidths(int width);

}  // namespace twap
