// A running `twap-run run` ended by SIGTERM or SIGINT: the first signal stops the strategies as
// the Stop command does and goes through the exit procedure (closing log lines, req.dat, the
// strategy file, the report), exiting 128 + the signal; the orders that stay working at the broker
// (a slice cancelled by hand keeps its orders) are counted on standard error and in the report; a
// second signal ends the run at once, after the closing log lines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "support/runner_work_dir.h"
#include "support/waits.h"
#include "support/scenario_builder.h"

namespace {

namespace fs = std::filesystem;

// A two-minute day at 20 times real speed, started at once.
const std::string kScenario = twap::testing::ScenarioBuilder()
                                  .Clock("09:59:58", "20", "5")
                                  .StockAccount("1000000")
                                  .WalkSecurity("SH600000", "10.00", "5000", "1", "0.0005")
                                  .Text();

const char kConfig[] =
    "[COMM]\r\nLANG=0\r\nMTD=sim://scenario.ini\r\nMMD=sim://scenario.ini\r\n[TRADE]\r\ndefaultkhh=100001\r\n";
// Strategy 1 buys at the best ask (filled); strategy 2 bids 9.85 in a slice cancelled by hand, so
// its orders wait at the broker.
const std::string kStrategies = std::string(twap::testing::kStrategyFileHeader) +
    "1,SH600000,10:00:00,10:02:00,2000,100,1,0,10,-1.000,0,0.000,-1.000,0,,0\r\n"
    "2,SH600000,10:00:00,10:02:00,2000,100,12,2,10,9.850,0,0.000,-1.000,0,,0\r\n";

class SignalRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.Create("signal_runner_test", {kScenario, kConfig, kStrategies})); }
  void TearDown() override { m_dir.Remove(); }

  std::string LogText() const {
    std::string text;
    if (!fs::exists(m_dir.work + "/log")) return text;
    for (const auto& e : fs::directory_iterator(m_dir.work + "/log")) {
      std::string bytes;
      if (twap::ReadWholeFile(e.path().string(), &bytes)) text += twap::GbkToUtf8(bytes);
    }
    return text;
  }

  // Starts the run; once both strategies have sent an order, sends `signals` (one after the other,
  // at once). Returns the wait status; standard error goes to err.txt.
  int RunAndSignal(const std::vector<int>& signals) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(m_dir.root.c_str()) != 0) ::_exit(120);
      if (!freopen("err.txt", "w", stderr) || !freopen("out.txt", "w", stdout)) ::_exit(122);
      ::setenv("TWAP_PASSWORD", "123456", 1);
      ::setenv("XDG_RUNTIME_DIR", (m_dir.root + "/runtime").c_str(), 1);
      ::execl(TWAP_BINARY_DIR "/src/cli/twap-run", "twap-run", "run", "--workdir", "work", "--start", "all",
              "--report", "report.json", "--quiet", static_cast<char*>(nullptr));
      ::_exit(121);
    }
    // Bounded real wait for the orders (the day's first orders leave at 10:00:00, 0.1 s in).
    int early = 0;
    bool ended = false;
    twap::testing::PollUntil(
        [&] {
          const std::string log = LogText();
          if (log.find("[策略1]买入委托") != std::string::npos && log.find("[策略2]买入委托") != std::string::npos) return true;
          ended = ::waitpid(pid, &early, WNOHANG) == pid;
          return ended;
        },
        60'000);
    if (ended) return early;  // ended before any order
    for (size_t i = 0; i < signals.size(); ++i) {
      // Each signal after the run has taken the one before (two sent at once may arrive as one).
      if (i > 0) WaitForError("a second signal ends at once");
      ::kill(pid, signals[i]);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  void WaitForError(const std::string& text) {
    std::string err;
    twap::testing::PollUntil(
        [&] { return twap::ReadWholeFile(m_dir.root + "/err.txt", &err) && err.find(text) != std::string::npos; },
        30'000);
  }

  twap::testing::RunnerWorkDir m_dir;
};

TEST_F(SignalRunnerTest, ASignalEndsTheRunThroughTheExitProcedure) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    int exitCode;
    bool procedure;  // the whole exit procedure ran (report, req.dat, the stop of the strategies)
  } cases[] = {
      {"SIGTERM", {SIGTERM}, 143, true},
      {"SIGINT", {SIGINT}, 130, true},
      {"SIGINT twice", {SIGINT, SIGINT}, 130, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir.Remove();
    ASSERT_TRUE(m_dir.Create("signal_runner_test", {kScenario, kConfig, kStrategies}));
    const int status = RunAndSignal(c.signals);
    std::string err, report;
    twap::ReadWholeFile(m_dir.root + "/err.txt", &err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << err;
    const std::string log = LogText();
    ASSERT_FALSE(log.empty());
    // The closing lines come last, whole, whatever the run was doing.
    EXPECT_TRUE(std::regex_search(log, std::regex(",总资产=[-0-9.]+,资产增值=[-0-9.]+ \r\n[0-9]{8},[0-9:]{8},主程序退出 \r\n$")))
        << log.substr(log.size() > 600 ? log.size() - 600 : 0);
    if (!c.procedure) {
      // Ended at once, or, when the exit procedure was already under way, by it.
      EXPECT_TRUE(err.find("again: ending at once") != std::string::npos ||
                  err.find("again: the run is already writing its last lines") != std::string::npos)
          << err;
      continue;
    }
    std::string counter;
    ASSERT_TRUE(twap::ReadWholeFile(m_dir.work + "/req.dat", &counter));
    EXPECT_EQ(counter.size(), 4u);
    ASSERT_TRUE(twap::ReadWholeFile(m_dir.root + "/report.json", &report)) << err;
    // Both stopped as the Stop command stops (-3); strategy 1 has nothing left at the broker,
    // strategy 2's orders wait there, as its slice says, and the run says so.
    EXPECT_TRUE(std::regex_search(report, std::regex("\"id\": 1,[^}]*\"state\": -3,[^}]*\"working_orders\": 0[,}]")))
        << report;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(report, m, std::regex("\"id\": 2,[^}]*\"state\": -3,[^}]*\"working_orders\": ([0-9]+)[,}]")))
        << report;
    const int working = std::stoi(m[1]);
    EXPECT_GE(working, 1) << report;
    EXPECT_NE(err.find(" still working at the broker: strategy 2 SH600000 (" + std::to_string(working) + " order"),
              std::string::npos)
        << err;
  }
}

}  // namespace
