// Where the side paths of a strategy meet, run as a new user would: `twap-run run` on days of the
// simulated broker (speed max, the day kept in its journal) with report delays, disconnections,
// repeated reports, a restart, a plan done earlier and a slice started before its time. Each case
// reads the broker's own trades from the kept day afterwards: no strategy ever trades more than
// its plan there, and the report says what the broker traded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "sim/day_journal.h"
#include "sim/sim_broker.h"
#include "support/runner_work_dir.h"
#include "support/waits.h"
#include "support/scenario_builder.h"

namespace twap {
namespace {

// A morning at the virtual clock's speed; the day is kept, so a second run continues it.
testing::ScenarioBuilder Scenario(const std::string& start, const std::string& faults) {
  return testing::ScenarioBuilder()
      .Clock(start, "max", "7")
      .Set("clock", "journal", "on")
      .StockAccount("10000000")
      .WalkSecurity("SH600000", "10.00", "20000", "1", "0.002")
      .Lines("faults", faults);
}

const char kConfig[] =
    "[COMM]\r\nLANG=0\r\nQryOldTrade=1\r\nMTD=sim://scenario.ini\r\nMMD=sim://scenario.ini\r\n"
    "[TRADE]\r\ndefaultkhh=100001\r\n";

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class SidePathsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    InstallClock(std::make_shared<SystemClock>());
    m_dir.Remove();
  }
  void Create(const testing::ScenarioBuilder& scenario, const std::vector<std::string>& strategies) {
    std::string csv = testing::kStrategyFileHeader;
    for (const std::string& s : strategies) csv += s + "\r\n";
    ASSERT_TRUE(m_dir.Create("side_paths_test", {scenario.Text(), kConfig, csv}));
  }
  Outcome Run(const std::vector<std::string>& args) {
    std::string cmd = "cd '" + m_dir.root + "' && env TWAP_PASSWORD=123456 XDG_RUNTIME_DIR='" + m_dir.root +
                      "/runtime' '" TWAP_BINARY_DIR "/src/cli/twap-run' run --workdir work --quiet --report report.json";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >'" + m_dir.root + "/out.txt' 2>'" + m_dir.root + "/err.txt'";
    Outcome o;
    const int status = std::system(cmd.c_str());
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ReadWholeFile(m_dir.root + "/out.txt", &o.out);
    ReadWholeFile(m_dir.root + "/err.txt", &o.err);
    return o;
  }
  // One field of strategy `id` in the report.
  std::string Report(int id, const std::string& field) {
    std::string json;
    if (!ReadWholeFile(m_dir.root + "/report.json", &json)) return "";
    const std::string head = "\"id\": " + std::to_string(id) + ",";
    const size_t at = json.find(head);
    if (at == std::string::npos) return "";
    const size_t end = json.find('}', at);
    std::smatch m;
    const std::string entry = json.substr(at, end - at);
    if (!std::regex_search(entry, m, std::regex("\"" + field + "\": ([^,}]+)"))) return "";
    return m[1];
  }
  // The shares the broker traded today for strategy `id` (its orders carry the number).
  int64_t BrokerTraded(int id) {
    std::string bytes, error;
    const std::string path = sim::DayJournalPath(m_dir.work + "/scenario.ini");
    if (!ReadWholeFile(path, &bytes)) return -1;
    sim::DayJournal j;
    bool header = false;
    if (!sim::ParseDayJournal(bytes, &j, &header, &error)) return -1;
    InstallClock(std::make_shared<ManualClock>(j.reachedTicks));
    auto broker = sim::SimBroker::Open(m_dir.work + "/scenario.ini", &error);
    if (!broker) return -1;
    int64_t traded = 0;
    broker->Locked([&](sim::SimExchange& ex) {
      for (const sim::SimTrade& t : ex.Trades("100001")) {
        if (t.remark == std::to_string(id)) traded += t.volume;
      }
      return 0;
    });
    InstallClock(std::make_shared<SystemClock>());
    return traded;
  }
  // The same from the trade lines of the kept day, read without opening the broker (a process
  // that opened it must not fork the next run).
  int64_t JournalTraded(int id) {
    std::string bytes;
    if (!ReadWholeFile(sim::DayJournalPath(m_dir.work + "/scenario.ini"), &bytes)) return 0;
    int64_t traded = 0;
    size_t from = 0;
    while (from < bytes.size()) {
      size_t nl = bytes.find('\n', from);
      if (nl == std::string::npos) break;  // a line the kill cut short
      const std::string line = bytes.substr(from, nl - from);
      from = nl + 1;
      if (line.rfind("t\t", 0) != 0) continue;
      std::vector<std::string> f(1);
      for (char c : line) {
        if (c == '\t') f.emplace_back();
        else f.back() += c;
      }
      if (f.size() > 15 && f[12] == std::to_string(id)) traded += std::atoll(f[15].c_str());
    }
    return traded;
  }
  // How far a run has come: the lines of the event log and of the day's journal written so far.
  size_t WrittenLines() {
    std::string bytes;
    size_t lines = 0;
    if (ReadWholeFile(sim::DayJournalPath(m_dir.work + "/scenario.ini"), &bytes)) lines += std::count(bytes.begin(), bytes.end(), '\n');
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.work + "/log", ec)) {
      if (ReadWholeFile(e.path().string(), &bytes)) lines += std::count(bytes.begin(), bytes.end(), '\n');
    }
    return lines;
  }
  std::string LogText() {
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.work + "/log")) {
      std::string bytes;
      if (ReadWholeFile(e.path().string(), &bytes)) text += GbkToUtf8(bytes);
    }
    return text;
  }

  testing::RunnerWorkDir m_dir;
};

// An order that filled while its reports were held back is still working for the resumed run: it
// sends nothing of it again.
TEST_F(SidePathsTest, ResumeNeverSendsTheVolumeStillWorking) {
  Create(Scenario("09:39:00", "f1 = 09:39:50 delay_reports 10 60\nf2 = 09:40:00 disconnect trade 5\n"),
         {"1,SH600000,09:39:58,09:50:00,5000,5000,1,0,30,-1.000,0,0.000,-1.000,0,,0"});
  const Outcome o = Run({"--resume"});
  EXPECT_EQ(o.exitCode, 0) << o.err << o.out;
  EXPECT_EQ(BrokerTraded(1), 5000) << o.err << o.out;
  EXPECT_EQ(Report(1, "traded"), "5000");
  const std::string log = LogText();
  EXPECT_NE(log.find("[策略1]SH600000第1次自动暂停"), std::string::npos) << "the path was not taken";
  EXPECT_NE(log.find("[策略1]SH600000第2次启动"), std::string::npos) << "the path was not taken";
}

// A slice's orders left working by the automatic pause stay under its cancel rule after the
// resume, and their remainders are placed again: the day trades what it trades without the fault.
TEST_F(SidePathsTest, ResumeKeepsTheVolumeLeftWorking) {
  const std::string strategy = "1,SH600000,09:35:00,09:40:00,1000,100,2,0,20,-1.000,0,0.000,-1.000,0,,0";
  Create(Scenario("09:34:00", ""), {strategy});
  ASSERT_EQ(Run({}).exitCode, 0);
  const int64_t plain = BrokerTraded(1);
  m_dir.Remove();
  Create(Scenario("09:34:00", "f1 = 09:35:10 disconnect trade 5\n"), {strategy});
  const Outcome o = Run({"--resume"});
  const int64_t withFault = BrokerTraded(1);
  EXPECT_LE(withFault, 1000) << o.err;
  EXPECT_GE(withFault, plain - 100) << "a lost connection costs at most one order's wait; without it " << plain;
  EXPECT_EQ(Report(1, "traded"), std::to_string(withFault));
  EXPECT_NE(LogText().find("[策略1]SH600000第2次启动"), std::string::npos) << "the path was not taken";
}

// Every report sent twice: each trade counts once, the report says what the broker traded.
TEST_F(SidePathsTest, RepeatedReportsCountOnce) {
  Create(Scenario("09:29:00", "f1 = 09:29:30 duplicate_reports 3600\n"),
         {"1,SH600000,09:30:00,09:40:00,20000,1000,1,0,30,-1.000,0,0.000,-1.000,0,,0"});
  const Outcome o = Run({});
  EXPECT_EQ(o.exitCode, 0) << o.err << o.out;
  const int64_t broker = BrokerTraded(1);
  EXPECT_EQ(broker, 20000);
  EXPECT_EQ(Report(1, "traded"), std::to_string(broker));
  EXPECT_NE(LogText().find("重复成交回报,不再计入"), std::string::npos);
}

// Slice 1's one order of 2,000 fills 50 shares a second (a thin book), is cancelled after 35 s,
// when slice 1 has ended, and its remainder is placed again then, inside slice 2's time. Stopped at
// 09:31 and continued, that remainder is still slice 1's: slice 2 sends its own 1,000 in full.
TEST_F(SidePathsTest, ContinuingGivesEachOrderToItsSlice) {
  Create(Scenario("09:29:00", "").Set("security.SH600000", "model", "static").Set("security.SH600000", "depth", "50"), {"1,SH600000,09:30:00,09:30:30,2000,2000,1,0,35,-1.000,0,0.000,-1.000,0,,0",
                    "1,SH600000,09:30:30,09:40:00,1000,100,1,0,30,-1.000,0,0.000,-1.000,0,,0"});
  const Outcome first = Run({"--until", "09:31:00"});
  EXPECT_EQ(first.exitCode, 0) << first.err << first.out;
  const std::string log = LogText();
  EXPECT_NE(log.find(",追单:"), std::string::npos) << "slice 1's remainder was placed again";
  const Outcome second = Run({});
  EXPECT_EQ(second.exitCode, 0) << second.err << second.out;
  EXPECT_EQ(BrokerTraded(1), 3000) << second.err << second.out;
  EXPECT_EQ(Report(1, "traded"), "3000");
  EXPECT_NE(second.err.find("strategy 1 continues"), std::string::npos) << second.err;
}

// A plan traded in full earlier today starts as done: nothing more is traded, the report shows the
// earlier figures, and the run ends well.
TEST_F(SidePathsTest, APlanDoneEarlierStartsAsDone) {
  Create(Scenario("09:29:00", ""), {"1,SH600000,09:30:00,09:35:00,1000,100,1,0,30,-1.000,0,0.000,-1.000,0,,0"});
  ASSERT_EQ(Run({}).exitCode, 0);
  ASSERT_EQ(BrokerTraded(1), 1000);
  const Outcome again = Run({});
  EXPECT_EQ(again.exitCode, 0) << again.err << again.out;
  EXPECT_EQ(BrokerTraded(1), 1000);
  EXPECT_EQ(Report(1, "traded"), "1000");
  EXPECT_EQ(Report(1, "state"), "-2");
  EXPECT_NE(Report(1, "fill_ratio"), "0.000000");
}

// A slice that would send more than five orders a second is refused at the start, even while it
// has not begun; nothing reaches the broker.
TEST_F(SidePathsTest, ASliceTooFastIsRefusedBeforeItBegins) {
  Create(Scenario("09:29:00", ""), {"1,SH600000,09:30:00,09:30:10,100000,100,1,0,30,-1.000,0,0.000,-1.000,0,,0"});
  const Outcome o = Run({});
  EXPECT_EQ(o.exitCode, 1) << o.err << o.out;
  EXPECT_EQ(BrokerTraded(1), 0);
  EXPECT_NE(LogText().find("时间片每笔下单数超过5笔"), std::string::npos);
}

// The day of three strategies on a scaled clock, with report delays and disconnections, killed with
// SIGKILL at random points of its run again and again (TWAP_KILL_LOOPS times, 30 unless told), each run
// continuing the day the journal kept: after every kill no strategy has traded more than its plan
// at the broker, and the last run, left to end, meets every plan.
TEST_F(SidePathsTest, KilledAgainAndAgainNeverTradesMoreThanThePlan) {
  testing::ScenarioBuilder scenario = Scenario("09:29:50",
                                               "f1 = 09:32:00 delay_reports 5 30\nf2 = 09:34:00 disconnect trade 5\n"
                                               "f3 = 09:36:00 delay_reports 10 60\nf4 = 09:38:00 disconnect md 5\n"
                                               "f5 = 09:40:00 disconnect trade 3\n");
  scenario.Set("clock", "speed", "15");
  // Every slice lasts beyond the kills (about eight minutes of the day), so that the last run has
  // the time to meet every plan.
  const std::map<int, int64_t> plans = {{1, 3000}, {2, 2000}, {3, 1500}};
  Create(scenario, {"1,SH600000,09:30:00,09:50:00,3000,100,1,0,20,-1.000,0,0.000,-1.000,0,,0",
                    "2,SH600000,09:30:00,09:45:00,1000,100,1,0,20,-1.000,0,0.000,-1.000,0,,0",
                    "2,SH600000,09:45:00,09:50:00,1000,100,1,0,20,-1.000,0,0.000,-1.000,0,,0",
                    "3,SH600000,09:33:00,09:50:00,1500,100,1,0,20,-1.000,0,0.000,-1.000,0,,0"});
  const char* loops = std::getenv("TWAP_KILL_LOOPS");
  const int kills = loops != nullptr ? std::atoi(loops) : 30;
  unsigned seed = 33;
  int killedRunning = 0;
  for (int k = 0; k < kills; ++k) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!std::freopen((m_dir.root + "/err.txt").c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) {
        ::_exit(119);
      }
      if (::chdir(m_dir.root.c_str()) != 0) ::_exit(120);
      ::setenv("TWAP_PASSWORD", "123456", 1);
      ::setenv("XDG_RUNTIME_DIR", (m_dir.root + "/runtime").c_str(), 1);
      ::execl(TWAP_BINARY_DIR "/src/cli/twap-run", "twap-run", "run", "--workdir", "work", "--resume", "--quiet",
              static_cast<char*>(nullptr));
      ::_exit(121);
    }
    // A random point of the run, from the start-up to well into the trading: once it has written
    // 1 to 40 more lines of its log and journal (the start-up alone writes about 20, every order a
    // few; the journal marks the time every ten seconds of the day even when nothing happens).
    const size_t killAt = WrittenLines() + 1 + static_cast<size_t>(::rand_r(&seed) % 40);
    int status = 0;
    bool ended = false;
    testing::PollUntil(
        [&] {
          ended = ::waitpid(pid, &status, WNOHANG) == pid;
          return ended || WrittenLines() >= killAt;
        },
        60'000);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    if (WIFSIGNALED(status)) {
      ++killedRunning;
    } else {
      std::string err;
      ReadWholeFile(m_dir.root + "/err.txt", &err);
      ADD_FAILURE() << "run " << k + 1 << " ended before the kill: " << err;
      break;
    }
    for (const auto& [id, plan] : plans) {
      const int64_t traded = JournalTraded(id);
      ASSERT_LE(traded, plan) << "strategy " << id << " after kill " << k + 1;
    }
  }
  EXPECT_GE(killedRunning, kills * 2 / 3) << "most kills land in a running process";
  const Outcome last = Run({"--resume"});
  EXPECT_EQ(last.exitCode, 0) << last.err << last.out;
  for (const auto& [id, plan] : plans) EXPECT_EQ(BrokerTraded(id), plan) << "strategy " << id << last.err;
}

}  // namespace
}  // namespace twap
