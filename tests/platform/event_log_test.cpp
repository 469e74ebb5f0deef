/*
 * Checks the event log from queueing a line to the bytes on disk. Free functions put lines into a
 * queue that exists apart from any EventLog; a writer started on an EventLog drains it into a file
 * named after the day, while WriteDirect bypasses the queue. The tests settle the writer with
 * WaitIdle or StopWriter before they read the file back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "platform/gbk.h"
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

TEST_F(EventLogTest, FileNameFollowsTheDateAtWriteTimeNotTheStamp) {
  EventLog log(dir.path());
  log.StartWriter();
  LogStamped(",before midnight");
  // The first line must be on disk before the clock moves, or it would land in the file of the
  // 19th.
  ASSERT_TRUE(log.WaitIdle());
  std::string stampedLate = LogStamp() + ",stamped 23:59:59 \r\n";
  clock->AdvanceMs(1000);  // 00:00:00 of the 19th
  // AppendLogLine takes the line as it is, whereas LogStamped adds the stamp and the closing space
  // and line break. That lets a line stamped on the 18th be queued on the 19th.
  AppendLogLine(stampedLate);
  log.StopWriter();
  EXPECT_EQ(Read("log20221118.log"), "20221118,23:59:59,before midnight \r\n");
  EXPECT_EQ(Read("log20221119.log"), "20221118,23:59:59,stamped 23:59:59 \r\n");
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
  // The callback runs when the line is written, so it holds its own copy of the figures. Its text
  // goes between the prefix and the line ending.
  LogStampedLater(",[策略7]", [figures](std::string& line) { line += "买入委托," + figures; });
  clock->AdvanceMs(1000);  // the rest is written later; the stamp is the moment it was logged
  LogStamped(",third");
  log.StartWriter();
  log.StopWriter();
  // The writer started after midnight, so lines stamped on the 18th are in the file of the 19th
  // too.
  EXPECT_EQ(Read("log20221119.log"),
            "20221118,23:59:59,first \r\n20221118,23:59:59,[策略7]买入委托,10.010 \r\n20221119,00:00:00,third \r\n");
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

}  // namespace
}  // namespace twap
