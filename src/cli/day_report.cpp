/*
 * Turns the text records of a run's report and fills into one HTML page with its style and SVG
 * charts inline. ParseReportRecords and ParseFillsLines read the JSON and the CSV into maps from
 * field name to text; DayReportOfRun sends a live run through the same two parsers and adds the
 * slices and plans as typed maps. RenderDayReport writes the account summary and then a
 * StrategySection per record, which draws its charts from PlannedCurve and FillsOf. Values stay
 * text until Number converts them where they are used, so a missing figure remains distinct from
 * zero.
 */
#include "cli/day_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "cli/progress_display.h"
#include "cli/svg_chart.h"
#include "engine/pacing_schedule.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/install_paths.h"
#include "platform/string_table.h"

namespace twap::cli {

namespace {

// The noon break of the exchanges, shaded on every chart.
constexpr double kNoonFrom = 11 * 3600 + 30 * 60, kNoonTo = 13 * 3600;

// Accepts a field only when its whole text is one finite number: missing, empty, "12abc" and "nan"
// all give nullopt. The caller then decides what absence means: sums take value_or(0), while Fmt
// prints a dash.
std::optional<double> Number(const ReportFields& f, const std::string& key) {
  auto it = f.find(key);
  if (it == f.end() || it->second.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(it->second.c_str(), &end);
  if (end == it->second.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// An absent field and an empty one look the same here; code that must tell them apart asks the map
// with count().
std::string Text(const ReportFields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? std::string() : it->second;
}

// "HH:MM:SS" to seconds of the day; negative when it is not a time.
double SecondsOf(const std::string& hhmmss) {
  // tail is there to be left unread: in "09:30:00.5" the point after the seconds fills it, sscanf
  // returns 4 instead of 3 and the text is refused.
  int h = 0, m = 0, s = 0;
  char tail = 0;
  // Two digits at most a field, and each in its range: a time out of the day would stretch the
  // charts' time axis without bound.
  if (std::sscanf(hhmmss.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return -1;
  // Second 60 is let through for a leap second. "10:15:30" gives 10 * 3600 + 15 * 60 + 30 = 36930.
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return -1;
  return h * 3600.0 + m * 60.0 + s;
}

// Goes through the clock text so that schedule ticks land on the same seconds-of-day axis as the
// fills' times, which are read by the same SecondsOf. The date is dropped on the way.
double SecondsOfTicks(int64_t ticks) { return SecondsOf(FormatLocal(ticks, "%H:%M:%S")); }

// Skips blanks; returns false at the end of the text.
bool SkipBlanks(const std::string& s, size_t* at) {
  while (*at < s.size() && (s[*at] == ' ' || s[*at] == '\n' || s[*at] == '\r' || s[*at] == '\t')) ++*at;
  return *at < s.size();
}

// A JSON string starting at the quote at *at; false when unterminated.
bool ReadString(const std::string& s, size_t* at, std::string* out) {
  // Puts the unescaped text into *out. *at moves behind the closing quote only on success; on
  // failure it still points at the opening quote.
  out->clear();
  for (size_t i = *at + 1; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char e = s[++i];
      if (e == 'u' && i + 4 < s.size()) {
        // \uXXXX: the report writes control bytes so; a code point is put back as UTF-8.
        const unsigned long cp = std::strtoul(s.substr(i + 1, 4).c_str(), nullptr, 16);
        // Stops on the last hex digit; the loop's own increment steps past it.
        i += 4;
        if (cp < 0x80) {
          *out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          *out += static_cast<char>(0xC0 | (cp >> 6));
          *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          *out += static_cast<char>(0xE0 | (cp >> 12));
          *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          *out += static_cast<char>(0x80 | (cp & 0x3F));
        }
      } else {
        *out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
      }
    } else if (s[i] == '"') {
      *at = i + 1;
      return true;
    } else {
      *out += s[i];
    }
  }
  return false;
}

// `format` must take exactly one double. The dash keeps an unknown figure from being read as a
// real 0.00.
std::string Fmt(std::optional<double> v, const char* format, const char* absent = "–") {
  return v ? StrFormat(format, *v) : std::string(absent);
}

// `key` is the field name looked up in the record, and `format` must take one double because it
// goes to Fmt. `formula` is escaped when the row is written, but `label` and `anchor` are inserted
// as they are and so must already be valid HTML.
struct FigureRow {
  const char* key;
  const char* label;
  const char* format;
  const char* formula;
  const char* anchor;  // section of the figures' documentation
};

// The report's figures in the order the page shows them, with their formulas.
const FigureRow kFigureRows[] = {
    {"planned", "Planned", "%.0f", "the sum of the slice totals", "the-figures"},
    {"ordered", "Ordered", "%.0f", "volume sent in orders", "the-figures"},
    {"traded", "Traded", "%.0f", "volume traded (earlier today's included when the strategy continued)", "the-figures"},
    {"traded_before", "Traded before this run", "%.0f", "traded earlier today, as the broker's orders of the day say", "the-figures"},
    {"fill_ratio", "Fill ratio", "%.4f", "traded / planned", "the-figures"},
    {"avg_price", "Average price", "%.4f", "traded amount / traded volume", "the-figures"},
    {"arrival_price", "Arrival price", "%.4f", "the last price at or before the run start", "the-figures"},
    {"market_twap", "Market TWAP", "%.4f", "Σ price × time it stood / Σ time, over the measured time", "the-figures"},
    {"market_vwap", "Market VWAP", "%.4f", "Σ Δturnover / Σ Δvolume between snapshots in the measured time", "the-figures"},
    {"slippage_arrival_bps", "Slippage vs arrival (bps)", "%.2f", "buy: (average − arrival) / arrival × 10 000; sell: (arrival − average) / arrival × 10 000", "the-figures"},
    {"slippage_bps", "Slippage vs TWAP (bps)", "%.2f", "buy: (average − TWAP) / TWAP × 10 000; sell: (TWAP − average) / TWAP × 10 000", "the-figures"},
    {"slippage_vwap_bps", "Slippage vs VWAP (bps)", "%.2f", "buy: (average − VWAP) / VWAP × 10 000; sell: (VWAP − average) / VWAP × 10 000", "the-figures"},
    {"participation", "Participation", "%.4f", "traded in this run / market volume in the measured time", "the-figures"},
    {"orders", "Orders", "%.0f", "orders the strategy sent", "the-figures"},
    {"cancels", "Cancels", "%.0f", "of those, orders that ended cancelled (wholly or in part)", "the-figures"},
    {"replaces", "Re-places", "%.0f", "orders that re-placed a cancelled remainder", "the-figures"},
    {"crossed", "Crossed the spread", "%.0f", "orders that could trade at once against the quotation they were priced from", "the-figures"},
    {"fees", "Fees", "%.2f", "Σ max(minimum, amount × commission) + amount × transfer fee (+ stamp tax on sells)", "the-figures"},
    {"offset", "Owed to the schedule at the end", "%.0f", "the strategy's offset", "the-figures"},
    {"max_schedule_shortfall", "Largest schedule shortfall", "%.0f", "max(planned so far − traded), as each scheduled order came due and at the end", "the-schedule"},
};

// Fields of a record that are shown in its heading, not among the figures.
// Fields the heading shows (the child-order ones only for a strategy that uses a setting).
const std::set<std::string> kHeadingFields = {
    "id", "code", "direction", "state", "participation_cap", "time_variation", "size_variation", "seed",
    "cap_unsent", "slice_participation"};

// The child-order settings under the heading, for a strategy that uses one (nothing otherwise).
std::string ChildOrderLine(const ReportFields& r) {
  // Settings that are missing count as 0, so a report without these fields gives the same empty
  // line as one that has them switched off.
  const int cap = static_cast<int>(Number(r, "participation_cap").value_or(0));
  const int time = static_cast<int>(Number(r, "time_variation").value_or(0));
  const int size = static_cast<int>(Number(r, "size_variation").value_or(0));
  if (cap == 0 && time == 0 && size == 0) return "";
  std::string line = StrFormat("Child orders: participation cap %d %%, time variation ±%d %%, size variation ±%d %%",
                               cap, time, size);
  // The seed is copied as text: passing a long one through a double would round its digits.
  if (r.count("seed")) line += ", seed " + Text(r, "seed");
  const double unsent = Number(r, "cap_unsent").value_or(0);
  if (unsent > 0) line += StrFormat("; %.0f left unsent by the cap", unsent);
  if (r.count("slice_participation")) line += "; participation by slice " + Text(r, "slice_participation");
  return "<p class=\"subtitle\">" + HtmlEscape(line) + "</p>\n";
}

// The class names are a contract with the markup: "planned", "traded", "market", "vwap", "twap"
// and "fills" are the series names StrategySection hands to the charts, and "worse" and "better"
// come from SlippageClass, so renaming one side alone loses the colours. The sheet is inserted as
// a "%s" argument, not as part of a format, which is why its percent signs stand single. The print
// rules start each strategy on a new page.
const char* kStyle = R"CSS(
:root { --planned: #1f4e8c; --traded: #e07b00; --market: #7a7a7a; --vwap: #2a9d8f; --twap: #c0392b; }
body { font-family: "Noto Sans CJK SC", "Noto Sans", "DejaVu Sans", sans-serif; color: #1d1d1d; margin: 24px auto;
       max-width: 1000px; padding: 0 16px; font-size: 14px; line-height: 1.4; }
h1 { font-size: 22px; margin: 0 0 4px; } h2 { font-size: 18px; margin: 28px 0 6px; border-bottom: 2px solid #1f4e8c; }
.subtitle { color: #555; margin-bottom: 16px; }
table { border-collapse: collapse; width: 100%; margin: 8px 0; }
th, td { border-bottom: 1px solid #ddd; padding: 3px 6px; text-align: right; white-space: nowrap; }
th:first-child, td:first-child, td.text, th.text { text-align: left; }
td.formula { text-align: left; white-space: normal; color: #555; font-size: 12px; }
.cards { display: flex; flex-wrap: wrap; gap: 8px; margin: 8px 0 16px; }
.card { border: 1px solid #ccd6e4; border-radius: 6px; padding: 6px 12px; min-width: 130px; }
.card .label { color: #555; font-size: 12px; } .card .value { font-size: 18px; font-weight: 600; }
.worse { color: #b03a2e; } .better { color: #1e7a46; }
svg.chart { width: 100%; height: auto; display: block; margin: 4px 0; font-size: 12px; }
svg .frame { fill: none; stroke: #999; } svg .grid { stroke: #e4e4e4; } svg .tick { stroke: #999; }
svg .band { fill: #ececec; } svg .band-label { fill: #888; text-anchor: middle; font-size: 11px; }
svg .axis-v { text-anchor: end; fill: #444; } svg .axis-t { text-anchor: middle; fill: #444; }
svg .chart-title { font-weight: 600; fill: #222; font-size: 13px; }
svg path { fill: none; stroke-width: 2; }
svg path.planned { stroke: var(--planned); stroke-width: 5; stroke-opacity: 0.45; } svg path.traded { stroke: var(--traded); stroke-width: 1.6; }
svg path.market { stroke: var(--market); stroke-width: 1.2; } svg path.vwap { stroke: var(--vwap); }
svg path.twap { stroke: var(--twap); stroke-dasharray: 6 4; }
svg g.fills circle { fill: var(--traded); fill-opacity: 0.75; stroke: #fff; stroke-width: 0.6; }
svg .legend.planned rect { fill: var(--planned); } svg .legend.traded rect, svg .legend.fills rect { fill: var(--traded); }
svg .legend.market rect { fill: var(--market); } svg .legend.vwap rect { fill: var(--vwap); }
svg .legend.twap rect { fill: var(--twap); } svg .legend text { fill: #333; }
section.strategy { margin-bottom: 12px; }
a { color: #1f4e8c; } .note { color: #666; font-size: 12px; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; line-height: 1.25; }
  h2 { margin-top: 0; font-size: 13pt; }
  th, td { padding: 1px 4px; }
  svg.chart { margin: 0; }
  h2 { break-after: avoid; page-break-after: avoid; }
  section.strategy { break-before: page; page-break-before: always; }
  svg.chart, table, .cards { break-inside: avoid; page-break-inside: avoid; }
  a { color: inherit; text-decoration: none; }
  td.formula { font-size: 7.5pt; }
}
)CSS";

// Class for a slippage figure: positive is worse for the strategy.
const char* SlippageClass(std::optional<double> bps) {
  // The results begin with a blank because they are appended to the class "value", as in "value
  // worse". Zero and a missing figure get no colour.
  if (!bps) return "";
  return *bps > 0 ? " worse" : *bps < 0 ? " better" : "";
}

// prices, radius and cumulative grow together, one entry for each fill that is kept, so radius[i]
// belongs to prices[i]. market and vwap can be shorter, since a fill may carry no quotation.
struct StrategyFills {
  std::vector<ChartPoint> prices, market, vwap, cumulative;
  std::vector<double> radius;
};

// Takes two passes over the fills: the largest volume of the strategy has to be known before the
// first dot can be sized. The cumulative curve starts from tradedBefore, so it shows the day's
// total and not just this run's.
StrategyFills FillsOf(const DayReportInput& input, const std::string& id, double tradedBefore) {
  StrategyFills out;
  double traded = tradedBefore;
  // Starting at 1 keeps the division in the radius valid when no volume of the strategy is above
  // zero.
  double largest = 1;
  for (const ReportFields& f : input.fills) {
    if (Text(f, "strategy") == id) largest = std::max(largest, Number(f, "volume").value_or(0));
  }
  for (const ReportFields& f : input.fills) {
    if (Text(f, "strategy") != id) continue;
    const double t = SecondsOf(Text(f, "time"));
    const std::optional<double> price = Number(f, "price"), volume = Number(f, "volume");
    // A fill without a valid time, price or volume is left out of all the curves, and also out of
    // the fill count printed under the figures.
    if (t < 0 || !price || !volume) continue;
    out.prices.push_back({t, *price});
    // The square root makes the dot grow more slowly than the volume. With a largest fill of 400,
    // a fill of 100 gets 2 + 4 * sqrt(0.25) = 4, and the largest itself gets 6.
    out.radius.push_back(2.0 + 4.0 * std::sqrt(*volume / largest));
    if (auto last = Number(f, "market_last")) out.market.push_back({t, *last});
    if (auto vwap = Number(f, "market_vwap")) out.vwap.push_back({t, *vwap});
    traded += *volume;
    out.cumulative.push_back({t, traded});
  }
  return out;
}

// The schedule's cumulative volume: a point after each scheduled order of `plan`, or without one
// of the pacing rule's walk over the slices.
std::vector<ChartPoint> PlannedCurve(const std::vector<TimeSlice>& slices, const std::vector<PlannedOrder>* plan,
                                     double* tFrom, double* tTo) {
  // The slices are copied into the form PlannedOrders takes, with the slice's whole volume still
  // to send, so the curve shows the full schedule and not what remains of it.
  std::vector<SlicePlan> plans;
  for (const TimeSlice& s : slices) {
    SlicePlan p;
    p.start = s.start;
    p.end = s.end;
    p.volumeToSend = s.totalVolume;
    p.orderVolume = s.orderVolume;
    p.maxOrderVolume = s.maxOrderVolume;
    plans.push_back(p);
  }
  // The first element supplies both the left end of the time axis and the starting moment of the
  // walk, so the earliest slice must come first whatever order the caller's list has.
  std::sort(plans.begin(), plans.end(), [](const SlicePlan& a, const SlicePlan& b) { return a.start < b.start; });
  std::vector<ChartPoint> curve;
  // Returning here leaves *tFrom and *tTo as they were, which lets the caller notice that no
  // schedule set them.
  if (plans.empty()) return curve;
  *tFrom = std::min(*tFrom, SecondsOfTicks(plans.front().start));
  // Looks at every slice, since sorting by start does not promise that the last one also ends
  // last.
  for (const SlicePlan& p : plans) *tTo = std::max(*tTo, SecondsOfTicks(p.end));
  double sum = 0;
  curve.push_back({SecondsOfTicks(plans.front().start), 0});
  // A plan that is present but empty is still used as given: the curve is then its starting point
  // alone, with no fallback to the pacing rule. The orders are not sorted here, so they must
  // already be in order of due time for the curve to run forward.
  for (const PlannedOrder& o : plan ? *plan : PlannedOrders(plans, plans.front().start)) {
    sum += static_cast<double>(o.volume);
    curve.push_back({SecondsOfTicks(o.due), sum});
  }
  return curve;
}

std::string StrategySection(const DayReportInput& input, const ReportFields& r) {
  const std::string id = Text(r, "id");
  const std::string code = Text(r, "code");
  const double planned = Number(r, "planned").value_or(0);
  const double tradedBefore = Number(r, "traded_before").value_or(0);
  const int state = static_cast<int>(Number(r, "state").value_or(0));
  // The section's id is the target of the "#strategy-" links in the summary table of
  // RenderDayReport; the two spellings must stay equal.
  std::string html = StrFormat("<section class=\"strategy\" id=\"strategy-%s\">\n<h2>Strategy %s · %s · %s · %s</h2>\n",
                               HtmlEscape(id).c_str(), HtmlEscape(id).c_str(), HtmlEscape(code).c_str(),
                               HtmlEscape(Text(r, "direction")).c_str(), StateKey(state));
  html += ChildOrderLine(r);

  // The range starts inside out so that the first min and max replace both ends. If it is still
  // inverted after the schedule and the fills, neither gave a time.
  double tFrom = 1e9, tTo = -1e9;
  std::vector<ChartPoint> plannedCurve;
  auto slices = input.slices.find(std::atoi(id.c_str()));
  auto plan = input.plans.find(std::atoi(id.c_str()));
  // The planned curve needs the strategy's slices; an exact plan only refines it. A plan without
  // slices is not drawn.
  if (slices != input.slices.end()) {
    plannedCurve = PlannedCurve(slices->second, plan != input.plans.end() ? &plan->second : nullptr, &tFrom, &tTo);
  }
  StrategyFills fills = FillsOf(input, id, tradedBefore);
  // Fills may lie outside the schedule, so they can widen the axis beyond the slices.
  for (const ChartPoint& p : fills.prices) {
    tFrom = std::min(tFrom, p.t);
    tTo = std::max(tTo, p.t);
  }
  if (tFrom > tTo) {  // neither a schedule nor a fill: the trading day
    tFrom = 9 * 3600 + 30 * 60;
    tTo = 15 * 3600;
  }
  // Widens the axis outwards to whole quarter hours (900 s). A first time of 09:37:10 is 34630,
  // which goes down to 38 * 900 = 34200, or 09:30; a last time of 14:52:00 is 53520, which goes up
  // to 60 * 900 = 54000, or 15:00.
  tFrom = std::floor(tFrom / 900) * 900;
  tTo = std::ceil(tTo / 900) * 900;
  const std::vector<ChartBand> noon = {{kNoonFrom, kNoonTo, "noon break"}};

  // The schedule against what traded.
  Chart schedule;
  schedule.cssClass = "schedule";
  schedule.title = "Schedule and traded volume (shares)";
  schedule.tFrom = tFrom;
  schedule.tTo = tTo;
  schedule.vFrom = 0;
  // The last cumulative value stands for the whole traded curve because volumes add up. The 1.0
  // gives the axis a height when nothing was planned or traded.
  schedule.vTo = std::max({planned, fills.cumulative.empty() ? 0.0 : fills.cumulative.back().v, 1.0});
  schedule.bands = noon;
  if (!plannedCurve.empty()) {
    // Carries the final level to the right edge; without this point the line would end at the last
    // scheduled order.
    plannedCurve.push_back({tTo, plannedCurve.back().v});
    schedule.series.push_back({"planned", "planned", ChartSeries::Kind::kStep, plannedCurve, {}});
  }
  // The starting point at the volume traded before this run is there even without fills, so back()
  // below has an element and the curve becomes a flat line.
  std::vector<ChartPoint> tradedCurve = {{tFrom, tradedBefore}};
  tradedCurve.insert(tradedCurve.end(), fills.cumulative.begin(), fills.cumulative.end());
  tradedCurve.push_back({tTo, tradedCurve.back().v});
  schedule.series.push_back({"traded", "traded", ChartSeries::Kind::kStep, tradedCurve, {}});
  html += RenderChartSvg(schedule);

  // The fills over the market's price, with the market's running VWAP and its TWAP.
  Chart prices;
  prices.cssClass = "fills";
  prices.title = "Fills over the market's last price, VWAP and TWAP";
  prices.valueFormat = "%.2f";
  prices.tFrom = tFrom;
  prices.tTo = tTo;
  prices.bands = noon;
  double lo = 1e300, hi = -1e300;
  auto widen = [&](const std::vector<ChartPoint>& pts) {
    for (const ChartPoint& p : pts) {
      lo = std::min(lo, p.v);
      hi = std::max(hi, p.v);
    }
  };
  widen(fills.prices);
  widen(fills.market);
  widen(fills.vwap);
  const std::optional<double> twap = Number(r, "market_twap");
  // Only the value of this point matters: widen reads v, and the time 0 does not reach the chart.
  if (twap) widen({{0, *twap}});
  // Still inverted means there was no price, quotation or TWAP at all; an axis from 0 to 1 stands
  // in so that the empty chart has a valid range.
  if (lo > hi) {
    lo = 0;
    hi = 1;
  }
  // Leaves 8 % of the span free above and below, but at least 0.05 % of the top price, so a single
  // price still gets a range. Prices from 10.00 to 10.50 give a pad of 0.04 and an axis from 9.96
  // to 10.54; a lone 10.00 gives 0.005 and 9.995 to 10.005.
  const double pad = std::max((hi - lo) * 0.08, hi * 0.0005);
  prices.vFrom = lo - pad;
  prices.vTo = hi + pad;
  prices.series.push_back({"market last", "market", ChartSeries::Kind::kStep, fills.market, {}});
  prices.series.push_back({"market VWAP", "vwap", ChartSeries::Kind::kLine, fills.vwap, {}});
  // The TWAP is one figure for the run, so it is drawn as a level line from the first fill to the
  // last. Without fills there are no ends to draw it between.
  if (twap && !fills.prices.empty()) {
    prices.series.push_back(
        {"market TWAP", "twap", ChartSeries::Kind::kLine, {{fills.prices.front().t, *twap}, {fills.prices.back().t, *twap}}, {}});
  }
  prices.series.push_back({"fills", "fills", ChartSeries::Kind::kDots, fills.prices, fills.radius});
  html += RenderChartSvg(prices);

  // The figures.
  html += "<table class=\"figures\"><tr><th>Figure</th><th>Value</th><th class=\"text\">Formula</th></tr>\n";
  // Collects the keys that have their place on the page, so that the loop after the table of known
  // figures prints just the rest.
  std::set<std::string> shown = kHeadingFields;
  for (const FigureRow& row : kFigureRows) {
    shown.insert(row.key);
    // A figure the report lacks, or wrote as null, gets no row. One that is present but not a
    // number gets a row with a dash.
    if (!r.count(row.key)) continue;
    const std::optional<double> v = Number(r, row.key);
    // Matches the three slippage keys by their common part; the other figures have no better or
    // worse direction and stay uncoloured.
    const bool slippage = std::string(row.key).find("slippage") != std::string::npos;
    html += StrFormat("<tr><td><a href=\"%s#%s\">%s</a></td><td class=\"value%s\">%s</td><td class=\"formula\">%s</td></tr>\n",
                      HtmlEscape(input.figuresDoc).c_str(), row.anchor, row.label,
                      slippage ? SlippageClass(v) : "", Fmt(v, row.format).c_str(), HtmlEscape(row.formula).c_str());
  }
  // Fields the page does not know yet are shown as the report has them.
  for (const auto& [key, value] : r) {
    // A field added to the report therefore appears by itself, under its raw key, until it gets a
    // row in kFigureRows or a place in kHeadingFields.
    if (shown.count(key)) continue;
    html += StrFormat("<tr><td>%s</td><td class=\"value\">%s</td><td class=\"formula\"></td></tr>\n",
                      HtmlEscape(key).c_str(), HtmlEscape(value).c_str());
  }
  html += "</table>\n";
  html += StrFormat("<p class=\"note\">%zu fills; the market's figures are those of the quotations the run received. "
                    "Figures and formulas: <a href=\"%s\">execution figures</a>.</p>\n</section>\n",
                    fills.prices.size(), HtmlEscape(input.figuresDoc).c_str());
  return html;
}

}  // namespace

// Reads the shape the report has, not JSON in general: flat objects in the list after
// "strategies", with strings, bare values and lists of numbers as their values. *records is
// emptied first, and after a failure it may still hold the records read so far. *error is written
// only on failure.
bool ParseReportRecords(const std::string& json, std::vector<ReportFields>* records, std::string* error) {
  records->clear();
  size_t at = json.find("\"strategies\"");
  if (at == std::string::npos || (at = json.find('[', at)) == std::string::npos) {
    *error = "no \"strategies\" list";
    return false;
  }
  ++at;
  // Ends at the closing bracket or at the end of the text; the check after the loop tells the two
  // apart.
  while (SkipBlanks(json, &at) && json[at] != ']') {
    // Commas are skipped, not checked, so a doubled or trailing one is accepted.
    if (json[at] == ',') {
      ++at;
      continue;
    }
    if (json[at] != '{') {
      *error = StrFormat("a record expected at offset %zu", at);
      return false;
    }
    ++at;
    ReportFields fields;
    while (SkipBlanks(json, &at) && json[at] != '}') {
      if (json[at] == ',') {
        ++at;
        continue;
      }
      std::string key, value;
      // Each test moves `at` forward and the first that fails stops the chain, so the offset in
      // the message is where reading got stuck.
      if (json[at] != '"' || !ReadString(json, &at, &key) || !SkipBlanks(json, &at) || json[at] != ':') {
        *error = StrFormat("a field name expected at offset %zu", at);
        return false;
      }
      ++at;
      if (!SkipBlanks(json, &at)) break;
      if (json[at] == '"') {
        if (!ReadString(json, &at, &value)) break;
      } else if (json[at] == '[') {
        // A list of numbers (the participation per slice): kept as the report writes it.
        const size_t end = json.find(']', at);
        if (end == std::string::npos) break;
        // The extra 1 takes in the closing bracket, so a list such as [0.1, 0.2] is stored with
        // both brackets and printed that way.
        value = json.substr(at, end + 1 - at);
        at = end + 1;
      } else {
        // A bare value has no closing mark of its own, so the next comma, brace or line end bounds
        // it. That character is not consumed: the loop above still needs to see a closing brace to
        // finish the record.
        const size_t end = json.find_first_of(",}\n", at);
        if (end == std::string::npos) break;
        value = json.substr(at, end - at);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        // Must come before the null test: its `continue` would otherwise read the same value again
        // as a field name.
        at = end;
        // A null is not stored, so count() and Number treat it just like a field the report never
        // had.
        if (value == "null") continue;
      }
      // If a name occurs twice in a record, the later value wins.
      fields[key] = value;
    }
    if (at >= json.size()) {
      *error = "the report ends inside a record";
      return false;
    }
    ++at;
    records->push_back(std::move(fields));
  }
  if (at >= json.size()) {
    *error = "the report ends inside its list";
    return false;
  }
  return true;
}

// Splits at every comma and knows no quoting, so a cell must not contain a comma. The header names
// the fields, which leaves the column order free; "strategy" is required because FillsOf selects a
// strategy's fills by it. A file with a header alone is valid and gives no lines.
bool ParseFillsLines(const std::string& csv, std::vector<ReportFields>* lines, std::string* error) {
  lines->clear();
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at < csv.size()) {
    size_t end = csv.find('\n', at);
    // The last line may lack its line break. `at` then becomes one more than the size, which ends
    // the loop.
    if (end == std::string::npos) end = csv.size();
    std::string line = csv.substr(at, end - at);
    at = end + 1;
    // Takes off the carriage return of a CRLF file; otherwise it would stick to the last column's
    // name and values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> cells;
    // Yields one cell more than there are commas: "a,,b" gives "a", "" and "b", and a trailing
    // comma gives an empty last cell. Empty cells have to be kept here so that the later ones stay
    // under their headings.
    for (size_t from = 0;;) {
      const size_t comma = line.find(',', from);
      cells.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    rows.push_back(std::move(cells));
  }
  if (rows.empty() || std::find(rows[0].begin(), rows[0].end(), "strategy") == rows[0].end()) {
    *error = "no header line naming the \"strategy\" column";
    return false;
  }
  for (size_t i = 1; i < rows.size(); ++i) {
    ReportFields fields;
    // A row shorter than the header just lacks its last fields, and cells beyond the header are
    // dropped.
    for (size_t c = 0; c < rows[0].size() && c < rows[i].size(); ++c) {
      // An empty cell is left out of the map, so a fill without a quotation counts as having no
      // market_last and adds no point to the market curve.
      if (!rows[i][c].empty()) fields[rows[0][c]] = rows[i][c];
    }
    lines->push_back(std::move(fields));
  }
  return true;
}

// Writes the run out as JSON and CSV text and reads it back, so the page sees the same field names
// and the same rounding as the saved files would give. slices and plans are taken by value and
// moved into the result.
DayReportInput DayReportOfRun(const std::vector<StrategyReport>& reports, const std::vector<FillLine>& fills,
                              std::map<int32_t, std::vector<TimeSlice>> slices,
                              std::map<int32_t, std::vector<PlannedOrder>> plans, const std::string& account) {
  DayReportInput input;
  std::string error;
  ParseReportRecords(ReportJson(reports), &input.strategies, &error);
  ParseFillsLines(FillsCsv(fills), &input.fills, &error);
  input.slices = std::move(slices);
  input.plans = std::move(plans);
  input.account = account;
  input.date = NowText("%Y-%m-%d");
  input.figuresDoc = FiguresDocLink();
  return input;
}

// The page is built completely in memory before the write begins; the result and the error text
// are those of AtomicWriteFile.
bool WriteDayReportFile(const std::string& path, const DayReportInput& input, std::string* error) {
  return AtomicWriteFile(path, RenderDayReport(input), error);
}

std::string FiguresDocLink() {
  const std::string data = InstalledDataDirectory();
  if (!data.empty()) {
    // The documentation is looked for beside the data directory, not in it: with /opt/x/data the
    // normalised path is /opt/x/doc/twap/execution-figures.md.
    const std::filesystem::path doc = std::filesystem::path(data) / "../doc/twap/execution-figures.md";
    // With an error code, exists() reports an unreadable path as not found instead of throwing,
    // and the link falls back to the bare file name.
    std::error_code ec;
    if (std::filesystem::exists(doc, ec)) return "file://" + doc.lexically_normal().string();
  }
  return "execution-figures.md";
}

// Text taken from the input passes through HtmlEscape before it enters the page; new fields need
// the same. An empty date or account is left out of the heading.
std::string RenderDayReport(const DayReportInput& input) {
  std::string title = "Execution report";
  if (!input.date.empty()) title += StrFormat(" %s", input.date.c_str());
  std::string html = StrFormat(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>%s</title>\n<style>%s</style>\n"
      "</head>\n<body>\n<h1>%s</h1>\n",
      HtmlEscape(title).c_str(), kStyle, HtmlEscape(title).c_str());
  html += "<div class=\"subtitle\">";
  if (!input.account.empty()) html += StrFormat("Account %s · ", HtmlEscape(input.account).c_str());
  html += StrFormat("%zu strategies · TWAP execution client</div>\n", input.strategies.size());

  // The account's summary.
  double planned = 0, traded = 0, fees = 0, bought = 0, sold = 0;
  // Each slippage has its own weight, because a strategy may have one of the three figures and
  // lack another.
  double slipArrival = 0, slipTwap = 0, slipVwap = 0, weightArrival = 0, weightTwap = 0, weightVwap = 0;
  int finished = 0;
  for (const ReportFields& r : input.strategies) {
    planned += Number(r, "planned").value_or(0);
    const double t = Number(r, "traded").value_or(0);
    traded += t;
    fees += Number(r, "fees").value_or(0);
    // The traded amount is both the bought or sold total and the weight below. Without an average
    // price it is 0, so such a strategy does not pull on the averages.
    const double amount = t * Number(r, "avg_price").value_or(0);
    (Text(r, "direction").find("sell") != std::string::npos ? sold : bought) += amount;
    // The weight grows only when the figure exists, or a missing one would count as 0 bps. With 2
    // bps on 100 000 and 6 bps on 300 000 the result is (200 000 + 1 800 000) / 400 000 = 5 bps.
    if (auto s = Number(r, "slippage_arrival_bps")) slipArrival += *s * amount, weightArrival += amount;
    if (auto s = Number(r, "slippage_bps")) slipTwap += *s * amount, weightTwap += amount;
    if (auto s = Number(r, "slippage_vwap_bps")) slipVwap += *s * amount, weightVwap += amount;
    // A record without a state reads as 0 here and is not counted as finished.
    finished += Number(r, "state").value_or(0) == -2 ? 1 : 0;
  }
  // Label and value are inserted unescaped, so pass formatted numbers and fixed texts only. `cls`
  // has to bring its own leading blank, as the results of SlippageClass do.
  auto card = [](const std::string& label, const std::string& value, const char* cls = "") {
    return StrFormat("<div class=\"card\"><div class=\"label\">%s</div><div class=\"value%s\">%s</div></div>\n",
                     label.c_str(), cls, value.c_str());
  };
  // No weight means no strategy had the figure; nullopt avoids dividing by zero and makes the card
  // show a dash.
  auto weighted = [](double sum, double w) { return w > 0 ? std::optional<double>(sum / w) : std::nullopt; };
  html += "<h2>Summary</h2>\n<div class=\"cards\">\n";
  html += card("Strategies finished", StrFormat("%d of %zu", finished, input.strategies.size()));
  html += card("Traded / planned", StrFormat("%.0f / %.0f", traded, planned));
  html += card("Fill ratio", planned > 0 ? StrFormat("%.1f%%", 100 * traded / planned) : std::string("–"));
  html += card("Bought", StrFormat("%.2f", bought));
  html += card("Sold", StrFormat("%.2f", sold));
  html += card("Fees", StrFormat("%.2f", fees));
  const std::optional<double> sa = weighted(slipArrival, weightArrival), st = weighted(slipTwap, weightTwap),
                              sv = weighted(slipVwap, weightVwap);
  html += card("Slippage vs arrival (bps)", Fmt(sa, "%.2f"), SlippageClass(sa));
  html += card("Slippage vs TWAP (bps)", Fmt(st, "%.2f"), SlippageClass(st));
  html += card("Slippage vs VWAP (bps)", Fmt(sv, "%.2f"), SlippageClass(sv));
  html += "</div>\n";
  html += StrFormat("<p class=\"note\">Slippages are weighted by traded amount; positive is worse for the strategy "
                    "(<a href=\"%s#the-figures\">formulas</a>).</p>\n",
                    HtmlEscape(input.figuresDoc).c_str());

  html += "<table class=\"strategies\"><tr><th>Strategy</th><th class=\"text\">Code</th><th class=\"text\">Side</th>"
          "<th class=\"text\">State</th><th>Planned</th><th>Traded</th><th>Average</th><th>vs arrival</th>"
          "<th>vs TWAP</th><th>vs VWAP</th><th>Orders</th><th>Fees</th></tr>\n";
  // Uses the same fields as the sections but prints a dash for a missing number, whereas the sums
  // above take it as 0.
  for (const ReportFields& r : input.strategies) {
    const std::string id = HtmlEscape(Text(r, "id"));
    // The arguments must stay in step with the header's columns; each slippage cell takes its
    // class first and then its value. The c_str() pointers belong to temporaries that live until
    // the end of this statement, so they cannot be moved into pointer variables ahead of it.
    html += StrFormat("<tr><td><a href=\"#strategy-%s\">%s</a></td><td class=\"text\">%s</td><td class=\"text\">%s</td>"
                      "<td class=\"text\">%s</td><td>%s</td><td>%s</td><td>%s</td><td class=\"%s\">%s</td>"
                      "<td class=\"%s\">%s</td><td class=\"%s\">%s</td><td>%s</td><td>%s</td></tr>\n",
                      id.c_str(), id.c_str(), HtmlEscape(Text(r, "code")).c_str(),
                      HtmlEscape(Text(r, "direction")).c_str(),
                      StateKey(static_cast<int>(Number(r, "state").value_or(0))),
                      Fmt(Number(r, "planned"), "%.0f").c_str(), Fmt(Number(r, "traded"), "%.0f").c_str(),
                      Fmt(Number(r, "avg_price"), "%.4f").c_str(), SlippageClass(Number(r, "slippage_arrival_bps")),
                      Fmt(Number(r, "slippage_arrival_bps"), "%.2f").c_str(), SlippageClass(Number(r, "slippage_bps")),
                      Fmt(Number(r, "slippage_bps"), "%.2f").c_str(), SlippageClass(Number(r, "slippage_vwap_bps")),
                      Fmt(Number(r, "slippage_vwap_bps"), "%.2f").c_str(), Fmt(Number(r, "orders"), "%.0f").c_str(),
                      Fmt(Number(r, "fees"), "%.2f").c_str());
  }
  html += "</table>\n";
  // The sections follow in the order of the table, so the links above lead down the page in the
  // same sequence.
  for (const ReportFields& r : input.strategies) html += StrategySection(input, r);
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace twap::cli
