// Figures as traders read them: fixed decimals with a comma between each group of three digits
// of the whole part ("6,981,012.60", "447,700"). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace twap {

// `v` with `decimals` decimals (0 to 6, rounded as PriceText rounds) and the whole part grouped;
// "-" leads a negative value.
std::string GroupedFixed(double v, int decimals);
// A whole number grouped.
std::string GroupedWhole(int64_t v);
// Shown where a figure does not exist (no limit prices, no ratio without debt).
inline constexpr const char* kNoFigure = "—";
// Money: two decimals, grouped.
inline std::string GroupedMoney(double v) { return GroupedFixed(v, 2); }

// The decimals every price of a security is shown with, from its price step: 3 for steps finer
// than a cent (0.001 and 0.005: funds, bonds, Hong Kong shares), otherwise 2, also when the step
// is not known (0).
int PriceDecimalsOfTick(double tick);
// A price with `decimals` decimals (clamped to 0..6), halves rounded away from zero, not grouped
// (a price text reads back as a number): "9.42", "9.388", "382.400"; kNoFigure for a value that is
// not a number.
std::string PriceText(double price, int decimals);

}  // namespace twap
