// The strategy runner: Start, InitParameters, Stop, the two threads of a run (Thread_StrategyRun,
// Thread_CancelCheck), the order step with slice switching, cancel all, and the handling of a
// cancelled order's remainder.
//
// Threads and ownership:
// - Start and Stop run on the desk's thread (the GUI thread). Start launches the two threads of
//   the run through the ThreadRegistry; each thread holds a shared reference to its strategy, so a
//   strategy removed from the list stays alive until its threads have ended, and the registry
//   joins them at exit.
// - A thread remembers the run number it started with and leaves its loop when the state is no
//   longer running or a newer run has started; the old cancel checker still writes its summary.
// - Strategies reach the desk only by posting to their parent window: UM_STRATEGY_ORDER,
//   UM_STRATEGY_CANCEL, UM_ADD_TIP, UM_STRATEGY_REFRESH. Cancel all sends directly through the
//   services.
// - Locks: Stop and cancel all are never called while m_sliceLock is held; no two strategy locks
//   are held at once.
// Errors are reported through log lines, tips and the auto-closing boxes; nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine_services.h"
#include "engine/pricing.h"
#include "engine/thread_registry.h"
#include "platform/messages.h"
#include "strategy/strategy.h"

namespace twap {

// What a strategy run uses of the desk that owns it; every pointer must outlive the run's threads.
struct RunnerEnv {
  EngineServices* services = nullptr;
  ThreadRegistry* threads = nullptr;
  BadQuoteCounter* badQuotes = nullptr;  // shared by every strategy of the desk
};

// Starts or resumes a strategy; true when it entered the running state.
bool Start(const std::shared_ptr<Strategy>& strategy, const WindowHandle& mainWindow, RunnerEnv env);
// Validates and initialises the slices for a run; false (with box and log line) on a failed check.
bool InitParameters(Strategy& strategy, RunnerEnv env);
// After a fresh start: the slices whose end had already passed are never traded; a log line and a
// tip name them, and their volume is kept as planned (m_missedVolume) so that the offset shows it.
void NoteSlicesOverAtStart(Strategy& strategy);
// Moves the strategy to `code` (-1, -2, -3, -4 or -5).
void Stop(Strategy& strategy, int code, RunnerEnv env);

void Thread_StrategyRun(std::shared_ptr<Strategy> strategy, RunnerEnv env, int64_t run);
void Thread_CancelCheck(std::shared_ptr<Strategy> strategy, RunnerEnv env, int64_t run);

// One pass of the order step (normally called by Thread_StrategyRun; exposed for tests).
void OrderStep(Strategy& strategy, RunnerEnv env, struct GateState* gate = nullptr);
// One pass of the cancel check (normally called by Thread_CancelCheck).
void CancelCheck(Strategy& strategy, RunnerEnv env, bool* defaultCancelLogged = nullptr);
// Cancels every live order of the strategy up to the first manual slice.
void CancelAll(Strategy& strategy, RunnerEnv env);
// An order of slice `sliceIndex` that entered the live book after its strategy stopped, finished or
// paused (sent just before the stop, reported after its cancel all): cancelled as cancel all would
// have, unless a slice up to its own is cancelled by hand. Nothing for a running or automatically
// paused strategy. The caller holds m_orderBookMutex (desk thread).
void CancelLateOrder(Strategy& strategy, const OrderRecord& order, int32_t sliceIndex, RunnerEnv env);
// Remainder of a cancelled order of slice `sliceIndex` placed in run `run`; the caller holds
// m_orderBookMutex (desk thread).
void CancelledRemainder(Strategy& strategy, OrderRecord& order, int32_t sliceIndex, int64_t run, RunnerEnv env);
// A cancel of the order `orderKey` was refused (the dispatch could not send it, or the broker
// answered with an error): unless the order is final by now, the cancel check asks again once the
// slice's cancel time has passed since the refusal. Any thread.
void CancelRefused(Strategy& strategy, const std::string& orderKey);
// A re-placed order of the current run has become final, `traded` when any of it traded; an order
// the strategy itself asked to cancel and that traded nothing is not reported. Ten that the market
// ends unfilled (cancelled by the exchange, or refused) one after another pause the strategy (-4)
// with a tip and a log line saying why: a remainder that the market keeps cancelling would
// otherwise be placed again without end. Desk thread; the caller holds no strategy lock.
void ReplacedOrderEnded(Strategy& strategy, bool traded, RunnerEnv env);
// Untraded volume of the strategy's live orders (of the current mode), per slice.
std::map<int32_t, int64_t> LiveUntraded(Strategy& strategy, bool creditMode);

// ",[策略N]CODE": the head of the strategy's log lines.
std::string StrategyTag(const Strategy& strategy);
// Posts a tip (the time is prepended) to the strategy's parent window.
void PostStrategyTip(const Strategy& strategy, const std::string& text);

}  // namespace twap
