// The strategy file: one CSV line per time slice, GBK, CR LF, a header line first.
//
// ImportStrategies reads a file into the strategy list as the main window does when it opens and
// as the parameter editor's import does: every line is checked (slice row checks), the counts are
// logged as the summary line (string 330) and shown in a message box when a line failed.
// ExportStrategies writes every strategy of the list; the file is replaced atomically, so a crash
// or a full disk leaves the previous file intact.
//
// A strategy file that exists but cannot be read is never overwritten in the same run, and when
// the import of the default file had failed lines, the original is copied once to "<file>.bak"
// before the first save replaces it. This protection lives in StrategyFileState, which the owner
// of the strategy list keeps for the run and passes to both calls.
//
// Thread safety: call from the thread that owns the list (the GUI thread, or the command line).
// Errors are reported through the results and the log, never thrown.
#pragma once

#include <string>
#include <vector>

#include "platform/messages.h"
#include "strategy/slice_row_check.h"
#include "strategy/strategy_list.h"

namespace twap {

inline constexpr const char* kStrategyFileStock = "./strategy.csv";
inline constexpr const char* kStrategyFileCredit = "./strategyrzrq.csv";
inline constexpr const char* kStrategyFileScratch = "strategytemp.csv";

// The default strategy file of the mode, relative to the working directory.
std::string DefaultStrategyFile(bool creditMode);

// The header line (UTF-8) in language `lang`: string 274, and with `withChildOrders` the columns
// of the child-order settings after it. A file carries those columns only when one of its
// strategies uses a setting; every line of it then has the three trailing fields.
std::string StrategyFileHeader(bool withChildOrders, int lang);

// Whether an import passes over a line (GBK bytes, without the line end): the empty line, and a
// line of a header's length (the 15-field Chinese header of earlier versions, the English header,
// the current Chinese header, the last two with the child-order columns) that does not begin with a strategy number. A strategy line that
// happens to have a header's length is read like any other.
bool IsSkippedLine(const std::string& gbkLine);

// What one run knows about its default strategy file.
struct StrategyFileState {
  std::string path;          // the default file as imported
  bool unreadable = false;   // it existed but could not be read: never overwrite it in this run
  bool backupPending = false;  // its import had failed lines: copy it to .bak before overwriting
};

struct ImportOptions {
  bool creditMode = false;
  WindowHandle parentWnd;           // main window given to new strategies
  ImportMessageSink onMessage;      // receives every per-line message (without stamp)
  bool showSummaryBox = true;       // show the summary in a message box when a line failed
  StrategyFileState* fileState = nullptr;  // set when this is the import of the default file
};

// A line of the file that added no slice: its number (from 1, counting every line of the file) and
// the reason, as the per-line message says it (without its leading comma).
struct ImportFailure {
  int line = 0;
  std::string reason;
};

struct ImportResult {
  bool opened = false;   // the file could be opened
  int succeeded = 0;
  int failed = 0;
  std::string summary;   // string 330 filled with the log stamp and the counts (as logged)
  std::vector<ImportFailure> failures;  // one per failed line, in file order
};

// Reads `path` (the mode's default file when empty) into `list`.
ImportResult ImportStrategies(StrategyList& list, const std::string& path, const ImportOptions& options);

struct ExportOptions {
  bool creditMode = false;
  StrategyFileState* fileState = nullptr;
};

struct ExportResult {
  bool written = false;
  int succeeded = 0;  // strategies written
  int failed = 0;     // strategies left out (number below 1 or already written)
  std::string error;
};

// The file content (GBK bytes) for these strategies, header from string 274 of the calling
// thread's language.
std::string FormatStrategyFile(const std::vector<StrategyPtr>& strategies, int* succeeded, int* failed);

// Writes every strategy of `list` to `path` (the mode's default file when empty) and logs
// ",导出策略[成功n条][失败m条]".
ExportResult ExportStrategies(const StrategyList& list, const std::string& path, const ExportOptions& options);

}  // namespace twap
