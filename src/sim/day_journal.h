// The journal of a simulated day: what a scenario's day has seen, kept in a file beside the
// scenario so that a process killed in the middle of the day and started again finds the same
// books (orders, trades, funds, positions, sessions and their order references, the private
// stream) and continues the day.
//
// What is kept: every request that changes the day (order entries, cancels, transfers) with the
// time the day had been run up to and its own time, every trader login with its session number,
// every order and trade report as it was given out, and now and then the time the day reached.
// The exchange core is deterministic (the same scenario, seed and request times give the same
// day), so running the requests again in order against the same scenario rebuilds every book;
// the reports in the journal then check that the day came out as it was reported.
//
// The file: one record a line, fields separated by tabs (tab, line end and backslash escaped),
// each line ending in a CRC-32 of its fields. The first line names the day, the moment the day
// was opened and a hash of the scenario file. Each line is appended and synced on its own, so a
// kill at any moment leaves every finished line readable; a torn or damaged last line is ignored
// (and cut off when the file is opened for writing again). A damaged line before the last one
// makes the journal unreadable.
//
// Contract: the parsing and encoding functions are pure. DayJournalFile owns one open journal
// file (an exclusive lock on it keeps a second process from writing it at the same time); it is
// used under the lock of the broker that owns it. The process options are set at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "sim/sim_exchange.h"

namespace twap::sim {

// The command line's choices on the simulated day's journal (--journal, --fresh-day), given to
// whatever opens a scenario's day (SimBroker::Open, KeptDayReachedTicks).
struct DayJournalOptions {
  bool keep = false;   // keep the day in a journal even when the scenario's [clock] says off
  bool fresh = false;  // the first opening of a scenario in this process starts its day afresh
};

// The scenario's [clock] journal, with the command line's choices applied.
JournalMode EffectiveJournalMode(const Scenario& scenario, const DayJournalOptions& options);
// The journal of a scenario file: the scenario's path with ".journal" appended.
std::string DayJournalPath(const std::string& scenarioPath);

// The day's "never run yet" mark for `ranUntil`.
inline constexpr int64_t kNotRunYet = INT64_MIN;

struct JournalRecord {
  enum class Kind : char {
    kOrder = 'O',        // order entry: `ranUntil`, `at`, `order`
    kCancel = 'C',       // cancel: `ranUntil`, `at`, `cancel`
    kTransfer = 'X',     // transfer: `ranUntil`, `account`, `transferKind`, `amount`
    kLogin = 'L',        // trader login: `at`, `session`, `account`, login date, time, ip, mac
    kReached = 'M',      // the day was run up to `at`
    kOrderReport = 'o',  // `report` as given out
    kTradeReport = 't',  // `trade` as given out
  };
  Kind kind = Kind::kReached;
  int64_t ranUntil = kNotRunYet;
  int64_t at = 0;
  OrderRequest order;
  CancelRequest cancel;
  std::string account;
  char transferKind = 0;
  double amount = 0;
  int session = 0;
  std::string date, time, ip, mac;  // login
  SimOrder report;
  SimTrade trade;
};

struct DayJournal {
  std::string day;        // YYYYMMDD of the simulated day
  int64_t openTicks = 0;  // when the day was opened (the exchange's first moment)
  uint64_t scenarioHash = 0;
  std::vector<JournalRecord> records;
  int64_t reachedTicks = 0;  // the latest time a record holds (openTicks without records)
  size_t readableBytes = 0;  // the file up to here is whole lines; beyond is a torn tail
};

// Hash of the scenario file's bytes: a journal belongs to one version of its scenario.
uint64_t ScenarioHash(const std::string& scenarioBytes);

// Parses a journal. An empty input, or one whose first line is torn, is "no journal" (true, with
// `hasHeader` false). False with a message naming the line when a whole line is not a record.
bool ParseDayJournal(const std::string& bytes, DayJournal* out, bool* hasHeader, std::string* error);
// One line (with its check and line end) for the header or a record.
std::string EncodeJournalHeader(const DayJournal& journal);
std::string EncodeJournalRecord(const JournalRecord& record);

// The end of a message about a journal that cannot be continued: how to start the day afresh.
std::string FreshDayHint();

// What to do with a scenario's journal at an opening (`today`: YYYYMMDD of the clock).
struct DayJournalPlan {
  bool continueDay = false;  // the journal holds today's day of this scenario: replay it
  DayJournal journal;        // when continuing
};
// Reads the journal's bytes (`bytes`, empty when there is none) against the scenario's bytes.
// `fresh` starts afresh whatever the journal holds. False with a message when the journal holds
// today's day but cannot be continued (damaged, or written for another version of the scenario).
bool PlanDay(const std::string& journalPath, const std::string& bytes, const std::string& scenarioBytes,
             const std::string& today, bool fresh, DayJournalPlan* plan, std::string* error);

// At the first opening of a scenario in this process a fresh mode starts the day afresh; later
// openings in the same process continue the day the first one began. Peek does not consume.
bool TakeFreshStart(const std::string& scenarioPath, JournalMode mode);
bool PeekFreshStart(const std::string& scenarioPath, JournalMode mode);

// For the clock of a starting process: the time the scenario's kept day reached today, or -1
// (no journal, another day, a fresh start, journal off). False with a message as PlanDay.
bool KeptDayReachedTicks(const Scenario& scenario, const DayJournalOptions& options, int64_t nowTicks, int64_t* reached,
                         std::string* error);

// An open journal file, appended one synced line at a time.
class DayJournalFile {
 public:
  // Opens (creating) and locks the file; `bytes` receives what it holds. False with a message
  // when it cannot be opened or another process holds it.
  static std::unique_ptr<DayJournalFile> Open(const std::string& path, std::string* bytes, std::string* error);
  ~DayJournalFile();
  DayJournalFile(const DayJournalFile&) = delete;
  DayJournalFile& operator=(const DayJournalFile&) = delete;

  // Cuts the file to `size` bytes (a torn tail, or everything for a new day) and syncs.
  bool Truncate(size_t size);
  // Appends one line and syncs it. After a failure nothing more is written (Error() says why).
  bool Append(const std::string& line);
  // Appends a record; a reached-time mark only when the day moved kReachedEvery past the last line.
  bool AppendRecord(const JournalRecord& record);
  void MarkReached(int64_t ticks);
  // Before a report the day gave out of itself (a fill a quotation drove): a mark of the time the
  // day had been run up to, when no line holds it yet, so that running the journal again reaches
  // the moment the report came from.
  void MarkRanTo(int64_t ranUntil);
  const std::string& Path() const { return m_path; }
  const std::string& Error() const { return m_error; }

  // Simulated time between two reached-time marks.
  static constexpr int64_t kReachedEvery = 10 * 10'000'000LL;

 private:
  DayJournalFile(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
  std::string m_path;
  int m_fd = -1;
  int64_t m_lastTicks = INT64_MIN;
  int64_t m_ranTo = INT64_MIN;  // the latest time a line runs the day up to
  std::string m_error;
};

}  // namespace twap::sim
