// Reads of outside files never block or run forever: a pipe without a writer, an endless device
// or a directory named where a file is expected is refused at once, like a missing file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"

namespace twap {
namespace {

TEST(FileReadsTest, OnlyRegularFilesAreRead) {
  char tmpl[] = "/tmp/file_reads_test.XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string fifo = dir + "/pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string regular = dir + "/file.ini";
  ASSERT_TRUE(AtomicWriteFile(regular, "[a]\nk=v\n"));

  struct Case {
    const char* what;
    std::string path;
    bool read;
  } cases[] = {
      {"regular file", regular, true},
      {"pipe without a writer", fifo, false},
      {"endless device", "/dev/zero", false},
      {"directory", dir, false},
      {"missing file", dir + "/missing", false},
  };
  for (const Case& c : cases) {
    std::string bytes = "untouched";
    EXPECT_EQ(ReadWholeFile(c.path, &bytes), c.read) << c.what;
    if (!c.read) {
      EXPECT_EQ(bytes, "untouched") << c.what;
    }
  }
  // The INI reader (config files, scenarios) takes a pipe for a missing file.
  IniFile ini;
  EXPECT_FALSE(ini.Load(fifo));
  EXPECT_EQ(ini.GetString("a", "k", "default"), "default");

  ::unlink(fifo.c_str());
  ::unlink(regular.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace twap
