// `twap [--workdir DIR]`: the start-up with its windows, the main window, and the exit.
//
// The start-up object changes into DIR, applies the language and the single-instance rule, asks
// the disclaimer (DisclaimerDialog, until accepted for this executable's path), reads the configuration
// and starts the connections; the login dialog logs in; the main window runs until its exit
// command. Returns the process exit code: 0 after a normal exit or a declined disclaimer or
// cancelled login, 1 when another instance runs or no front is configured (after its message),
// 2 on a setup error (one line on standard error). GUI thread, with a QApplication.
#pragma once

#include <string>

#include "sim/day_journal.h"

namespace twap {

// `journal`: the command line's --journal and --fresh-day for a simulated day.
int RunWindowedProgram(const std::string& workDir, const sim::DayJournalOptions& journal = {});

}  // namespace twap
