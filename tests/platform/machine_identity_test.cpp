// Disk serial from a sysfs block tree, and the fallbacks.
#include "platform/machine_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace twap {
namespace {

// Builds a small imitation of the block device tree in a temporary directory. The process id in
// its name keeps parallel runs apart, and SetUp first removes what an earlier run with the same id
// may have left.
class DiskSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::filesystem::temp_directory_path() / ("twap_sysblock_" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }
  void Put(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = m_root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::filesystem::path m_root;
};

// The disks are created out of order, yet sda wins over sdb, and loop0 is passed over although it
// sorts first. Blanks and the line break are removed, even inside the serial.
TEST_F(DiskSerialTest, FirstPhysicalDiskInNameOrder) {
  Put("loop0/device/serial", "LOOP");
  Put("sdb/device/serial", "SECOND");
  Put("sda/device/serial", "  WD-12 34\n");
  EXPECT_EQ(ReadDiskSerialFrom(m_root.string()), "WD-1234");
}

TEST_F(DiskSerialTest, UnitSerialPageAndSkippingEmptyDisks) {
  Put("nvme0n1/device/serial", "   \n");
  // The explicit length of 13 is needed because the data contains zero bytes, which would
  // otherwise end the string. The four leading bytes, the blanks and the inner zeros are absent
  // from the result.
  Put("sda/device/vpd_pg80", std::string("\0\x80\0\x08  ABC\0\0 1", 13));
  EXPECT_EQ(ReadDiskSerialFrom(m_root.string()), "ABC1");
}

TEST_F(DiskSerialTest, NothingReadableIsEmpty) {
  Put("sda/device/model", "x");
  EXPECT_EQ(ReadDiskSerialFrom(m_root.string()), "");
  EXPECT_EQ(ReadDiskSerialFrom((m_root / "missing").string()), "");
}

TEST(MachineIdentity, VolumeSerialAndExecutablePath) {
  std::string v = ReadVolumeSerial();
  EXPECT_LE(v.size(), 30u);
  // The value depends on the machine, so only its form is checked; an empty one passes. The cast
  // matters because isdigit is undefined for negative char values.
  for (char c : v) EXPECT_TRUE(isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << v;
  std::string exe = ExecutablePath();
  EXPECT_NE(exe.find("platform_tests"), std::string::npos) << exe;
}

}  // namespace
}  // namespace twap
