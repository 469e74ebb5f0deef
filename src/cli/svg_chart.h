// A small line chart drawn as inline SVG text, for the day report: a time axis (seconds of the day,
// labelled HH:MM) and a value axis with round steps, shaded bands (the noon break), step and
// straight lines, dots, and a legend. Only what the report draws; no scripting, no external
// resources. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twap::cli {

struct ChartPoint {
  double t = 0;  // seconds of the day
  double v = 0;
};

struct ChartSeries {
  std::string name;      // legend text
  std::string cssClass;  // class of the SVG element (colours come from the page's style sheet)
  enum class Kind { kStep, kLine, kDots } kind = Kind::kLine;
  std::vector<ChartPoint> points;
  std::vector<double> dotRadius;  // kDots: one radius per point (empty: 3)
};

struct ChartBand {
  double from = 0;  // seconds of the day
  double to = 0;
  std::string name;  // shown in the band
};

struct Chart {
  std::string cssClass;  // class of the <svg> element
  std::string title;
  std::string valueFormat = "%.0f";  // printf format of the value axis's labels
  double tFrom = 0, tTo = 0;         // the time axis
  double vFrom = 0, vTo = 0;         // the value axis (widened to round steps)
  std::vector<ChartBand> bands;
  std::vector<ChartSeries> series;
};

// "Round" steps for an axis from lo to hi with about `count` steps: 1, 2 or 5 times a power of ten.
double AxisStep(double lo, double hi, int count);
// The chart as one <svg> element (width 100%, aspect kept by its viewBox).
std::string RenderChartSvg(const Chart& chart);
// Text for HTML: &, <, >, " escaped.
std::string HtmlEscape(const std::string& text);

}  // namespace twap::cli
