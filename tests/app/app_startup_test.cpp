// The start-up without windows: refusals (instance rule, missing or unusable fronts, declined
// disclaimer), the disk identification and khhlen written at start, and a login on the simulated
// broker through the started connections.
#include "app/app_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "platform/gbk.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/clock.h"
#include "platform/string_table.h"
#include "support/read_only_dir.h"
#include "support/recording_boxes.h"
#include "support/sim_fixture.h"

namespace twap {
namespace {

using testing::RecordingBoxes;

class AppStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_boxes = std::make_shared<RecordingBoxes>();
    InstallMessageBoxService(m_boxes);
    m_dir = m_sim.Folder();
    WriteConfig(m_sim.Address());
    ClearLogQueue();
  }
  void TearDown() override { InstallMessageBoxService(nullptr); }
  // config.ini and address.ini with every front on `front` (the test address set, index 2).
  void WriteConfig(const std::string& front, const std::string& extraAddress = "") {
    AtomicWriteFile(m_dir + "/config.ini", "[COMM]\r\nMTD=" + front + "\r\nMMD=" + front +
                                              "\r\nShowMaxRows=5000\r\n[TRADE]\r\nkhhlen=99\r\n");
    AtomicWriteFile(m_dir + "/address.ini", "[TD_List]\r\nTD_Address2=" + front + "\r\n[MD_List]\r\nMD_Address2=" +
                                               front + "\r\n" + extraAddress);
  }
  StartupOptions Options(const std::string& exe = "/opt/a/twap", const std::string& workDir = "") {
    StartupOptions o;
    o.workDir = workDir.empty() ? m_dir : workDir;
    o.changeDirectory = false;
    o.installScenarioClock = false;  // the fixture's manual clock runs the test
    o.executablePath = exe;
    o.lockDirectory = m_dir;
    o.disclaimerRecordPath = m_dir + "/cfg/accepted.ini";
    return o;
  }
  // A second working directory with the same configuration.
  std::string OtherWorkDir() {
    const std::string other = m_dir + "/other";
    std::filesystem::create_directories(other);
    std::filesystem::copy_file(m_dir + "/config.ini", other + "/config.ini",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(m_dir + "/address.ini", other + "/address.ini",
                               std::filesystem::copy_options::overwrite_existing);
    return other;
  }
  std::string LogFileText() {
    std::string bytes;
    for (auto& e : std::filesystem::directory_iterator(m_dir + "/log")) ReadWholeFile(e.path().string(), &bytes);
    return GbkToUtf8(bytes);
  }

  testing::SimFixture m_sim;
  std::shared_ptr<RecordingBoxes> m_boxes;
  std::string m_dir;
};

TEST_F(AppStartupTest, StartsTheConnectionsAndLogsIn) {
  AppStartup app(Options());
  ASSERT_EQ(app.Start(), AppStartup::Result::kReady) << app.Error();
  ASSERT_NE(app.GetStore(), nullptr);
  EXPECT_EQ(app.GetStore()->ShowMaxRows.load(), 50);
  EXPECT_EQ(app.GetStore()->TradeAddress(), m_sim.Address());
  EXPECT_EQ(IniFile::ReadString(m_dir + "/config.ini", "TRADE", "khhlen"), "8");
  EXPECT_NE(LogFileText().find(",磁盘序列号"), std::string::npos);
  EXPECT_TRUE(m_boxes->Requests().empty());

  // Clock time stands still on the fixture's manual clock: the wait ends on the answer.
  ASSERT_EQ(app.LoginAndWait("100001", "123456", false), 1) << app.GetStore()->LastLoginError();
  app.AfterLogin();
  EXPECT_EQ(IniFile::ReadString(m_dir + "/config.ini", "TRADE", "defaultkhh"), "100001");
  app.Shutdown();
  EXPECT_EQ(app.GetStore(), nullptr);
}

TEST_F(AppStartupTest, MissingFrontIsRefusedWithItsMessage) {
  struct Case { const char* name; std::string address; } cases[] = {
      {"AccountUsing 3", "[NowUsing]\r\nAccountUsing=3\r\n"},
      {"TypeUsing 3", "[NowUsing]\r\nTypeUsing=3\r\n"},
      {"index without an address", "[DefaultAddress]\r\nTD_Lumen=5\r\n"},
  };
  for (const auto& c : cases) {
    WriteConfig(m_sim.Address(), c.address);
    m_boxes->Clear();
    AppStartup app(Options());
    EXPECT_EQ(app.Start(), AppStartup::Result::kRefused) << c.name;
    ASSERT_EQ(m_boxes->Requests().size(), 1u) << c.name;
    EXPECT_EQ(m_boxes->Requests()[0].text, "未找到有效的前置服务器配置信息，请联系支持人员获取帮助!");
    EXPECT_EQ(m_boxes->Requests()[0].icon, MsgIcon::kWarning);
    EXPECT_EQ(app.GetStore(), nullptr) << c.name;
  }
}

// A working directory the program cannot keep its files in is refused before anything is written
// there or any login is sent: the one box names the file and the system's reason.
TEST_F(AppStartupTest, AWorkingDirectoryThatCannotTakeTheFilesIsRefusedWithTheFileAndTheReason) {
  const std::string today = "log/" + FormatLocal(NowTicks(), "log%Y%m%d.log");
  struct Case {
    const char* name;
    std::string folder;   // a folder made where the file goes
    std::string file;     // a plain file made where the folder goes
    bool readOnly;        // the working directory read-only (the user has no right to write in it)
    const char* expected;
  } cases[] = {
      {"the log folder is a file", "", "log", false, "cannot use the log folder '%s/log': Not a directory"},
      {"today's log file is a folder", today, "", false, "cannot write the log file '%s/" "%s': Is a directory"},
      {"req.dat is a folder", "req.dat", "", false, "cannot write '%s/req.dat': Is a directory"},
      {"read-only working directory", "", "", true,
       "cannot write req.dat and the strategy file in the working directory '%s': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = m_dir + "/work";
    std::filesystem::remove_all(work);
    testing::ReadOnlyDir readOnly;
    if (c.readOnly && !readOnly.Prepare(work)) GTEST_SKIP() << "no read-only folder can be made here";
    std::filesystem::create_directories(work);
    std::filesystem::copy_file(m_dir + "/config.ini", work + "/config.ini");
    std::filesystem::copy_file(m_dir + "/address.ini", work + "/address.ini");
    if (c.readOnly) std::filesystem::create_directories(work + "/log");  // the log folder exists and is read-only too
    if (!c.folder.empty()) std::filesystem::create_directories(work + "/" + c.folder);
    if (!c.file.empty()) {
      ASSERT_TRUE(AtomicWriteFile(work + "/" + c.file, "x"));
    }
    if (c.readOnly) {
      ASSERT_TRUE(readOnly.Seal());
    }
    m_boxes->Clear();
    AppStartup app(Options("/opt/a/twap", work));
    EXPECT_EQ(app.Start(), AppStartup::Result::kRefused);
    std::string expected = StrFormat(c.expected, work.c_str(), today.c_str());
    if (c.readOnly) expected = "cannot write in the log folder '" + work + "/log': ";
    EXPECT_EQ(app.Error().rfind(expected, 0), 0u) << app.Error();
    ASSERT_EQ(m_boxes->Requests().size(), 1u);
    EXPECT_EQ(m_boxes->Requests()[0].text, app.Error());
    EXPECT_EQ(app.GetStore(), nullptr);
    EXPECT_EQ(IniFile::ReadString(work + "/config.ini", "TRADE", "khhlen"), "99") << "config.ini was written";
  }
}

TEST_F(AppStartupTest, UnusableFrontIsASetupError) {
  WriteConfig("tcp://10.0.0.1:7000");
  AppStartup app(Options());
  EXPECT_EQ(app.Start(), AppStartup::Result::kError);
  EXPECT_FALSE(app.Error().empty());
  EXPECT_EQ(app.GetStore(), nullptr);
}

// A [RISK] value that is not what its key means stops the start: one box naming the key and the
// value, nothing connected.
TEST_F(AppStartupTest, UnusableRiskLimitStopsTheStartWithABox) {
  std::string config;
  ASSERT_TRUE(ReadWholeFile(m_dir + "/config.ini", &config));
  ASSERT_TRUE(AtomicWriteFile(m_dir + "/config.ini", config + "[RISK]\r\nMaxOrdersPerSecond=0.5\r\n"));
  AppStartup app(Options());
  EXPECT_EQ(app.Start(), AppStartup::Result::kError);
  ASSERT_EQ(m_boxes->Requests().size(), 1u);
  EXPECT_NE(m_boxes->Requests()[0].text.find("MaxOrdersPerSecond=0.5"), std::string::npos) << m_boxes->Requests()[0].text;
  EXPECT_EQ(app.Error(), m_boxes->Requests()[0].text);
  EXPECT_EQ(app.GetStore(), nullptr);
}

TEST_F(AppStartupTest, SecondInstanceIsRefused) {
  AppStartup first(Options("/opt/a/twap"));
  ASSERT_EQ(first.Start(), AppStartup::Result::kReady);
  AppStartup second(Options("/opt/b/twap"));
  EXPECT_EQ(second.Start(), AppStartup::Result::kRefused);
  ASSERT_EQ(m_boxes->Requests().size(), 1u);
  EXPECT_EQ(m_boxes->Requests()[0].text, "程序已经运行!");
  first.Shutdown();
  // Under the per-directory rule the copy in another folder (working in its own directory) may
  // run; the same path may not.
  IniFile::WriteString(m_dir + "/config.ini", "COMM", "OnePerDirectory", "1");
  const std::string other = OtherWorkDir();
  AppStartup a(Options("/opt/a/twap"));
  ASSERT_EQ(a.Start(), AppStartup::Result::kReady);
  AppStartup b(Options("/opt/b/twap", other));
  EXPECT_EQ(b.Start(), AppStartup::Result::kReady);
  b.Shutdown();
  AppStartup c(Options("/opt/a/twap"));
  EXPECT_EQ(c.Start(), AppStartup::Result::kRefused);
  EXPECT_EQ(m_boxes->Requests().back().text, "同一目录下的程序已经运行!");
}

// The window and the headless runner share the working directory's strategy file, req.dat and
// log: whatever their names and rules, one of them at a time per working directory.
TEST_F(AppStartupTest, OneProgramPerWorkingDirectory) {
  struct Case {
    const char* name;
    const char* perDirectory;
  } cases[] = {{"default rule", "0"}, {"per-directory rule", "1"}};
  const std::string other = OtherWorkDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IniFile::WriteString(m_dir + "/config.ini", "COMM", "OnePerDirectory", c.perDirectory);
    m_boxes->Clear();
    AppStartup window(Options("/opt/a/twap"));
    ASSERT_EQ(window.Start(), AppStartup::Result::kReady);
    AppStartup runner(Options("/opt/a/twap-run"));
    EXPECT_EQ(runner.Start(), AppStartup::Result::kRefused);
    ASSERT_EQ(m_boxes->Requests().size(), 1u);
    EXPECT_EQ(m_boxes->Requests()[0].text, "同一目录下的程序已经运行!");
    EXPECT_EQ(runner.GetStore(), nullptr);
    EXPECT_NE(window.GetStore(), nullptr);
    // In a directory of its own the runner may work beside the window.
    AppStartup elsewhere(Options("/opt/a/twap-run", other));
    EXPECT_EQ(elsewhere.Start(), AppStartup::Result::kReady);
    elsewhere.Shutdown();
    window.Shutdown();
  }
}

// A refused login reaches the log file at once: the log writer only starts with the main window,
// and a program ending at the login dialog would lose it. The password is never in it.
TEST_F(AppStartupTest, RefusedLoginIsInTheLogFile) {
  AppStartup app(Options());
  ASSERT_EQ(app.Start(), AppStartup::Result::kReady) << app.Error();
  ASSERT_EQ(app.LoginAndWait("100001", "wrong-secret", false), 3);
  const std::string text = LogFileText();
  EXPECT_NE(text.find(",[普通交易] 登录失败: " + app.GetStore()->LastLoginError()), std::string::npos) << text;
  EXPECT_EQ(text.find("wrong-secret"), std::string::npos);
  app.Shutdown();
}

TEST_F(AppStartupTest, DisclaimerIsAskedUntilAcceptedForThatPath) {
  int asked = 0;
  bool answer = false;
  auto options = [&](const std::string& exe) {
    StartupOptions o = Options(exe);
    o.enforceSingleInstance = false;
    o.askDisclaimer = [&] {
      ++asked;
      return answer;
    };
    return o;
  };
  {
    AppStartup app(options("/opt/a/twap"));
    EXPECT_EQ(app.Start(), AppStartup::Result::kDeclined);
    EXPECT_EQ(app.GetStore(), nullptr);
  }
  answer = true;
  {
    AppStartup app(options("/opt/a/twap"));
    EXPECT_EQ(app.Start(), AppStartup::Result::kReady);
  }
  {
    AppStartup app(options("/opt/a/twap"));
    EXPECT_EQ(app.Start(), AppStartup::Result::kReady);
  }
  EXPECT_EQ(asked, 2);
  {
    AppStartup app(options("/opt/b/twap"));  // a copy in another folder asks again
    EXPECT_EQ(app.Start(), AppStartup::Result::kReady);
  }
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace twap

namespace twap {
namespace {

// The demo working directory as shipped: relative sim:// fronts, the scenario's own clock.
TEST(AppStartupDemo, DemoDirectoryStartsAndLogsIn) {
  auto boxes = std::make_shared<RecordingBoxes>();
  InstallMessageBoxService(boxes);
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("twap_demo_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(fs::path(TWAP_SOURCE_DIR) / "demo", dir, fs::copy_options::recursive);
  const fs::path cwd = fs::current_path();
  {
    StartupOptions o;
    o.workDir = dir.string();
    o.executablePath = "/opt/demo/twap";
    o.lockDirectory = dir.string();
    AppStartup app(o);
    ASSERT_EQ(app.Start(), AppStartup::Result::kReady) << app.Error();
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(app.LoginAndWait("100001", "123456", false), 1) << app.GetStore()->LastLoginError();
    app.Shutdown();
  }
  fs::current_path(cwd);
  InstallClock(std::make_shared<SystemClock>());
  InstallMessageBoxService(nullptr);
  EXPECT_TRUE(boxes->Requests().empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace twap
