/*
 * Turns quote samples, fills and a schedule into a strategy's execution figures. MeasuredSpans
 * reduces slices and running periods to sorted, disjoint stretches; the market and fill functions
 * measure over those, and ComputeMarketFigures joins their results. RunningMarket carries sums
 * from call to call, while the free functions start afresh from their arguments. Samples, spans
 * and plan must be in ascending time order, because several loops stop at the first late element.
 */
#include "engine/execution_figures.h"

#include <algorithm>

namespace twap {

namespace {

// A sample's volume difference describes the time before it, so for a stretch of 100 to 200 a
// sample at 100 is out and one at 200 is in.
bool Within(const std::vector<TimeSpan>& spans, int64_t t) {
  for (const TimeSpan& s : spans) {
    if (t > s.from && t <= s.to) return true;
  }
  return false;
}

// Sums the non-negative differences of volume and turnover counted within `spans`.
void MarketTotals(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans, double* volume,
                  double* turnover) {
  *volume = 0;
  *turnover = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    if (!Within(spans, samples[i].ticks)) continue;
    // The sample before may lie outside the spans: 1000 at tick 90 and 1300 at tick 110 put all
    // 300 into a stretch starting at 100.
    double dv = samples[i].cumVolume - samples[i - 1].cumVolume;
    double dt = samples[i].cumTurnover - samples[i - 1].cumTurnover;
    // After a reset the next difference starts from the lower value, so volumes 500, 20, 50 add
    // only 30. Volume and turnover are added or skipped together, which keeps their ratio a price.
    if (dv > 0 && dt >= 0) {
      *volume += dv;
      *turnover += dt;
    }
  }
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
      // With a break of 11:30 to 13:00, a piece of 11:00 to 14:00 is split in two, and one wholly
      // inside the break vanishes because keep drops empty or reversed bounds. Equal noon bounds
      // switch the cut off.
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
    // Overlapping or touching pieces join, so no time weighs twice in the TWAP. The maximum
    // matters when a piece ends inside the one before: 10 to 30 and 15 to 20 stay 10 to 30.
    if (!merged.empty() && p.from <= merged.back().to) merged.back().to = std::max(merged.back().to, p.to);
    else merged.push_back(p);
  }
  return merged;
}

std::vector<TimeSpan> SpansUntil(const std::vector<TimeSpan>& spans, int64_t t) {
  std::vector<TimeSpan> out;
  for (const TimeSpan& s : spans) {
    if (s.from >= t) break;
    out.push_back({s.from, std::min(s.to, t)});
  }
  return out;
}

// Each price is weighted by the ticks until the next priced sample or the stretch's end. For a
// stretch of 0 to 10 with price 10 standing at the start and 12 arriving at tick 4, the result is
// (10 * 4 + 12 * 6) / 10 = 11.2.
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
  double volume, turnover;
  MarketTotals(samples, spans, &volume, &turnover);
  if (volume <= 0) return std::nullopt;
  return turnover / volume;
}

double MarketVolume(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans) {
  double volume, turnover;
  MarketTotals(samples, spans, &volume, &turnover);
  return volume;
}

std::optional<double> LastPriceAt(const std::vector<QuoteSample>& samples, int64_t t) {
  std::optional<double> price;
  for (const QuoteSample& s : samples) {
    if (s.ticks > t) break;
    if (s.lastPrice > 0) price = s.lastPrice;
  }
  return price;
}

void RunningMarket::Until(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans, int64_t t) {
  // The sums cannot be wound back, so an earlier time clears them and replays from the first
  // sample.
  if (t < m_until) *this = RunningMarket();
  m_until = t;
  for (; m_next < samples.size() && samples[m_next].ticks <= t; ++m_next) {
    const QuoteSample& s = samples[m_next];
    if (s.lastPrice > 0) m_lastPrice = s.lastPrice;
    // The price is taken before this test because it counts outside the measured time too. The
    // spans need no cutting at t, since the loop reaches no sample later than t.
    if (m_next == 0 || !Within(spans, s.ticks)) continue;
    const double dv = s.cumVolume - samples[m_next - 1].cumVolume;
    const double dt = s.cumTurnover - samples[m_next - 1].cumTurnover;
    if (dv > 0 && dt >= 0) {
      m_volume += dv;
      m_turnover += dt;
    }
  }
}

std::optional<double> ArrivalPrice(const std::vector<QuoteSample>& samples, int64_t runStart) {
  if (auto standing = LastPriceAt(samples, runStart)) return standing;
  for (const QuoteSample& s : samples) {
    if (s.ticks > runStart && s.lastPrice > 0) return s.lastPrice;
  }
  return std::nullopt;
}

std::optional<double> SlippageBps(bool buy, double avgPrice, std::optional<double> reference) {
  if (avgPrice <= 0 || !reference || *reference <= 0) return std::nullopt;
  double diff = buy ? avgPrice - *reference : *reference - avgPrice;
  // A buy at 10.05 against 10.00 gives 50, a sell at the same prices -50.
  return diff / *reference * 10000.0;
}

std::optional<double> Participation(int64_t ownVolume, double marketVolume) {
  if (marketVolume <= 0) return std::nullopt;
  const double own = static_cast<double>(std::max<int64_t>(0, ownVolume));
  // Own 300 against a market of 200 gives 300 / 300 = 1. A market volume of zero gives no figure,
  // even with own fills.
  return own / std::max(marketVolume, own);
}

std::optional<double> FillRatio(int64_t traded, int64_t planned) {
  if (planned <= 0) return std::nullopt;
  return static_cast<double>(traded) / static_cast<double>(planned);
}

int64_t TradedBy(const std::vector<FillSample>& fills, int64_t t) {
  int64_t sum = 0;
  for (const FillSample& f : fills) {
    if (f.ticks <= t) sum += f.volume;
  }
  return sum;
}

namespace {

// Differs from the Within above by argument order alone. Both must keep the same boundary rule, or
// Participation would compare fills and market volume over different times.
bool Within(int64_t t, const std::vector<TimeSpan>& spans) {
  for (const TimeSpan& s : spans) {
    if (t > s.from && t <= s.to) return true;
  }
  return false;
}

}  // namespace

int64_t TradedWithin(const std::vector<FillSample>& fills, const std::vector<TimeSpan>& spans) {
  int64_t sum = 0;
  for (const FillSample& f : fills) {
    if (Within(f.ticks, spans)) sum += f.volume;
  }
  return sum;
}

double AveragePriceWithin(const std::vector<FillSample>& fills, const std::vector<TimeSpan>& spans) {
  double amount = 0;
  int64_t volume = 0;
  for (const FillSample& f : fills) {
    if (!Within(f.ticks, spans)) continue;
    amount += f.price * static_cast<double>(f.volume);
    volume += f.volume;
  }
  return volume > 0 ? amount / static_cast<double>(volume) : 0.0;
}

ScheduleDeviation DeviationAt(const std::vector<PlannedOrder>& plan, const std::vector<FillSample>& fills, int64_t t) {
  ScheduleDeviation d;
  const int64_t planned = PlannedBefore(plan, t);
  d.shares = TradedBy(fills, t) - planned;
  if (planned > 0) d.percent = static_cast<double>(d.shares) / static_cast<double>(planned) * 100.0;
  return d;
}

int64_t MaxScheduleShortfall(const std::vector<PlannedOrder>& plan, const std::vector<FillSample>& fills, int64_t end) {
  // Shares are negative when behind, so the sign is turned: 300 traded of 500 planned is a
  // shortfall of 200. The floor of 0 covers a strategy that was ahead throughout.
  int64_t worst = std::max<int64_t>(0, -DeviationAt(plan, fills, end).shares);
  for (const PlannedOrder& o : plan) {
    if (o.due > end) break;
    worst = std::max(worst, -DeviationAt(plan, fills, o.due).shares);
  }
  return worst;
}

bool CrossesSpread(bool buy, bool marketOrder, double price, double bestBid, double bestAsk) {
  if (marketOrder) return true;
  // Without the check on the ask, an ask of 0 would make any buy limit look as if it crossed.
  if (buy) return bestAsk > 0 && price >= bestAsk;
  return bestBid > 0 && price <= bestBid;
}

FeeRates FeeRatesFor(const std::vector<CommissionRate>& commissions, const std::vector<ExchangeFeeRate>& exchangeFees,
                     char exchange, bool buy) {
  FeeRates r;
  const char side = buy ? '0' : '1';
  for (const CommissionRate& c : commissions) {
    if (c.m_code14 == exchange && c.m_code15 == side) {
      r.commission = c.m_rate;
      r.minCommission = c.m_minimum;
      break;
    }
  }
  for (const ExchangeFeeRate& e : exchangeFees) {
    if (e.m_exchange == exchange) {
      r.transferFee = e.m_transferRate;
      r.stampTax = e.m_stampTaxRate;
      break;
    }
  }
  return r;
}

double OrderFees(const FeeRates& rates, bool buy, const std::vector<double>& orderAmounts) {
  double fees = 0;
  for (double amount : orderAmounts) {
    if (amount <= 0) continue;
    // The minimum applies order by order, so amounts cannot be summed first: at rate 0.0003 and
    // minimum 5, two orders of 10000 cost 5 each in commission, one of 20000 costs 6.
    fees += std::max(rates.minCommission, amount * rates.commission) + amount * rates.transferFee;
    if (!buy) fees += amount * rates.stampTax;
  }
  return fees;
}

MarketFigures ComputeMarketFigures(const FigureInputs& in) {
  MarketFigures f;
  f.arrivalPrice = ArrivalPrice(in.samples, in.runStart);
  f.marketTwap = MarketTwap(in.samples, in.spans);
  f.marketVwap = MarketVwap(in.samples, in.spans);
  // Both sides over the same time: a strategy that traded earlier today, before the market this
  // process saw, is compared on its fills of the measured time.
  const double avg = in.earlierTraded > 0 ? AveragePriceWithin(in.fills, in.spans) : in.avgPrice;
  f.slippageArrivalBps = SlippageBps(in.buy, avg, f.arrivalPrice);
  f.slippageTwapBps = SlippageBps(in.buy, avg, f.marketTwap);
  f.slippageVwapBps = SlippageBps(in.buy, avg, f.marketVwap);
  f.participation = Participation(TradedWithin(in.fills, in.spans), MarketVolume(in.samples, in.spans));
  f.fillRatio = FillRatio(in.traded, in.planned);
  f.plannedSoFar = PlannedBefore(in.plan, in.now);
  // Deviation and shortfall count only the fills passed in, whereas fillRatio uses in.traded,
  // which may include earlier runs.
  f.deviation = DeviationAt(in.plan, in.fills, in.now);
  f.maxShortfall = MaxScheduleShortfall(in.plan, in.fills, in.now);
  return f;
}

}  // namespace twap
