/*
 * Turns a strategy's figures into display strings. FigureHeadingIds and FigureTexts return
 * parallel lists of 17 entries matched by index, so a new figure must go into both at the same
 * place, and ListFigureIndexes refers to those positions. The small helpers above them put "-"
 * where an optional is empty. ChildOrderText stands apart and joins settings, cap remainder and
 * slice participation into one text.
 */
#include "ui/main/execution_figure_texts.h"

#include <optional>

#include "platform/number_text.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

// The scale is applied before formatting, so a ratio of 0.1234 with scale 100 and "%.2f%%" gives
// "12.34%". The format must take exactly one double.
std::string Or(const std::optional<double>& v, const char* format, double scale = 1.0) {
  return v ? StrFormat(format, *v * scale) : std::string("-");
}

std::string PriceOr(const std::optional<double>& v, int decimals) { return v ? PriceText(*v, decimals) : std::string("-"); }

// Both parts carry their sign: -300 shares at -1.5 percent give "-300 (-1.50%)". Without a
// percentage the shares stand alone.
std::string DeviationText(const ScheduleDeviation& d) {
  std::string text = StrFormat("%+lld", static_cast<long long>(d.shares));
  if (d.percent) text += StrFormat(" (%+.2f%%)", *d.percent);
  return text;
}

}  // namespace

std::vector<int> FigureHeadingIds() {
  return {kTextFigureArrival,      kTextFigureAverage,      kTextSeriesMarketTwap,  kTextSeriesMarketVwap,
          kTextFigureSlipArrival,  kTextFigureSlipTwap,     kTextFigureSlipVwap,    kTextFigureParticipation,
          kTextFigureFillRatio,    kTextFigureOrders,       kTextFigureCancels,     kTextFigureReplaces,
          kTextFigureCrossed,      kTextFigureFees,         kTextFigureDeviation,   kTextFigurePlannedSoFar,
          kTextFigureMaxShortfall};
}

std::string ChildOrderText(const ChildOrderSettings& c, int64_t capUnsent,
                           const std::vector<std::optional<double>>& sliceParticipation) {
  std::string text = LoadText(kTextChildOrdersHeading);
  if (!c.Any()) {
    text += LoadText(kTextChildOrdersNone);
  } else {
    text += LoadText(kTextChildOrderCapCaption) + " " + std::to_string(c.participationCap) + ", " +
            LoadText(kTextChildOrderTimeCaption) + " " + std::to_string(c.timeVariation) + ", " +
            LoadText(kTextChildOrderSizeCaption) + " " + std::to_string(c.sizeVariation);
  }
  // Tested on the count, not on c.Any(), so a remainder still shows when no child-order setting is
  // in force.
  if (capUnsent > 0) text += "; " + StrFormat(LoadText(kTextShortHeldByCap).c_str(), static_cast<long long>(capUnsent));
  text += "\n" + LoadText(kTextParticipationBySlice);
  for (size_t i = 0; i < sliceParticipation.size(); ++i) {
    // Slices count from 1: the values 0.05 and empty give "1: 5.0%, 2: -".
    text += (i ? ", " : "") + std::to_string(i + 1) + ": " + Or(sliceParticipation[i], "%.1f%%", 100.0);
  }
  return text;
}

std::vector<std::string> FigureTexts(const StrategyFigures& f) {
  const MarketFigures& m = f.market;
  std::optional<double> avg;
  // A price of 0 means nothing traded; leaving the optional empty shows "-" instead of a zero
  // price.
  if (f.avgPrice > 0) avg = f.avgPrice;
  return {PriceOr(m.arrivalPrice, f.priceDecimals),
          PriceOr(avg, f.priceDecimals),
          PriceOr(m.marketTwap, f.priceDecimals),
          PriceOr(m.marketVwap, f.priceDecimals),
          Or(m.slippageArrivalBps, "%.2f"),
          Or(m.slippageTwapBps, "%.2f"),
          Or(m.slippageVwapBps, "%.2f"),
          Or(m.participation, "%.2f%%", 100.0),
          Or(m.fillRatio, "%.2f%%", 100.0),
          std::to_string(f.orders.orders),
          std::to_string(f.orders.cancels),
          std::to_string(f.orders.replaces),
          std::to_string(f.orders.crossed),
          GroupedMoney(f.orders.fees),
          DeviationText(m.deviation),
          std::to_string(m.plannedSoFar),
          std::to_string(m.maxShortfall)};
}

// Every figure but the average price, which the list shows already (column 10).
std::vector<int> ListFigureIndexes() { return {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}; }

}  // namespace twap
