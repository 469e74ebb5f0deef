// twap-run html: the day report (day_report.h) made afterwards from a working directory's files:
// the report a run wrote (--report), its fills file (--fills, optional: without it the charts show
// the schedule and no fills), and the strategy file's slices for the schedule.
//
//   twap-run html [--workdir DIR] --report FILE [--fills FILE] [--credit] OUT
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/app_config.h"
#include "cli/cli_commands.h"
#include "cli/day_report.h"
#include "platform/atomic_file.h"
#include "platform/string_table.h"
#include "strategy/strategy.h"
#include "strategy/strategy_file.h"
#include "strategy/strategy_list.h"

namespace twap::cli {

namespace {

constexpr const char* kUsage = "usage: twap-run html [--workdir DIR] --report FILE [--fills FILE] [--credit] OUT\n";

int HtmlError(const std::string& line) {
  std::fprintf(stderr, "twap-run html: %s\n", line.c_str());
  return 2;
}

struct HtmlArgs {
  std::string workDir = ".";
  std::string report;
  std::string fills;
  std::string out;
  bool credit = false;
};

bool ParseArgs(int argc, char** argv, HtmlArgs* args, std::string* error) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--workdir" || a == "--report" || a == "--fills") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        *error = StrFormat("%s needs a value", a.c_str());
        return false;
      }
      (a == "--workdir" ? args->workDir : a == "--report" ? args->report : args->fills) = argv[++i];
    } else if (a == "--credit") {
      args->credit = true;
    } else if (a.size() > 1 && a[0] == '-') {
      *error = StrFormat("unknown option '%s'", a.c_str());
      return false;
    } else if (args->out.empty()) {
      args->out = a;
    } else {
      *error = StrFormat("one output file only, not also '%s'", a.c_str());
      return false;
    }
  }
  if (args->report.empty() || args->out.empty()) {
    *error = "give the report (--report FILE) and the page to write (OUT)";
    return false;
  }
  return true;
}

// The date of the working directory's newest daily log (log/logYYYYMMDD.log), "YYYY-MM-DD"; empty
// when there is none.
std::string NewestLogDate(const std::string& workDir) {
  std::string newest;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(JoinPath(workDir, "log"), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() == 15 && name.rfind("log", 0) == 0 && name.substr(11) == ".log" &&
        name.find_first_not_of("0123456789", 3) == 11) {
      newest = std::max(newest, name.substr(3, 8));
    }
  }
  if (newest.empty()) return "";
  return StrFormat("%s-%s-%s", newest.substr(0, 4).c_str(), newest.substr(4, 2).c_str(), newest.substr(6, 2).c_str());
}

}  // namespace

int RunHtmlCommand(int argc, char** argv) {
  HtmlArgs args;
  std::string error;
  if (!ParseArgs(argc, argv, &args, &error)) {
    std::fprintf(stderr, "twap-run html: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  DayReportInput input;
  std::string bytes;
  if (!ReadWholeFile(args.report, &bytes)) return HtmlError(StrFormat("cannot read the report '%s'", args.report.c_str()));
  if (!ParseReportRecords(bytes, &input.strategies, &error)) {
    return HtmlError(StrFormat("'%s' is not a report: %s", args.report.c_str(), error.c_str()));
  }
  if (!args.fills.empty()) {
    if (!ReadWholeFile(args.fills, &bytes)) return HtmlError(StrFormat("cannot read the fills file '%s'", args.fills.c_str()));
    if (!ParseFillsLines(bytes, &input.fills, &error)) {
      return HtmlError(StrFormat("'%s' is not a fills file: %s", args.fills.c_str(), error.c_str()));
    }
  }
  // The schedule comes from the working directory's strategy file, read as the program reads it.
  const std::string strategyFile = JoinPath(args.workDir, DefaultStrategyFile(args.credit));
  StrategyList strategies;
  ImportOptions options;
  options.creditMode = args.credit;
  options.showSummaryBox = false;
  if (!ImportStrategies(strategies, strategyFile, options).opened) {
    return HtmlError(StrFormat("cannot read the strategy file '%s'", strategyFile.c_str()));
  }
  for (const StrategyPtr& s : strategies.All()) input.slices[s->m_strategyId] = s->CopySlices();
  input.account = ReadStartupSettingsFrom(JoinPath(args.workDir, kConfigFileName), JoinPath(args.workDir, kAddressFileName))
                      .defaultAccount;
  input.date = NewestLogDate(args.workDir);
  input.figuresDoc = FiguresDocLink();
  if (!AtomicWriteFile(args.out, RenderDayReport(input), &error)) {
    return HtmlError(StrFormat("cannot write '%s': %s", args.out.c_str(), error.c_str()));
  }
  std::printf("html: %s\n", args.out.c_str());
  return 0;
}

}  // namespace twap::cli
