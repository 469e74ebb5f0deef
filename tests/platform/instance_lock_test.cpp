// The single-instance rule: lock names of both forms and exclusive holding.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace twap {
namespace {

TEST(InstanceLockName, BothRules) {
  EXPECT_EQ(InstanceLockName("/opt/a/twap", false), "twap");
  EXPECT_EQ(InstanceLockName("/opt/b/twap", false), "twap");
  EXPECT_EQ(InstanceLockName("/opt/a/twap", true), "_opt_a_twap");
  EXPECT_NE(InstanceLockName("/opt/a/twap", true), InstanceLockName("/opt/b/twap", true));
}

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = (std::filesystem::temp_directory_path() / ("twap_lock_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string m_dir;
};

// Which pairs of copies may run together under each rule (copy = executable path).
TEST_F(InstanceLockTest, WhoMayRunTogether) {
  struct Case { const char* first; const char* second; bool perDirectory; bool together; } cases[] = {
      {"/opt/a/twap", "/opt/b/twap", false, false},     // same name anywhere: refused
      {"/opt/a/twap", "/opt/b/twap2", false, true},     // other names in other folders
      {"/opt/a/twap", "/opt/b/twap", true, true},       // per directory: other folders run
      {"/opt/a/twap", "/opt/a/twap", true, false},      // the same path twice
  };
  for (const auto& c : cases) {
    InstanceLock first, second;
    ASSERT_EQ(first.Acquire(InstanceLockName(c.first, c.perDirectory), m_dir), InstanceLock::Result::kAcquired);
    auto r = second.Acquire(InstanceLockName(c.second, c.perDirectory), m_dir);
    EXPECT_EQ(r == InstanceLock::Result::kAcquired, c.together) << c.first << " / " << c.second;
  }
}

TEST_F(InstanceLockTest, ReleasedWithItsHolder) {
  {
    InstanceLock a;
    ASSERT_EQ(a.Acquire("twap", m_dir), InstanceLock::Result::kAcquired);
    EXPECT_TRUE(a.Held());
  }
  InstanceLock b;
  EXPECT_EQ(b.Acquire("twap", m_dir), InstanceLock::Result::kAcquired);
}

TEST_F(InstanceLockTest, MissingDirectoryIsAnError) {
  InstanceLock a;
  std::string error;
  EXPECT_EQ(a.Acquire("twap", m_dir + "/missing", &error), InstanceLock::Result::kError);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(a.Held());
}

}  // namespace
}  // namespace twap
