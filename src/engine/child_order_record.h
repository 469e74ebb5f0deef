// The durable record of the child orders sent today: one line per order, appended before the order
// is sent, naming the order, its strategy, its slice, its run and its kind. A program started again
// the same day (after a crash or a kill) reads it to give each earlier order to the slice that made
// it, rather than to the slice its insert time falls in (a remainder re-placed after its slice ended
// belongs to its own slice).
//
// File: one text line per order, "YYYYMMDD,strategy,orderKey,slice,run,kind\n" (kind S scheduled,
// R re-placed, K one-key). Lines of another day are dropped when the record is opened.
// A line cut short by a kill is ignored. Each line is written with one write() before the order goes
// to the broker; a kill cannot lose a line once that returned (the kernel holds it).
//
// Thread safety: Append locks, and is called on one sequence (the dispatch's: the first append
// binds it); Open and SliceOf are for the owner's thread before and between appends (the desk's). A record that cannot be opened records nothing and finds nothing.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/sequence_checker.h"

namespace twap {

class ChildOrderRecord {
 public:
  ChildOrderRecord() = default;
  ~ChildOrderRecord();
  ChildOrderRecord(const ChildOrderRecord&) = delete;
  ChildOrderRecord& operator=(const ChildOrderRecord&) = delete;

  // Opens (or creates) the record at `path` for the day `yyyymmdd`; false when it cannot be written.
  bool Open(const std::string& path, const std::string& yyyymmdd);
  // Appends one order (before it is sent). `kind`: 'S', 'R' or 'K'.
  void Append(int32_t strategyId, const std::string& orderKey, int32_t slice, int64_t run, char kind);
  // The slice today's record gives the order of `strategyId`; false when it has none.
  bool SliceOf(int32_t strategyId, const std::string& orderKey, int32_t* slice) const;
  // Every order of `strategyId` in today's record, by order key.
  std::map<std::string, int32_t> SlicesOf(int32_t strategyId) const;

 private:
  mutable std::mutex m_lock;
  TWAP_SEQUENCE_CHECKER(m_appends);
  int m_fd = -1;
  std::string m_day;
  std::map<std::pair<int32_t, std::string>, int32_t> m_slices;  // m_lock
};

}  // namespace twap
