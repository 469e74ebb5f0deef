#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "platform/gbk.h"
#include "platform/string_table.h"
#include "support/test_clock.h"

namespace twap {
namespace {

// The clock starts at 23:59:59, so advancing one second changes the date. The queue outlives each
// EventLog, so it is cleared on both sides to keep lines from leaking into another test.
class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearLogQueue(); }
  void TearDown() override { ClearLogQueue(); }
  std::string Read(const std::string& name) {
    std::string bytes;
    // The result is not checked: a missing file leaves the text empty and the caller's comparison
    // fails.
    ReadWholeFile(dir.File("log/" + name), &bytes);
    return GbkToUtf8(bytes);
  }
  testing::ScopedManualClock clock{2022, 11, 18, 23, 59, 59};
  testing::TempDir dir;
};

TEST_F(EventLogTest, EachLineGoesToTheFileOfItsOwnStampsDate) {
  EventLog log(dir.path());
  log.StartWriter();
  LogStamped(",before midnight");
  ASSERT_TRUE(log.WaitIdle());
  std::string stampedLate = LogStamp() + ",stamped 23:59:59 \r\n";
  std::string failureLate = FailureStamp() + ",登录失败[查资金出错] \r\n";
  clock->AdvanceMs(1000);  // 00:00:00 of the 19th: the writer meets them after midnight
  AppendLogLine(stampedLate);
  LogStamped(",after midnight");
  AppendLogLine(failureLate);
  AppendLogLine("no stamp\r\n");
  log.StopWriter();
  EXPECT_EQ(Read("log20221118.log"),
            "20221118,23:59:59,before midnight \r\n20221118,23:59:59,stamped 23:59:59 \r\n"
            "20221118 23:59:59,登录失败[查资金出错] \r\n");
  EXPECT_EQ(Read("log20221119.log"), "20221119,00:00:00,after midnight \r\nno stamp\r\n");
}

TEST_F(EventLogTest, WritesGbkAndAppendsToAnExistingFile) {
  ASSERT_TRUE(EnsureDirectory(dir.File("log")));
  ASSERT_TRUE(AtomicWriteFile(dir.File("log/log20221118.log"), "earlier run\r\n"));
  EventLog log(dir.path());
  log.WriteDirect(LogStamp() + ",主程序启动 版本号4.0.2 \r\n");
  log.StartWriter();
  LogStamped(",策略号【1】");
  log.StopWriter();
  std::string raw;
  ReadWholeFile(dir.File("log/log20221118.log"), &raw);
  EXPECT_EQ(raw, "earlier run\r\n" + Utf8ToGbk("20221118,23:59:59,主程序启动 版本号4.0.2 \r\n20221118,23:59:59,策略号【1】 \r\n"));
}

TEST_F(EventLogTest, LinesQueuedBeforeTheWriterFollowTheStartLineAndExitDrainsEverything) {
  // These lines are queued before any EventLog exists, and must still come after the start line.
  for (int i = 0; i < 1000; ++i) AppendLogLine("login line " + std::to_string(i) + "\r\n");
  EventLog log(dir.path());
  log.WriteDirect("start\r\n");
  log.StartWriter();
  std::thread producer([] {
    for (int i = 0; i < 5000; ++i) AppendLogLine("order " + std::to_string(i) + "\r\n");
  });
  producer.join();
  log.StopWriter();  // everything queued is written before the closing lines
  log.WriteDirect("总资产\r\n");
  log.WriteDirect("主程序退出\r\n");
  std::string text = Read("log20221118.log");
  // Searching backwards from position 0 can only match at the very beginning, so this tests for a
  // prefix.
  EXPECT_EQ(text.rfind("start\r\nlogin line 0\r\n", 0), 0u);
  EXPECT_NE(text.find("order 4999\r\n总资产\r\n主程序退出\r\n"), std::string::npos);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // One start line, 1000 login lines, 5000 order lines and two closing lines make 6003.
  EXPECT_EQ(lines, 1u + 1000 + 5000 + 2);
}

TEST_F(EventLogTest, ALineFinishedByTheWriterKeepsItsStampAndItsPlace) {
  EventLog log(dir.path());
  LogStamped(",first");
  std::string figures = "10.010";
  LogStampedLater(",[策略7]", [figures](std::string& line) { line += "买入委托," + figures; });
  clock->AdvanceMs(1000);  // the rest is written later; the stamp is the moment it was logged
  LogStamped(",third");
  log.StartWriter();
  log.StopWriter();
  EXPECT_EQ(Read("log20221118.log"), "20221118,23:59:59,first \r\n20221118,23:59:59,[策略7]买入委托,10.010 \r\n");
  EXPECT_EQ(Read("log20221119.log"), "20221119,00:00:00,third \r\n");
}

TEST_F(EventLogTest, DeletedFileIsRecreatedAndAnUnwritableDirectoryDoesNotStopTheProgram) {
  EventLog log(dir.path());
  log.StartWriter();
  LogStamped(",one");
  ASSERT_TRUE(log.WaitIdle());
  // The next line must bring the file back, holding only what was written after the removal.
  std::filesystem::remove(dir.File("log/log20221118.log"));
  LogStamped(",two");
  ASSERT_TRUE(log.WaitIdle());
  EXPECT_EQ(Read("log20221118.log"), "20221118,23:59:59,two \r\n");

  // Replace the log directory with a plain file: opening fails, lines are dropped, nothing crashes.
  std::filesystem::remove_all(dir.File("log"));
  ASSERT_TRUE(AtomicWriteFile(dir.File("log"), "not a directory"));
  clock->AdvanceMs(1000);  // a new day forces a new open
  LogStamped(",three");
  log.StopWriter();
  EXPECT_EQ(log.DroppedLines(), 1u);
}

// The file's lines, each a whole "...\r\n"; false when the file ends inside a line.
bool WholeLines(const std::string& text, std::vector<std::string>* lines) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    lines->push_back(text.substr(at, end + 2 - at));
    at = end + 2;
  }
  return true;
}

// A disk that takes `room` more bytes and then no more (each write takes what still fits and the
// next one fails with ENOSPC, as a full disk does); room < 0: no limit.
struct FullDisk {
  std::shared_ptr<std::atomic<long>> room = std::make_shared<std::atomic<long>>(-1);
  EventLog::WriteFunction Function() const {
    auto left = room;
    return [left](int fd, const void* bytes, size_t size) -> ssize_t {
      long r = left->load();
      if (r == 0) {
        errno = ENOSPC;
        return -1;
      }
      size_t n = r < 0 ? size : std::min<size_t>(size, static_cast<size_t>(r));
      ssize_t w = ::write(fd, bytes, n);
      if (w > 0 && r > 0) *left -= w;
      return w;
    };
  }
};

TEST_F(EventLogTest, AFullDiskLeavesWholeLinesOnlyAndTheCountOfTheDroppedOnesFollows) {
  const std::string line = "20221118,23:59:59,[策略4]买入委托,SH600000,10.000,100 \r\n";
  const size_t lineBytes = Utf8ToGbk(line).size();
  struct Case {
    const char* name;
    long room;         // bytes the disk takes before it is full
    bool freedAgain;   // whether the disk takes lines again afterwards
    size_t kept;       // lines of the first batch of 10 in the file
  } cases[] = {
      {"full in the middle of a line, then freed", static_cast<long>(3 * lineBytes + lineBytes / 2), true, 3},
      {"full on a line's end, then freed", static_cast<long>(2 * lineBytes), true, 2},
      {"full in the middle of a line for good", static_cast<long>(lineBytes + 7), false, 1},
      {"full from the start for good", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.File("log"));
    EventLog log(dir.path());
    FullDisk disk;
    log.SetWriteFunction(disk.Function());
    disk.room->store(c.room);
    for (int i = 0; i < 10; ++i) AppendLogLine(line);
    log.FlushQueued();  // one write of ten lines, which the disk takes only part of
    EXPECT_EQ(log.DroppedLines(), 10 - c.kept);
    if (c.freedAgain) disk.room->store(-1);
    AppendLogLine("20221118,23:59:59,next \r\n");
    log.FlushQueued();
    std::vector<std::string> lines;
    ASSERT_TRUE(WholeLines(Read("log20221118.log"), &lines)) << "the file ends inside a line";
    std::vector<std::string> expected(c.kept, line);
    if (c.freedAgain) {
      expected.push_back(StrFormat("20221118,23:59:59,日志写入失败,丢弃%zu行 \r\n", 10 - c.kept));
      expected.push_back("20221118,23:59:59,next \r\n");
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(log.DroppedLines(), 10 - c.kept + (c.freedAgain ? 0 : 1));
  }
}

// The same on a real full disk: a 64 KiB tmpfs as the log folder (mounting one needs root; without
// it the test is skipped, and the write-function test above covers the same rules).
TEST_F(EventLogTest, ARealFullDiskLeavesWholeLinesOnly) {
  const std::string logDir = dir.File("log");
  ASSERT_TRUE(EnsureDirectory(logDir));
  if (::geteuid() != 0 || ::mount("tmpfs", logDir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root): the full disk is covered by the write function";
  }
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{logDir};
  // Most of the room goes to a filler, so that the log fills it within a few batches.
  ASSERT_TRUE(AtomicWriteFile(logDir + "/filler", std::string(48 * 1024, 'x')));
  EventLog log(dir.path());
  for (int batch = 0; batch < 40 && log.DroppedLines() == 0; ++batch) {
    for (int i = 0; i < 100; ++i) AppendLogLine(StrFormat("20221118,23:59:59,请求号%d,[策略4]买入委托 \r\n", batch * 100 + i));
    log.FlushQueued();
  }
  ASSERT_GT(log.DroppedLines(), 0u) << "the disk never filled";
  std::vector<std::string> lines;
  EXPECT_TRUE(WholeLines(Read("log20221118.log"), &lines)) << "the full disk tore a line";
  const uint64_t dropped = log.DroppedLines();
  std::filesystem::remove(logDir + "/filler");  // room again
  AppendLogLine("20221118,23:59:59,next \r\n");
  log.FlushQueued();
  lines.clear();
  ASSERT_TRUE(WholeLines(Read("log20221118.log"), &lines));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], StrFormat("20221118,23:59:59,日志写入失败,丢弃%llu行 \r\n",
                                               static_cast<unsigned long long>(dropped)));
  EXPECT_EQ(lines.back(), "20221118,23:59:59,next \r\n");
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    EXPECT_EQ(lines[i], StrFormat("20221118,23:59:59,请求号%zu,[策略4]买入委托 \r\n", i));
  }
}

}  // namespace
}  // namespace twap
