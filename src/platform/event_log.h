// The event log: one GBK text file per calendar day, log/logYYYYMMDD.log under the working
// directory. Each line goes to the file of its own stamp's date (the "YYYYMMDD" it begins with),
// whenever it is written, so the last lines of a day stay in that day's file; a line without a
// stamp goes to the file of the date at write time.
//
// Producers on any thread format a complete line (stamp, text, terminator) and call AppendLogLine;
// it only appends to the in-memory queue g_logLines under g_logLock, never touches the disk and
// never waits for the writer. A long line can instead be queued with LogStampedLater: its stamp
// and head now, the rest written by whoever takes the line. Lines are UTF-8 in memory and written
// as GBK.
//
// One writer thread (Thread_WriteLog, owned by EventLog) drains the queue: each pass takes every
// queued line, writes them in order and flushes once, then pauses 20 ms (real time) so that lines
// logged meanwhile go in the next pass together; a line reaches the file within about 20 ms and a
// burst of order traffic costs one write and one flush a pause, never one a line. StopWriter
// writes everything still queued before it returns, so the closing bracket lines written after it
// are always last.
//
// Bracket lines (disk identification, programme start, total assets, exit) are written directly
// with WriteDirect, serialised with the writer's passes.
//
// A file that cannot be opened or written never stops the program: the lines are dropped and
// standard error says so once. The file only ever holds whole lines: a write the disk took only
// part of (a full disk) is cut back to the end of its last whole line before anything else is
// written, the lines that did not fit are dropped whole and counted, and the first write the
// disk accepts again begins with a line saying how many were dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace twap {

// A queued line. `finish`, when set, writes the rest of the line after `text` when the line is
// taken (by the writer, or a test reading the queue): a trading thread hands over the figures of a
// long line and the writer formats it, so the line costs that thread a copy, not the formatting.
struct QueuedLogLine {
  std::string text;
  std::function<void(std::string& line)> finish;
  const char* tail = "";  // appended after what `finish` wrote
  QueuedLogLine(std::string t) : text(std::move(t)) {}  // NOLINT: a finished line converts
  QueuedLogLine(std::string t, std::function<void(std::string&)> f, const char* after)
      : text(std::move(t)), finish(std::move(f)), tail(after) {}
};
// The whole line (finishing it first when it is not).
const std::string& FinishedText(QueuedLogLine& line);

extern std::deque<QueuedLogLine> g_logLines;
extern std::mutex g_logLock;

void AppendLogLine(std::string line);
// Stamped message: log stamp, the text, " \r\n".
void LogStamped(std::string_view text);
// Stamped message whose text is `head` followed by what `rest` appends, written when the line is
// taken; `rest` must read only what it holds (it runs on another thread, later).
void LogStampedLater(std::string_view head, std::function<void(std::string& line)> rest);
// Removes every queued line (tests).
void ClearLogQueue();
size_t LogQueueSize();

class EventLog {
 public:
  // `workDir` is the working directory; the files go to workDir/log (created when missing).
  explicit EventLog(std::string workDir);
  ~EventLog();  // stops the writer (draining) and closes the file
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Writes one finished line straight to today's file (bracket lines).
  void WriteDirect(const std::string& line);
  // Writes every queued line now, in order, on the calling thread (before the writer runs: a
  // refused login at the login dialog must reach the file even when the program ends there).
  void FlushQueued();
  // Starts Thread_WriteLog (m_bRunning = 1).
  void StartWriter();
  // m_bRunning = 0; the writer writes every queued line, then ends; joined before returning.
  void StopWriter();
  bool WriterRunning() const { return m_bRunning.load(); }
  // Waits (real time, bounded) until the queue is empty and the writer finished its pass.
  bool WaitIdle(int realTimeoutMs = 10'000);

  std::string LogDir() const { return m_logDir; }
  // Path of the file for the local date of `ticks`.
  std::string FileNameFor(int64_t ticks) const;
  // Path of the file of a line: the date its stamp begins with, else the date at write time.
  std::string FileNameOfLine(const std::string& line) const;
  // Number of lines that could not be written.
  uint64_t DroppedLines() const { return m_dropped.load(); }

  // The function the file is written with (default ::write); tests give one that fails as a full
  // disk does.
  using WriteFunction = std::function<ssize_t(int fd, const void* bytes, size_t size)>;
  void SetWriteFunction(WriteFunction write);

  std::atomic<int> m_bRunning{0};

 private:
  friend int Thread_WriteLog(EventLog* log);
  // Writes finished lines (UTF-8) to the files of their dates, in order; called with m_fileMu held.
  void WriteLinesLocked(const std::vector<std::string>& lines);
  // Writes GBK lines to one file whole (see above); called with m_fileMu held.
  void WriteToFileLocked(const std::string& name, std::vector<std::string>& gbkLines);
  bool EnsureFileLocked(const std::string& name);
  // Cuts the open file back to `size` (the end of its last whole line); false when it cannot.
  bool CutBackLocked(off_t size);
  void ReportFailureLocked(const std::string& what, int error);

  std::string m_workDir;
  std::string m_logDir;
  std::mutex m_fileMu;
  int m_logFile = -1;  // file descriptor of the open daily file
  std::string m_openName;
  bool m_failureReported = false;
  std::atomic<uint64_t> m_dropped{0};
  uint64_t m_droppedUntold = 0;  // dropped since the file last took a line
  off_t m_cutBackTo = -1;        // a torn tail of m_openName still to be cut off there
  WriteFunction m_write;
  std::thread m_writer;
  std::atomic<bool> m_busy{false};
};

// The writer loop; returns 1111 when it ends.
int Thread_WriteLog(EventLog* log);

}  // namespace twap
