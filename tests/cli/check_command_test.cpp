// twap-run check, run as a process: messages and summary on standard output, the log in the
// working directory, the exit codes and a byte-exact export.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/gbk.h"

namespace {

// Drives the built twap-run binary through a shell and judges it by its standard output, its exit
// code and the files it leaves. SetUp makes a fresh directory for each test, WriteGbk puts input
// there, Run starts the process and collects the result, and LogText reads back the log. Exit code
// 0 means that the import had no failed lines, 1 that some failed, and 2 that the arguments or a
// file could not be used.
const char* kHeaderZh =
    "策略号,策略名称,开始时间,结束时间,片内总量,每笔数量,价格类型,撤单类型,撤单时间(秒),报单价格,优化方式,报价优化,"
    "限价价格,买/卖,市价类型,一分钟阳线判断";

struct RunResult {
  // Stays -1 if the command cannot be started or does not exit normally, so it cannot be mistaken
  // for 0, 1 or 2.
  int exitCode = -1;
  std::string out;
};

class CheckCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X characters, so the template must be a writable
    // array.
    char tmpl[] = "/tmp/check_command_test.XXXXXX";
    m_dir = mkdtemp(tmpl);
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + m_dir + "'").c_str()), 0); }

  // Runs twap-run with the arguments (each single-quoted), standard error discarded.
  static RunResult Run(const std::vector<std::string>& args) {
    std::string cmd = "'" TWAP_BINARY_DIR "/src/cli/twap-run'";
    // The quotes keep spaces intact, but an argument must not itself contain a single quote.
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>/dev/null";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the process and returns its wait status, from which the exit code has to be
    // extracted.
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  void WriteGbk(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    // ASSERT_TRUE needs a void function, and on failure it ends just this helper, not the calling
    // test.
    ASSERT_TRUE(twap::AtomicWriteFile(path, twap::Utf8ToGbk(text)));
  }

  // Content of the (only) daily log file, decoded.
  std::string LogText() const {
    std::string logDir = m_dir + "/log";
    std::string text;
    if (DIR* d = opendir(logDir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Takes names that start with log and have 15 characters, so log plus 12 more. A missing
        // directory gives an empty text.
        if (name.rfind("log", 0) == 0 && name.size() == 15) {
          std::string bytes;
          if (twap::ReadWholeFile(logDir + "/" + name, &bytes)) text += twap::GbkToUtf8(bytes);
        }
      }
      closedir(d);
    }
    return text;
  }

  std::string m_dir;
};

TEST_F(CheckCommandTest, GoodAndBadLinesPrintEveryMessageAndExitOne) {
  // Rows 1 and 4 are imported, 4 with a notice that its empty market price type gets a default.
  // Rows 2 (five-digit code), 3 (hour without its leading zero) and 12345678 fail, the last
  // without a printed message, which gives the 2 and 3 of the summary.
  WriteGbk(m_dir + "/strategy.csv",
           {kHeaderZh, "1,SH600000,09:30:00,10:00:00,10000,1000,2,0,30,-1.000,0,1.000,10.500,0,,0",
            "2,SH60000,09:30:00,10:00:00,10000,1000,2,0,30,-1.000,0,1.000,10.500,0,,0",
            "3,SZ000001,9:30:00,10:00:00,10000,1000,2,0,30,-1.000,0,1.000,10.500,1,,0",
            "4,SZ000002,10:00:00,10:30:00,1000,100,3,0,30,-1.000,0,0,-1,1,,0",
            "12345678,SH600000,09:30:00,10:00:00,10000,1000,2,0,30,-1.000,0,1.000,10.500,0,,0"});
  RunResult r = Run({"check", "--workdir", m_dir});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "策略号【2】SH60000格式不对，例如SH600000、SZ000001或者SZH00001！\n"
            "策略号【3】开始时间9:30:00格式不对，开始时间格式HH:mm:ss！\n"
            "策略号【4】市价类型默认为最优五档成交剩余转撤销！\n"
            "导入策略[成功2条][失败3条]\n");
  // The same messages went to the log of the working directory, stamped.
  std::string log = LogText();
  EXPECT_NE(log.find(",策略号【3】开始时间9:30:00格式不对，开始时间格式HH:mm:ss！ \r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(",导入策略[成功2条][失败3条]\r\n"), std::string::npos) << log;
}

TEST_F(CheckCommandTest, GoodFileExitsZeroAndExportReproducesItByteForByte) {
  // The demo file must stay valid; its export must give back the same bytes.
  std::string demo = TWAP_SOURCE_DIR "/demo/strategy.csv";
  std::string out = m_dir + "/out.csv";
  RunResult r = Run({"check", "--workdir", m_dir, demo, "--export", out});
  EXPECT_EQ(r.exitCode, 0);
  // The comparison starts at the last summary, so messages printed before it do not matter.
  EXPECT_EQ(r.out.substr(r.out.rfind("导入策略")), "导入策略[成功11条][失败0条]\n");
  std::string a, b;
  ASSERT_TRUE(twap::ReadWholeFile(demo, &a));
  ASSERT_TRUE(twap::ReadWholeFile(out, &b));
  EXPECT_EQ(a, b);
}

TEST_F(CheckCommandTest, CreditModeReadsTheCreditFileWithCreditDirections) {
  WriteGbk(m_dir + "/strategyrzrq.csv",
           {kHeaderZh, "1,SH600000,09:30:00,10:00:00,10000,1000,2,0,30,-1.000,0,1.000,10.500,i,,0"});
  std::string out = m_dir + "/out.csv";
  // No file is named, so --credit has to pick strategyrzrq.csv in the working directory by itself.
  RunResult r = Run({"check", "--workdir", m_dir, "--credit", "--export", out});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "导入策略[成功1条][失败0条]\n");
  std::string bytes;
  ASSERT_TRUE(twap::ReadWholeFile(out, &bytes));
  EXPECT_NE(twap::GbkToUtf8(bytes).find(",10.500,i,,0\r\n"), std::string::npos);
  // The same file in stock mode refuses the credit direction.
  EXPECT_EQ(Run({"check", "--workdir", m_dir, m_dir + "/strategyrzrq.csv"}).exitCode, 1);
}

TEST_F(CheckCommandTest, EnglishInterfaceSettingGivesTheEnglishSummary) {
  ASSERT_TRUE(twap::AtomicWriteFile(m_dir + "/config.ini", "[COMM]\r\nLANG=1\r\n"));
  // The file has no header and its line stops after two fields; it counts as a failure without a
  // printed message.
  WriteGbk(m_dir + "/strategy.csv", {"0,SH600000"});
  RunResult r = Run({"check", "--workdir", m_dir});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "import strategy[success 0][failure 1]\n");
}

TEST_F(CheckCommandTest, UsageAndFileErrorsExitTwo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"no command", {}},
      {"unknown command", {"frobnicate"}},
      {"unknown option", {"check", "--workdir", "/tmp", "--bogus"}},
      {"workdir without value", {"check", "--workdir"}},
      {"missing working directory", {"check", "--workdir", "/nonexistent/twap"}},
      {"missing default file", {"check", "--workdir", m_dir}},
      {"missing file", {"check", "--workdir", "/tmp", "/nonexistent/strategy.csv"}},
      {"two files", {"check", "--workdir", "/tmp", "a.csv", "b.csv"}},
  };
  // These run before strategy.csv is written below, since one case needs the default file to be
  // missing.
  for (const Case& c : cases) EXPECT_EQ(Run(c.args).exitCode, 2) << c.what;
  // An export that cannot be written is a file error too.
  WriteGbk(m_dir + "/strategy.csv", {kHeaderZh});
  EXPECT_EQ(Run({"check", "--workdir", m_dir, "--export", m_dir + "/no/such/dir/out.csv"}).exitCode, 2);
}

}  // namespace
