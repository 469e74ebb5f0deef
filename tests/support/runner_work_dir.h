// The working directory of a `twap-run run` started by a test in a child process: a fresh root
// under /tmp holding work/ (scenario.ini, config.ini, address.ini and strategy.csv) and runtime/
// (the child's XDG_RUNTIME_DIR, where the instance lock goes). The child enters the root and is
// given `--workdir work`.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace twap::testing {

// address.ini naming the scenario as the one trading and market data front.
extern const char kRunnerAddressIni[];
// The strategy file's header line (UTF-8, with its terminator).
extern const char kStrategyFileHeader[];

struct RunnerFiles {
  std::string scenario;    // scenario.ini
  std::string config;      // config.ini
  std::string strategies;  // strategy.csv, UTF-8 (written in GBK, as the program saves it)
};

struct RunnerWorkDir {
  std::string root;
  std::string work;  // root + "/work"

  // Makes a fresh root named after `tmpPrefix` ("/tmp/<tmpPrefix>.XXXXXX") and writes the files.
  ::testing::AssertionResult Create(const std::string& tmpPrefix, const RunnerFiles& files);
  // Removes the root and everything in it.
  void Remove();
};

}  // namespace twap::testing
