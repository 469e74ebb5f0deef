/*
 * Keeps an append-only text file of the day's orders beside a map from strategy and order key to
 * slice. Open rebuilds the map from the file and leaves the descriptor ready; Append updates the
 * map and writes a line, while the lookups read the map alone. One mutex serialises these calls.
 */
#include "engine/child_order_record.h"

#include <fcntl.h>
#include <cerrno>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/atomic_file.h"

namespace twap {

namespace {

std::vector<std::string> Fields(const std::string& line) {
  // Starting with one empty field makes a trailing comma yield an empty last field, so the field
  // count stays exact.
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

bool WholeNumber(const std::string& text) {
  // Eighteen digits fit a 64-bit integer, so the later atoll cannot overflow. A sign is refused as
  // well.
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

ChildOrderRecord::~ChildOrderRecord() {
  if (m_fd >= 0) ::close(m_fd);
}

bool ChildOrderRecord::Open(const std::string& path, const std::string& day) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_day = day;
  m_slices.clear();
  std::string bytes;
  std::string kept;
  bool otherDay = false;
  if (ReadWholeFile(path, &bytes)) {
    size_t from = 0;
    while (from < bytes.size()) {
      const size_t nl = bytes.find('\n', from);
      // Here from still points at the start of the cut line, which is how the test after the loop
      // notices it.
      if (nl == std::string::npos) break;  // the last line was cut short
      const std::string line = bytes.substr(from, nl - from);
      from = nl + 1;
      const std::vector<std::string> f = Fields(line);
      // A malformed line is skipped and left out of kept, but does not by itself cause a rewrite.
      if (f.size() != 6 || !WholeNumber(f[1]) || !WholeNumber(f[3]) || f[2].empty()) continue;
      if (f[0] != day) {
        otherDay = true;
        continue;
      }
      m_slices[{static_cast<int32_t>(std::atoll(f[1].c_str())), f[2]}] = static_cast<int32_t>(std::atoll(f[3].c_str()));
      kept += line + "\n";
    }
    // A line cut short, or lines of another day: the record starts again with today's whole lines.
    if (otherDay || from < bytes.size()) {
      // Must happen before the file is opened for appending, or the next order's line would be
      // joined to the cut one.
      if (!AtomicWriteFile(path, kept)) return false;
    }
  }
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return m_fd >= 0;
}

void ChildOrderRecord::Append(int32_t strategyId, const std::string& orderKey, int32_t slice, int64_t run, char kind) {
  TWAP_CHECK_SEQUENCE(m_appends);
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_fd < 0) return;
  m_slices[{strategyId, orderKey}] = slice;
  const std::string line = m_day + "," + std::to_string(strategyId) + "," + orderKey + "," + std::to_string(slice) +
                           "," + std::to_string(run) + "," + std::string(1, kind) + "\n";
  size_t done = 0;
  // Continues after an interrupted call or a short write; another error abandons the rest of the
  // line, and the map entry stays.
  while (done < line.size()) {
    const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

bool ChildOrderRecord::SliceOf(int32_t strategyId, const std::string& orderKey, int32_t* slice) const {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_slices.find({strategyId, orderKey});
  // On a miss *slice is left untouched, so the caller must look at the result first.
  if (it == m_slices.end()) return false;
  *slice = it->second;
  return true;
}

std::map<std::string, int32_t> ChildOrderRecord::SlicesOf(int32_t strategyId) const {
  std::map<std::string, int32_t> out;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& [k, slice] : m_slices) {
    if (k.first == strategyId) out[k.second] = slice;
  }
  return out;
}

}  // namespace twap
