// A simulated day that survives a restart: `twap-run run` on a scenario that keeps its day is
// killed with SIGKILL while its strategies trade, then started again on the same scenario. The
// second run resumes the day's clock, finds the orders and trades of the first in its start-up
// queries (QryOldTrade=1), trades on under session numbers of its own, and at the end the broker's
// funds and positions agree with every trade reported before and after the kill.
// The same day runs twice: with the simulated broker inside twap-run (sim://) and with the broker
// in a twap-sim process of its own that keeps running through the kill (fix://).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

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

namespace fs = std::filesystem;

// Three minutes of trading at 20 times real speed: a buy of SH600000 and a sell of SZ000001.
const std::string kScenario = testing::ScenarioBuilder()
                                  .Clock("09:59:50", "20", "11")
                                  .Set("clock", "journal", "on")
                                  .StockAccount("1000000", "SZ000001:5000:5000")
                                  .WalkSecurity("SH600000", "10.00", "5000", "1")
                                  .WalkSecurity("SZ000001", "12.00", "5000", "1")
                                  .Text();
constexpr double kFunds = 1000000;
constexpr int64_t kPlan = 2000;  // each strategy's one slice
constexpr int64_t kSellableAtStart = 5000;

const char kConfig[] =
    "[COMM]\r\nLANG=0\r\nQryOldTrade=1\r\nMTD=sim://scenario.ini\r\nMMD=sim://scenario.ini\r\n"
    "[TRADE]\r\ndefaultkhh=100001\r\n";
const std::string kStrategies = std::string(testing::kStrategyFileHeader) +
    "1,SH600000,10:00:00,10:03:00,2000,100,1,0,10,-1.000,0,0.000,-1.000,0,,0\r\n"
    "2,SZ000001,10:00:00,10:03:00,2000,100,2,0,10,-1.000,0,0.000,-1.000,1,,0\r\n";

int CountLines(const std::string& bytes, const std::string& start) {
  int n = 0;
  for (size_t at = bytes.find("\n" + start); at != std::string::npos; at = bytes.find("\n" + start, at + 1)) ++n;
  return n;
}

sim::DayJournal ReadJournal(const std::string& path) {
  std::string bytes, error;
  EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
  sim::DayJournal j;
  bool header = false;
  EXPECT_TRUE(sim::ParseDayJournal(bytes, &j, &header, &error)) << error;
  EXPECT_TRUE(header);
  return j;
}

class RestartDayTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.Create("restart_day_test", {kScenario, kConfig, kStrategies}));
    m_root = m_dir.root;
    m_work = m_dir.work;
    if (std::string(GetParam()) == "fix") {
      ASSERT_NO_FATAL_FAILURE(StartBrokerServer());
    }
  }
  void TearDown() override {
    StopBrokerServer();
    InstallClock(std::make_shared<SystemClock>());
    m_dir.Remove();
  }

  // Waits (a generous real-time bound) until twap-sim has printed `text`.
  bool WaitForServerLine(const std::string& text) {
    return testing::WaitForFileText(m_root + "/twap-sim.out", text, 60'000);
  }

  void StopBrokerServer() {
    if (m_server <= 0) return;
    ::kill(m_server, SIGTERM);
    int status = 0;
    ::waitpid(m_server, &status, 0);
    m_server = 0;
  }

  // twap-sim serves the working directory's scenario on a free port; the fronts of config.ini and
  // address.ini then name it as fix://127.0.0.1:PORT.
  void StartBrokerServer() {
    const std::string out = m_root + "/twap-sim.out";
    m_server = ::fork();
    ASSERT_GE(m_server, 0);
    if (m_server == 0) {
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen((m_root + "/twap-sim.err").c_str(), "w", stderr)) ::_exit(119);
      if (::chdir(m_root.c_str()) != 0) ::_exit(120);
      ::execl(TWAP_BINARY_DIR "/src/sim_server/twap-sim", "twap-sim", "--scenario", "work/scenario.ini", "--fix-port", "0",
              static_cast<char*>(nullptr));
      ::_exit(121);
    }
    const int port = testing::TwapSimPort(out);
    std::string text;
    ReadWholeFile(out, &text);
    ASSERT_NE(port, 0) << "twap-sim did not start: " << text;
    const std::string front = "fix://127.0.0.1:" + std::to_string(port);
    for (const char* name : {"config.ini", "address.ini"}) {
      std::string bytes;
      ASSERT_TRUE(ReadWholeFile(m_work + "/" + name, &bytes));
      for (size_t p = bytes.find("sim://scenario.ini"); p != std::string::npos; p = bytes.find("sim://scenario.ini", p)) {
        bytes.replace(p, std::strlen("sim://scenario.ini"), front);
      }
      ASSERT_TRUE(AtomicWriteFile(m_work + "/" + name, bytes));
    }
  }

  // Starts `twap-run run` with standard error to `errPath` (its summary goes nowhere).
  pid_t Start(const std::string& errPath) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (!std::freopen(errPath.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) ::_exit(119);
      if (::chdir(m_root.c_str()) != 0) ::_exit(120);
      ::setenv("TWAP_PASSWORD", "123456", 1);
      ::setenv("XDG_RUNTIME_DIR", (m_root + "/runtime").c_str(), 1);
      ::execl(TWAP_BINARY_DIR "/src/cli/twap-run", "twap-run", "run", "--workdir", "work", "--account", "100001",
              "--quiet", static_cast<char*>(nullptr));
      ::_exit(121);
    }
    return pid;
  }

  // Waits (at most a generous real-time bound, woken by every change of the working directory)
  // until the journal holds `trades` trade reports.
  bool WaitForTrades(int trades) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return false;
    ::inotify_add_watch(fd, m_work.c_str(), IN_MODIFY | IN_CREATE);
    const int64_t deadline = RealElapsedMs() + 60'000;
    bool reached = false;
    while (!reached && RealElapsedMs() < deadline) {
      std::string bytes;
      if (ReadWholeFile(journal(), &bytes) && CountLines(bytes, "t\t") >= trades) {
        reached = true;
        break;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(deadline - RealElapsedMs())) > 0) {
        char buf[4096];
        (void)::read(fd, buf, sizeof buf);
      }
    }
    ::close(fd);
    return reached;
  }
  std::string journal() const { return m_work + "/scenario.ini.journal"; }

  // The broker's books of a kept day, opened in this process as a restarted process would.
  struct Books {
    size_t orders = 0;
    size_t trades = 0;
    double cash = 0;  // available + frozen
    std::map<std::string, int64_t> balance;
  };
  Books OpenBooks(const std::string& folder) {
    Books b;
    sim::DayJournal j = ReadJournal(sim::DayJournalPath(folder + "/scenario.ini"));
    InstallClock(std::make_shared<ManualClock>(j.reachedTicks));
    std::string error;
    auto broker = sim::SimBroker::Open(folder + "/scenario.ini", &error);
    EXPECT_TRUE(broker) << error;
    if (!broker) return b;
    broker->Locked([&](sim::SimExchange& ex) {
      b.orders = ex.Orders("100001").size();
      b.trades = ex.Trades("100001").size();
      const sim::SimAccount& a = *ex.Account("100001");
      b.cash = a.available + a.frozen;
      for (const auto& [key, p] : a.positions) b.balance[key] = p.balance;
      return 0;
    });
    return b;
  }

  testing::RunnerWorkDir m_dir;
  std::string m_root;
  std::string m_work;
  pid_t m_server = 0;
};

INSTANTIATE_TEST_SUITE_P(Brokers, RestartDayTest, ::testing::Values("sim", "fix"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_P(RestartDayTest, AKilledRunIsContinuedByTheNextOnTheSameDay) {
  // ---- The first run, killed once a few trades are in ----
  pid_t first = Start(m_root + "/first.err");
  ASSERT_GT(first, 0);
  const bool traded = WaitForTrades(3);
  ::kill(first, SIGKILL);
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_TRUE(traded) << "no trades within a minute";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run ended before the kill: " << status;

  // What the day held at the kill, as a process opening it sees it.
  const std::string atKill = m_root + "/at_kill";
  fs::create_directories(atKill);
  fs::copy_file(m_work + "/scenario.ini", atKill + "/scenario.ini");
  fs::copy_file(journal(), atKill + "/scenario.ini.journal");
  const sim::DayJournal killedJournal = ReadJournal(atKill + "/scenario.ini.journal");
  const Books killed = OpenBooks(atKill);
  InstallClock(std::make_shared<SystemClock>());
  ASSERT_GE(killed.trades, 3u);

  // ---- The second run on the same scenario ----
  // A broker in a process of its own first notices that the killed client is gone.
  if (m_server > 0) {
    std::string serverOut, serverErr;
    const bool gone = WaitForServerLine("client logged out");
    if (!gone) {
      ReadWholeFile(m_root + "/twap-sim.out", &serverOut);
      ReadWholeFile(m_root + "/twap-sim.err", &serverErr);
    }
    ASSERT_TRUE(gone) << "twap-sim did not see the client go:\n" << serverOut << serverErr;
  }
  pid_t second = Start(m_root + "/second.err");
  ASSERT_GT(second, 0);
  ::waitpid(second, &status, 0);
  std::string err;
  ReadWholeFile(m_root + "/second.err", &err);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_LE(WEXITSTATUS(status), 1) << err;
  // Its start-up queries found the whole day so far (a broker in a process of its own went on
  // filling the orders left working at the kill until the second run came).
  if (m_server > 0) {
    StopBrokerServer();
    const size_t at = err.find("the day so far: ");
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_GE(std::atoi(err.c_str() + at + std::strlen("the day so far: ")), static_cast<int>(killed.orders)) << err;
  } else {
    EXPECT_NE(err.find("the day so far: " + std::to_string(killed.orders) + " orders and " +
                       std::to_string(killed.trades) + " trades at the broker"),
              std::string::npos)
        << err;
  }

  // ---- The day as a whole ----
  const sim::DayJournal day = ReadJournal(journal());
  EXPECT_EQ(day.openTicks, killedJournal.openTicks) << "the second run continued the day, not a new one";
  // The journal after the kill begins with everything the killed run had written.
  ASSERT_GE(day.records.size(), killedJournal.records.size());
  for (size_t i = 0; i < killedJournal.records.size(); ++i) {
    ASSERT_EQ(sim::EncodeJournalRecord(day.records[i]), sim::EncodeJournalRecord(killedJournal.records[i])) << i;
  }
  // The second run's clock went on from where the first stopped.
  int64_t firstRequestOfSecond = 0;
  for (size_t i = killedJournal.records.size(); i < day.records.size() && firstRequestOfSecond == 0; ++i) {
    if (day.records[i].kind == sim::JournalRecord::Kind::kOrder) firstRequestOfSecond = day.records[i].at;
  }
  EXPECT_GE(firstRequestOfSecond, killedJournal.reachedTicks);

  // Every order, by the last report of its exchange number; every trade once.
  std::map<std::string, sim::SimOrder> orders;
  std::map<std::string, sim::SimTrade> trades;
  std::set<int> sessionsOfFirst, sessionsOfSecond;
  for (size_t i = 0; i < day.records.size(); ++i) {
    const sim::JournalRecord& r = day.records[i];
    if (r.kind == sim::JournalRecord::Kind::kOrderReport) orders[r.report.sysId] = r.report;
    if (r.kind == sim::JournalRecord::Kind::kTradeReport) {
      EXPECT_TRUE(trades.emplace(r.trade.tradeId, r.trade).second) << "trade " << r.trade.tradeId << " twice";
    }
    if (r.kind == sim::JournalRecord::Kind::kLogin) {
      (i < killedJournal.records.size() ? sessionsOfFirst : sessionsOfSecond).insert(r.session);
    }
  }
  ASSERT_FALSE(sessionsOfSecond.empty());
  EXPECT_GT(*sessionsOfSecond.begin(), *sessionsOfFirst.rbegin()) << "the order keys of the two runs never meet";
  std::set<std::tuple<int, int, int>> keys;
  for (const auto& [sysId, o] : orders) {
    EXPECT_TRUE(keys.insert({o.frontId, o.sessionId, o.orderRef}).second) << "order key used twice: " << sysId;
  }
  EXPECT_GT(trades.size(), killed.trades) << "the second run traded too";

  // Funds and positions follow from the trades alone; each order's traded volume from its trades.
  double cash = kFunds;
  std::map<std::string, int64_t> balance{{"SZ000001", kSellableAtStart}};
  std::map<std::string, int64_t> tradedBySysId;
  for (const auto& [id, t] : trades) {
    const bool buy = t.side == '0';
    const double amount = t.price * t.volume;
    cash += (buy ? -amount : amount) - t.fee;
    balance[(t.exchange == '1' ? "SH" : "SZ") + t.code] += buy ? t.volume : -t.volume;
    tradedBySysId[t.sysId] += t.volume;
  }
  for (const auto& [sysId, o] : orders) EXPECT_EQ(o.traded, tradedBySysId[sysId]) << "order " << sysId;

  // Neither strategy traded its plan twice: the second run continued from what the broker's books
  // said, so the orders of each strategy number traded exactly its plan over the whole day, and the
  // orders left working at the kill were taken over and ended (filled or cancelled) like any other.
  std::map<std::string, int64_t> tradedByStrategy;
  for (const auto& [sysId, o] : orders) {
    tradedByStrategy[o.remark] += o.traded;
    EXPECT_TRUE(o.status == kStatusAllTraded || o.status == kStatusPartTradeCanceled || o.status == kStatusAllCanceled ||
                o.status == kStatusRejected)
        << "order " << sysId << " of strategy " << o.remark << " still working: " << o.status;
  }
  EXPECT_EQ(tradedByStrategy["1"], kPlan);
  EXPECT_EQ(tradedByStrategy["2"], kPlan);
  // The log tells the story: what each strategy found and that it continued.
  std::string logBytes;
  ASSERT_TRUE(ReadWholeFile(m_work + "/log/log" + FormatLocal(day.openTicks, "%Y%m%d") + ".log", &logBytes));
  const std::string log = GbkToUtf8(logBytes);
  for (const char* tag : {",[策略1]SH600000,今日已有委托", ",[策略2]SZ000001,今日已有委托"}) {
    const size_t at = log.find(tag);
    ASSERT_NE(at, std::string::npos) << tag;
    EXPECT_NE(log.find(",继续执行:", at), std::string::npos) << tag;
  }
  EXPECT_NE(err.find("twap-run run: strategy 1 continues:"), std::string::npos) << err;
  Books end = OpenBooks(m_work);
  EXPECT_EQ(end.orders, orders.size());
  EXPECT_EQ(end.trades, trades.size());
  EXPECT_NEAR(end.cash, cash, 0.005);
  for (const auto& [key, volume] : balance) EXPECT_EQ(end.balance[key], volume) << key;
}

}  // namespace
}  // namespace twap
