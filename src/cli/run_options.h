// The command line of twap-run run and the password it logs in with.
//
// twap-run run --workdir DIR [--account ID] [--credit] [--start all|ID,ID...] [--until HH:MM:SS]
//              [--resume] [--one-key PRICE,ORDER_S,CANCEL_S,VOLUME] [--report FILE] [--fills FILE] [--quiet]
//              [--journal] [--fresh-day] [--speed max|N] [--fresh]
// The password never comes from the command line: TWAP_PASSWORD, else one line of standard input.
// Errors come back as one line of text; nothing is printed here except the password prompt.
// Thread safety: start-up only (reads and clears the environment).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twap::cli {

struct RunOptions {
  std::string workDir = ".";
  std::string account;            // empty: TRADE/defaultkhh of config.ini
  bool credit = false;
  bool startAll = true;           // --start all (the default)
  std::vector<int32_t> startIds;  // --start ID,ID... in the order given, without repeats
  int untilSeconds = -1;          // --until as seconds of the day, -1 without
  bool resume = false;
  std::string reportPath;         // empty: no report file
  std::string fillsPath;          // empty: no fills file
  std::string htmlPath;           // empty: no day report page
  bool quiet = false;
  // --one-key: the chosen strategies run the one-key command with these settings instead of Start.
  bool oneKey = false;
  int oneKeyPriceCode = 0;        // price type code 0-11 (限价 is not offered)
  int oneKeyOrderSeconds = 5;
  int oneKeyCancelSeconds = 5;
  int oneKeyVolume = 100;
  bool journal = false;   // keep the simulated day in its journal even when the scenario does not ask
  bool freshDay = false;
  // --fresh: a strategy that traded or placed orders earlier today starts its whole plan afresh
  // instead of continuing from what the broker's books say it did.
  bool fresh = false;
  // --speed: "max" (the virtual clock) or simulated seconds per real second; empty keeps the
  // scenario's [clock] speed.
  std::string speed;
};

// False with a one-line reason on a usage error.
bool ParseRunOptions(int argc, char** argv, RunOptions* out, std::string* error);

// TWAP_PASSWORD (removed from the environment once read, so no child process inherits it), else
// one line of standard input (prompted on standard error without echo when it is a terminal).
// False with a reason when neither gives a non-empty password.
bool ReadRunPassword(std::string* password, std::string* error);

// Overwrites the text's bytes before it is released.
void WipeText(std::string* text);

}  // namespace twap::cli
