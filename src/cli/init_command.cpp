// twap-run init DIR: a new working directory made from the demo installed with the program
// (<prefix>/share/twap/demo): its configuration, address list, strategy file, licence text and the
// simulated broker's scenario. DIR must not exist yet or be empty, so that nothing of a working
// directory in use is overwritten.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/cli_commands.h"
#include "platform/install_paths.h"
#include "platform/string_table.h"

namespace twap::cli {

namespace fs = std::filesystem;

namespace {

int InitError(const std::string& line) {
  std::fprintf(stderr, "twap-run init: %s\n", line.c_str());
  return 2;
}

}  // namespace

int RunInitCommand(int argc, char** argv) {
  if (argc != 1 || argv[0][0] == '-') return InitError("give the directory to make: twap-run init DIR");
  const fs::path target = argv[0];
  const std::string data = InstalledDataDirectory();
  const fs::path demo = fs::path(data) / "demo";
  std::error_code ec;
  if (data.empty() || !fs::is_directory(demo, ec)) {
    return InitError(StrFormat("no demo installed with this program (looked for %s)", demo.c_str()));
  }
  if (fs::exists(target, ec)) {
    if (!fs::is_directory(target, ec)) return InitError(StrFormat("'%s' exists and is not a directory", target.c_str()));
    if (!fs::is_empty(target, ec)) return InitError(StrFormat("'%s' is not empty", target.c_str()));
  } else if (!fs::create_directories(target, ec) || ec) {
    return InitError(StrFormat("cannot make '%s': %s", target.c_str(), ec.message().c_str()));
  }
  int copied = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(demo, ec)) {
    if (!e.is_regular_file()) continue;
    const fs::path to = target / e.path().filename();
    if (!fs::copy_file(e.path(), to, ec) || ec) {
      return InitError(StrFormat("cannot copy %s to %s: %s", e.path().c_str(), to.c_str(), ec.message().c_str()));
    }
    // The installed files are read-only for the user; the copies are the user's to edit.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    ec);
    ++copied;
  }
  if (ec) return InitError(StrFormat("cannot read %s: %s", demo.c_str(), ec.message().c_str()));
  std::printf("working directory: %s (%d files from %s)\n", target.string().c_str(), copied, demo.string().c_str());
  std::printf("the demo day: cd %s && twap-run run --speed max --report report.json\n", target.string().c_str());
  return 0;
}

}  // namespace twap::cli
