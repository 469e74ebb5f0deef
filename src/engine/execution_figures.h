// The execution figures of a strategy: which stretches of time it is measured over, the market's
// prices and volume over them, and how its fills compare with the market and with its schedule.
// The headless runner's report and the window's strategy view both compute them here.
//
// Definitions (ticks of the installed clock, 100 ns):
// - Measured time: the strategy's slices intersected with the periods it was running, without the
//   noon break (the market does not trade then, so the price standing at 11:30 must not weigh an
//   hour and a half).
// - Market TWAP: the latest price weighted by how long it stood within the measured time. The
//   price standing at the start of a stretch is the last sample at or before it; before the first
//   sample of the day nothing counts. Samples without a last price (abnormal snapshots) are
//   skipped.
// - Market volume and VWAP: the differences of the cumulative volume (and turnover) between
//   successive samples, each difference counted at the time of the later sample when that time
//   lies within the measured time (start excluded, end included); VWAP is turnover over volume. A
//   difference that goes down (a feed reset) is ignored.
// - Arrival price: the market's last price when the run started (the last priced sample at or
//   before the start; without one, the first priced sample after it).
// - Slippage in basis points against a reference price, positive when worse for the strategy:
//   (average - reference) / reference for a buy, (reference - average) / reference for a sell.
// - Participation: the strategy's own fills in the measured time over the market's volume in the
//   same time (start excluded, end included). The market's volume holds every account's trades; a
//   feed that shows less than the strategy's own fills has left them out (the simulated counter's
//   does), so the market volume is taken as at least the own volume: participation is 0 to 1.
// - Fill ratio: traded over planned.
// - Schedule: the planned cumulative volume at t is the volume of the scheduled orders due before t
//   (pacing_schedule.h); the deviation is traded minus planned, in shares and in percent of the
//   planned volume. The largest shortfall is the most the traded volume lagged the planned one,
//   looked at as each scheduled order came due (that order not yet counted) and at the end.
// - Fees: per order, the commission (rate times the traded amount, at least the minimum per order
//   that traded) plus the transfer fee on the amount, plus the stamp tax on a sell's amount.
// Each figure is absent (nullopt) when it cannot be computed: no measured time with a price, no
// traded volume in the market, nothing traded by the strategy, nothing planned.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/pacing_schedule.h"
#include "gateway/api/broker_records.h"

namespace twap {

struct TimeSpan {
  int64_t from = 0;
  int64_t to = 0;  // from <= to
  bool operator==(const TimeSpan&) const = default;
};

// One level-1 snapshot as the figures need it.
struct QuoteSample {
  int64_t ticks = 0;        // installed clock when the snapshot was seen
  double lastPrice = 0;     // latest price
  double cumVolume = 0;     // the day's cumulative traded volume (snapshot byte 176)
  double cumTurnover = 0;   // the day's turnover (snapshot byte 184)
};

// One fill of the strategy.
struct FillSample {
  int64_t ticks = 0;
  double price = 0;
  int64_t volume = 0;
};

// Slices intersected with the running periods, minus [noonFrom, noonTo); sorted, merged, empty
// stretches dropped.
std::vector<TimeSpan> MeasuredSpans(const std::vector<TimeSpan>& slices, const std::vector<TimeSpan>& running,
                                    int64_t noonFrom, int64_t noonTo);
// The part of `spans` up to `t` (the measured time so far).
std::vector<TimeSpan> SpansUntil(const std::vector<TimeSpan>& spans, int64_t t);

std::optional<double> MarketTwap(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans);
std::optional<double> MarketVwap(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans);
// 0 when nothing traded in the measured time.
double MarketVolume(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans);
// Last priced sample at or before `t`; absent before the first one.
std::optional<double> LastPriceAt(const std::vector<QuoteSample>& samples, int64_t t);
std::optional<double> ArrivalPrice(const std::vector<QuoteSample>& samples, int64_t runStart);

// LastPriceAt(samples, t) and MarketVwap(samples, SpansUntil(spans, t)) for times t that do not go
// back, each in the time of the samples since the time before: Until(t) goes on from where the
// call before stopped (a time earlier than that starts again from the first sample). The sums are
// those of MarketVwap, to the last bit. `samples` and `spans` are the same in every call.
class RunningMarket {
 public:
  void Until(const std::vector<QuoteSample>& samples, const std::vector<TimeSpan>& spans, int64_t t);
  std::optional<double> LastPrice() const { return m_lastPrice; }
  std::optional<double> Vwap() const {
    if (m_volume <= 0) return std::nullopt;
    return m_turnover / m_volume;
  }

 private:
  size_t m_next = 0;  // the first sample not looked at
  int64_t m_until = INT64_MIN;
  std::optional<double> m_lastPrice;
  double m_volume = 0;
  double m_turnover = 0;
};

// `buy`: the strategy buys (buy or credit buy). Absent when the strategy traded nothing
// (avgPrice <= 0) or the reference is absent or not positive.
std::optional<double> SlippageBps(bool buy, double avgPrice, std::optional<double> reference);
std::optional<double> Participation(int64_t ownVolume, double marketVolume);
std::optional<double> FillRatio(int64_t traded, int64_t planned);

// Volume of the fills at or before `t`.
int64_t TradedBy(const std::vector<FillSample>& fills, int64_t t);
// Volume of the fills inside the spans (start excluded, end included).
int64_t TradedWithin(const std::vector<FillSample>& fills, const std::vector<TimeSpan>& spans);
// Average price of the fills inside the spans; 0 when there are none.
double AveragePriceWithin(const std::vector<FillSample>& fills, const std::vector<TimeSpan>& spans);
struct ScheduleDeviation {
  int64_t shares = 0;              // traded minus planned so far (negative: behind)
  std::optional<double> percent;   // of the planned volume so far; absent while nothing is planned
};
ScheduleDeviation DeviationAt(const std::vector<PlannedOrder>& plan, const std::vector<FillSample>& fills, int64_t t);
// At least 0; `end` is when the measuring ends (the run's end, or now while it runs).
int64_t MaxScheduleShortfall(const std::vector<PlannedOrder>& plan, const std::vector<FillSample>& fills, int64_t end);

// An order crossed the spread when it could trade at once against the book it was priced from: a
// market order, a limit buy at or above the best ask, a limit sell at or below the best bid.
bool CrossesSpread(bool buy, bool marketOrder, double price, double bestBid, double bestAsk);

struct FeeRates {
  double commission = 0;      // of the traded amount
  double minCommission = 0;   // per order that traded
  double transferFee = 0;     // of the traded amount
  double stampTax = 0;        // of a sell's traded amount
};
// The rates of one exchange and side from the broker's fee rows: the commission row of that
// exchange and side and the exchange fee row of that exchange; a missing row gives zero rates.
FeeRates FeeRatesFor(const std::vector<CommissionRate>& commissions, const std::vector<ExchangeFeeRate>& exchangeFees,
                     char exchange, bool buy);
// Fees of orders with the given traded amounts (orders that traded nothing cost nothing).
double OrderFees(const FeeRates& rates, bool buy, const std::vector<double>& orderAmounts);

// Everything the market and schedule figures of one strategy take.
struct FigureInputs {
  bool buy = true;
  int64_t planned = 0;          // the strategy's total volume
  int64_t traded = 0;           // its traded volume (earlier runs of the day included)
  double avgPrice = 0;          // its average price; 0 when nothing traded
  int64_t runStart = 0;         // when the measured run started
  int64_t now = 0;              // end of the measuring
  std::vector<TimeSpan> spans;  // measured time (MeasuredSpans)
  std::vector<QuoteSample> samples;  // the market of its security
  std::vector<PlannedOrder> plan;    // the schedule of the run (PlannedOrders at runStart)
  std::vector<FillSample> fills;     // the run's own fills, in time order
  // Traded earlier today before this process (in `traded` and `avgPrice` when it continued): the
  // market side covers this process's measured time only, so the slippage then compares the
  // average of the fills of that same time.
  int64_t earlierTraded = 0;
};

struct MarketFigures {
  std::optional<double> arrivalPrice;
  std::optional<double> marketTwap;
  std::optional<double> marketVwap;
  std::optional<double> slippageArrivalBps;
  std::optional<double> slippageTwapBps;
  std::optional<double> slippageVwapBps;
  std::optional<double> participation;
  std::optional<double> fillRatio;
  int64_t plannedSoFar = 0;
  ScheduleDeviation deviation;
  int64_t maxShortfall = 0;
};

MarketFigures ComputeMarketFigures(const FigureInputs& in);

}  // namespace twap
