// The strategy runner: Start, InitParameters, Stop, a run as work on the engine's sequence (its
// order pass and cancel check started by timers and by wakes), the order step with slice
// switching, cancel all, and the handling of a cancelled order's remainder.
//
// Threads and ownership:
// - Start and Stop run on the desk's thread (the GUI thread); Stop may also run on the engine's
//   sequence (a pass that finishes or stops its strategy). Start posts the run to the engine's
//   sequence, where its order pass and cancel check run as timers: each pass works out when it has
//   something to do next (the next order's due time, a slice boundary, the gate's minute, a cancel
//   deadline, the end of the noon break, a free order slot) and sets its timer for then. Events
//   that change what is due (a report, a refused cancel, a re-place waiting, a quote the run
//   watches, a stop) wake the run through WakeRun, and its passes look again at once.
// - A run holds a shared reference to its strategy, so a strategy removed from the list stays
//   alive until its run has ended (its summary written 1.5 s after it stopped running).
// - Orders and cancels go straight into the dispatch's queues (RunnerEnv::dispatch); tips and
//   list refreshes are posted to the parent window (UM_ADD_TIP, UM_STRATEGY_REFRESH). Cancel all
//   sends directly through the services.
// - Locks: Stop and cancel all are never called while m_sliceLock is held; no two strategy locks
//   are held at once.
// Errors are reported through log lines, tips and the auto-closing boxes; nothing throws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_services.h"
#include "engine/pricing.h"
#include "engine/earlier_executions.h"
#include "engine/order_messages.h"
#include "engine/picture_publisher.h"
#include "engine/risk_limits.h"
#include "engine/run_book.h"
#include "platform/event_sequence.h"
#include "platform/messages.h"
#include "strategy/strategy.h"

namespace twap {

// The dispatch's order and cancel queues: a run hands its orders and cancels over here, from the
// engine's sequence or from the report routing. Any thread.
class DispatchQueues {
 public:
  virtual ~DispatchQueues() = default;
  // False when the dispatch takes nothing any more (its desk has shut down).
  virtual bool QueueOrder(StrategyOrderMsg order) = 0;
  virtual void QueueCancel(const OrderRecord& order) = 0;
};

// What a strategy run uses of the desk that owns it; every pointer must outlive the run.
struct RunnerEnv {
  EngineServices* services = nullptr;
  EventSequence* engine = nullptr;       // the sequence every run's passes run on
  BadQuoteCounter* badQuotes = nullptr;  // shared by every strategy of the desk
  std::atomic<int>* activeRuns = nullptr;  // runs started and not yet ended (summary written)
  std::atomic<int>* quoteWatchers = nullptr;  // runs that wait for a quote of their code
  const RiskLimits* limits = nullptr;    // the pre-trade limits (StaleQuoteSeconds is the runner's)
  DispatchQueues* dispatch = nullptr;    // where orders and cancels go
  PicturePublisher* pictures = nullptr;  // publishes the strategy's picture after each pass
  RunBook* runs = nullptr;               // the runs under way, one per strategy
};

// Starts or resumes a strategy; true when it entered the running state. With `continueFrom` (what
// the strategy did earlier today, found at the broker) each slice sends only what was neither
// traded nor is still working, and the run takes over the working orders (AdoptEarlierOrders).
bool Start(const std::shared_ptr<Strategy>& strategy, const WindowHandle& mainWindow, RunnerEnv env,
           const EarlierExecutions* continueFrom = nullptr);
// Validates and initialises the slices for a run; false (with box and log line) on a failed check.
bool InitParameters(Strategy& strategy, RunnerEnv env, const EarlierExecutions* continueFrom = nullptr);
// The run `run` takes over the working orders of `found`: they enter its books under their slice,
// their cancel time counts from their insert time, and their reports are routed to it.
void AdoptEarlierOrders(Strategy& strategy, const EarlierExecutions& found, int64_t run, RunnerEnv env);
// After a start that is not a resume: the slices whose end had already passed are never traded; a
// log line and a tip name them, and what they still had to send is kept as planned
// (m_missedVolume) so that the offset shows it.
void NoteSlicesOverAtStart(Strategy& strategy);
// Moves the strategy to `code` (-1, -2, -3, -4 or -5).
void Stop(Strategy& strategy, int code, RunnerEnv env);

// Which passes of a run WakeRun wakes.
enum RunPasses : int { kWakeOrderPass = 1, kWakeCancelCheck = 2, kWakeBoth = 3 };
// The strategy's current run looks again at once (the passes named run on the engine's sequence):
// call it after anything that changes what the run has to do. Any thread; nothing happens without
// a run.
void WakeRun(const Strategy& strategy, const RunnerEnv& env, int passes = kWakeBoth);
// The run waits for a quote of its code (the first one, the rising-candle gate's price, or an
// overdue order left alone at its target price): a quote of the code should wake it. Any thread.
bool WatchesQuotes(const Strategy& strategy, const RunnerEnv& env);
// Ends what remains of runs that stopped running (their summaries are written now rather than
// after the pause); for the exit, after the engine's sequence has stopped, as its last piece of
// work (inside a ScopedRunningSequence of the sequence's token).
void EndStoppedRun(Strategy& strategy, const RunnerEnv& env);

// One pass of the order step (normally run by the run's order timer; exposed for tests).
void OrderStep(Strategy& strategy, RunnerEnv env, struct GateState* gate = nullptr);
// When the cancel check has something to do next: the earliest moment an order it looked at
// becomes overdue, and whether it left an overdue order alone because its price is still the
// target price (only a new quote can change that).
struct CancelOutlook {
  int64_t nextDeadline = INT64_MAX;
  bool waitsForQuote = false;
};
// One pass of the cancel check (normally run by the run's cancel timer).
void CancelCheck(Strategy& strategy, RunnerEnv env, bool* defaultCancelLogged = nullptr,
                 CancelOutlook* outlook = nullptr);
// Cancels every live order of the strategy up to the first manual slice.
void CancelAll(Strategy& strategy, RunnerEnv env);
// An order of slice `sliceIndex` that entered the live book after its strategy stopped, finished or
// paused (sent just before the stop, reported after its cancel all): cancelled as cancel all would
// have, unless a slice up to its own is cancelled by hand. Nothing for a running or automatically
// paused strategy. The caller holds m_orderBookMutex (the report routing).
void CancelLateOrder(Strategy& strategy, const OrderRecord& order, int32_t sliceIndex, RunnerEnv env);
// Remainder of a cancelled order of slice `sliceIndex` placed in run `run`; the caller holds
// m_orderBookMutex (the report routing).
void CancelledRemainder(Strategy& strategy, OrderRecord& order, int32_t sliceIndex, int64_t run, RunnerEnv env);
// A cancel of the order `orderKey` was refused (the dispatch could not send it, or the broker
// answered with an error): unless the order is final by now, the cancel check asks again once the
// slice's cancel time has passed since the refusal. Any thread.
void CancelRefused(Strategy& strategy, const std::string& orderKey, const RunnerEnv& env);
// A re-placed order of the current run has become final, `traded` when any of it traded; an order
// the strategy itself asked to cancel and that traded nothing is not reported. Ten that the market
// ends unfilled (cancelled by the exchange, or refused) one after another pause the strategy (-4)
// with a tip and a log line saying why: a remainder that the market keeps cancelling would
// otherwise be placed again without end. The report routing; the caller holds no strategy lock.
void ReplacedOrderEnded(Strategy& strategy, bool traded, RunnerEnv env);
// Why a run ended `shortBy` shares short of its plan, in the interface language: the slices over at
// its start, what the participation cap left unsent, the orders refused or not sent, what was left
// untraded when it ended.
std::string ShortOfPlanReasons(int64_t shortBy, int64_t missedAtStart, int32_t refusedOrders, int64_t heldByCap = 0);

// ",[策略N]CODE": the head of the strategy's log lines.
std::string StrategyTag(const Strategy& strategy);
// Posts a tip (the time is prepended) to the strategy's parent window.
void PostStrategyTip(const Strategy& strategy, const std::string& text);

}  // namespace twap
