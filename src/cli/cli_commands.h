// The subcommands of twap-run. Each one lives in its own file and is listed in the table of
// main.cpp; it receives the arguments that follow its name and returns the process exit code
// (0 success, 1 the command found problems, 2 usage or setup error). Commands write their results
// on standard output (UTF-8) and one clear line per error on standard error.
#pragma once

namespace twap::cli {

struct CliCommand {
  const char* name;
  int (*run)(int argc, char** argv);  // argv[0] is the first argument after the command name
  const char* usage;                  // the line printed by --help
};

// twap-run check --workdir DIR [FILE] [--export OUT] [--credit]
int RunCheckCommand(int argc, char** argv);

// twap-run run --workdir DIR [--account ID] [--credit] [--start all|ID,ID...] [--until HH:MM:SS]
//              [--resume] [--report FILE] [--quiet]
// Exit 0 when every chosen strategy ran to its end (or was stopped at --until), 1 when one could
// not start or ended otherwise, 2 on a usage or setup error.
int RunRunCommand(int argc, char** argv);

// twap-run html [--workdir DIR] --report FILE [--fills FILE] [--credit] OUT: the day report made
// afterwards from a run's files.
int RunHtmlCommand(int argc, char** argv);

// twap-run init DIR: a new working directory made from the installed demo.
int RunInitCommand(int argc, char** argv);

}  // namespace twap::cli
