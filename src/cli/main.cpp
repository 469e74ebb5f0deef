// twap-run: the system without windows. The first argument names the subcommand; the table below
// maps it to the function that runs it (one file per command).
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cli/cli_commands.h"
#include "platform/secret_memory.h"

namespace {

using twap::cli::CliCommand;

constexpr CliCommand kCommands[] = {
    {"init", twap::cli::RunInitCommand, "twap-run init DIR"},
    {"check", twap::cli::RunCheckCommand, "twap-run check --workdir DIR [FILE] [--export OUT] [--credit]"},
    {"run", twap::cli::RunRunCommand,
     "twap-run run --workdir DIR [--account ID] [--credit] [--start all|ID,ID...] [--until HH:MM:SS] [--resume] "
     "[--one-key PRICE,ORDER_S,CANCEL_S,VOLUME] [--report FILE] [--fills FILE] [--html FILE] [--quiet] [--journal] [--fresh-day] [--speed max|N] [--fresh]"},
    {"html", twap::cli::RunHtmlCommand, "twap-run html [--workdir DIR] --report FILE [--fills FILE] [--credit] OUT"},
};

void PrintUsage() {
  std::fprintf(stderr, "usage:\n");
  for (const CliCommand& c : kCommands) std::fprintf(stderr, "  %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  // The account's password is in memory from the login on: no core dump may hold it.
  twap::DisableCoreDumps(nullptr);
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage();
    return 2;
  }
  for (const CliCommand& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "twap-run: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return 2;
}
