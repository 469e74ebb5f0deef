#include "support/log_lines.h"

#include <mutex>

#include "platform/event_log.h"

namespace twap::testing {

std::vector<std::string> AllLogLines() {
  std::lock_guard<std::mutex> lock(g_logLock);
  return {g_logLines.begin(), g_logLines.end()};
}

std::vector<std::string> LogLinesWith(const std::string& part) {
  std::vector<std::string> out;
  for (std::string& line : AllLogLines()) {
    if (line.find(part) != std::string::npos) out.push_back(std::move(line));
  }
  return out;
}

}  // namespace twap::testing
