/*
 * Collects timing entries in memory under a mutex and writes them in the destructor of a
 * function-local static, so the file appears at process exit.
 */
#include "engine/decision_trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace twap::decision_trace {

namespace {

struct Entry {
  char kind;
  int32_t strategy;
  int64_t first;
  int64_t second;
};

class Trace {
 public:
  // The variable is read once, when TheTrace is first called; later changes to it have no effect.
  // An empty value leaves the trace off.
  Trace() {
    const char* path = std::getenv("TWAP_DECISION_TRACE");
    if (path != nullptr && *path != '\0') m_path = path;
    // Growing the list in the middle of a burst of decisions would be timed with them.
    if (On()) m_entries.reserve(1u << 18);
  }
  ~Trace() {
    if (m_path.empty()) return;
    std::FILE* f = std::fopen(m_path.c_str(), "w");
    if (f == nullptr) return;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const Entry& e : m_entries)
      std::fprintf(f, "%c %d %lld %lld\n", e.kind, e.strategy, static_cast<long long>(e.first),
                   static_cast<long long>(e.second));
    std::fclose(f);
  }
  // Needs no lock, because m_path is not changed after construction.
  bool On() const { return !m_path.empty(); }
  void Add(const Entry& e) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.push_back(e);
  }

 private:
  std::string m_path;
  std::mutex m_lock;
  std::vector<Entry> m_entries;
};

// Construction on first use is thread-safe in C++, so concurrent first callers share one Trace.
Trace& TheTrace() {
  static Trace trace;
  return trace;
}

}  // namespace

bool Enabled() { return TheTrace().On(); }

void Decision(int32_t strategyId, int64_t dueTicks, int64_t decidedTicks) {
  if (Enabled()) TheTrace().Add({'D', strategyId, dueTicks, decidedTicks});
}

void Sent(int32_t strategyId, int64_t handedTicks, int64_t sentTicks) {
  if (Enabled()) TheTrace().Add({'S', strategyId, handedTicks, sentTicks});
}

}  // namespace twap::decision_trace
