/*
 * Keeps one growing quote series per code: AddSnapshot feeds Add, which refuses a step back in
 * time, and Samples returns a reference to the stored series itself.
 */
#include "engine/market_tape.h"

#include "gateway/store_keys.h"

namespace twap {

void MarketTape::Add(const std::string& codeKey, const QuoteSample& sample) {
  std::vector<QuoteSample>& series = m_byCode[codeKey];
  // Equal ticks pass, so samples of one moment stay in arrival order.
  if (!series.empty() && sample.ticks < series.back().ticks) return;
  series.push_back(sample);
}

void MarketTape::AddSnapshot(const QuoteSnapshot& quote, int64_t ticks) {
  Add(CodeKeyOf(quote), QuoteSample{ticks, quote.m_lastPrice, quote.m_volume, quote.m_turnover});
}

const std::vector<QuoteSample>& MarketTape::Samples(const std::string& codeKey) const {
  static const std::vector<QuoteSample> kNone;
  auto it = m_byCode.find(codeKey);
  return it == m_byCode.end() ? kNone : it->second;
}

}  // namespace twap
