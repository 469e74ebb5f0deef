// Follows started strategies for their execution figures: the market's quotes (MarketTape), the
// periods each strategy was running, the schedule its first run in this process was started with,
// and its fills. The headless runner and the main window each own one and feed it from the
// messages their desk sees; both read the figures of execution_figures.h through it.
//
// Contract:
// - Follow() is called after every command that may change a strategy's state and on every
//   refresh; a state change is timed when it is seen, so a caller that follows right after its
//   Start command times the run's start exactly.
// - The schedule is taken when a strategy is first seen running (the runner has planned its slices
//   then) and kept for the rest of the process: a pause and a later start are measured against the
//   schedule of the first start, so the time a pause lost shows as a shortfall.
// - One-key runs have no schedule of slices: their planned figures stay 0.
// Thread safety: none; the owner uses it on one thread (the runner's message loop, the GUI thread).
// The strategies are read through their published pictures.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/execution_figures.h"
#include "engine/market_tape.h"
#include "engine/order_messages.h"
#include "gateway/api/broker_records.h"

namespace twap {

class AccountBook;
struct StrategyPicture;

// One fill of a strategy as the fills file lists it.
struct StrategyFill {
  int64_t ticks = 0;
  int32_t strategyId = 0;
  std::string orderKey;  // front_session_reference
  int32_t orderRef = 0;
  double price = 0;
  int64_t volume = 0;
};

// The figures of a strategy's orders of this process (the keys the dispatch recorded for it) read
// against the desk's order rows.
struct OrderFigures {
  int64_t orders = 0;    // orders placed
  int64_t cancels = 0;   // orders that ended cancelled (wholly or partly)
  int64_t replaces = 0;  // orders that re-placed a cancelled remainder
  int64_t crossed = 0;   // orders that crossed the spread (the desk counts them at the send)
  double fees = 0;       // OrderFees of the rows' traded amounts
};
OrderFigures OrderFiguresOf(const StrategyPicture& s, const std::map<std::string, StrategyOrderRow>& rows,
                            const FeeRates& rates);
// The fee rates of the strategy's exchange and side from the broker's rows of the mode.
FeeRates FeeRatesOf(const StrategyPicture& s, const AccountBook& book, bool credit);

class ExecutionWatch {
 public:
  void OnQuote(const QuoteSnapshot& quote, int64_t ticks) { m_tape.AddSnapshot(quote, ticks); }
  void OnFill(int32_t strategyId, const std::string& orderKey, const TradeRecord& trade, int64_t ticks);
  // Looks at the strategy's state; true when it changed since the last look.
  bool Follow(const StrategyPicture& s, int64_t now);

  // The run's measured time up to `now` (today's slices within its running periods, no noon break).
  std::vector<TimeSpan> MeasuredTime(const StrategyPicture& s, int64_t now) const;
  // The schedule the strategy was first started with (empty when never seen running).
  const std::vector<PlannedOrder>& Plan(int32_t strategyId) const;
  // When it was first seen running in this process; -1 when never.
  int64_t RunStart(int32_t strategyId) const;
  // Its fills in this process, in arrival order.
  const std::vector<FillSample>& FillsOf(int32_t strategyId) const;
  // The market and schedule figures of the strategy as of `now`.
  MarketFigures Figures(const StrategyPicture& s, int64_t now) const;
  // The strategy's participation in each of its slices as of `now`: its fills in the slice's
  // measured time over the market's volume then (engine/execution_figures.h); absent where the
  // market traded nothing or the slice was not run.
  std::vector<std::optional<double>> SliceParticipation(const StrategyPicture& s, int64_t now) const;

  const MarketTape& Tape() const { return m_tape; }
  // Every strategy fill seen, in arrival order.
  const std::vector<StrategyFill>& Fills() const { return m_fills; }

 private:
  struct Followed {
    int32_t lastState = 0;
    int64_t runningSince = -1;      // -1 while not running
    std::vector<TimeSpan> running;  // closed running periods
    int64_t runStart = -1;
    std::vector<PlannedOrder> plan;
    std::vector<FillSample> fills;
  };
  const Followed* Find(int32_t strategyId) const;

  MarketTape m_tape;
  std::map<int32_t, Followed> m_followed;
  std::vector<StrategyFill> m_fills;
};

}  // namespace twap
