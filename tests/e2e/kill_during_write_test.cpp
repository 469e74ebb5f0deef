// Crash safety of the files the program keeps: a child process rewrites a file in a loop and is
// killed with SIGKILL at a random moment, many times over. Whatever moment the kill lands on, the
// file holds one complete version (the old one or the new one), never a mix or a torn write; the
// event log holds every line the writer had flushed before the kill.
//
// The child reports each finished write through a pipe; the parent lets a random number of
// writes finish, then kills at once, so the kill lands anywhere inside the following write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/data_export.h"
#include "gateway/api/broker_records.h"
#include "gateway/store.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/gbk.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "strategy/strategy_file.h"
#include "support/recording_boxes.h"

namespace twap {
namespace {

namespace fs = std::filesystem;

// Names in `dir` other than `keep` (temporary files left by killed writers, for instance).
std::vector<std::string> OtherFiles(const std::string& dir, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
  }
  return names;
}

// A folder on the build's own disk (not a RAM file system), so writes and syncs take real time.
std::string FreshDir(const std::string& name) {
  fs::path dir = fs::path(TWAP_BINARY_DIR) / "kill_tests" / (name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// Reads one byte from the pipe; false when the child is gone.
bool ReadByte(int fd) {
  char c;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Forks a child that runs `body(progressFd)` and never returns; the child writes one byte to
// progressFd after each finished unit of work. The parent waits for `units` bytes, then kills
// the child with SIGKILL and reaps it. Returns false when the child ended by itself.
bool RunAndKill(const std::function<void(int)>& body, int units) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    body(fds[1]);
    ::_exit(0);  // the body loops forever; reaching here means it failed
  }
  ::close(fds[1]);
  bool alive = true;
  for (int i = 0; i < units && alive; ++i) alive = ReadByte(fds[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  return alive && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void Report(int fd) {
  char c = 1;
  (void)!::write(fd, &c, 1);
}

// A strategy file text with `count` strategies of three slices each (GBK, CR LF).
std::string StrategyLines(int count) {
  std::string text;
  for (int id = 1; id <= count; ++id) {
    for (int slice = 0; slice < 3; ++slice) {
      char line[160];
      std::snprintf(line, sizeof line, "%d,SH600000,%02d:00:00,%02d:30:00,%d,100,0,0,30,-1.000,0,0.000,-1.000,0,,0\r\n",
                    id, 10 + slice, 10 + slice, 1000 + id);
      text += line;
    }
  }
  return text;
}

class KillDuringWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallClock(std::make_shared<SystemClock>());
    SetThreadLanguage(kLangChinese);
    InstallMessageBoxService(std::make_shared<testing::RecordingBoxes>());
    ClearLogQueue();
  }
  void TearDown() override {
    ClearLogQueue();
    SetThreadLanguage(0);
    InstallMessageBoxService(std::make_shared<ConsoleMessageBoxService>());
  }

  std::mt19937 m_rng{20261214};
  int Units() { return std::uniform_int_distribution<int>(1, 4)(m_rng); }
};

// Strategy files of both modes: the child saves a small and a large strategy list in turn to
// the mode's default file (relative to its working directory, as the program does).
TEST_F(KillDuringWriteTest, StrategyFileOfEachModeIsAlwaysOneCompleteVersion) {
  for (bool credit : {false, true}) {
    SCOPED_TRACE(credit ? "strategyrzrq.csv" : "strategy.csv");
    const std::string dir = FreshDir(credit ? "credit" : "stock");
    const std::string file = JoinPath(dir, fs::path(DefaultStrategyFile(credit)).filename().string());

    // Two lists to alternate between, read from files as the program reads them.
    StrategyList small, large;
    ASSERT_TRUE(AtomicWriteFile(file, StrategyLines(1)));
    ImportStrategies(small, file, {});
    ASSERT_TRUE(AtomicWriteFile(file, StrategyLines(400)));
    ImportStrategies(large, file, {});
    ClearLogQueue();
    int ok = 0, failed = 0;
    const std::string smallBytes = FormatStrategyFile(small.All(), &ok, &failed);
    const std::string largeBytes = FormatStrategyFile(large.All(), &ok, &failed);
    ASSERT_EQ(ok, 400);
    ASSERT_TRUE(AtomicWriteFile(file, smallBytes));

    for (int round = 0; round < 25; ++round) {
      ASSERT_TRUE(RunAndKill(
          [&](int progress) {
            if (::chdir(dir.c_str()) != 0) ::_exit(3);
            ExportOptions options;
            options.creditMode = credit;
            for (int i = 0;; ++i) {
              ExportStrategies(i % 2 ? small : large, "", options);
              ClearLogQueue();
              Report(progress);
            }
          },
          Units()))
          << "round " << round;
      std::string bytes;
      ASSERT_TRUE(ReadWholeFile(file, &bytes)) << "round " << round;
      ASSERT_TRUE(bytes == smallBytes || bytes == largeBytes)
          << "round " << round << ": the file holds " << bytes.size() << " bytes, neither version ("
          << smallBytes.size() << " or " << largeBytes.size() << ")";
    }
    // The next save clears what the killed writers left behind.
    ASSERT_TRUE(ExportStrategies(small, file, {}).written);
    EXPECT_EQ(OtherFiles(dir, fs::path(file).filename().string()), std::vector<std::string>{});
    fs::remove_all(dir);
  }
}

// The export of the day's orders (order_today.csv): the child exports 2,000 orders in turn with and
// without the "only strategy orders" filter, which gives two files of different sizes.
TEST_F(KillDuringWriteTest, OrderExportIsAlwaysOneCompleteVersion) {
  const std::string dir = FreshDir("export");
  const std::string file = JoinPath(dir, ExportInfoOf(ExportKind::kOrders).defaultName);
  Store store;
  for (int ref = 1; ref <= 2000; ++ref) {
    OrderRecord o{};
    o.m_exchange = '1';
    std::snprintf(o.m_code, sizeof o.m_code, "600000");
    o.m_side = '0';
    o.m_price = 10.5;
    o.m_volume = 1000;
    o.m_frontId = 3;
    o.m_sessionId = 9;
    o.m_orderRef = ref;
    o.m_orderStatus = '3';
    if (ref % 3 == 0) std::snprintf(o.m_remark, sizeof o.m_remark, "%d", ref % 50 + 1);  // a strategy's order
    std::snprintf(o.m_orderSysId, sizeof o.m_orderSysId, "11%06d", ref);
    store.m_orders.Upsert(o, AccountKind::kStock);
  }
  StrategyList strategies;
  std::string all, onlyStrategy;
  ASSERT_TRUE(ExportData(store, ExportKind::kOrders, file, strategies, true));
  ASSERT_TRUE(ReadWholeFile(file, &onlyStrategy));
  ASSERT_TRUE(ExportData(store, ExportKind::kOrders, file, strategies, false));
  ASSERT_TRUE(ReadWholeFile(file, &all));
  ASSERT_LT(onlyStrategy.size(), all.size());

  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(RunAndKill(
        [&](int progress) {
          for (int i = 0;; ++i) {
            ExportData(store, ExportKind::kOrders, file, strategies, i % 2 == 0);
            Report(progress);
          }
        },
        Units()))
        << "round " << round;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file, &bytes)) << "round " << round;
    ASSERT_TRUE(bytes == all || bytes == onlyStrategy)
        << "round " << round << ": the file holds " << bytes.size() << " bytes, neither version (" << all.size()
        << " or " << onlyStrategy.size() << ")";
  }
  fs::remove_all(dir);
}

// req.dat: four bytes, the counter of the day; a kill leaves the old or the new counter.
TEST_F(KillDuringWriteTest, RequestCounterFileIsAlwaysACompleteCounter) {
  const std::string dir = FreshDir("reqdat");
  const std::string file = JoinPath(dir, "req.dat");
  for (int round = 0; round < 25; ++round) {
    // Each round counts from its own base, far from the others.
    const int base = 1'000'000 * (round + 1);
    const int units = Units();
    ASSERT_TRUE(RunAndKill(
        [&](int progress) {
          Store store;
          for (int i = 0;; ++i) {
            store.RequestCounter.store(base + i);
            store.SaveRequestCounter(file);
            Report(progress);
          }
        },
        units))
        << "round " << round;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file, &bytes)) << "round " << round;
    ASSERT_EQ(bytes.size(), 4u) << "round " << round;
    // The counter read back is one this round's child saved, at least the last one it reported.
    Store reader;
    ASSERT_TRUE(reader.RestoreRequestCounter(file));
    const int value = reader.RequestCounter.load();
    EXPECT_GE(value, base + units - 1) << "round " << round;
    EXPECT_LT(value, base + 1'000'000) << "round " << round;
  }
  fs::remove_all(dir);
}

// The event log: every line the writer had written before the child reported it is in the file,
// whole and in order, whatever the kill interrupted afterwards.
TEST_F(KillDuringWriteTest, EventLogKeepsEveryFlushedLine) {
  for (int round = 0; round < 10; ++round) {
    const std::string dir = FreshDir("log" + std::to_string(round));
    const int units = Units();
    // Each unit is one batch of 50 lines, reported once the writer is idle (all of it written).
    ASSERT_TRUE(RunAndKill(
        [&](int progress) {
          EventLog log(dir);
          log.StartWriter();
          for (int batch = 0;; ++batch) {
            for (int i = 0; i < 50; ++i) {
              AppendLogLine("20261214,10:00:00,第" + std::to_string(batch * 50 + i) + "行 \r\n");
            }
            if (!log.WaitIdle()) ::_exit(4);
            Report(progress);
          }
        },
        units))
        << "round " << round;

    std::string bytes;
    for (const auto& entry : fs::directory_iterator(JoinPath(dir, "log"))) {
      std::string part;
      ASSERT_TRUE(ReadWholeFile(entry.path().string(), &part));
      bytes += part;
    }
    // Lines 0 .. units*50-1 were flushed: they come first, whole, in order (GBK on disk).
    size_t pos = 0;
    for (int n = 0; n < units * 50; ++n) {
      const std::string line = Utf8ToGbk("20261214,10:00:00,第" + std::to_string(n) + "行 \r\n");
      ASSERT_EQ(bytes.compare(pos, line.size(), line), 0) << "round " << round << ": flushed line " << n;
      pos += line.size();
    }
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace twap
