// The day report: reading back the report and fills files as written, and the page made of them
// (both charts of every strategy, the noon break shaded, the figures linked to their formulas,
// fields the page does not know shown as the report has them, texts escaped, nothing external).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/day_report.h"
#include "cli/run_report.h"
#include "cli/svg_chart.h"
#include "platform/clock.h"

namespace twap::cli {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

StrategyReport Report(int32_t id, const std::string& code) {
  StrategyReport r;
  r.id = id;
  r.code = code;
  r.direction = '0';
  r.state = -2;
  r.planned = 2000;
  r.ordered = 2000;
  r.traded = 2000;
  r.avgPrice = 10.01;
  r.marketTwap = 10.0;
  r.marketVwap = 10.005;
  r.slippageBps = 10.0;
  r.orders = 4;
  r.fees = 12.5;
  r.fillRatio = 1.0;
  return r;
}

TEST(DayReportTest, ReadsBackTheReportAndTheFillsAsWritten) {
  StrategyReport r = Report(3, "SH600000");
  r.arrivalPrice.reset();  // null in the file: absent
  r.childOrders = {20, 0, 0};
  r.capUnsent = 300;
  r.sliceParticipation = {0.125, std::nullopt};
  std::vector<ReportFields> records;
  std::string error;
  ASSERT_TRUE(ParseReportRecords(ReportJson({r, Report(4, "SZ000001")}), &records, &error)) << error;
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["id"], "3");
  EXPECT_EQ(records[0]["code"], "SH600000");
  EXPECT_EQ(records[0]["direction"], "buy");
  EXPECT_EQ(records[0]["state"], "-2");
  EXPECT_EQ(records[0].count("arrival_price"), 0u);
  EXPECT_DOUBLE_EQ(std::stod(records[0]["avg_price"]), 10.01);
  EXPECT_EQ(records[0]["slice_participation"], "[0.125000, null]");
  EXPECT_EQ(records[0]["cap_unsent"], "300");
  EXPECT_EQ(records[1]["code"], "SZ000001");
  EXPECT_EQ(records[1]["slice_participation"], "[]");
  EXPECT_EQ(records[1].count("seed"), 0u);
  // Every escape the report writes reads back as the text it stood for.
  for (const std::string& code : {std::string("A\rB"), std::string("A\x01" "B\x1f"), std::string("A\"\\\n\tB")}) {
    ASSERT_TRUE(ParseReportRecords(ReportJson({Report(5, code)}), &records, &error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["code"], code);
  }
  ASSERT_TRUE(ParseReportRecords("{\"strategies\": [{\"code\": \"\\u00e9\\u4e2d\"}]}", &records, &error));
  EXPECT_EQ(records[0]["code"], "\u00e9\u4e2d");
  ASSERT_TRUE(ParseReportRecords("{\"strategies\": []}", &records, &error));
  EXPECT_TRUE(records.empty());

  const struct {
    const char* what;
    const char* json;
  } bad[] = {
      {"no list", "{}"},
      {"cut inside a record", "{\"strategies\": [{\"id\": 1, \"code\": \"SH"},
      {"cut after a record", "{\"strategies\": [{\"id\": 1}"},
      {"not a record", "{\"strategies\": [1, 2]}"},
  };
  for (const auto& c : bad) {
    error.clear();
    EXPECT_FALSE(ParseReportRecords(c.json, &records, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }

  FillLine f;
  f.time = "10:00:01";
  f.strategy = 3;
  f.code = "SH600000";
  f.orderRef = 7;
  f.price = 10.01;
  f.volume = 100;
  f.marketLast = 10.0;  // the VWAP not known yet: an empty field
  std::vector<ReportFields> lines;
  ASSERT_TRUE(ParseFillsLines(FillsCsv({f, f}), &lines, &error)) << error;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["time"], "10:00:01");
  EXPECT_EQ(lines[0]["strategy"], "3");
  EXPECT_EQ(lines[0]["volume"], "100");
  EXPECT_EQ(lines[0].count("market_vwap"), 0u);
  EXPECT_FALSE(ParseFillsLines("10:00:01,3,SH600000\n", &lines, &error));
}

class DayReportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    StrategyReport a = Report(1, "SH600000");
    StrategyReport b = Report(2, "SZ<001>");  // a text the page must escape
    b.direction = '1';
    b.slippageBps = -3.0;
    ASSERT_TRUE(ParseReportRecords(ReportJson({a, b}), &m_input.strategies, &error));
    // A field the page does not know yet is shown as the report has it.
    m_input.strategies[0]["ledger_orders_found"] = "5";
    std::vector<FillLine> fills;
    for (const char* t : {"10:00:01", "10:20:00", "13:05:00", "13:20:00"}) {
      for (int32_t id : {1, 2}) {
        FillLine f;
        f.time = t;
        f.strategy = id;
        f.code = id == 1 ? "SH600000" : "SZ<001>";
        f.price = 10.0 + 0.01 * id;
        f.volume = 500;
        f.marketLast = 10.0;
        f.marketVwap = 10.004;
        fills.push_back(f);
      }
    }
    ASSERT_TRUE(ParseFillsLines(FillsCsv(fills), &m_input.fills, &error));
    // Two slices of 1000 by 500 around the noon break.
    for (int32_t id : {1, 2}) {
      TimeSlice morning;
      morning.start = TodayAt(10, 0, 0);
      morning.end = TodayAt(10, 30, 0);
      morning.totalVolume = 1000;
      morning.orderVolume = 500;
      TimeSlice afternoon = morning;
      afternoon.start = TodayAt(13, 0, 0);
      afternoon.end = TodayAt(13, 30, 0);
      m_input.slices[id] = {afternoon, morning};
    }
    m_input.account = "100001";
    m_input.date = "2027-01-04";
    m_input.figuresDoc = "file:///usr/share/doc/twap/execution-figures.md";
  }
  DayReportInput m_input;
};

TEST_F(DayReportPage, ShowsTheSummaryAndBothChartsOfEveryStrategy) {
  const std::string html = RenderDayReport(m_input);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("Account 100001"), std::string::npos);
  EXPECT_NE(html.find("2027-01-04"), std::string::npos);
  EXPECT_NE(html.find("4000 / 4000"), std::string::npos);  // traded / planned of the account
  EXPECT_EQ(Count(html, "<section class=\"strategy\""), 2u);
  EXPECT_EQ(Count(html, "<svg class=\"chart schedule\""), 2u);
  EXPECT_EQ(Count(html, "<svg class=\"chart fills\""), 2u);
  // Each schedule chart has its planned and traded lines; each fills chart its four fills as dots,
  // the market line, its VWAP and TWAP; every chart shades the noon break.
  EXPECT_EQ(Count(html, "<path class=\"planned\""), 2u);
  EXPECT_EQ(Count(html, "<path class=\"traded\""), 2u);
  EXPECT_EQ(Count(html, "<path class=\"market\""), 2u);
  EXPECT_EQ(Count(html, "<path class=\"vwap\""), 2u);
  EXPECT_EQ(Count(html, "<path class=\"twap\""), 2u);
  EXPECT_EQ(Count(html, "<circle "), 8u);
  EXPECT_EQ(Count(html, "<rect class=\"band\""), 4u);
  // The schedule climbs to the plan in four orders of 500: four steps after its start.
  const size_t planned = html.find("<path class=\"planned\"");
  const std::string path = html.substr(planned, html.find("/>", planned) - planned);
  EXPECT_EQ(Count(path, " H"), 5u) << path;  // four orders and the line to the chart's end
  // The figures link to their formulas; a new field of the report shows up as it is.
  EXPECT_NE(html.find("<a href=\"file:///usr/share/doc/twap/execution-figures.md#the-figures\">Market VWAP</a>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>ledger_orders_found</td><td class=\"value\">5</td>"), std::string::npos);
  // Texts are escaped; nothing is fetched and nothing runs; it prints on A4.
  EXPECT_NE(html.find("SZ&lt;001&gt;"), std::string::npos);
  EXPECT_EQ(html.find("SZ<001>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http://www.w3.org/2000/svg\"") != std::string::npos, true);
  EXPECT_EQ(Count(html, "http"), Count(html, "http://www.w3.org/2000/svg"));  // only the SVG namespace
  EXPECT_NE(html.find("@page { size: A4;"), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);
}

TEST_F(DayReportPage, AStrategyWithoutFillsOrSlicesStillGetsItsCharts) {
  m_input.fills.clear();
  m_input.slices.clear();
  const std::string html = RenderDayReport(m_input);
  EXPECT_EQ(Count(html, "<svg class=\"chart schedule\""), 2u);
  EXPECT_EQ(Count(html, "<svg class=\"chart fills\""), 2u);
  EXPECT_EQ(Count(html, "<path class=\"planned\""), 0u);
  EXPECT_EQ(Count(html, "<circle "), 0u);
}

// A fill whose time is no time of the day (a hand-edited or damaged fills file) is left out of the
// charts instead of stretching their time axis: one at "4000000:00:00" would make millions of ticks.
TEST_F(DayReportPage, AFillAtNoTimeOfTheDayIsLeftOut) {
  const std::string good = RenderDayReport(m_input);
  for (const char* time : {"25:00:00", "99:00:00", "10:60:00", "10:00:61", "-1:00:00", "4000000:00:00", "10:00",
                           "10:00:00x"}) {
    DayReportInput input = m_input;
    ReportFields fill = input.fills.front();
    fill["time"] = time;
    input.fills.push_back(fill);
    const std::string html = RenderDayReport(input);
    EXPECT_EQ(Count(html, "<circle "), 8u) << time;
    EXPECT_EQ(Count(html, "<p class=\"note\">4 fills;"), 2u) << time;
    EXPECT_TRUE(html == good) << time;  // the page as without the line
  }
}

// An axis whose round step is below the precision of its values (nonsense prices of a damaged
// fills file) still gives a chart: the value grid ends.
TEST(SvgChartTest, AnAxisThatCannotBeDividedStillEnds) {
  for (const double v : {-1e17, 1e17, -1e300}) {
    Chart chart;
    chart.vFrom = v;
    chart.vTo = v;
    chart.tFrom = 9 * 3600;
    chart.tTo = 10 * 3600;
    chart.series.push_back({"market last", "market", ChartSeries::Kind::kStep, {{9 * 3600, v}, {10 * 3600, v}}, {}});
    const std::string svg = RenderChartSvg(chart);
    EXPECT_LE(Count(svg, "<line class=\"grid\""), 50u) << v;
    EXPECT_EQ(Count(svg, "<path class=\"market\""), 1u) << v;
  }
}

TEST(SvgChartTest, AxisStepsAreRound) {
  const struct {
    double lo, hi;
    int count;
    double step;
  } cases[] = {{0, 50000, 5, 10000}, {0, 1, 5, 0.2}, {9.2, 10.1, 5, 0.2}, {0, 7, 5, 2}, {5, 5, 5, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(AxisStep(c.lo, c.hi, c.count), c.step) << c.lo << ".." << c.hi;
}

}  // namespace
}  // namespace twap::cli
