// The disclaimer acceptance is recorded per executable path.
#include "app/disclaimer_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace twap {
namespace {

// Every test gets a folder of its own that is removed before and after, so no acceptance from an
// earlier run can leak in.
class DisclaimerRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    m_dir = std::filesystem::temp_directory_path() / ("twap_disclaimer_" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    // The cfg/twap folders are deliberately not created here; the first acceptance has to make
    // them.
    m_file = (m_dir / "cfg" / "twap" / "accepted.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path m_dir;
  std::string m_file;
};

TEST_F(DisclaimerRecordTest, AcceptanceHoldsForThatPathOnly) {
  DisclaimerRecord record(m_file);
  EXPECT_FALSE(record.IsAccepted("/opt/a/twap"));
  ASSERT_TRUE(record.RecordAcceptance("/opt/a/twap"));  // creates the folders
  EXPECT_TRUE(record.IsAccepted("/opt/a/twap"));
  EXPECT_FALSE(record.IsAccepted("/opt/b/twap"));       // a copy in another folder
  EXPECT_FALSE(record.IsAccepted("/opt/a/TWAP"));       // paths are case-sensitive here
  ASSERT_TRUE(record.RecordAcceptance("/opt/b/twap"));
  // New objects on the same file show that the answer comes from disk and that the second
  // acceptance did not replace the first.
  EXPECT_TRUE(DisclaimerRecord(m_file).IsAccepted("/opt/a/twap"));
  EXPECT_TRUE(DisclaimerRecord(m_file).IsAccepted("/opt/b/twap"));
}

TEST_F(DisclaimerRecordTest, PathsTheFileCannotCarryAreNeverRecorded) {
  DisclaimerRecord record(m_file);
  // An equals sign or a line break would change how the INI text is read back, so such a path is
  // refused, as is the empty one.
  for (const char* p : {"", "/opt/a=b/twap", "/opt/x\n[TWAP]\n/opt/y"}) {
    EXPECT_FALSE(record.RecordAcceptance(p)) << p;
    EXPECT_FALSE(record.IsAccepted(p)) << p;
  }
}

TEST_F(DisclaimerRecordTest, UnwritableLocationFailsWithoutThrowing) {
  std::filesystem::create_directories(m_dir);
  // A regular file stands where a folder is needed. Creating a folder below it fails even for
  // root, which missing write permission would not ensure.
  std::filesystem::path blocker = m_dir / "file";
  { FILE* f = std::fopen(blocker.c_str(), "w"); std::fclose(f); }
  DisclaimerRecord record((blocker / "twap" / "accepted.ini").string());
  std::string error;
  EXPECT_FALSE(record.RecordAcceptance("/opt/a/twap", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(record.IsAccepted("/opt/a/twap"));
}

TEST(DisclaimerRecordPath, FollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the pointer from getenv may no longer be valid once setenv has
  // run.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(DisclaimerRecord::DefaultPath(), "/x/cfg/twap/accepted.ini");
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
  EXPECT_EQ(DisclaimerRecord::DefaultPath(), std::string(std::getenv("HOME")) + "/.config/twap/accepted.ini");
  // The variable is put back only if it was set before; otherwise it stays unset, as it was.
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace twap
