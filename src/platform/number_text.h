// Figures as traders read them: fixed decimals with a comma between each group of three digits
// of the whole part ("6,981,012.60", "447,700"). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace twap {

// `v` with `decimals` decimals (0 to 6) and the whole part grouped; "-" leads a negative value.
std::string GroupedFixed(double v, int decimals);
// A whole number grouped.
std::string GroupedWhole(int64_t v);
// Shown where a figure does not exist (no limit prices, no ratio without debt).
inline constexpr const char* kNoFigure = "—";
// Money: two decimals, grouped.
inline std::string GroupedMoney(double v) { return GroupedFixed(v, 2); }

}  // namespace twap
