// The measures and outputs of the execution report: measured time, market TWAP and VWAP, slippage,
// the JSON and the progress lines, and the runner's command line. Times in the tables are seconds
// from an arbitrary origin; expected values are worked out by hand in the comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/execution_metrics.h"
#include "cli/progress_display.h"
#include "cli/run_options.h"
#include "cli/run_report.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"

namespace twap::cli {
namespace {

constexpr int64_t S = kTicksPerSecond;

TimeSpan Span(int64_t from, int64_t to) { return {from * S, to * S}; }
QuoteSample At(int64_t sec, double price, double volume = 0, double turnover = 0) {
  return {sec * S, price, volume, turnover};
}

struct SpanCase {
  const char* name;
  std::vector<TimeSpan> slices;
  std::vector<TimeSpan> running;
  std::vector<TimeSpan> expected;
};

TEST(MeasuredSpansTest, SlicesClippedToRunsWithoutTheNoonBreak) {
  // Noon break is [1000, 2000) in these cases.
  const SpanCase cases[] = {
      {"slice inside the run", {Span(100, 200)}, {Span(0, 5000)}, {Span(100, 200)}},
      {"run starts within the slice", {Span(100, 200)}, {Span(150, 5000)}, {Span(150, 200)}},
      {"run ends within the slice (paused)", {Span(100, 200)}, {Span(0, 120)}, {Span(100, 120)}},
      {"pause and resume give two stretches", {Span(100, 400)}, {Span(0, 150), Span(300, 5000)},
       {Span(100, 150), Span(300, 400)}},
      {"slice across the noon break is split", {Span(900, 2100)}, {Span(0, 5000)}, {Span(900, 1000), Span(2000, 2100)}},
      {"slice inside the noon break counts nothing", {Span(1100, 1200)}, {Span(0, 5000)}, {}},
      {"adjacent slices merge", {Span(100, 200), Span(200, 300)}, {Span(0, 5000)}, {Span(100, 300)}},
      {"slices out of order come out sorted", {Span(300, 400), Span(100, 200)}, {Span(0, 5000)},
       {Span(100, 200), Span(300, 400)}},
      {"never running", {Span(100, 200)}, {}, {}},
  };
  for (const SpanCase& c : cases) {
    EXPECT_EQ(MeasuredSpans(c.slices, c.running, 1000 * S, 2000 * S), c.expected) << c.name;
  }
}

struct PriceCase {
  const char* name;
  std::vector<QuoteSample> samples;
  std::vector<TimeSpan> spans;
  std::optional<double> expected;
};

TEST(MarketTwapTest, TimeWeightedLastPrice) {
  const PriceCase cases[] = {
      {"one price standing all along", {At(-5, 10.0)}, {Span(0, 60)}, 10.0},
      // (10 x 30 + 11 x 30) / 60
      {"two prices half the time each", {At(0, 10.0), At(30, 11.0)}, {Span(0, 60)}, 10.5},
      // the price before the start stands until the first change: (9 x 20 + 12 x 20) / 40
      {"price from before the stretch", {At(-10, 9.0), At(20, 12.0)}, {Span(0, 40)}, 10.5},
      // nothing before 10: (10 x 20 + 12 x 10) / 30
      {"first quote inside the stretch", {At(10, 10.0), At(30, 12.0)}, {Span(0, 40)}, 320.0 / 30.0},
      // the zero price is skipped, 10 stands until 20: (10 x 20 + 12 x 20) / 40
      {"snapshot without a price skipped", {At(0, 10.0), At(10, 0.0), At(20, 12.0)}, {Span(0, 40)}, 11.0},
      // the price standing over the break does not count: (10 x 10 + 20 x 10) / 20
      {"two stretches around a gap", {At(0, 10.0), At(50, 20.0)}, {Span(0, 10), Span(100, 110)}, 15.0},
      // a change after the end does not count
      {"quote after the end ignored", {At(0, 10.0), At(70, 30.0)}, {Span(0, 60)}, 10.0},
      {"no quotes", {}, {Span(0, 60)}, std::nullopt},
      {"quotes only after the stretch", {At(100, 10.0)}, {Span(0, 60)}, std::nullopt},
      {"no measured time", {At(0, 10.0)}, {}, std::nullopt},
  };
  for (const PriceCase& c : cases) {
    std::optional<double> got = MarketTwap(c.samples, c.spans);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
    }
  }
}

TEST(MarketVwapTest, TurnoverOverVolumeBetweenSuccessiveSnapshots) {
  const std::vector<QuoteSample> day = {At(0, 10, 100, 1000), At(10, 10, 300, 3020), At(20, 10, 400, 4040)};
  const PriceCase cases[] = {
      // (2020 + 1020) / (200 + 100)
      {"both differences inside", day, {Span(0, 20)}, 3040.0 / 300.0},
      // the difference at 20 lies outside (0, 10]
      {"difference after the end excluded", day, {Span(0, 10)}, 2020.0 / 200.0},
      // the difference at 10 is counted at 10, outside (10, 20]
      {"difference at the start excluded", day, {Span(10, 20)}, 1020.0 / 100.0},
      // the drop from 300 to 50 is a reset and ignored; the rise after it counts: (2020 + 1020) / (200 + 100)
      {"feed reset ignored", {At(0, 10, 100, 1000), At(10, 10, 300, 3020), At(15, 10, 50, 500), At(20, 10, 150, 1520)},
       {Span(0, 20)}, (2020.0 + 1020.0) / 300.0},
      {"no traded volume", {At(0, 10, 100, 1000), At(10, 10, 100, 1000)}, {Span(0, 20)}, std::nullopt},
      {"single snapshot", {At(5, 10, 100, 1000)}, {Span(0, 20)}, std::nullopt},
  };
  for (const PriceCase& c : cases) {
    std::optional<double> got = MarketVwap(c.samples, c.spans);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
    }
  }
}

TEST(SlippageTest, PositiveWhenWorseForTheStrategy) {
  struct Case {
    const char* name;
    bool buy;
    double avg;
    std::optional<double> twap;
    std::optional<double> expected;
  } cases[] = {
      {"buy paying more", true, 10.10, 10.0, 100.0},
      {"buy paying less", true, 9.90, 10.0, -100.0},
      {"sell getting less", false, 9.90, 10.0, 100.0},
      {"sell getting more", false, 10.10, 10.0, -100.0},
      {"nothing traded", true, 0.0, 10.0, std::nullopt},
      {"no market price", false, 10.0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<double> got = SlippageBps(c.buy, c.avg, c.twap);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-6) << c.name;
    }
  }
}

TEST(RunReportTest, JsonHasEveryFieldInOrderAndNullForMissingMeasures) {
  StrategyReport a;
  a.id = 3;
  a.code = "SH600000";
  a.direction = '0';
  a.state = -2;
  a.planned = 1000;
  a.ordered = 1000;
  a.traded = 900;
  a.tradedBefore = 300;
  a.avgPrice = 10.0125;
  a.marketTwap = 10.01;
  a.marketVwap = 10.02;
  a.slippageBps = SlippageBps(true, a.avgPrice, a.marketTwap);
  a.orders = 12;
  a.cancels = 2;
  a.replaces = 1;
  a.offset = 100;
  StrategyReport b;
  b.id = 4;
  b.code = "SZH00700";
  b.direction = 'j';
  b.state = -5;
  b.planned = 500;
  EXPECT_EQ(ReportJson({a, b}),
            "{\"strategies\": [\n"
            "  {\"id\": 3, \"code\": \"SH600000\", \"direction\": \"buy\", \"state\": -2, \"planned\": 1000, "
            "\"ordered\": 1000, \"traded\": 900, \"traded_before\": 300, \"avg_price\": 10.012500, \"market_twap\": 10.010000, "
            "\"market_vwap\": 10.020000, \"slippage_bps\": 2.4975, \"orders\": 12, \"cancels\": 2, \"replaces\": 1, "
            "\"offset\": 100},\n"
            "  {\"id\": 4, \"code\": \"SZH00700\", \"direction\": \"credit_sell\", \"state\": -5, \"planned\": 500, "
            "\"ordered\": 0, \"traded\": 0, \"traded_before\": 0, \"avg_price\": 0.000000, \"market_twap\": null, \"market_vwap\": null, "
            "\"slippage_bps\": null, \"orders\": 0, \"cancels\": 0, \"replaces\": 0, \"offset\": 0}\n"
            "]}\n");
  EXPECT_EQ(ReportJson({}), "{\"strategies\": []}\n");
}

TEST(RunReportTest, ReportFileIsWrittenWholeOrNotAtAll) {
  char tmpl[] = "/tmp/run_report_test.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  StrategyReport r;
  r.id = 1;
  r.code = "SH600000";
  r.direction = '1';
  std::string error;
  ASSERT_TRUE(WriteReportFile(dir + "/report.json", {r}, &error)) << error;
  std::string text;
  ASSERT_TRUE(ReadWholeFile(dir + "/report.json", &text));
  EXPECT_EQ(text, ReportJson({r}));
  EXPECT_FALSE(WriteReportFile(dir + "/missing/report.json", {r}, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(ProgressDisplayTest, BarAndLines) {
  EXPECT_EQ(ProgressBar(0, 1000, 10), "[..........]");
  EXPECT_EQ(ProgressBar(550, 1000, 10), "[#####.....]");
  EXPECT_EQ(ProgressBar(1200, 1000, 10), "[##########]");
  EXPECT_EQ(ProgressBar(100, 0, 4), "[....]");

  StrategyProgress p;
  p.id = 7;
  p.code = "SZ000001";
  p.direction = '1';
  p.state = 1;
  p.curSlice = 1;
  p.sliceCount = 3;
  p.planned = 2000;
  p.traded = 500;
  p.avgPrice = 12.345;
  p.orders = 9;
  p.cancels = 2;
  std::string line = ProgressLine(p);
  for (const char* part : {"SZ000001", "sell", "running", "slice 2/3", "[#####...............]", "500/2000", "25.0%",
                           "12.3450", "orders     9", "cancels     2"}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " missing in: " << line;
  }
}

TEST(ProgressDisplayTest, TerminalRedrawsInPlacePlainAppends) {
  StrategyProgress p;
  p.id = 1;
  p.code = "SH600000";
  std::string first = RenderProgressBlock({p, p}, "09:30:00", true, 0);
  EXPECT_EQ(first.find("\033[3A"), std::string::npos);  // nothing to go back over yet
  std::string again = RenderProgressBlock({p, p}, "09:30:01", true, 3);
  EXPECT_EQ(again.rfind("\033[3A", 0), 0u);  // back over header and two lines
  size_t clears = 0;
  for (size_t at = again.find("\033[2K"); at != std::string::npos; at = again.find("\033[2K", at + 1)) ++clears;
  EXPECT_EQ(clears, 3u);
  EXPECT_NE(RenderProgressBlock({p}, "09:30:02", true, 3).find("\033[J"), std::string::npos);  // block shrank

  std::string plain = RenderProgressBlock({p, p}, "09:30:01", false, 3);
  EXPECT_EQ(plain.find('\033'), std::string::npos);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 3);
}

struct OptionsCase {
  const char* name;
  std::vector<std::string> args;
  bool ok;
};

TEST(RunOptionsTest, AcceptsTheDocumentedFormsAndRefusesTheRest) {
  const OptionsCase cases[] = {
      {"defaults", {}, true},
      {"everything", {"--workdir", "/tmp", "--account", "A1", "--credit", "--start", "3,1,3", "--until", "14:55:00",
                      "--resume", "--report", "r.json", "--quiet", "--journal", "--fresh-day"}, true},
      {"start all", {"--start", "all"}, true},
      {"workdir without value", {"--workdir"}, false},
      {"unknown option", {"--fast"}, false},
      {"empty id list", {"--start", ""}, false},
      {"id list with a gap", {"--start", "1,,2"}, false},
      {"id zero", {"--start", "0"}, false},
      {"id with letters", {"--start", "1a"}, false},
      {"until not a clock", {"--until", "25:00:00"}, false},
      {"until short form", {"--until", "9:30"}, false},
      {"password never on the command line", {"--password", "secret"}, false},
      {"password with equals", {"--password=secret"}, false},
      {"positional argument", {"strategy.csv"}, false},
      {"one-key", {"--one-key", "2,5,5,1000"}, true},
      {"one-key with 限价", {"--one-key", "12,5,5,1000"}, false},
      {"one-key cancel below 3 s", {"--one-key", "2,5,2,1000"}, false},
      {"one-key order interval 0", {"--one-key", "2,0,5,1000"}, false},
      {"one-key volume 0", {"--one-key", "2,5,5,0"}, false},
      {"one-key short", {"--one-key", "2,5,5"}, false},
      {"one-key long", {"--one-key", "2,5,5,100,1"}, false},
  };
  for (const OptionsCase& c : cases) {
    std::vector<std::string> copy = c.args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    RunOptions options;
    std::string error;
    EXPECT_EQ(ParseRunOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), c.ok) << c.name;
    EXPECT_EQ(error.empty(), c.ok) << c.name << ": " << error;
  }
  std::vector<std::string> args = {"--start", "3,1,3", "--until", "14:55:00"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  RunOptions options;
  std::string error;
  ASSERT_TRUE(ParseRunOptions(4, argv.data(), &options, &error));
  EXPECT_FALSE(options.startAll);
  EXPECT_EQ(options.startIds, (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(options.untilSeconds, 14 * 3600 + 55 * 60);
  EXPECT_FALSE(options.journal || options.freshDay) << "the simulated day is kept only when asked";
}

TEST(RunOptionsTest, PasswordFromTheEnvironmentIsTakenAndRemoved) {
  setenv("TWAP_PASSWORD", "s3cret", 1);
  std::string password;
  std::string error;
  ASSERT_TRUE(ReadRunPassword(&password, &error)) << error;
  EXPECT_EQ(password, "s3cret");
  EXPECT_EQ(std::getenv("TWAP_PASSWORD"), nullptr);
  WipeText(&password);
  EXPECT_TRUE(password.empty());

  setenv("TWAP_PASSWORD", "", 1);
  EXPECT_FALSE(ReadRunPassword(&password, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace twap::cli
