// The quotes seen while strategies ran: for every security (CodeKey), the level-1 snapshots in the
// order they arrived, reduced to what the execution figures need (time, last price, the day's
// cumulative volume and turnover).
//
// Contract:
// - Samples are kept per code in time order; a sample older than the last one of its code (a clock
//   that never goes back makes this rare) is dropped, so the series stays monotonic.
// - The tape does not judge prices: the figures skip samples without a last price.
// Thread safety: none; its owner uses it on one thread (the runner's message loop, the GUI thread).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/execution_figures.h"
#include "gateway/api/broker_records.h"

namespace twap {

class MarketTape {
 public:
  void Add(const std::string& codeKey, const QuoteSample& sample);
  // Takes the fields of a snapshot seen at `ticks`; the key is the snapshot's CodeKey.
  void AddSnapshot(const QuoteSnapshot& quote, int64_t ticks);
  // The samples of a code, empty when none arrived.
  const std::vector<QuoteSample>& Samples(const std::string& codeKey) const;
  size_t CodeCount() const { return m_byCode.size(); }

 private:
  std::map<std::string, std::vector<QuoteSample>> m_byCode;
};

}  // namespace twap
