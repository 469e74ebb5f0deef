#include "platform/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace twap {

namespace {
// Inserts the group commas into the digits before the point (or the end) of a formatted number.
std::string Group(std::string text) {
  const size_t first = (!text.empty() && text[0] == '-') ? 1 : 0;
  size_t end = text.find('.');
  if (end == std::string::npos) end = text.size();
  for (size_t at = end; at > first + 3; at -= 3) text.insert(at - 3, 1, ',');
  return text;
}
}  // namespace

std::string GroupedFixed(double v, int decimals) { return Group(PriceText(v, decimals)); }

std::string GroupedWhole(int64_t v) { return Group(std::to_string(v)); }

int PriceDecimalsOfTick(double tick) { return tick > 0 && tick < 0.0095 ? 3 : 2; }

std::string PriceText(double price, int decimals) {
  decimals = std::clamp(decimals, 0, 6);
  if (!std::isfinite(price)) return kNoFigure;  // no figure rather than "nan"
  // A price stored as 9.384999... is the price 9.385: round it a hair away from zero first.
  const double scale = std::pow(10.0, decimals);
  const double scaled = price * scale;
  const double rounded = std::isfinite(scaled) ? std::round(scaled + (scaled >= 0 ? 1e-6 : -1e-6)) / scale : price;
  char buf[400];  // the widest double with six decimals fits
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  std::string text = buf;
  // A value that rounds to zero is shown without its sign.
  if (text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace twap
