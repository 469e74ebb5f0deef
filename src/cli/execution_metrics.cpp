/*
 * Compares an order's average price with the market during the time that counts. MeasuredSpans
 * cuts the slices down to running time outside the noon break, MarketTwap and MarketVwap average
 * quote samples over such spans, and SlippageBps sets the order's price against the TWAP. An empty
 * result means there was nothing to measure.
 */
#include "cli/execution_metrics.h"

#include <algorithm>

namespace twap::cli {

namespace {

// Open at the start and closed at the end, so with spans 10..20 and 20..30 a sample at 20 belongs
// to the first alone.
bool Within(const std::vector<TimeSpan>& spans, int64_t t) {
  for (const TimeSpan& s : spans) {
    if (t > s.from && t <= s.to) return true;
  }
  return false;
}

}  // namespace

std::vector<TimeSpan> MeasuredSpans(const std::vector<TimeSpan>& slices, const std::vector<TimeSpan>& running,
                                    int64_t noonFrom, int64_t noonTo) {
  std::vector<TimeSpan> pieces;
  auto keep = [&](int64_t from, int64_t to) {
    if (from < to) pieces.push_back({from, to});
  };
  for (const TimeSpan& slice : slices) {
    for (const TimeSpan& run : running) {
      int64_t from = std::max(slice.from, run.from);
      int64_t to = std::min(slice.to, run.to);
      if (from >= to) continue;
      // Slice 0..100, run 10..90 and noon 40..60 leave 10..40 and 60..90. Equal noon bounds switch
      // the break off.
      if (noonFrom < noonTo && from < noonTo && to > noonFrom) {
        keep(from, std::min(to, noonFrom));
        keep(std::max(from, noonTo), to);
      } else {
        keep(from, to);
      }
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](const TimeSpan& a, const TimeSpan& b) { return a.from < b.from; });
  std::vector<TimeSpan> merged;
  for (const TimeSpan& p : pieces) {
    // Needs the sort by start. Overlapping pieces become one, so no time is weighted twice.
    if (!merged.empty() && p.from <= merged.back().to) merged.back().to = std::max(merged.back().to, p.to);
    else merged.push_back(p);
  }
  return merged;
}

// Each price weighs as long as it stands: over 0..10, 10.00 from 0 and 12.00 from 4 give (40 + 72)
// / 10 = 11.2. The samples must be in time order for the binary search.
std::optional<double> MarketTwap(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans) {
  std::vector<const QuoteSample*> priced;
  for (const QuoteSample& s : samples) {
    if (s.lastPrice > 0) priced.push_back(&s);
  }
  double weighted = 0;
  double weight = 0;
  for (const TimeSpan& span : spans) {
    // The price standing at the start of the stretch, or the first one seen within it.
    auto after = std::upper_bound(priced.begin(), priced.end(), span.from,
                                  [](int64_t t, const QuoteSample* s) { return t < s->ticks; });
    int64_t t;
    double price;
    if (after != priced.begin()) {
      price = (*(after - 1))->lastPrice;
      t = span.from;
    } else if (after != priced.end() && (*after)->ticks <= span.to) {
      price = (*after)->lastPrice;
      t = (*after)->ticks;
      ++after;
    } else {
      continue;
    }
    for (; after != priced.end() && (*after)->ticks <= span.to; ++after) {
      weighted += price * static_cast<double>((*after)->ticks - t);
      weight += static_cast<double>((*after)->ticks - t);
      price = (*after)->lastPrice;
      t = (*after)->ticks;
    }
    weighted += price * static_cast<double>(span.to - t);
    weight += static_cast<double>(span.to - t);
  }
  if (weight <= 0) return std::nullopt;
  return weighted / weight;
}

std::optional<double> MarketVwap(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans) {
  double volume = 0;
  double turnover = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (!Within(spans, samples[i].ticks)) continue;
    // The samples hold running totals, so a step between neighbours is what traded; it counts
    // whole where the later sample falls. Steps with no volume or falling turnover are left out.
    double dv = samples[i].cumVolume - samples[i - 1].cumVolume;
    double dt = samples[i].cumTurnover - samples[i - 1].cumTurnover;
    if (dv > 0 && dt >= 0) {
      volume += dv;
      turnover += dt;
    }
  }
  if (volume <= 0) return std::nullopt;
  return turnover / volume;
}

// Positive means worse than the market: at a TWAP of 10.00, buying at 10.05 gives about 50,
// selling there about -50.
std::optional<double> SlippageBps(bool buy, double avgPrice, std::optional<double> twap) {
  if (avgPrice <= 0 || !twap || *twap <= 0) return std::nullopt;
  double diff = buy ? avgPrice - *twap : *twap - avgPrice;
  return diff / *twap * 10000.0;
}

}  // namespace twap::cli
