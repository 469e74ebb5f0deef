#include "platform/event_log.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/gbk.h"
#include "platform/string_table.h"

namespace twap {

std::deque<QueuedLogLine> g_logLines;
std::mutex g_logLock;

namespace {
std::condition_variable g_logCv;
// True only while the writer is blocked on an empty queue. It stays false during the pause after a
// pass, so lines queued then wake nobody and are found when the pause ends.
bool g_writerWaiting = false;  // guarded by g_logLock
// The writer's pause after each pass (real time: it paces the disk, not the trading day).
constexpr std::chrono::milliseconds kGatherPause{20};
constexpr int kWriterNice = 10;

void Enqueue(QueuedLogLine line) {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_logLines.push_back(std::move(line));
  if (g_writerWaiting) g_logCv.notify_one();
}
}  // namespace

void AppendLogLine(std::string line) { Enqueue(QueuedLogLine(std::move(line))); }

void LogStamped(std::string_view text) {
  std::string line = LogStamp();
  line.append(text);
  line.append(" \r\n");
  AppendLogLine(std::move(line));
}

void LogStampedLater(std::string_view head, std::function<void(std::string& line)> rest) {
  std::string line = LogStamp();
  line.append(head);
  Enqueue(QueuedLogLine(std::move(line), std::move(rest), " \r\n"));
}

const std::string& FinishedText(QueuedLogLine& line) {
  if (line.finish) {
    line.finish(line.text);
    // Clearing it makes a second call return the same text instead of appending the rest and the
    // tail again.
    line.finish = nullptr;
    line.text.append(line.tail);
  }
  return line.text;
}

void ClearLogQueue() {
  std::lock_guard<std::mutex> lock(g_logLock);
  g_logLines.clear();
}

size_t LogQueueSize() {
  std::lock_guard<std::mutex> lock(g_logLock);
  return g_logLines.size();
}

EventLog::EventLog(std::string workDir) : m_workDir(std::move(workDir)), m_logDir(JoinPath(m_workDir, "log")) {
  EnsureDirectory(m_logDir);
}

EventLog::~EventLog() {
  // Must come before m_fileMu is taken: the writer needs that lock to drain, so joining it while
  // holding the lock would deadlock.
  StopWriter();
  std::lock_guard<std::mutex> lock(m_fileMu);
  if (m_logFile >= 0) ::close(m_logFile);
  m_logFile = -1;
}

std::string EventLog::FileNameFor(int64_t ticks) const {
  return JoinPath(m_logDir, FormatLocal(ticks, "log%Y%m%d.log"));
}

namespace {
// The stamp every line begins with ("YYYYMMDD,HH:MM:SS" or "YYYYMMDD HH:MM:SS"): its date, or
// empty when the line has none.
std::string_view StampDate(const std::string& line) {
  if (line.size() < 9 || (line[8] != ',' && line[8] != ' ')) return {};
  for (int i = 0; i < 8; ++i) {
    if (line[i] < '0' || line[i] > '9') return {};
  }
  return std::string_view(line).substr(0, 8);
}

std::string StampOf(const std::string& line) {
  if (!StampDate(line).empty() && line.size() >= 17 && line[11] == ':' && line[14] == ':') {
    return line.substr(0, 8) + "," + line.substr(9, 8);
  }
  return LogStamp();
}
}  // namespace

std::string EventLog::FileNameOfLine(const std::string& line) const {
  std::string_view date = StampDate(line);
  if (date.empty()) return FileNameFor(NowTicks());
  return JoinPath(m_logDir, "log" + std::string(date) + ".log");
}

void EventLog::SetWriteFunction(WriteFunction write) {
  std::lock_guard<std::mutex> lock(m_fileMu);
  m_write = std::move(write);
}

void EventLog::ReportFailureLocked(const std::string& what, int error) {
  if (m_failureReported) return;
  m_failureReported = true;
  std::fprintf(stderr, "twap: %s: %s; event log lines are being dropped\n", what.c_str(), std::strerror(error));
}

bool EventLog::EnsureFileLocked(const std::string& name) {
  struct stat st;
  bool exists = ::stat(name.c_str(), &st) == 0;
  if (m_logFile >= 0 && name == m_openName && exists) return true;
  if (m_logFile >= 0) ::close(m_logFile);
  m_logFile = -1;
  m_cutBackTo = -1;  // the file the torn tail was in is no longer written
  EnsureDirectory(m_logDir);
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    ReportFailureLocked("cannot open " + name, errno);
    return false;
  }
  m_logFile = fd;
  m_openName = name;
  return true;
}

bool EventLog::CutBackLocked(off_t size) {
  while (::ftruncate(m_logFile, size) != 0) {
    if (errno != EINTR) {
      m_cutBackTo = size;
      return false;
    }
  }
  m_cutBackTo = -1;
  return true;
}

void EventLog::WriteToFileLocked(const std::string& name, std::vector<std::string>& gbkLines) {
  auto drop = [&](size_t n) {
    m_dropped += n;
    m_droppedUntold += n;
  };
  if (!EnsureFileLocked(name)) return drop(gbkLines.size());
  // A tail a full disk tore off earlier goes first, or nothing more is written after it.
  if (m_cutBackTo >= 0 && !CutBackLocked(m_cutBackTo)) return drop(gbkLines.size());
  struct stat st;
  if (::fstat(m_logFile, &st) != 0) return drop(gbkLines.size());
  const off_t start = st.st_size;
  // Once the disk takes lines again, the first of them says how many it did not take.
  const uint64_t untold = m_droppedUntold;
  if (untold > 0) {
    gbkLines.insert(gbkLines.begin(),
                    Utf8ToGbk(StrFormat("%s,日志写入失败,丢弃%llu行 \r\n", StampOf(gbkLines.front()).c_str(),
                                        static_cast<unsigned long long>(untold))));
  }
  std::string bytes;
  for (const std::string& line : gbkLines) bytes += line;
  size_t written = 0;
  int error = 0;
  while (written < bytes.size()) {
    ssize_t w = m_write ? m_write(m_logFile, bytes.data() + written, bytes.size() - written)
                        : ::write(m_logFile, bytes.data() + written, bytes.size() - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(w);
  }
  if (written == bytes.size()) {
    m_droppedUntold = 0;
    ::fdatasync(m_logFile);
    return;
  }
  ReportFailureLocked("cannot write " + m_openName, error);
  // Keep the whole lines that went in; the rest is dropped whole.
  size_t whole = 0, wholeLines = 0;
  for (const std::string& line : gbkLines) {
    if (whole + line.size() > written) break;
    whole += line.size();
    ++wholeLines;
  }
  if (whole < written) CutBackLocked(start + static_cast<off_t>(whole));
  const bool toldWritten = untold > 0 && wholeLines > 0;
  if (toldWritten) m_droppedUntold = 0;
  const size_t lost = gbkLines.size() - wholeLines;
  // The notice line is not one of the program's lines: when it did not go in, it is not counted.
  drop(untold > 0 && !toldWritten ? lost - 1 : lost);
  ::fdatasync(m_logFile);
}

void EventLog::WriteLinesLocked(const std::vector<std::string>& lines) {
  // Consecutive lines of the same date go to their file in one write.
  const std::string today = FormatLocal(NowTicks(), "%Y%m%d");
  auto dateOf = [&](const std::string& line) {
    std::string_view date = StampDate(line);
    return date.empty() ? std::string_view(today) : date;
  };
  size_t i = 0;
  while (i < lines.size()) {
    const std::string_view date = dateOf(lines[i]);
    std::vector<std::string> gbk;
    for (; i < lines.size() && dateOf(lines[i]) == date; ++i) gbk.push_back(Utf8ToGbk(lines[i]));
    WriteToFileLocked(JoinPath(m_logDir, "log" + std::string(date) + ".log"), gbk);
  }
}

void EventLog::WriteDirect(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_fileMu);
  WriteLinesLocked({line});
}

void EventLog::FlushQueued() {
  std::deque<QueuedLogLine> batch;
  {
    std::lock_guard<std::mutex> lock(g_logLock);
    batch.swap(g_logLines);
  }
  if (batch.empty()) return;
  std::vector<std::string> lines;
  lines.reserve(batch.size());
  for (QueuedLogLine& line : batch) {
    FinishedText(line);
    lines.push_back(std::move(line.text));
  }
  std::lock_guard<std::mutex> lock(m_fileMu);
  WriteLinesLocked(lines);
}

void EventLog::StartWriter() {
  if (m_writer.joinable()) return;
  // Set before the thread starts; a writer that saw 0 with an empty queue would end at once.
  m_bRunning.store(1);
  m_writer = std::thread([this] { Thread_WriteLog(this); });
}

void EventLog::StopWriter() {
  m_bRunning.store(0);
  {
    // Holding the lock closes a gap: the writer cannot be between its check of m_bRunning and its
    // wait, where this notification would be lost.
    std::lock_guard<std::mutex> lock(g_logLock);
    g_logCv.notify_all();
  }
  if (m_writer.joinable()) m_writer.join();
}

bool EventLog::WaitIdle(int realTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(g_logLock);
      // The writer raises m_busy under this same lock as it takes a batch, so lines in hand are
      // never mistaken for idle.
      if (g_logLines.empty() && !m_busy.load()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int Thread_WriteLog(EventLog* log) {
  // The file can wait a moment; the trading threads cannot: on a busy machine the writer yields
  // to them (a thread may lower its own priority without any right).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWriterNice);
  std::deque<QueuedLogLine> batch;
  std::vector<std::string> lines;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_logLock);
      while (g_logLines.empty()) {
        log->m_busy.store(false);
        if (log->m_bRunning.load() == 0) return 1111;
        g_writerWaiting = true;
        g_logCv.wait(lock);
        g_writerWaiting = false;
      }
      log->m_busy.store(true);
      batch.swap(g_logLines);
    }
    lines.clear();
    for (QueuedLogLine& line : batch) {
      FinishedText(line);
      lines.push_back(std::move(line.text));
    }
    {
      std::lock_guard<std::mutex> lock(log->m_fileMu);
      log->WriteLinesLocked(lines);
    }
    batch.clear();
    // While orders trade, lines come every few milliseconds: let them gather for a moment so the
    // file costs one write and one flush a pause rather than one a line (and the threads that log
    // no wake-up each). Stopping cuts the pause short.
    std::unique_lock<std::mutex> lock(g_logLock);
    log->m_busy.store(false);
    g_logCv.wait_for(lock, kGatherPause, [log] { return log->m_bRunning.load() == 0; });
  }
}

}  // namespace twap
