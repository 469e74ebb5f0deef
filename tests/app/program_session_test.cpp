// The exit both programs share: whatever logs during the exit (the strategy file's save line) is
// in the log file before the two closing lines, which are the last lines of the day; the
// strategy file is saved only when it could be read.
#include "app/program_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_startup.h"
#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "platform/gbk.h"
#include "platform/message_box.h"
#include "platform/messages.h"
#include "support/recording_boxes.h"
#include "support/sim_fixture.h"

namespace twap {
namespace {

namespace fs = std::filesystem;

// Runs the real startup and session against a simulated front in a temporary folder. It replaces
// state of the whole process, namely the message box service, the log queue and the current
// directory, so SetUp and TearDown have to stay in step.
class ProgramSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recording boxes take the place of real ones, so a message during startup or exit cannot hold
    // the test waiting for a click.
    InstallMessageBoxService(std::make_shared<testing::RecordingBoxes>());
    m_dir = m_sim.Folder();
    const std::string front = m_sim.Address();
    // Trade and market data both point at the simulator's address, here and in address.ini.
    AtomicWriteFile(m_dir + "/config.ini", "[COMM]\r\nMTD=" + front + "\r\nMMD=" + front + "\r\n");
    AtomicWriteFile(m_dir + "/address.ini",
                    "[TD_List]\r\nTD_Address2=" + front + "\r\n[MD_List]\r\nMD_Address2=" + front + "\r\n");
    // The queue outlives a test, and lines left by an earlier one would end up in this log file
    // and upset the line positions.
    ClearLogQueue();
    m_cwd = fs::current_path();
    fs::current_path(m_dir);
  }
  void TearDown() override {
    // The current directory belongs to the whole process, so it must be restored before the next
    // test runs.
    fs::current_path(m_cwd);
    InstallMessageBoxService(nullptr);
  }
  StartupOptions Options() {
    StartupOptions o;
    o.workDir = m_dir;
    // SetUp has already changed the directory, so startup must not do it again. The lock and the
    // disclaimer record also go into the test folder, away from those of a program installed on
    // this machine.
    o.changeDirectory = false;
    o.installScenarioClock = false;
    o.executablePath = "/opt/a/twap";
    o.lockDirectory = m_dir;
    o.disclaimerRecordPath = m_dir + "/cfg/accepted.ini";
    return o;
  }
  // The day's log file, one entry per line (terminators removed).
  std::vector<std::string> LogFileLines() {
    std::string bytes;
    for (auto& e : fs::directory_iterator(m_dir + "/log")) ReadWholeFile(e.path().string(), &bytes);
    std::vector<std::string> lines;
    std::string text = GbkToUtf8(bytes);
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find("\r\n", from);
      // A last line without a terminator is still kept. When the text ends in CR LF, the loop
      // stops at the end and adds no empty entry, so lines.back() is the last real line.
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return lines;
  }

  testing::SimFixture m_sim;
  std::string m_dir;
  fs::path m_cwd;
};

// Index of the first line containing `part`, -1 when none does.
int IndexOf(const std::vector<std::string>& lines, const std::string& part) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

TEST_F(ProgramSessionTest, ExitWritesEverythingBeforeTheClosingLines) {
  struct Case {
    const char* name;
    bool unreadableFile;  // strategy.csv is a directory
    bool saved;           // the exit writes the strategy file
  } cases[] = {
      {"no strategy file yet: an empty list is saved", false, true},
      {"unreadable strategy file: left alone", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Uses remove_all because the path can be a file or a directory. The first case leaves a saved
    // file behind, which would otherwise block the directory of the second.
    fs::remove_all(m_dir + "/strategy.csv");
    fs::remove_all(m_dir + "/log");
    // Reading a directory as a file fails for every user, root included, so this needs no
    // permission change.
    if (c.unreadableFile) fs::create_directory(m_dir + "/strategy.csv");
    AppStartup startup(Options());
    ASSERT_EQ(startup.Start(), AppStartup::Result::kReady) << startup.Error();
    ASSERT_EQ(startup.LoginAndWait("100001", "123456", false), 1) << startup.GetStore()->LastLoginError();
    startup.AfterLogin();
    MessageLoop loop;
    std::vector<std::string> steps;
    {
      ProgramSession::Options options;
      options.dispatcher = &loop;
      ProgramSession session(startup, *startup.GetStore(), options);
      ProgramSession::Hooks hooks;
      hooks.pump = [&] { loop.ProcessPending(); };
      hooks.connectionsReleased = [&] { steps.push_back("released"); };
      session.Open(std::move(hooks));
      // An unreadable strategy file keeps the session from working, and the queries are therefore
      // waited for only if they were started.
      EXPECT_EQ(session.Working(), !c.unreadableFile);
      if (session.QueriesStarted()) loop.RunUntil([&] { return session.Queries().Finished(); }, 20'000);
      session.Exit();
      // The single "released" step and the closing line found only at the end both depend on this
      // second call having no effect.
      session.Exit();  // a second exit does nothing
      EXPECT_TRUE(session.Exited());
    }
    // The session was built on this store, so the block above ends it before the store is
    // destroyed.
    startup.DestroyStore();
    EXPECT_EQ(steps, std::vector<std::string>{"released"});

    const std::vector<std::string> lines = LogFileLines();
    // Stops here if lines are missing, since lines.back() on an empty list would be undefined.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines.back().find(",主程序退出"), std::string::npos) << lines.back();
    const int total = IndexOf(lines, ",资产增值=");
    EXPECT_EQ(total, static_cast<int>(lines.size()) - 2);
    // IndexOf returns the first match, so finding it at the last line proves that no earlier copy
    // exists.
    EXPECT_EQ(IndexOf(lines, ",主程序退出"), static_cast<int>(lines.size()) - 1) << "written once";
    const int saveLine = IndexOf(lines, ",导出策略[成功0条][失败0条]");
    if (c.saved) {
      EXPECT_GE(saveLine, 0);
      EXPECT_LT(saveLine, total) << "the save line is written before the writer stops";
      EXPECT_TRUE(fs::is_regular_file(m_dir + "/strategy.csv"));
    } else {
      // With the file unreadable there is no save line and the path is still a directory, so the
      // exit did not touch it.
      EXPECT_EQ(saveLine, -1);
      EXPECT_TRUE(fs::is_directory(m_dir + "/strategy.csv"));
      EXPECT_GE(IndexOf(lines, "strategy.csv无法读取，本次运行不会改写它"), 0);
    }
    // An empty queue means the writer put every line into the file before it stopped.
    EXPECT_EQ(LogQueueSize(), 0u) << "nothing left behind in memory";
  }
}

}  // namespace
}  // namespace twap
