/*
 * Records when strategies run and what they fill, and turns that into inputs for the execution
 * figures. Follow opens and closes running periods and takes the schedule once; OnFill files each
 * fill under its strategy and in one common list. MeasuredTime, SliceParticipation and Figures
 * work out their spans from those records on each call, counting an open period up to `now`.
 */
#include "engine/execution_watch.h"

#include "engine/child_order_draws.h"
#include "gateway/account_book.h"
#include "platform/clock.h"
#include "strategy/strategy.h"
#include "strategy/strategy_types.h"

namespace twap {

namespace {

// Slice times may carry another day's date (the strategy file's); a start re-bases them to today.
int64_t OnToday(int64_t t) {
  LocalTime lt = ToLocal(t);
  return TodayAt(lt.hour, lt.minute, lt.second);
}

std::vector<PlannedOrder> ScheduleOf(const StrategyPicture& s, int64_t runStart) {
  if (s.oneKey) return {};
  std::vector<SlicePlan> plans;
  for (size_t i = 0; i < s.slices.size(); ++i) {
    const TimeSlice& t = s.slices[i];
    // The slice's index goes into DrawsFor along with the seed, so skipping or reordering slices
    // here would change what it is asked for.
    plans.push_back({OnToday(t.start), OnToday(t.end), t.volumeToSend, t.orderVolume, t.maxOrderVolume,
                     DrawsFor(s.childOrders, s.childOrderSeed, static_cast<int32_t>(i), s.code, s.lotSize)});
  }
  return PlannedOrders(plans, runStart);
}

}  // namespace

OrderFigures OrderFiguresOf(const StrategyPicture& s, const std::map<std::string, StrategyOrderRow>& rows,
                            const FeeRates& rates) {
  OrderFigures f;
  std::vector<double> amounts;
  for (const std::string& key : *s.orderKeys) {
    ++f.orders;
    auto row = rows.find(key);
    // An order without a row still counts as placed but adds nothing to the cancels, replaces or
    // fees.
    if (row == rows.end()) continue;
    if (row->second.cancelledVolume > 0) ++f.cancels;
    if (row->second.chaseNumber > 0) ++f.replaces;
    // The division turns 123456 into 1234.56. Amounts stay separate per order because OrderFees
    // applies the minimum commission to each.
    amounts.push_back(static_cast<double>(row->second.tradedAmount) / 100.0);
  }
  f.crossed = s.crossedOrders;
  f.fees = OrderFees(rates, IsBuyDirection(s.direction), amounts);
  return f;
}

FeeRates FeeRatesOf(const StrategyPicture& s, const AccountBook& book, bool credit) {
  return FeeRatesFor(credit ? book.m_creditCommissions.Copy() : book.m_commissions.Copy(),
                     credit ? book.m_creditExchangeFees.Copy() : book.m_exchangeFees.Copy(), ExchangeOfCode(s.code),
                     IsBuyDirection(s.direction));
}

void ExecutionWatch::OnFill(int32_t strategyId, const std::string& orderKey, const TradeRecord& trade, int64_t ticks) {
  // Creates the entry if Follow has not seen the strategy yet; runStart then stays -1, so the fill
  // is kept without starting a run.
  m_followed[strategyId].fills.push_back({ticks, trade.m_price, trade.m_volume});
  m_fills.push_back({ticks, strategyId, orderKey, trade.m_orderRef, trade.m_price, trade.m_volume});
}

bool ExecutionWatch::Follow(const StrategyPicture& s, int64_t now) {
  Followed& f = m_followed[s.strategyId];
  const int32_t state = s.state;
  if (state == kStateRunning && f.runningSince < 0) {
    f.runningSince = now;
    if (f.runStart < 0) {
      f.runStart = now;
      f.plan = ScheduleOf(s, now);
    }
  } else if (state != kStateRunning && f.runningSince >= 0) {
    // Running seen at 100 and a pause seen at 250 give the period 100 to 250. Further looks in an
    // unchanged state add nothing, because runningSince is tested on both branches.
    f.running.push_back({f.runningSince, now});
    f.runningSince = -1;
  }
  // lastState starts at 0, so the first look at a strategy in any other state reports a change.
  const bool changed = state != f.lastState;
  f.lastState = state;
  return changed;
}

const ExecutionWatch::Followed* ExecutionWatch::Find(int32_t strategyId) const {
  auto it = m_followed.find(strategyId);
  return it == m_followed.end() ? nullptr : &it->second;
}

std::vector<TimeSpan> ExecutionWatch::MeasuredTime(const StrategyPicture& s, int64_t now) const {
  const Followed* f = Find(s.strategyId);
  if (!f) return {};
  std::vector<TimeSpan> slices;
  for (const TimeSlice& t : s.slices) slices.push_back({OnToday(t.start), OnToday(t.end)});
  // A copy, so the open period can be counted up to `now` without closing it in the record.
  std::vector<TimeSpan> running = f->running;
  if (f->runningSince >= 0) running.push_back({f->runningSince, now});
  return MeasuredSpans(slices, running, TodayAt(11, 30, 0), TodayAt(13, 0, 0));
}

const std::vector<PlannedOrder>& ExecutionWatch::Plan(int32_t strategyId) const {
  // Gives callers a reference that outlives the call when the strategy is unknown.
  static const std::vector<PlannedOrder> kNone;
  const Followed* f = Find(strategyId);
  return f ? f->plan : kNone;
}

int64_t ExecutionWatch::RunStart(int32_t strategyId) const {
  const Followed* f = Find(strategyId);
  return f ? f->runStart : -1;
}

const std::vector<FillSample>& ExecutionWatch::FillsOf(int32_t strategyId) const {
  static const std::vector<FillSample> kNone;
  const Followed* f = Find(strategyId);
  return f ? f->fills : kNone;
}

std::vector<std::optional<double>> ExecutionWatch::SliceParticipation(const StrategyPicture& s, int64_t now) const {
  std::vector<std::optional<double>> out;
  const std::vector<TimeSpan> measured = MeasuredTime(s, now);
  const std::vector<QuoteSample>& samples = m_tape.Samples(CodeKeyOfStrategyCode(s.code));
  const std::vector<FillSample>& fills = FillsOf(s.strategyId);
  for (const TimeSlice& t : s.slices) {
    // The measured time already lacks the noon break, so it serves as the running periods here and
    // the bounds 0, 0 switch the cut off.
    std::vector<TimeSpan> spans = MeasuredSpans({{OnToday(t.start), OnToday(t.end)}}, measured, 0, 0);
    out.push_back(Participation(TradedWithin(fills, spans), MarketVolume(samples, spans)));
  }
  return out;
}

MarketFigures ExecutionWatch::Figures(const StrategyPicture& s, int64_t now) const {
  FigureInputs in;
  in.buy = IsBuyDirection(s.direction);
  in.planned = s.TotalVolume();
  in.traded = s.tradedVolume;
  in.avgPrice = in.traded > 0 ? s.avgTradePrice : 0.0;
  in.runStart = RunStart(s.strategyId);
  in.now = now;
  in.spans = MeasuredTime(s, now);
  in.samples = m_tape.Samples(CodeKeyOfStrategyCode(s.code));
  in.plan = Plan(s.strategyId);
  in.fills = FillsOf(s.strategyId);
  in.earlierTraded = s.earlierTradedVolume;
  // With runStart at -1, ArrivalPrice would fall through to the tape's first priced sample and
  // report that as the arrival price.
  if (in.runStart < 0) {
    // Never seen running: only what does not need a run.
    MarketFigures f;
    f.fillRatio = FillRatio(in.traded, in.planned);
    return f;
  }
  return ComputeMarketFigures(in);
}

}  // namespace twap
