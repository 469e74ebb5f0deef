// twap-run check: imports a strategy file into an empty strategy list exactly as the parameter
// editor's import does, prints every message of the import and the summary, writes the event log
// into the working directory and optionally exports the result.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/app_config.h"
#include "cli/cli_commands.h"
#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/string_table.h"
#include "strategy/strategy_file.h"

namespace twap::cli {

namespace {

// The summary is printed by the command itself; the box the import would show stays silent.
class SilentMessageBoxes final : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest&) override { return IDOK; }
  void ShowAutoClose(const std::string&, int) override {}
};

constexpr const char* kUsage = "usage: twap-run check --workdir DIR [FILE] [--export OUT] [--credit]\n";

struct CheckArgs {
  std::string workDir = ".";
  std::string file;
  std::string exportPath;
  bool credit = false;
};

// Returns false (after printing why) on a usage error.
bool ParseArgs(int argc, char** argv, CheckArgs* out) {
  bool haveFile = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--workdir") == 0 || std::strcmp(a, "--export") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "twap-run check: %s needs a value\n%s", a, kUsage);
        return false;
      }
      (a[2] == 'w' ? out->workDir : out->exportPath) = argv[++i];
    } else if (std::strcmp(a, "--credit") == 0) {
      out->credit = true;
    } else if (a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "twap-run check: unknown option '%s'\n%s", a, kUsage);
      return false;
    } else if (!haveFile) {
      out->file = a;
      haveFile = true;
    } else {
      std::fprintf(stderr, "twap-run check: more than one file given\n%s", kUsage);
      return false;
    }
  }
  return true;
}

// A printed message: the logged text without its leading comma.
void PrintMessage(const std::string& text) {
  std::string shown = !text.empty() && text[0] == ',' ? text.substr(1) : text;
  std::printf("%s\n", shown.c_str());
}

}  // namespace

int RunCheckCommand(int argc, char** argv) {
  CheckArgs args;
  if (!ParseArgs(argc, argv, &args)) return 2;
  if (!DirectoryExists(args.workDir)) {
    std::fprintf(stderr, "twap-run check: working directory '%s' does not exist\n", args.workDir.c_str());
    return 2;
  }
  // The default file of the mode lives in the working directory; a file named on the command
  // line is taken as given.
  std::string path = args.file.empty() ? JoinPath(args.workDir, DefaultStrategyFile(args.credit)) : args.file;
  std::string probe;
  if (!ReadWholeFile(path, &probe)) {
    std::fprintf(stderr, "twap-run check: cannot read strategy file '%s'\n", path.c_str());
    return 2;
  }

  // Texts in the language the editor would use in this working directory.
  StartupSettings settings = ReadStartupSettingsFrom(JoinPath(args.workDir, kConfigFileName),
                                                     JoinPath(args.workDir, kAddressFileName));
  SetDefaultLanguage(settings.lang == 1 ? kLangEnglish : kLangChinese);
  InstallMessageBoxService(std::make_shared<SilentMessageBoxes>());

  EventLog log(args.workDir);
  log.StartWriter();

  StrategyList strategies;
  ImportOptions options;
  options.creditMode = args.credit;
  options.onMessage = PrintMessage;
  ImportResult result = ImportStrategies(strategies, path, options);

  std::string summary = result.summary;
  size_t comma = summary.find(',', summary.find(',') + 1);  // after the "%Y%m%d,%H:%M:%S" stamp
  summary = comma == std::string::npos ? summary : summary.substr(comma + 1);
  while (!summary.empty() && (summary.back() == '\n' || summary.back() == '\r')) summary.pop_back();
  std::printf("%s\n", summary.c_str());
  std::fflush(stdout);

  int exitCode = result.failed > 0 ? 1 : 0;
  if (!args.exportPath.empty()) {
    ExportResult exported = ExportStrategies(strategies, args.exportPath, {});
    if (!exported.written) {
      std::fprintf(stderr, "twap-run check: cannot write '%s': %s\n", args.exportPath.c_str(), exported.error.c_str());
      exitCode = 2;
    }
  }
  log.StopWriter();
  return exitCode;
}

}  // namespace twap::cli
