/*
 * Turns command-line arguments into a RunOptions and fetches the login password by a separate
 * route. ParseRunOptions walks the arguments once, left to right: each is tried as a switch, then
 * checked as an option with a value, and ReadValuedOption consumes the argument after it. The
 * first failure ends the walk with a reason in `error`, while fields set by earlier arguments stay
 * written in `out`, so a failed result must not be used. ReadRunPassword asks the environment
 * before standard input.
 */
#include "cli/run_options.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/broker_factory.h"
#include "platform/clock.h"

namespace twap::cli {

namespace {

// "ID,ID,...": positive decimal strategy numbers.
bool ParseIdList(const std::string& text, std::vector<int32_t>* ids) {
  size_t pos = 0;
  // `<=` rather than `<` makes a trailing comma fail: for "3," the second pass starts at pos 2,
  // equal to the size, and finds an empty item. Empty text is refused the same way.
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // Nine digits at most keeps the value (up to 999999999) inside int32_t. The digit test also
    // keeps out the signs and leading spaces that strtol would accept.
    if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) return false;
    int32_t id = static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10));
    if (id < 1) return false;
    // A repeat is dropped and the first position kept: "3,1,3" gives 3, 1.
    if (std::find(ids->begin(), ids->end(), id) == ids->end()) ids->push_back(id);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !ids->empty();
}

// "PRICE,ORDER_SECONDS,CANCEL_SECONDS,VOLUME" as the one-key dialog takes them: a price type code
// other than 限价, an order interval of at least 1 s, a cancel interval of at least 3 s, a volume.
bool ParseOneKey(const std::string& text, RunOptions* out) {
  long v[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = text.find(',', pos);
    // The first three fields must be followed by a comma and the fourth must not: "5,10,3" fails
    // at i = 2, "5,10,3,100,1" at i = 3.
    if ((i < 3) != (comma != std::string::npos)) return false;
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (item.empty() || item.size() > 9 || item.find_first_not_of("0123456789") != std::string::npos) return false;
    v[i] = std::strtol(item.c_str(), nullptr, 10);
    pos = comma + 1;
  }
  // `out` is written only after all four numbers pass, so a refused value leaves the one-key
  // fields as they were.
  if (v[0] > 11 || v[1] < 1 || v[2] < 3 || v[3] < 1) return false;
  out->oneKey = true;
  out->oneKeyPriceCode = static_cast<int>(v[0]);
  out->oneKeyOrderSeconds = static_cast<int>(v[1]);
  out->oneKeyCancelSeconds = static_cast<int>(v[2]);
  out->oneKeyVolume = static_cast<int>(v[3]);
  return true;
}

// The options that take no value: false when `a` is not one of them.
bool ReadSwitch(const std::string& a, RunOptions* out) {
  if (a == "--credit") out->credit = true;
  else if (a == "--resume") out->resume = true;
  else if (a == "--quiet") out->quiet = true;
  else if (a == "--journal") out->journal = true;
  else if (a == "--fresh-day") out->freshDay = true;
  else if (a == "--fresh") out->fresh = true;
  else return false;
  return true;
}

// Must name the same options as the branches of ReadValuedOption: one listed only here would be
// accepted and its value silently ignored, one handled only there would be reported as unknown.
bool TakesValue(const std::string& a) {
  return a == "--workdir" || a == "--account" || a == "--start" || a == "--until" || a == "--report" ||
         a == "--fills" || a == "--html" || a == "--one-key" || a == "--speed";
}

// An option that takes a value (TakesValue) with its value.
bool ReadValuedOption(const std::string& a, const std::string& v, RunOptions* out, std::string* error) {
  if (a == "--workdir") {
    out->workDir = v;
    if (out->workDir.empty()) {
      *error = "--workdir needs a directory";
      return false;
    }
  } else if (a == "--account") {
    out->account = v;
    if (out->account.empty()) {
      *error = "--account needs an account";
      return false;
    }
  } else if (a == "--start") {
    // Clearing first lets a later --start replace an earlier one instead of adding to it.
    out->startIds.clear();
    out->startAll = v == "all";
    if (!out->startAll && !ParseIdList(v, &out->startIds)) {
      *error = "--start takes 'all' or strategy numbers separated by commas, not '" + v + "'";
      return false;
    }
  } else if (a == "--until") {
    // The length test demands two-digit hours, so "9:30:00" (seven characters) is refused. The -1
    // that marks failure here is also the field's "not given" value.
    out->untilSeconds = v.size() == 8 ? ParseClockText(v) : -1;
    if (out->untilSeconds < 0) {
      *error = "--until takes a clock time HH:MM:SS, not '" + v + "'";
      return false;
    }
  } else if (a == "--report") {
    out->reportPath = v;
    if (out->reportPath.empty()) {
      *error = "--report needs a file name";
      return false;
    }
  } else if (a == "--fills") {
    out->fillsPath = v;
    if (out->fillsPath.empty()) {
      *error = "--fills needs a file name";
      return false;
    }
  } else if (a == "--html") {
    out->htmlPath = v;
    if (out->htmlPath.empty()) {
      *error = "--html needs a file name";
      return false;
    }
  } else if (a == "--speed") {
    out->speed = v;  // empty keeps the scenario's speed
    if (!CheckClockSpeedText(v, error)) return false;
  } else if (a == "--one-key") {
    if (!ParseOneKey(v, out)) {
      *error = "--one-key takes PRICE,ORDER_SECONDS,CANCEL_SECONDS,VOLUME (price type code 0-11, order seconds "
               "at least 1, cancel seconds at least 3, a volume above 0), not '" + v + "'";
      return false;
    }
  }
  return true;
}

}  // namespace

// Reading starts at argv[0], so the caller passes only the options; a program or command name in
// front would be refused as an unknown argument.
bool ParseRunOptions(int argc, char** argv, RunOptions* out, std::string* error) {
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (ReadSwitch(a, out)) continue;
    // Checked before the unknown-argument case because that message repeats the argument, which
    // for --password=... would print the password.
    if (a == "--password" || a.rfind("--password=", 0) == 0) {
      *error = "the password is not taken from the command line: set TWAP_PASSWORD or give it on standard input";
      return false;
    }
    if (!TakesValue(a)) {
      *error = "unknown argument '" + a + "'";
      return false;
    }
    if (i + 1 >= argc) {
      *error = a + " needs a value";
      return false;
    }
    if (!ReadValuedOption(a, argv[++i], out, error)) return false;
  }
  return true;
}

void WipeText(std::string* text) {
  // Writing through a volatile pointer keeps the compiler from dropping the stores as dead. They
  // must come before clear(), which sets the size the loop runs on to 0.
  volatile char* p = text->data();
  for (size_t i = 0; i < text->size(); ++i) p[i] = 0;
  text->clear();
}

bool ReadRunPassword(std::string* password, std::string* error) {
  // The variable's presence decides the source: when it is set but empty the call fails and does
  // not go on to standard input.
  if (const char* env = std::getenv("TWAP_PASSWORD")) {
    // `env` points into the environment itself, so the copy has to be taken before the bytes are
    // zeroed.
    password->assign(env);
    // Wipe the environment's copy before dropping it.
    for (char* p = const_cast<char*>(env); *p; ++p) *p = 0;
    unsetenv("TWAP_PASSWORD");
    if (password->empty()) {
      *error = "TWAP_PASSWORD is empty";
      return false;
    }
    return true;
  }
  bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  // If the terminal settings cannot be read, input is treated like a pipe: no prompt, and nothing
  // to restore later.
  if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    // TCSAFLUSH also discards input typed before the prompt, so stray keys do not become part of
    // the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  } else {
    terminal = false;
  }
  password->clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') password->push_back(static_cast<char>(c));
  // Strips the carriage return left by a line ending in CR LF. End of input also ends the line, so
  // piped text needs no final newline.
  if (!password->empty() && password->back() == '\r') password->pop_back();
  // Restored before the empty check so that both outcomes leave the terminal echoing again. The
  // newline stands in for the Enter key, which was not echoed.
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
  }
  if (password->empty()) {
    *error = "no password: set TWAP_PASSWORD or give it on standard input";
    return false;
  }
  return true;
}

}  // namespace twap::cli
