// The outputs of the execution report: the JSON, the fills file and the progress lines, and the
// runner's command line. (The figures themselves are tested in tests/engine.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress_display.h"
#include "cli/run_options.h"
#include "cli/run_report.h"
#include "engine/execution_figures.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"

namespace twap::cli {
namespace {

// One strategy has its measures filled in and the other keeps the defaults, and the output is
// compared as one whole string. Key order, spacing, decimals and null handling are therefore all
// fixed here, and a field added to the report must also be added to both expected rows.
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
  // With true for a buy, a price above the benchmark gives a positive figure: (10.0125 - 10.01) /
  // 10.01 * 10000 = 2.4975. The average lies below the market VWAP of 10.02, so that slippage
  // comes out as -7.4850.
  a.slippageBps = SlippageBps(true, a.avgPrice, a.marketTwap);
  a.orders = 12;
  a.cancels = 2;
  a.replaces = 1;
  a.offset = 100;
  a.arrivalPrice = 10.0;
  a.slippageArrivalBps = SlippageBps(true, a.avgPrice, a.arrivalPrice);
  a.slippageVwapBps = SlippageBps(true, a.avgPrice, a.marketVwap);
  a.participation = 0.125;
  a.fillRatio = 0.9;
  a.crossed = 7;
  a.fees = 25.004;
  a.maxScheduleShortfall = 200;
  // Filled by position: the three values come out as participation_cap 20, time_variation 30 and
  // size_variation 10.
  a.childOrders = {20, 30, 10};
  // The leading zeros matter: the seed is written as a quoted string of 16 hex digits. As a plain
  // JSON number, a value this large would lose digits in readers that store numbers as doubles.
  a.seed = 0x00c0ffee12345678ULL;
  a.capUnsent = 400;
  // A slice without a figure keeps its place as null, so the position in the array still tells
  // which slice a value belongs to.
  a.sliceParticipation = {0.1875, std::nullopt};
  // Only the identifying fields, state and planned volume are set. Unset measures such as
  // market_twap and fill_ratio become null, while counters, fees and avg_price print as zero.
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
            "\"offset\": 100, \"arrival_price\": 10.000000, \"slippage_arrival_bps\": 12.5000, \"slippage_vwap_bps\": -7.4850, "
            "\"participation\": 0.125000, \"fill_ratio\": 0.900000, \"crossed\": 7, \"fees\": 25.00, "
            "\"max_schedule_shortfall\": 200, \"working_orders\": 0, \"participation_cap\": 20, \"time_variation\": 30, \"size_variation\": 10, "
            "\"seed\": \"00c0ffee12345678\", \"cap_unsent\": 400, \"slice_participation\": [0.187500, null]},\n"
            "  {\"id\": 4, \"code\": \"SZH00700\", \"direction\": \"credit_sell\", \"state\": -5, \"planned\": 500, "
            "\"ordered\": 0, \"traded\": 0, \"traded_before\": 0, \"avg_price\": 0.000000, \"market_twap\": null, \"market_vwap\": null, "
            "\"slippage_bps\": null, \"orders\": 0, \"cancels\": 0, \"replaces\": 0, \"offset\": 0, \"arrival_price\": null, "
            "\"slippage_arrival_bps\": null, \"slippage_vwap_bps\": null, \"participation\": null, \"fill_ratio\": null, "
            "\"crossed\": 0, \"fees\": 0.00, \"max_schedule_shortfall\": 0, \"working_orders\": 0, \"participation_cap\": 0, \"time_variation\": 0, "
            "\"size_variation\": 0, \"seed\": null, \"cap_unsent\": 0, \"slice_participation\": []}\n"
            "]}\n");
  // With no strategies the brackets close on the same line, without the line breaks used around
  // rows.
  EXPECT_EQ(ReportJson({}), "{\"strategies\": []}\n");
}

TEST(RunReportTest, FillsCsvOneLinePerFillWithEmptyFieldsForMissingMarketFigures) {
  FillLine a;
  a.time = "10:00:03";
  a.strategy = 1;
  a.code = "SH600000";
  a.orderRef = 17;
  a.price = 10.01;
  a.volume = 100;
  a.marketLast = 10.0;
  a.marketVwap = 10.00525;
  // Copying the first fill leaves only the strategy and the two market figures different. The
  // cleared figures must still leave their commas, so the second row ends in ",," and keeps all
  // eight columns.
  FillLine b = a;
  b.strategy = 2;
  b.marketLast.reset();
  b.marketVwap.reset();
  EXPECT_EQ(FillsCsv({a, b}),
            "time,strategy,code,order_ref,price,volume,market_last,market_vwap\n"
            "10:00:03,1,SH600000,17,10.010,100,10.000,10.0053\n"
            "10:00:03,2,SH600000,17,10.010,100,,\n");
}

TEST(RunReportTest, ReportFileIsWrittenWholeOrNotAtAll) {
  // mkdtemp replaces the X characters in place, so the template has to be a writable array and not
  // a pointer to a literal.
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
  // The parent directory does not exist. The writer must report this through its result and the
  // error text, not create the directory.
  EXPECT_FALSE(WriteReportFile(dir + "/missing/report.json", {r}, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A running strategy's progress row in slice `slice` (from 0) of `slices`.
StrategyProgress Progress(int32_t id, const char* code, char direction, int slice, int slices, int64_t planned) {
  StrategyProgress p;
  p.id = id;
  p.code = code;
  p.direction = direction;
  p.state = 1;
  p.curSlice = slice;
  p.sliceCount = slices;
  p.planned = planned;
  return p;
}

TEST(ProgressDisplayTest, BarAndLines) {
  EXPECT_EQ(ProgressBar(0, 1000, 10), "[..........]");
  // 550 of 1000 over ten cells is 5.5, and the part cell is dropped, so the bar never shows more
  // than was reached. The next two cases cover volume above plan, which is capped at a full bar,
  // and a plan of zero, which gives an empty bar.
  EXPECT_EQ(ProgressBar(550, 1000, 10), "[#####.....]");
  EXPECT_EQ(ProgressBar(1200, 1000, 10), "[##########]");
  EXPECT_EQ(ProgressBar(100, 0, 4), "[....]");

  // The slice index counts from 0 but is shown from 1, so index 1 of 3 reads "slice 2/3". With 500
  // of 2000 traded, the 20-cell bar has five cells filled.
  StrategyProgress p = Progress(7, "SZ000001", '1', 1, 3, 2000);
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
  // The last argument is the number of lines the previous block took up; 0 means nothing has been
  // drawn yet.
  std::string first = RenderProgressBlock({p, p}, "09:30:00", true, 0);
  EXPECT_EQ(first.find("\033[3A"), std::string::npos);  // nothing to go back over yet
  std::string again = RenderProgressBlock({p, p}, "09:30:01", true, 3);
  EXPECT_EQ(again.rfind("\033[3A", 0), 0u);  // back over header and two lines
  size_t clears = 0;
  // Each redrawn line carries its own erase sequence, one for the header and one for each of the
  // two rows. Without it, the tail of a longer old line would stay visible.
  for (size_t at = again.find("\033[2K"); at != std::string::npos; at = again.find("\033[2K", at + 1)) ++clears;
  EXPECT_EQ(clears, 3u);
  // One row makes a block of two lines where three stood before, so everything below the new block
  // has to be erased as well.
  EXPECT_NE(RenderProgressBlock({p}, "09:30:02", true, 3).find("\033[J"), std::string::npos);  // block shrank

  // In plain mode the previous line count of 3 has no effect: the block is appended without escape
  // sequences.
  std::string plain = RenderProgressBlock({p, p}, "09:30:01", false, 3);
  EXPECT_EQ(plain.find('\033'), std::string::npos);
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 3);
}

// The display decides what is due: the terminal block at most every kTerminalRedrawMs of real time
// (the last one always), a plain line for each strategy whose state or slice changed, nothing quiet.
TEST(ProgressDisplayTest, ShowsWhatIsDueInEachMode) {
  StrategyProgress a = Progress(1, "SH600000", '0', 0, 2, 1000);
  StrategyProgress b = a;
  b.id = 2;
  b.code = "SZ000001";
  // Due sees only the id, state and slice of each row, so a change in traded volume cannot reach
  // it.
  auto marks = [](const std::vector<StrategyProgress>& rows) {
    std::vector<ProgressMark> m;
    for (const StrategyProgress& p : rows) m.push_back({p.id, p.state, p.curSlice});
    return m;
  };
  // Collects what the display writes in a memory stream. The file member must stay last: members
  // are initialised in declaration order, and initialisers for data and size that ran later would
  // overwrite what open_memstream stored there.
  struct Capture {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    // The stream uses the buffer until it is closed, so the buffer is freed only afterwards.
    ~Capture() { std::fclose(file); std::free(data); }
    std::string Take() {
      // data and size are valid only after a flush. The rewind and second flush below set the size
      // back to zero, so each call returns only what was written since the last one.
      std::fflush(file);
      std::string text(data, size);
      std::rewind(file);
      std::fflush(file);
      return text;
    }
  };

  // A hand-driven clock, captured by reference in the displays below, so the test can step to the
  // exact redraw limit without sleeping.
  int64_t realMs = 1000;
  {
    Capture c;
    ProgressDisplay d(c.file, ProgressDisplay::Mode::kTerminal, [&] { return realMs; });
    std::vector<StrategyProgress> rows = {a, b};
    EXPECT_TRUE(d.Due(marks(rows)));
    d.Show(rows, "09:30:00");
    EXPECT_NE(c.Take().find("09:30:00"), std::string::npos);
    realMs += ProgressDisplay::kTerminalRedrawMs - 1;
    rows[0].state = -2;  // a change alone does not redraw before the time is up
    EXPECT_FALSE(d.Due(marks(rows)));
    // Show applies the same time limit itself, so calling it without asking Due first draws
    // nothing.
    d.Show(rows, "09:31:00");
    EXPECT_EQ(c.Take().find("09:31:00"), std::string::npos);
    // This reaches the interval exactly, and the limit itself already counts as due.
    realMs += 1;
    EXPECT_TRUE(d.Due(marks(rows)));
    d.Show(rows, "09:32:00");
    std::string again = c.Take();
    // The cursor goes back three lines, the height of the block drawn at 09:30:00; the skipped
    // call in between left nothing to go back over.
    EXPECT_EQ(again.rfind("\033[3A", 0), 0u) << again;
    d.Show(rows, "09:33:00", true);  // the last block is drawn at once
    EXPECT_NE(c.Take().find("09:33:00"), std::string::npos);
  }
  {
    Capture c;
    ProgressDisplay d(c.file, ProgressDisplay::Mode::kLines, [&] { return realMs; });
    std::vector<StrategyProgress> rows = {a, b};
    d.Show(rows, "09:30:00");
    EXPECT_EQ(c.Take(),
              "09:30:00 strategy 1 SH600000 buy: running, slice 1/2, traded 0/1000 (0.0%)\n"
              "09:30:00 strategy 2 SZ000001 buy: running, slice 1/2, traded 0/1000 (0.0%)\n");
    rows[0].traded = 500;  // traded volume alone is no change
    EXPECT_FALSE(d.Due(marks(rows)));
    d.Show(rows, "09:31:00");
    EXPECT_EQ(c.Take(), "");
    rows[1].curSlice = 1;
    EXPECT_TRUE(d.Due(marks(rows)));
    // Even with the last-call flag set, only the strategy whose slice changed gets a line;
    // strategy 1 is not repeated.
    d.Show(rows, "09:32:00", true);
    EXPECT_EQ(c.Take(), "09:32:00 strategy 2 SZ000001 buy: running, slice 2/2, traded 0/1000 (0.0%)\n");
    rows[0].state = -2;
    // A finished strategy's line leaves out the slice. It also shows the 500 traded that earlier
    // caused no line of its own.
    rows[0].curSlice = -1;
    d.Show(rows, "09:33:00");
    EXPECT_EQ(c.Take(), "09:33:00 strategy 1 SH600000 buy: finished, traded 500/1000 (50.0%)\n");
  }
  {
    Capture c;
    ProgressDisplay d(c.file, ProgressDisplay::Mode::kQuiet, [&] { return realMs; });
    EXPECT_FALSE(d.Due(marks({a})));
    // Quiet mode suppresses progress even for the last call, while Note below still writes its
    // message and ends the line.
    d.Show({a}, "09:30:00", true);
    d.Note("twap-run run: a message");
    EXPECT_EQ(c.Take(), "twap-run run: a message\n");
  }
}

struct OptionsCase {
  const char* name;
  std::vector<std::string> args;
  bool ok;
};

TEST(RunOptionsTest, AcceptsTheDocumentedFormsAndRefusesTheRest) {
  // A one-key value needs exactly four numbers. As the case names show, the second is the order
  // interval, the third the cancel time in seconds, at least 3, and the fourth the volume; zero is
  // refused for interval and volume.
  const OptionsCase cases[] = {
      {"defaults", {}, true},
      {"everything", {"--workdir", "/tmp", "--account", "A1", "--credit", "--start", "3,1,3", "--until", "14:55:00",
                      "--resume", "--report", "r.json", "--fills", "f.csv", "--html", "d.html", "--quiet", "--journal", "--fresh-day"}, true},
      {"fills without a file name", {"--fills", ""}, false},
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
    // The parser takes mutable char pointers and the table is const, so the arguments are copied.
    // The copy must outlive argv, which only points into it. No program name comes first: argv
    // starts at the first option.
    std::vector<std::string> copy = c.args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    RunOptions options;
    std::string error;
    EXPECT_EQ(ParseRunOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), c.ok) << c.name;
    // The error text must be empty exactly when parsing succeeds, so a refusal without a message
    // fails too.
    EXPECT_EQ(error.empty(), c.ok) << c.name << ": " << error;
  }
  std::vector<std::string> args = {"--start", "3,1,3", "--until", "14:55:00"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  RunOptions options;
  std::string error;
  ASSERT_TRUE(ParseRunOptions(4, argv.data(), &options, &error));
  EXPECT_FALSE(options.startAll);
  // The repeated 3 is dropped and the order of first mention is kept, so "3,1,3" becomes 3, 1.
  EXPECT_EQ(options.startIds, (std::vector<int32_t>{3, 1}));
  // The clock time is held as seconds since midnight: 50400 + 3300 = 53700.
  EXPECT_EQ(options.untilSeconds, 14 * 3600 + 55 * 60);
  EXPECT_FALSE(options.journal || options.freshDay) << "the simulated day is kept only when asked";
}

TEST(RunOptionsTest, PasswordFromTheEnvironmentIsTakenAndRemoved) {
  setenv("TWAP_PASSWORD", "s3cret", 1);
  std::string password;
  std::string error;
  ASSERT_TRUE(ReadRunPassword(&password, &error)) << error;
  EXPECT_EQ(password, "s3cret");
  // Reading the password also removes the variable, so processes started later do not inherit it.
  EXPECT_EQ(std::getenv("TWAP_PASSWORD"), nullptr);
  WipeText(&password);
  EXPECT_TRUE(password.empty());

  setenv("TWAP_PASSWORD", "", 1);
  EXPECT_FALSE(ReadRunPassword(&password, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace twap::cli
