// The colours of the lists' figures, as the market's own screens use them: buys and gains red,
// sells and losses green; everything else in the text colour. GUI thread only.
#pragma once

#include <QBrush>
#include <QColor>
#include <QVariant>
#include <cstdlib>
#include <string>

namespace twap {

inline QColor BuyColour() { return QColor(200, 0, 0); }
inline QColor SellColour() { return QColor(0, 140, 0); }

// A side: `buy` red, otherwise green.
inline QVariant SideBrush(bool buy) { return QBrush(buy ? BuyColour() : SellColour()); }

// A gain or loss figure as shown ("1,234.50", "-12.00"): red above zero, green below, none at zero
// or for a text that is no figure.
inline QVariant GainBrush(const std::string& figure) {
  std::string digits;
  for (char c : figure) {
    if (c != ',') digits += c;
  }
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  if (end == digits.c_str() || v == 0) return {};
  return QBrush(v > 0 ? BuyColour() : SellColour());
}

}  // namespace twap
