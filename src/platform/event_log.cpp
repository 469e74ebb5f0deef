/*
 * Moves log lines from the threads that produce them to a daily file, using one lock for the queue
 * and another for the file. Both ways of draining swap the whole queue into a local batch under
 * g_logLock, then format, convert and write after releasing it, so producers do not wait for the
 * disk. WriteDirect bypasses the queue, so its line can land ahead of lines still queued. Every
 * write picks the file again from the current date, which is how the log changes file at midnight.
 */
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

void EventLog::ReportFailureLocked(const std::string& what) {
  if (m_failureReported) return;
  m_failureReported = true;
  std::fprintf(stderr, "twap: %s: %s; event log lines are being dropped\n", what.c_str(), std::strerror(errno));
}

bool EventLog::EnsureFileLocked() {
  std::string name = FileNameFor(NowTicks());
  struct stat st;
  bool exists = ::stat(name.c_str(), &st) == 0;
  // The stat matters even when the name is unchanged: if the file was deleted or moved away, the
  // old descriptor would keep writing to a file no longer at that path.
  if (m_logFile >= 0 && name == m_openName && exists) return true;
  if (m_logFile >= 0) ::close(m_logFile);
  m_logFile = -1;
  EnsureDirectory(m_logDir);
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    ReportFailureLocked("cannot open " + name);
    return false;
  }
  m_logFile = fd;
  m_openName = name;
  return true;
}

void EventLog::WriteBytesLocked(const std::string& bytes, size_t lineCount) {
  if (!EnsureFileLocked()) {
    m_dropped += lineCount;
    return;
  }
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    // A write may take only part of the bytes: if 60 of 100 are taken, p moves on by 60 and the
    // next round writes the other 40.
    ssize_t w = ::write(m_logFile, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      ReportFailureLocked("cannot write " + m_openName);
      m_dropped += lineCount;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  ::fdatasync(m_logFile);
}

void EventLog::WriteDirect(const std::string& line) {
  std::string bytes = Utf8ToGbk(line);
  std::lock_guard<std::mutex> lock(m_fileMu);
  WriteBytesLocked(bytes, 1);
}

void EventLog::FlushQueued() {
  std::deque<QueuedLogLine> batch;
  {
    std::lock_guard<std::mutex> lock(g_logLock);
    batch.swap(g_logLines);
  }
  if (batch.empty()) return;
  std::string bytes;
  for (QueuedLogLine& line : batch) bytes += Utf8ToGbk(FinishedText(line));
  std::lock_guard<std::mutex> lock(m_fileMu);
  WriteBytesLocked(bytes, batch.size());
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
  std::string bytes;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_logLock);
      while (g_logLines.empty()) {
        log->m_busy.store(false);
        // Reached only with an empty queue, so a stop request still lets every queued line be
        // written first.
        if (log->m_bRunning.load() == 0) return 1111;
        g_writerWaiting = true;
        g_logCv.wait(lock);
        g_writerWaiting = false;
      }
      log->m_busy.store(true);
      batch.swap(g_logLines);
    }
    bytes.clear();
    for (QueuedLogLine& line : batch) bytes += Utf8ToGbk(FinishedText(line));
    {
      std::lock_guard<std::mutex> lock(log->m_fileMu);
      log->WriteBytesLocked(bytes, batch.size());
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
