// twap-run run, run as a process on a small simulated day: the report against the fills the log
// recorded, the exit procedure's traces in the working directory, and the setup errors (exit 2,
// one line on standard error, nothing left behind).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "support/read_only_dir.h"
#include "support/scenario_builder.h"

namespace {

namespace fs = std::filesystem;

// Two two-minute slices at 20 times real speed: a buy of SH600000 and a sell of SZ000001, 100
// shares an order at the best ask (buy) and the best bid (sell), against books deep enough to fill
// everything. Orders are 12 s of the day (0.6 s real) apart, so a pass delayed by a loaded machine
// still places the last one before its slice ends. The day starts a minute before the slices (three real seconds) so that the login and
// the start-up queries are done before 10:00 even on a loaded machine or a sanitizer build.
const std::string kScenario = twap::testing::ScenarioBuilder()
                                  .Clock("09:59:00", "20", "11")
                                  .StockAccount("1000000", "SZ000001:5000:5000")
                                  .Set("security.SH600000", "name", "浦发银行")
                                  .WalkSecurity("SH600000", "10.00", "5000", "3", "0.001")
                                  .Set("security.SZ000001", "name", "平安银行")
                                  .WalkSecurity("SZ000001", "12.00", "5000", "3", "0.001")
                                  .StandardFees()
                                  .Text();

const char* kConfig =
    "[COMM]\r\nLANG=0\r\nMTD=sim://scenario.ini\r\nMMD=sim://scenario.ini\r\n[TRADE]\r\ndefaultkhh=100001\r\n";

std::string AddressIni(const std::string& front) {
  return "[NowUsing]\r\nAccountUsing=2\r\nTypeUsing=1\r\n[DefaultAddress]\r\nTD_Lumen=1\r\nMD_Lumen=1\r\n"
         "[TD_List]\r\nTD_Address1=" + front + "\r\n[MD_List]\r\nMD_Address1=" + front +
         "\r\nMD_AddressType1=1\r\n[AddressCount]\r\nTDCount=1\r\nMDCount=1\r\n";
}

const char* kStrategies[] = {
    ("策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
     "限价价格,买/卖,市价类型,一分钟阳线判断"),  // the heading line, split only to fit
    "1,SH600000,10:00:00,10:02:00,1000,100,1,0,10,-1.000,0,0.000,-1.000,0,,0",
    "2,SZ000001,10:00:00,10:02:00,1000,100,2,0,10,-1.000,0,0.000,-1.000,1,,0",
};

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/run_command_test.XXXXXX";
    m_root = mkdtemp(tmpl);
    m_work = m_root + "/work";
    fs::create_directories(m_work);
    fs::create_directories(m_root + "/runtime");
  }
  void TearDown() override { fs::remove_all(m_root); }

  void WriteWorkDir(const std::string& front = "sim://scenario.ini", const std::string& faults = "",
                    const std::vector<std::string>& moreStrategies = {}) {
    ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/scenario.ini", kScenario + faults));
    ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/config.ini", kConfig));
    ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/address.ini", AddressIni(front)));
    std::string csv;
    for (const char* line : kStrategies) csv += std::string(line) + "\r\n";
    for (const std::string& line : moreStrategies) csv += line + "\r\n";
    ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/strategy.csv", twap::Utf8ToGbk(csv)));
  }

  // Runs twap-run run with the arguments; `password` null leaves TWAP_PASSWORD unset. Standard
  // input is empty. Each run has its own runtime directory, so the single-instance lock of one
  // test never refuses another running at the same time.
  Outcome Run(const std::vector<std::string>& args, const char* password = "123456") {
    std::string cmd = "cd '" + m_root + "' && env -u TWAP_PASSWORD XDG_RUNTIME_DIR='" + m_root + "/runtime' ";
    if (password) cmd += "TWAP_PASSWORD='" + std::string(password) + "' ";
    // A run that hangs is killed (exit 137) instead of holding up the suite.
    cmd += "timeout -s KILL 300 '" TWAP_BINARY_DIR "/src/cli/twap-run' run";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >'" + m_root + "/out.txt' 2>'" + m_root + "/err.txt'";
    Outcome o;
    int status = std::system(cmd.c_str());
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    twap::ReadWholeFile(m_root + "/out.txt", &o.out);
    twap::ReadWholeFile(m_root + "/err.txt", &o.err);
    return o;
  }

  std::string LogText() const {
    std::string text;
    if (!fs::exists(m_work + "/log")) return text;
    for (const auto& e : fs::directory_iterator(m_work + "/log")) {
      std::string bytes;
      if (twap::ReadWholeFile(e.path().string(), &bytes)) text += twap::GbkToUtf8(bytes);
    }
    return text;
  }

  std::string m_root;
  std::string m_work;
};

// The report's fields of one strategy, as text.
std::map<std::string, std::string> ReportEntry(const std::string& json, int id) {
  std::map<std::string, std::string> fields;
  std::string head = "{\"id\": " + std::to_string(id) + ",";
  size_t at = json.find(head);
  if (at == std::string::npos) return fields;
  std::string entry = json.substr(at, json.find('}', at) - at);
  std::regex field("\"([a-z_]+)\": (\"[^\"]*\"|[-0-9.]+|null)");
  for (auto it = std::sregex_iterator(entry.begin(), entry.end(), field); it != std::sregex_iterator(); ++it) {
    fields[(*it)[1]] = (*it)[2];
  }
  return fields;
}

struct Fills {
  long long volume = 0;
  double amount = 0;
};

// The trades the log recorded for a strategy: ",[策略N]买入成交,CODE,价格P,成交量V,...".
Fills LoggedFills(const std::string& log, int id) {
  Fills f;
  std::regex trade(",\\[策略" + std::to_string(id) + "\\](买入|卖出)成交,[A-Z0-9]+,价格([0-9.]+),成交量([0-9]+),");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), trade); it != std::sregex_iterator(); ++it) {
    long long v = std::stoll((*it)[3]);
    f.volume += v;
    f.amount += std::stod((*it)[2]) * static_cast<double>(v);
  }
  return f;
}

// The fills file's lines of one strategy: order reference, price, volume, market last price.
struct FillRow {
  int orderRef = 0;
  double price = 0;
  long long volume = 0;
  std::string marketLast;
};
std::vector<FillRow> FillRowsOf(const std::string& csv, int id) {
  std::vector<FillRow> rows;
  std::regex line("\n[0-9:]{8}," + std::to_string(id) + ",[A-Z0-9]+,([0-9]+),([0-9.]+),([0-9]+),([0-9.]*),([0-9.]*)");
  for (auto it = std::sregex_iterator(csv.begin(), csv.end(), line); it != std::sregex_iterator(); ++it) {
    rows.push_back({std::stoi((*it)[1]), std::stod((*it)[2]), std::stoll((*it)[3]), (*it)[4]});
  }
  return rows;
}

TEST_F(RunCommandTest, RunsTheDayAndReportsWhatTheBrokerFilled) {
  WriteWorkDir();
  Outcome o = Run({"--workdir", "work", "--account", "100001", "--report", "report.json", "--fills", "fills.csv",
                   "--quiet"});
  ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
  std::string json;
  ASSERT_TRUE(twap::ReadWholeFile(m_root + "/report.json", &json)) << o.out;
  std::string log = LogText();
  std::string fillsCsv;
  ASSERT_TRUE(twap::ReadWholeFile(m_root + "/fills.csv", &fillsCsv)) << o.out;
  EXPECT_EQ(fillsCsv.rfind("time,strategy,code,order_ref,price,volume,market_last,market_vwap\n", 0), 0u) << fillsCsv;

  for (int id : {1, 2}) {
    SCOPED_TRACE("strategy " + std::to_string(id));
    auto r = ReportEntry(json, id);
    ASSERT_FALSE(r.empty()) << json;
    EXPECT_EQ(r["direction"], id == 1 ? "\"buy\"" : "\"sell\"");
    EXPECT_EQ(r["state"], "-2");
    EXPECT_EQ(r["planned"], "1000");
    EXPECT_EQ(r["traded"], "1000");
    Fills fills = LoggedFills(log, id);
    EXPECT_EQ(std::to_string(fills.volume), r["traded"]);
    ASSERT_GT(fills.volume, 0);
    EXPECT_NEAR(std::stod(r["avg_price"]), fills.amount / static_cast<double>(fills.volume), 1e-4);
    EXPECT_GE(std::stoll(r["orders"]), 10);
    ASSERT_NE(r["market_twap"], "null");
    ASSERT_NE(r["market_vwap"], "null");
    ASSERT_NE(r["slippage_bps"], "null");
    // Orders cross the book at most a few ticks away from the market's own prices.
    double twap = std::stod(r["market_twap"]);
    EXPECT_NEAR(twap, id == 1 ? 10.0 : 12.0, 0.5);
    EXPECT_LT(std::abs(std::stod(r["slippage_bps"])), 100.0);
    double sign = id == 1 ? 1.0 : -1.0;
    EXPECT_NEAR(std::stod(r["slippage_bps"]), sign * (std::stod(r["avg_price"]) - twap) / twap * 1e4, 0.01);

    // The figures beyond the market prices.
    ASSERT_NE(r["arrival_price"], "null");
    double arrival = std::stod(r["arrival_price"]);
    EXPECT_NEAR(arrival, id == 1 ? 10.0 : 12.0, 0.5);
    EXPECT_NEAR(std::stod(r["slippage_arrival_bps"]), sign * (std::stod(r["avg_price"]) - arrival) / arrival * 1e4, 0.01);
    ASSERT_NE(r["slippage_vwap_bps"], "null");
    EXPECT_EQ(r["fill_ratio"], "1.000000");
    ASSERT_NE(r["participation"], "null");
    EXPECT_GT(std::stod(r["participation"]), 0.0);
    EXPECT_LE(std::stod(r["participation"]), 1.0);
    // Every order is priced at the opposite best price, so every one crossed the spread.
    EXPECT_EQ(r["crossed"], r["orders"]);
    EXPECT_GE(std::stoll(r["max_schedule_shortfall"]), 0);
    EXPECT_LT(std::stoll(r["max_schedule_shortfall"]), 1000);

    // The fills file has the log's fills; the fees are the scenario's [fees] on each order's amount.
    std::vector<FillRow> rows = FillRowsOf("\n" + fillsCsv, id);
    long long volume = 0;
    double amount = 0;
    std::map<int, double> orderAmounts;
    for (const FillRow& row : rows) {
      volume += row.volume;
      amount += row.price * static_cast<double>(row.volume);
      orderAmounts[row.orderRef] += row.price * static_cast<double>(row.volume);
      ASSERT_FALSE(row.marketLast.empty()) << "the market's price was known at every fill";
      EXPECT_NEAR(std::stod(row.marketLast), row.price, 0.5);
    }
    EXPECT_EQ(volume, fills.volume);
    EXPECT_NEAR(amount, fills.amount, 1e-6);
    double fees = 0;
    for (const auto& [ref, a] : orderAmounts) fees += std::max(5.0, a * 0.0003) + a * 0.00001 + (id == 2 ? a * 0.0005 : 0);
    EXPECT_NEAR(std::stod(r["fees"]), fees, 0.01) << "orders: " << orderAmounts.size();
  }
  // The summary names both strategies and the report; nothing came short, so there is no note.
  EXPECT_EQ(o.out.find("note:"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("SH600000"), std::string::npos);
  EXPECT_NE(o.out.find("SZ000001"), std::string::npos);
  EXPECT_NE(o.out.find("report.json"), std::string::npos);
  EXPECT_NE(o.out.find("fills: "), std::string::npos);
  // Exit procedure: request counter saved, strategy file kept, the two closing lines last.
  EXPECT_TRUE(fs::exists(m_work + "/req.dat"));
  EXPECT_TRUE(fs::exists(m_work + "/strategy.csv"));
  EXPECT_NE(log.find(",主程序启动 版本号4.0.2"), std::string::npos);
  size_t total = log.rfind(",总资产=");
  size_t exitLine = log.rfind(",主程序退出 \r\n");
  ASSERT_NE(exitLine, std::string::npos);
  EXPECT_LT(total, exitLine);
  EXPECT_EQ(exitLine + std::string(",主程序退出 \r\n").size(), log.size());
  // The closing total counts the shares bought and sold: about 10,000 of cash went into SH600000
  // and 12,000 came out of SZ000001, so only the fees and the price moves change the total.
  std::smatch closing;
  std::string tail = log.substr(total);
  ASSERT_TRUE(std::regex_search(tail, closing, std::regex(",总资产=([-0-9.]+),资产增值=([-0-9.]+) \r\n"))) << tail;
  EXPECT_NEAR(std::stod(closing[1]), 1'000'000 + 5000 * 12.0, 3000);
  // The first total, taken when the start-up answers are all in, counts the held shares too.
  std::smatch first;
  ASSERT_TRUE(std::regex_search(log, first, std::regex(",总资产=([-0-9.]+) \r\n"))) << log;
  EXPECT_NEAR(std::stod(first[1]), 1'000'000 + 5000 * 12.0, 1000);
  EXPECT_LT(std::abs(std::stod(closing[2])), 1000) << tail;
  // The password is nowhere in the log.
  EXPECT_EQ(log.find("123456"), std::string::npos);
}

TEST_F(RunCommandTest, SummaryExplainsWhyAStrategyTradedLessThanPlanned) {
  // Buys at a fixed 9.50 while the market stays near 10.00: nothing fills. Strategy 3 cancels
  // without placing again, strategy 4 keeps placing its remainder, strategy 5 never cancels.
  WriteWorkDir("sim://scenario.ini", "",
               {"3,SH600000,10:00:00,10:01:00,1000,100,12,1,10,9.500,0,0.000,-1.000,0,,0",
                "4,SH600000,10:00:00,10:01:00,1000,100,12,0,10,9.500,0,0.000,-1.000,0,,0",
                "5,SH600000,10:00:00,10:01:00,1000,100,12,2,10,9.500,0,0.000,-1.000,0,,0"});
  Outcome o = Run({"--workdir", "work", "--start", "3,4,5", "--quiet"});
  ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
  std::regex noReplace("note: strategy 3 SH600000 traded 0 of 1000: [1-9][0-9]* cancelled unfilled in slices that "
                       "cancel without placing again \\(自动撤单不补单\\)\n");
  EXPECT_TRUE(std::regex_search(o.out, noReplace)) << o.out;
  EXPECT_NE(o.out.find("note: strategy 4 SH600000 traded 0 of 1000: the market did not fill the rest before its "
                       "last slice ended\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("note: strategy 5 SH600000 traded 0 of 1000: orders of its manual-cancel slices (手动撤单) "
                       "were not filled by the end\n"),
            std::string::npos)
      << o.out;
}

// A [RISK] section: the limits are named among the notes; the day's sixth order or cancel reaches
// MaxOrdersPerDay, so no more orders go and both strategies pause.
TEST_F(RunCommandTest, RiskLimitsRefuseOrdersAndPauseTheStrategies) {
  WriteWorkDir();
  ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/config.ini", std::string(kConfig) + "[RISK]\r\nMaxOrdersPerDay=6\r\n"));
  Outcome o = Run({"--workdir", "work", "--speed", "max", "--report", "report.json"});
  EXPECT_NE(o.err.find("twap-run run: risk limits: MaxOrdersPerDay=6 ConfirmManualAbove=0.00"), std::string::npos)
      << o.err;
  std::string json;
  ASSERT_TRUE(twap::ReadWholeFile(m_root + "/report.json", &json)) << o.err << o.out;
  int64_t traded = 0;
  for (int id : {1, 2}) {
    auto r = ReportEntry(json, id);
    EXPECT_EQ(r["state"], "-4") << id << json;
    traded += std::stoll(r["traded"]);
  }
  EXPECT_LE(traded, 600) << json;
  const std::string log = LogText();
  EXPECT_NE(log.find("风控暂停策略:当日委托与撤单6笔已达上限6(MaxOrdersPerDay)"), std::string::npos) << log;
  EXPECT_NE(log.find("风控限额:MaxOrdersPerDay=6"), std::string::npos);
}

// A plan the account cannot cover starts with a warning; what it could not trade is said at its end.
TEST_F(RunCommandTest, APlanTheAccountCannotCoverStartsWithAWarning) {
  WriteWorkDir("sim://scenario.ini", "",
               {"3,SZ000001,10:00:00,10:02:00,6000,600,2,0,10,-1.000,0,0.000,-1.000,1,,0",
                "4,SH600000,10:00:00,10:02:00,200000,20000,1,0,10,-1.000,0,0.000,-1.000,0,,0"});
  Outcome o = Run({"--workdir", "work", "--speed", "max", "--report", "report.json"});
  EXPECT_NE(o.err.find("twap-run run: warning: strategy 3 SZ000001: 可卖数量不足:计划卖出6000股,可卖5000股,差1000股"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("twap-run run: warning: strategy 4 SH600000: 可用资金不足:计划金额"),
            std::string::npos)
      << o.err;
  std::string json;
  ASSERT_TRUE(twap::ReadWholeFile(m_root + "/report.json", &json)) << o.err << o.out;
  EXPECT_EQ(ReportEntry(json, 3)["state"], "-2") << json;
  EXPECT_EQ(ReportEntry(json, 4)["state"], "-2") << json;
  const std::string log = LogText();
  EXPECT_NE(log.find(",[策略3]SZ000001,可卖数量不足:计划卖出6000股,可卖5000股,差1000股,仍然启动"), std::string::npos);
  EXPECT_NE(log.find(",[策略4]SH600000,未完成计划:计划200000股"), std::string::npos) << log;
}

TEST_F(RunCommandTest, StartsOnlyTheChosenStrategiesAndStopsAtUntil) {
  WriteWorkDir();
  Outcome o = Run({"--workdir", "work", "--start", "2", "--until", "10:00:30", "--report", "report.json"});
  ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
  std::string json;
  ASSERT_TRUE(twap::ReadWholeFile(m_root + "/report.json", &json));
  EXPECT_TRUE(ReportEntry(json, 1).empty()) << json;
  auto r = ReportEntry(json, 2);
  EXPECT_EQ(r["state"], "-3");
  EXPECT_LT(std::stoll(r["traded"]), 1000);
  // Progress went to standard error while it ran.
  EXPECT_NE(o.err.find("SZ000001"), std::string::npos);
}

// --until holds to its second on every clock: no order leaves after it, however fast the clock.
TEST_F(RunCommandTest, UntilHoldsToItsSecondOnEveryClock) {
  for (const char* speed : {"20", "600", "max"}) {
    SCOPED_TRACE(std::string("speed ") + speed);
    fs::remove_all(m_work);
    fs::create_directories(m_work);
    WriteWorkDir();
    Outcome o = Run({"--workdir", "work", "--start", "all", "--until", "10:00:30", "--quiet", "--speed", speed});
    const bool startedLate = o.err.find("the start-up ended after --until 10:00:30") != std::string::npos;
    EXPECT_EQ(o.exitCode, startedLate ? 1 : 0) << o.err << o.out;
    const std::string log = LogText();
    std::regex sent("[0-9]{8},([0-9:]{8}),\\[策略[0-9]+\\](买入|卖出)委托");
    int orders = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), sent); it != std::sregex_iterator(); ++it) {
      EXPECT_LE((*it)[1].str(), "10:00:30") << (*it)[0];
      ++orders;
    }
    // At 20 times real speed the start-up is over long before; a faster clock may pass --until
    // during the start-up on a loaded machine, and then nothing starts.
    if (std::string(speed) != "600") {
      EXPECT_FALSE(startedLate) << o.err;
    }
    if (!startedLate) {
      EXPECT_GT(orders, 0) << log;
    }
  }
}

TEST_F(RunCommandTest, AutomaticPauseEndsTheRunUnlessResumeIsGiven) {
  // The trading front drops at 10:00:20 for five seconds: the desk pauses both strategies (-5).
  const std::string faults = "\n[faults]\nf1 = 10:00:20 disconnect trade 5\n";
  struct Case {
    const char* name;
    bool resume;
    int exitCode;
    const char* state;
  } cases[] = {
      {"stays paused", false, 1, "-5"},
      {"started again after the new login", true, 0, "-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_work);
    fs::create_directories(m_work);
    WriteWorkDir("sim://scenario.ini", faults);
    std::vector<std::string> args = {"--workdir", "work", "--start", "1", "--report", "report.json", "--quiet"};
    if (c.resume) args.push_back("--resume");
    Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err << o.out;
    std::string json;
    ASSERT_TRUE(twap::ReadWholeFile(m_root + "/report.json", &json));
    auto r = ReportEntry(json, 1);
    EXPECT_EQ(r["state"], c.state) << json;
    if (c.resume) {
      EXPECT_EQ(r["traded"], "1000") << json;
    }
  }
}

// On the virtual clock (--speed max) time jumps from one due moment to the next as soon as all the
// work of the moment is done: two runs of the same day write the same log, stamps and all, the
// same report and the same strategy file.
TEST_F(RunCommandTest, VirtualClockRunsTheSameDayByteForByte) {
  struct Result {
    std::string log, report, strategies;
  };
  auto runOnce = [&] {
    fs::remove_all(m_work);
    fs::create_directories(m_work);
    WriteWorkDir();
    Outcome o = Run({"--workdir", "work", "--start", "all", "--quiet", "--report", "report.json", "--speed", "max"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    Result r;
    r.log = LogText();
    twap::ReadWholeFile(m_root + "/report.json", &r.report);
    twap::ReadWholeFile(m_work + "/strategy.csv", &r.strategies);
    return r;
  };
  const Result first = runOnce();
  const Result second = runOnce();
  EXPECT_EQ(ReportEntry(first.report, 1)["traded"], "1000") << first.report;
  EXPECT_EQ(ReportEntry(first.report, 2)["traded"], "1000") << first.report;
  EXPECT_NE(first.log.find("10:01:48,[策略1]买入委托"), std::string::npos) << "the tenth order leaves at its due time";
  EXPECT_EQ(first.log, second.log);
  EXPECT_EQ(first.report, second.report);
  EXPECT_EQ(first.strategies, second.strategies);
}

// The start-up's waits on the virtual clock move it themselves: an answer that never comes ends
// its step after the query timeout of clock time, as on a scaled clock, and a front that is down
// at the first moment is waited for. A fault at the scenario's start is met by the first request
// on every clock.
TEST_F(RunCommandTest, StartUpFaultsAtTheFirstMomentEndTheStartUpOnEveryClock) {
  struct Case {
    const char* fault;
    int exitCode;
    const char* logLine;  // empty: none expected
    const char* err;      // on standard error; empty: nothing expected
  } cases[] = {
      {"drop_answer positions", 2, "登录失败[查持仓出错]", "the start-up queries failed"},
      {"drop_answer funds", 2, "登录失败[查资金出错]", "the start-up queries failed"},
      {"query_error funds 资金查询失败", 2, "登录失败[查资金出错]", "the start-up queries failed"},
      {"query_error securities 证券查询失败", 2, "登录失败[查证券信息出错]", "the start-up queries failed"},
      {"refuse_login 1 密码错误", 2, "", "login refused"},
      {"disconnect trade 5", 0, "", ""},
      {"disconnect md 5", 0, "", ""},
  };
  for (const char* speed : {"max", "20"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.fault) + " at speed " + speed);
      fs::remove_all(m_work);
      fs::create_directories(m_work);
      WriteWorkDir("sim://scenario.ini", std::string("\n[faults]\nf1 = 09:59:00 ") + c.fault + "\n");
      ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/config.ini", std::regex_replace(kConfig, std::regex("\\[COMM\\]\r\n"), "[COMM]\r\nQueryTimeout=5\r\n")));
      Outcome o = Run({"--workdir", "work", "--start", "1", "--quiet", "--speed", speed, "--until", "10:00:30"});
      EXPECT_EQ(o.exitCode, c.exitCode) << o.err << o.out;
      if (*c.logLine) {
        EXPECT_NE(LogText().find(c.logLine), std::string::npos) << LogText();
      }
      if (*c.err) {
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
      }
    }
  }
}

// Files the run cannot read or write end it before the login, with the file and the reason.
TEST_F(RunCommandTest, FilesThatCannotBeReadOrWrittenEndTheRunWithTheFileAndTheReason) {
  struct Case {
    const char* name;
    bool readOnly;
    const char* folderInstead;  // a file made a folder
    const char* expected;
  } cases[] = {
      {"config.ini is a folder", false, "config.ini", "cannot read configuration file 'work/config.ini': Is a directory"},
      {"the strategy file is a folder", false, "strategy.csv", "strategy.csv': Is a directory"},
      {"read-only working directory", true, nullptr, "cannot write in the log folder './log': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_work);
    twap::testing::ReadOnlyDir readOnly;
    if (c.readOnly && !readOnly.Prepare(m_work)) GTEST_SKIP() << "no read-only folder can be made here";
    fs::create_directories(m_work);
    WriteWorkDir();
    if (c.folderInstead) {
      fs::remove(m_work + "/" + c.folderInstead);
      fs::create_directories(m_work + "/" + c.folderInstead);
    }
    if (c.readOnly) {
      fs::create_directories(m_work + "/log");
      ASSERT_TRUE(readOnly.Seal());
    }
    Outcome o = Run({"--workdir", "work", "--start", "all", "--quiet"});
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find(c.expected), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
}

// A kept day whose journal cannot be continued (here: the scenario was edited since) is refused
// with the journal's reason and how to start afresh; --fresh-day then starts the day afresh.
TEST_F(RunCommandTest, AJournalThatCannotBeContinuedIsRefusedWithItsReason) {
  WriteWorkDir();
  Outcome first = Run({"--workdir", "work", "--start", "1", "--until", "10:00:05", "--quiet", "--journal"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_TRUE(fs::exists(m_work + "/scenario.ini.journal"));
  std::string scenario;
  ASSERT_TRUE(twap::ReadWholeFile(m_work + "/scenario.ini", &scenario));
  ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/scenario.ini", scenario + "\n; edited\n"));
  Outcome refused = Run({"--workdir", "work", "--start", "1", "--until", "10:00:05", "--quiet", "--journal"});
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_NE(refused.err.find("scenario.ini.journal"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--fresh-day"), std::string::npos) << refused.err;
  // twap-sim refuses the same day before it serves, with the same reason.
  const std::string simCmd = "cd '" + m_root + "' && timeout -s KILL 60 '" TWAP_BINARY_DIR
                             "/src/sim_server/twap-sim' --scenario work/scenario.ini --fix-port 0 --journal --store '" +
                             m_root + "/simstore' </dev/null >/dev/null 2>'" + m_root + "/sim_err.txt'";
  const int simStatus = std::system(simCmd.c_str());
  std::string simErr;
  twap::ReadWholeFile(m_root + "/sim_err.txt", &simErr);
  EXPECT_TRUE(WIFEXITED(simStatus) && WEXITSTATUS(simStatus) == 3) << simErr;
  EXPECT_NE(simErr.find("scenario.ini.journal"), std::string::npos) << simErr;
  EXPECT_NE(simErr.find("--fresh-day"), std::string::npos) << simErr;
  Outcome afresh = Run({"--workdir", "work", "--start", "1", "--until", "10:00:05", "--quiet", "--journal", "--fresh-day"});
  EXPECT_EQ(afresh.exitCode, 0) << afresh.err;
}

// The thin-market day of docs/child-orders.md on the virtual clock, twice. Strategy 1 buys 10,000
// in ten minutes capped at 20 % of a market that trades 2,000 shares a minute; strategy 2 sells
// 6,000 by 500 with times and sizes varied by 50 %; strategy 3 is the plain grid.
TEST_F(RunCommandTest, ChildOrderSettingsOnAThinMarketDay) {
  struct Result {
    std::string out, log, report;
  };
  auto runOnce = [&] {
    fs::remove_all(m_work);
    fs::copy(TWAP_SOURCE_DIR "/docs/examples/thin-market", m_work);
    Outcome o = Run({"--workdir", "work", "--start", "all", "--quiet", "--report", "report.json", "--speed", "max"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    Result r;
    r.out = o.out;
    r.log = LogText();
    twap::ReadWholeFile(m_root + "/report.json", &r.report);
    return r;
  };
  const Result first = runOnce();
  const Result second = runOnce();
  EXPECT_EQ(first.log, second.log) << "two runs of the day log the same bytes";
  EXPECT_EQ(first.report, second.report);

  // Strategy 1: at every one of its orders the volume it has traded stays within 20 % of the
  // market's volume since the slice began (the market's own 100 shares a snapshot plus its fills).
  auto clockSeconds = [](const std::string& hms) {
    return std::stoi(hms.substr(0, 2)) * 3600 + std::stoi(hms.substr(3, 2)) * 60 + std::stoi(hms.substr(6, 2));
  };
  const int sliceStart = 10 * 3600;
  std::regex buy(",([0-9:]{8}),\\[策略1\\]买入成交,SH600000,价格[0-9.]+,成交量([0-9]+),");
  long long own = 0;
  int fills = 0;
  for (auto it = std::sregex_iterator(first.log.begin(), first.log.end(), buy); it != std::sregex_iterator(); ++it) {
    const int t = clockSeconds((*it)[1]);
    own += std::stoll((*it)[2]);
    ++fills;
    // The snapshot before the slice began is the earliest base the cap can have taken.
    const long long market = 100LL * ((t - sliceStart) / 3 + 1) + own;
    EXPECT_LE(own * 5, market) << "fill " << fills << " at " << (*it)[1];
  }
  EXPECT_GT(fills, 5);
  auto r1 = ReportEntry(first.report, 1);
  EXPECT_EQ(r1["participation_cap"], "20");
  EXPECT_LE(std::stod(r1["participation"]), 0.2);
  EXPECT_EQ(std::stoll(r1["traded"]) + std::stoll(r1["cap_unsent"]), 10000) << first.report;
  EXPECT_GT(std::stoll(r1["cap_unsent"]), 0);
  EXPECT_NE(first.out.find("note: strategy 1 SH600000 traded " + r1["traded"] + " of 10000: the participation cap left " +
                           r1["cap_unsent"] + " unsent"),
            std::string::npos)
      << first.out;
  EXPECT_NE(first.log.find("(参与率上限未报出" + r1["cap_unsent"] + "股)"), std::string::npos);

  // Strategy 2: twelve orders, off the 50-second grid and of varied sizes, trading the plan.
  auto r2 = ReportEntry(first.report, 2);
  EXPECT_EQ(r2["traded"], "6000") << first.report;
  ASSERT_EQ(r2["seed"].size(), 18u) << "sixteen hexadecimal digits in quotes";
  EXPECT_NE(first.log.find(",[策略2]SZ000001,子单设置:参与率上限0%,时间随机±50%,数量随机±50%,随机种子" +
                           r2["seed"].substr(1, 16)),
            std::string::npos);
  std::regex sell(",([0-9:]{8}),\\[策略2\\]卖出委托,SZ000001,[0-9.]+,([0-9]+),[^\\n]*报单发送成功");
  int orders = 0, offGrid = 0, otherSizes = 0;
  long long sent = 0;
  for (auto it = std::sregex_iterator(first.log.begin(), first.log.end(), sell); it != std::sregex_iterator(); ++it) {
    const int t = clockSeconds((*it)[1]);
    const long long v = std::stoll((*it)[2]);
    ++orders;
    sent += v;
    if ((t - sliceStart) % 50 != 0) ++offGrid;
    if (v != 500) ++otherSizes;
    EXPECT_EQ(v % 100, 0) << "whole lots";
    EXPECT_GE(v, 250);
    EXPECT_LE(v, 750);
    EXPECT_GE(t, sliceStart);
    EXPECT_LT(t, sliceStart + 600);
  }
  EXPECT_EQ(orders, 12);
  EXPECT_EQ(sent, 6000);
  EXPECT_GE(offGrid, 6);
  EXPECT_GE(otherSizes, 3);
  // Strategy 3 keeps the grid.
  EXPECT_EQ(ReportEntry(first.report, 3)["traded"], "6000");
  EXPECT_NE(first.log.find("10:00:50,[策略3]买入委托"), std::string::npos);
}

// A corrupt req.dat of today (the largest request number) is refused, never wrapped: the second
// run of a kept day numbers its requests above every request of the first, as the day's orders
// the broker reports say.
TEST_F(RunCommandTest, ACorruptRequestCounterNeverRepeatsOrWrapsRequestNumbers) {
  WriteWorkDir();
  auto args = [](const char* until) {
    return std::vector<std::string>{"--workdir", "work", "--start", "1", "--until", until, "--quiet",
                                    "--journal", "--speed", "max"};
  };
  Outcome first = Run(args("10:00:20"));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/req.dat", std::string("\xff\xff\xff\x7f", 4)));
  Outcome second = Run(args("10:00:50"));  // the kept day goes on from where the first run left it
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const std::string log = LogText();
  const size_t secondStart = log.rfind("主程序启动");
  ASSERT_NE(secondStart, std::string::npos);
  EXPECT_NE(log.find("req.dat已损坏(2147483647)", secondStart), std::string::npos) << log.substr(secondStart);
  std::regex number("报单成功,请求号(-?[0-9]+),");
  long long firstMax = 0, secondMin = -1;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), number); it != std::sregex_iterator(); ++it) {
    const long long n = std::stoll((*it)[1]);
    EXPECT_GT(n, 0) << (*it)[0];
    if (static_cast<size_t>(it->position()) < secondStart) {
      firstMax = std::max(firstMax, n);
    } else if (secondMin < 0 || n < secondMin) {
      secondMin = n;
    }
  }
  ASSERT_GT(firstMax, 0) << log;
  ASSERT_GT(secondMin, 0) << log;
  EXPECT_GT(secondMin, firstMax) << "a request number of the first run came again";
}

TEST_F(RunCommandTest, SetupErrorsEndWithCodeTwoAndOneLine) {
  const std::vector<std::string> base = {"--workdir", "work", "--report", "report.json"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  struct Case {
    const char* name;
    std::string front;  // empty: no configuration files at all
    std::vector<std::string> args;
    const char* password;
    const char* expected;
    const char* risk = "";  // lines of a [RISK] section in config.ini
  } cases[] = {
      {"missing working directory", "sim://scenario.ini", {"--workdir", "nowhere"}, "123456", "does not exist"},
      {"missing configuration", "", base, "123456", "config.ini"},
      {"unknown front scheme", "tcp://127.0.0.1:7000", base, "123456",
       "\"tcp://127.0.0.1:7000\" is not supported: the fronts are sim://FILE (the simulated broker with scenario FILE) and fix://HOST:PORT"},
      {"refused login", "sim://scenario.ini", base, "wrong", "login refused"},
      {"no password", "sim://scenario.ini", base, nullptr, "password"},
      {"usage error", "sim://scenario.ini", with({"--start", "x"}), "123456", "--start"},
      {"password on the command line", "sim://scenario.ini", with({"--password", "123456"}), "123456", "password"},
      {"clock speed that is not one", "sim://scenario.ini", with({"--speed", "fast"}), "123456", "--speed"},
      {"fills file in a missing directory", "sim://scenario.ini", with({"--fills", "nowhere/fills.csv"}), "123456",
       "the directory of the fills file 'nowhere/fills.csv' does not exist"},
      {"risk count that is not a whole number", "sim://scenario.ini", base, "123456", "MaxOrdersPerSecond=0.5",
       "MaxOrdersPerSecond=0.5\r\n"},
      {"risk volume too large", "sim://scenario.ini", base, "123456", "MaxOrderVolume=99999999999999999999",
       "MaxOrderVolume=99999999999999999999\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_work);
    fs::create_directories(m_work);
    if (!c.front.empty()) WriteWorkDir(c.front);
    if (*c.risk != 0) {
      ASSERT_TRUE(twap::AtomicWriteFile(m_work + "/config.ini", std::string(kConfig) + "[RISK]\r\n" + c.risk));
    }
    Outcome o = Run(c.args, c.password);
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_NE(o.err.find(c.expected), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("wrong"), std::string::npos) << "the password was printed";
    EXPECT_TRUE(o.out.empty()) << o.out;
    EXPECT_FALSE(fs::exists(m_root + "/report.json"));
    EXPECT_FALSE(fs::exists(m_work + "/req.dat"));
  }
}

}  // namespace
