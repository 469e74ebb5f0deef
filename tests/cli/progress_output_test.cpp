// What twap-run run prints while the demo day runs, with standard error on a pseudo-terminal (one
// block redrawn in place, a few times a second of real time at most), on a pipe (one plain line per
// change of a strategy's state or slice) and with --quiet (no progress); the summary table goes
// to standard output in every case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/progress_display.h"
#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;

enum class ErrorTo { kTerminal, kPipe };

struct DemoOutput {
  int exitCode = -1;
  std::string out;
  std::string err;
  int64_t realMs = 0;
};

class ProgressOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/progress_output_test.XXXXXX";
    m_root = mkdtemp(tmpl);
    fs::copy(TWAP_SOURCE_DIR "/demo", m_root + "/demo", fs::copy_options::recursive);
    // The virtual clock: the whole day in well under a second, the same on every run.
    std::string scenario;
    ASSERT_TRUE(twap::ReadWholeFile(m_root + "/demo/scenario.ini", &scenario));
    scenario = std::regex_replace(scenario, std::regex("\nspeed *= *[^\r\n]*"), "\nspeed = max");
    ASSERT_TRUE(twap::AtomicWriteFile(m_root + "/demo/scenario.ini", scenario));
    fs::create_directories(m_root + "/runtime");
    fs::permissions(m_root + "/runtime", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(m_root); }

  // Runs the demo day with standard error on a pseudo-terminal or a pipe, standard output to a file.
  DemoOutput RunDemo(ErrorTo to, const std::vector<std::string>& more = {}) {
    int readEnd = -1, writeEnd = -1;
    if (to == ErrorTo::kTerminal) {
      EXPECT_EQ(openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr), 0);
    } else {
      int fds[2];
      EXPECT_EQ(pipe(fds), 0);
      readEnd = fds[0];
      writeEnd = fds[1];
    }
    const std::string outPath = m_root + "/out.txt";
    std::vector<std::string> args = {TWAP_BINARY_DIR "/src/cli/twap-run", "run", "--workdir", m_root + "/demo"};
    args.insert(args.end(), more.begin(), more.end());
    const std::string runtime = "XDG_RUNTIME_DIR=" + m_root + "/runtime";
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(out, 1);
      dup2(writeEnd, 2);
      close(readEnd);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      setenv("TWAP_PASSWORD", "123456", 1);
      putenv(const_cast<char*>(runtime.c_str()));
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(writeEnd);
    DemoOutput o;
    char buf[4096];
    for (;;) {
      ssize_t n = read(readEnd, buf, sizeof buf);
      if (n <= 0) break;  // a pseudo-terminal ends with EIO once the program closed it
      o.err.append(buf, static_cast<size_t>(n));
    }
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    o.realMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    twap::ReadWholeFile(outPath, &o.out);
    return o;
  }

  std::string m_root;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The summary table on standard output: its heading and one row per demo strategy.
void ExpectSummary(const std::string& out) {
  EXPECT_NE(out.find("      id code       direction"), std::string::npos) << out;
  for (const char* code : {"SH600000", "SZ000001", "SH688981", "BJ430090", "SZH00700"}) {
    EXPECT_NE(out.find(code), std::string::npos) << code << " missing in the summary: " << out;
  }
}

TEST_F(ProgressOutputTest, APipeGetsOneLinePerChangeOfStateOrSlice) {
  DemoOutput o = RunDemo(ErrorTo::kPipe);
  ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
  ExpectSummary(o.out);
  EXPECT_EQ(o.err.find('\033'), std::string::npos) << o.err;
  std::vector<std::string> lines;
  for (size_t at = 0; at < o.err.size();) {
    size_t end = o.err.find('\n', at);
    lines.push_back(o.err.substr(at, end - at));
    at = end == std::string::npos ? o.err.size() : end + 1;
  }
  EXPECT_LE(lines.size(), 50u) << o.err;
  // Every progress line says something new of its strategy: another state or another slice.
  std::regex change(R"(^[0-9:]{8} strategy ([0-9]+) [A-Z0-9]+ [a-z_]+: ([a-z-]+)(, slice ([0-9]+)/[0-9]+)?, traded [0-9]+/[0-9]+ \([0-9.]+%\)$)");
  std::map<std::string, std::string> last;
  std::map<std::string, int> finished;
  size_t progressLines = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, change)) {
      EXPECT_EQ(line.rfind("twap-run run: ", 0), 0u) << "neither a progress line nor a note: " << line;
      continue;
    }
    ++progressLines;
    std::string mark = m[2].str() + "/" + m[4].str();
    EXPECT_NE(last[m[1]], mark) << "repeated: " << line;
    last[m[1]] = mark;
    if (m[2] == "finished") ++finished[m[1]];
  }
  EXPECT_EQ(last.size(), 5u) << o.err;
  EXPECT_GE(progressLines, 10u) << o.err;  // started, the slices' changes, finished
  for (const auto& [id, mark] : last) EXPECT_EQ(finished[id], 1) << "strategy " << id << " ended as " << mark;
}

TEST_F(ProgressOutputTest, ATerminalGetsOneBlockRedrawnInPlace) {
  DemoOutput o = RunDemo(ErrorTo::kTerminal);
  ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
  ExpectSummary(o.out);
  const size_t blocks = Count(o.err, "twap-run ") - Count(o.err, "twap-run run: ");
  ASSERT_GE(blocks, 2u) << o.err;  // the first draw and the last one at least
  // A few redraws a second of real time, whatever the clock's speed (the day runs in well under
  // a second here), plus the first and the last.
  const int64_t mostRedraws = o.realMs / twap::cli::ProgressDisplay::kTerminalRedrawMs + 2;
  EXPECT_LE(static_cast<int64_t>(blocks), mostRedraws) << o.realMs << " ms real time";
  // Every block after the first goes back over the one before (a header and five lines) unless a
  // note wiped it; every line of a block is cleared before it is written.
  EXPECT_GE(Count(o.err, "\033[6A"), 1u) << o.err;
  EXPECT_GE(Count(o.err, "\r\033[2K"), blocks * 6) << o.err;
  // The last block shows every strategy finished.
  const std::string lastBlock = o.err.substr(o.err.rfind("twap-run "));
  EXPECT_EQ(Count(lastBlock, " finished "), 5u) << lastBlock;
  EXPECT_NE(lastBlock.find("running 0 of 5"), std::string::npos) << lastBlock;
}

TEST_F(ProgressOutputTest, QuietPrintsNoProgress) {
  DemoOutput o = RunDemo(ErrorTo::kTerminal, {"--quiet"});
  ASSERT_EQ(o.exitCode, 0) << o.err << o.out;
  ExpectSummary(o.out);
  EXPECT_EQ(o.err.find('\033'), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(" strategy 1 "), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("SH600000"), std::string::npos) << o.err;
}

}  // namespace
