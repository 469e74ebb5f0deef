// A running `twap-run run` killed with SIGKILL at random moments, over and over, in the same
// working directory: the strategy file is never half-written, req.dat is always a whole counter,
// every log file ends with a whole line, and a run afterwards starts and finishes the day normally
// (the instance lock and the temporary files of the killed runs are no obstacle).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/atomic_file.h"
#include "platform/gbk.h"
#include "support/runner_work_dir.h"
#include "support/scenario_builder.h"

namespace {

namespace fs = std::filesystem;

// A two-minute day at 20 times real speed: one buy and one sell, 100 shares an order.
const std::string kScenario = twap::testing::ScenarioBuilder()
                                  .Clock("09:59:55", "20", "5")
                                  .StockAccount("1000000", "SZ000001:5000:5000")
                                  .WalkSecurity("SH600000", "10.00", "5000", "1")
                                  .WalkSecurity("SZ000001", "12.00", "5000", "1")
                                  .Text();

const char kConfig[] =
    "[COMM]\r\nLANG=0\r\nMTD=sim://scenario.ini\r\nMMD=sim://scenario.ini\r\n[TRADE]\r\ndefaultkhh=100001\r\n";
// Written exactly as the program saves it, so any complete save gives the same bytes.
const std::string kStrategies = std::string(twap::testing::kStrategyFileHeader) +
    "1,SH600000,10:00:00,10:02:00,2000,100,1,0,10,-1.000,0,0.000,-1.000,0,,0\r\n"
    "2,SZ000001,10:00:00,10:02:00,2000,100,2,0,10,-1.000,0,0.000,-1.000,1,,0\r\n";

class KillRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Create("kill_runner_test", {kScenario, kConfig, kStrategies}));
    m_root = m_dir.root;
    m_work = m_dir.work;
    m_strategies = twap::Utf8ToGbk(kStrategies);
  }
  void TearDown() override { m_dir.Remove(); }

  // Starts the run with standard error on a pipe; reads `bytes` bytes of its live progress (or up
  // to its end), then kills it when `kill` is set. Returns the wait status.
  int RunAndMaybeKill(size_t bytes, bool kill) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      if (::chdir(m_root.c_str()) != 0) ::_exit(120);
      ::setenv("TWAP_PASSWORD", "123456", 1);
      ::setenv("XDG_RUNTIME_DIR", (m_root + "/runtime").c_str(), 1);
      ::execl(TWAP_BINARY_DIR "/src/cli/twap-run", "twap-run", "run", "--workdir", "work", "--account", "100001",
              static_cast<char*>(nullptr));
      ::_exit(121);
    }
    ::close(fds[1]);
    char buf[256];
    size_t got = 0;
    while (got < bytes) {
      ssize_t n = ::read(fds[0], buf, std::min(sizeof buf, bytes - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (kill) ::kill(pid, SIGKILL);
    while (::read(fds[0], buf, sizeof buf) > 0) {
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  void CheckFiles(const std::string& when) {
    std::string bytes;
    ASSERT_TRUE(twap::ReadWholeFile(m_work + "/strategy.csv", &bytes)) << when;
    EXPECT_EQ(bytes, m_strategies) << when;
    if (fs::exists(m_work + "/req.dat")) {
      ASSERT_TRUE(twap::ReadWholeFile(m_work + "/req.dat", &bytes)) << when;
      EXPECT_EQ(bytes.size(), 4u) << when;
    }
    if (!fs::exists(m_work + "/log")) return;
    for (const auto& e : fs::directory_iterator(m_work + "/log")) {
      ASSERT_TRUE(twap::ReadWholeFile(e.path().string(), &bytes)) << when;
      if (!bytes.empty()) {
        EXPECT_EQ(bytes.back(), '\n') << when << ": " << e.path() << " ends inside a line";
      }
    }
  }

  twap::testing::RunnerWorkDir m_dir;
  std::string m_root;
  std::string m_work;
  std::string m_strategies;
};

TEST_F(KillRunnerTest, KilledRunsLeaveWholeFilesAndTheNextRunFinishes) {
  std::mt19937 rng(20261214);
  int killed = 0;
  for (int round = 0; round < 6; ++round) {
    const size_t bytes = std::uniform_int_distribution<size_t>(1, 1500)(rng);
    int status = RunAndMaybeKill(bytes, true);
    killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    CheckFiles("after kill " + std::to_string(round) + " at byte " + std::to_string(bytes));
  }
  EXPECT_GT(killed, 0);
  // A whole run in the same directory afterwards.
  int status = RunAndMaybeKill(1 << 30, false);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CheckFiles("after the whole run");
  // No temporary file of a killed save is left beside the strategy file.
  for (const auto& e : fs::directory_iterator(m_work)) {
    EXPECT_EQ(e.path().filename().string().find(".strategy.csv.tmp"), std::string::npos) << e.path();
  }
}

}  // namespace
