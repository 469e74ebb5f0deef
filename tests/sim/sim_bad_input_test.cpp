// Scenario and replay inputs found by fuzzing and review: each is refused with one message naming
// the file (and the line of a replay row), never read forever or turned into undefined values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/scenario.h"

namespace twap::sim {
namespace {

const char kRow[] = "09:30:00,10.00,9.99,9.98,9.97,9.96,9.95,10.00,10.01,10.02,10.03,10.04,";

TEST(SimBadInputTest, ReplayFilesAreRefusedWithTheirLine) {
  const auto dir = std::filesystem::temp_directory_path() / ("twap_sim_bad_input_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* what;
    std::string file;      // the replay file named by the scenario
    std::string content;   // written to it when not empty
    std::string expected;  // piece of the message
  } cases[] = {
      {"level volume beyond a 64-bit count", "huge.csv", std::string(kRow) + "1e300,2,3,4,5,6,7,8,9,10,1000,10000\n",
       "huge.csv line 1: field 13 is not a volume"},
      {"ask volume beyond any book", "ask.csv", std::string(kRow) + "1,2,3,4,5,6,7,8,9,2e15,1000,10000\n",
       "ask.csv line 1: field 22 is not a volume"},
      {"an endless device", "/dev/zero", "", "cannot read \"/dev/zero\""},
      {"a directory", dir.string(), "", "cannot read"},
  };
  for (const Case& c : cases) {
    if (!c.content.empty()) std::ofstream(dir / c.file) << c.content;
    const std::string text = "[security.SH600000]\npreclose = 10\nmodel = replay\nfile = " + c.file + "\n";
    Scenario sc;
    std::string error;
    EXPECT_FALSE(ParseScenarioText(text, (dir / "scenario.ini").string(), &sc, &error)) << c.what;
    EXPECT_NE(error.find("[security.SH600000] file"), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
  std::filesystem::remove_all(dir);
}

TEST(SimBadInputTest, SecurityFiguresBeyondTheirRangeAreRefused) {
  // A depth near the 64-bit limit overflowed the walk model's volume spread; a lot of 2^32 became
  // 0 in its 32-bit field and divided by zero.
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"depth = 9000000000000000000", "[security.SH600000] depth"},
      {"depth = 1,2,3,4,5,6,7,8,9,2000000000000000", "[security.SH600000] depth"},
      {"lot = 4294967296", "[security.SH600000] lot"},
      {"minimum = 2147483648", "[security.SH600000] minimum"},
      {"every = 1e300", "[security.SH600000] every"},
      {"[faults]\nf1 = 10:00:00 disconnect trade 1e300", "[faults] f1"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("[security.SH600000]\npreclose = 10\n") + c.line + "\n";
    Scenario sc;
    std::string error;
    EXPECT_FALSE(ParseScenarioText(text, "scenario.ini", &sc, &error)) << c.line;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.line << ": " << error;
  }
  Scenario sc;
  std::string error;
  EXPECT_TRUE(ParseScenarioText("[security.SH600000]\npreclose = 10\ndepth = 1000000000000000\nlot = 2147483647\n",
                                "scenario.ini", &sc, &error))
      << error;
}

}  // namespace
}  // namespace twap::sim
