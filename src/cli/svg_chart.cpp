/*
 * Turns a Chart into SVG text by appending elements in painting order: title, bands, value grid,
 * time ticks, frame, then each series with its legend entry. RenderChartSvg settles the axis
 * ranges first, because the mappings x and y are built on them. Points outside the ranges are
 * clamped to the edge of the plot rather than dropped.
 */
#include "cli/svg_chart.h"

#include <algorithm>
#include <cmath>

#include "platform/string_table.h"

namespace twap::cli {

namespace {

// The drawing area inside the viewBox: room on the left for the value labels, below for the time
// labels, above for the title and the legend.
constexpr double kWidth = 760, kHeight = 260;
constexpr double kLeft = 64, kRight = 24, kTop = 44, kBottom = 28;
// Round steps give about six value lines; far more means the axis could not be divided.
constexpr int kMaxGridLines = 50;

std::string TimeLabel(double t) {
  // Rounded to the nearest second, then cut to the minute: 34259.6 becomes 34260 and reads 09:31.
  const int s = static_cast<int>(std::lround(t));
  return StrFormat("%02d:%02d", s / 3600, s / 60 % 60);
}

}  // namespace

// Rounds span / count up to the next of 1, 2, 5 or 10 times its power of ten. For 0 to 37 with
// count 5 the raw step is 7.4 and the power 1; 1, 2 and 5 are too small, so the step is 10.
double AxisStep(double lo, double hi, int count) {
  const double span = hi - lo;
  // The negated test also catches a NaN span, which a plain span <= 0 would let through to log10.
  if (!(span > 0) || count <= 0) return 1;
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10 * power;
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the & that starts an inserted entity is not escaped a second time.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string RenderChartSvg(const Chart& chart) {
  // An empty or reversed range is replaced by 60 seconds here and by one unit on the value axis,
  // to give x and y a width to divide by.
  const double tFrom = chart.tFrom, tTo = chart.tTo > chart.tFrom ? chart.tTo : chart.tFrom + 60;
  double vFrom = chart.vFrom, vTo = chart.vTo > chart.vFrom ? chart.vTo : chart.vFrom + 1;
  const double vStep = AxisStep(vFrom, vTo, 5);
  // Both ends move outward to multiples of the step: 3 to 37 has step 10 and becomes 0 to 40.
  vFrom = std::floor(vFrom / vStep) * vStep;
  vTo = std::ceil(vTo / vStep) * vStep;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  auto x = [&](double t) { return kLeft + (std::clamp(t, tFrom, tTo) - tFrom) / (tTo - tFrom) * plotW; };
  // SVG's y grows downward, so the height is taken off the bottom edge: vFrom lands at 232 and vTo
  // at 44.
  auto y = [&](double v) { return kTop + plotH - (std::clamp(v, vFrom, vTo) - vFrom) / (vTo - vFrom) * plotH; };

  std::string svg = StrFormat(
      "<svg class=\"chart %s\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\">"
      "<title>%s</title>\n",
      HtmlEscape(chart.cssClass).c_str(), kWidth, kHeight, HtmlEscape(chart.title).c_str());
  svg += StrFormat("<text class=\"chart-title\" x=\"%.1f\" y=\"16\">%s</text>\n", kLeft,
                   HtmlEscape(chart.title).c_str());
  for (const ChartBand& b : chart.bands) {
    // Without this test, clamping would leave a band outside the axis as a zero-width rectangle
    // with its label at the edge.
    if (b.to <= tFrom || b.from >= tTo) continue;
    svg += StrFormat("<rect class=\"band\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>"
                     "<text class=\"band-label\" x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                     x(b.from), kTop, x(b.to) - x(b.from), plotH, (x(b.from) + x(b.to)) / 2, kTop + 14,
                     HtmlEscape(b.name).c_str());
  }
  // Value grid and labels. A step below the precision of values that large (a nonsense axis such as
  // -1e17..-1e17) would not move v: the number of lines is bounded.
  int gridLines = 0;
  // The half step of slack keeps the top line when repeated addition has carried v slightly past
  // vTo.
  for (double v = vFrom; v <= vTo + vStep / 2 && gridLines < kMaxGridLines; v += vStep, ++gridLines) {
    svg += StrFormat("<line class=\"grid\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
                     "<text class=\"axis-v\" x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                     kLeft, y(v), kLeft + plotW, y(v), kLeft - 6, y(v) + 4, StrFormat(chart.valueFormat.c_str(), v).c_str());
  }
  // Time labels: every hour, half hour or quarter, whichever gives about six.
  const double span = tTo - tFrom;
  // From 34200 to 54000 the span is 5.5 hours, so ticks are hourly; the first is rounded up to
  // 36000 (10:00) and the last is 15:00.
  const double tStep = span > 4 * 3600 ? 3600 : span > 2 * 3600 ? 1800 : span > 3600 ? 900 : 300;
  for (double t = std::ceil(tFrom / tStep) * tStep; t <= tTo; t += tStep) {
    svg += StrFormat("<line class=\"tick\" x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>"
                     "<text class=\"axis-t\" x=\"%.1f\" y=\"%.1f\">%s</text>\n",
                     x(t), kTop + plotH, x(t), kTop + plotH + 4, x(t), kTop + plotH + 18, TimeLabel(t).c_str());
  }
  svg += StrFormat("<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/>\n", kLeft, kTop, plotW,
                   plotH);
  // Series, and the legend under the title.
  double legendX = kLeft;
  for (const ChartSeries& s : chart.series) {
    const std::string cls = HtmlEscape(s.cssClass);
    if (s.kind == ChartSeries::Kind::kDots) {
      svg += StrFormat("<g class=\"%s\">", cls.c_str());
      for (size_t i = 0; i < s.points.size(); ++i) {
        // A point beyond the end of dotRadius gets radius 3, so the list may be shorter than the
        // points.
        const double r = i < s.dotRadius.size() ? s.dotRadius[i] : 3.0;
        svg += StrFormat("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"%.1f\"/>", x(s.points[i].t), y(s.points[i].v), r);
      }
      svg += "</g>\n";
    } else if (!s.points.empty()) {
      std::string d = StrFormat("M%.1f %.1f", x(s.points[0].t), y(s.points[0].v));
      for (size_t i = 1; i < s.points.size(); ++i) {
        // A step runs level at the old value to the new time; the L that follows is then purely
        // vertical.
        if (s.kind == ChartSeries::Kind::kStep) d += StrFormat(" H%.1f", x(s.points[i].t));
        d += StrFormat(" L%.1f %.1f", x(s.points[i].t), y(s.points[i].v));
      }
      svg += StrFormat("<path class=\"%s\" d=\"%s\"/>\n", cls.c_str(), d.c_str());
    }
    svg += StrFormat("<g class=\"legend %s\"><rect x=\"%.1f\" y=\"24\" width=\"14\" height=\"10\"/>"
                     "<text x=\"%.1f\" y=\"33\">%s</text></g>\n",
                     cls.c_str(), legendX, legendX + 18, HtmlEscape(s.name).c_str());
    // The text width is only estimated, at 7 units per byte of the name: a 10-byte name moves the
    // next entry 96 to the right.
    legendX += 26 + 7.0 * static_cast<double>(s.name.size());
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace twap::cli
