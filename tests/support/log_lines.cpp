/*
 * Copies the queued log lines under the queue's lock and filters those copies by substring.
 */
#include "support/log_lines.h"

#include <mutex>

#include "platform/event_log.h"

namespace twap::testing {

std::vector<std::string> AllLogLines() {
  std::lock_guard<std::mutex> lock(g_logLock);
  std::vector<std::string> lines;
  for (QueuedLogLine& line : g_logLines) lines.push_back(FinishedText(line));
  return lines;
}

std::vector<std::string> LogLinesWith(const std::string& part) {
  std::vector<std::string> out;
  for (std::string& line : AllLogLines()) {
    // Moving is fine here because the line belongs to the temporary copy, not to the queue.
    if (line.find(part) != std::string::npos) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace twap::testing
