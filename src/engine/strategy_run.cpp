// The run on the engine's sequence: its begin, its timers, the wakes that make its passes look
// again, and its end with the summary.
#include "engine/strategy_runner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "engine/cancel_rules.h"
#include "engine/child_order_shaping.h"
#include "engine/decision_trace.h"
#include "engine/order_messages.h"
#include "engine/pacing.h"
#include "engine/pricing.h"
#include "engine/rising_gate.h"
#include "engine/slice_start_rules.h"
#include "engine/strategy_run.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

using namespace runner;

namespace runner {

// The run summary: one line per slice, then the strategy's totals (texts after the strategy tag).
std::vector<std::string> RunSummaryLines(Strategy& s) {
  std::vector<std::string> lines;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    for (size_t i = 0; i < s.m_slices.size(); ++i) {
      const TimeSlice& sl = s.m_slices[i];
      lines.push_back(StrFormat(",时间片%zu,计划开始时间%s,计划结束时间%s,片内总量%lld,每笔%d,笔数%lld,当前第%lld笔,成交量%lld",
                                i + 1, TimeText(sl.start).c_str(), TimeText(sl.end).c_str(),
                                static_cast<long long>(sl.totalVolume), s.m_oneKey ? sl.keyOrderVolume : sl.orderVolume,
                                static_cast<long long>(sl.orderCount), static_cast<long long>(sl.currentOrder - 1),
                                static_cast<long long>(sl.tradedVolume)));
    }
  }
  if (s.m_participationCap.load() > 0 && !s.m_oneKey) {
    lines.push_back(StrFormat(",参与率上限%d%%,未报出%lld股", s.m_participationCap.load(),
                              static_cast<long long>(CapLeftVolume(s))));
  }
  lines.push_back(StrFormat(",总报单量%lld,总偏移量%lld,总成交量%lld,成交均价%f,成交金额%f",
                            static_cast<long long>(s.m_orderedVolume.load()),
                            static_cast<long long>(s.m_offsetNumber.load()),
                            static_cast<long long>(s.m_tradedVolume.load()), s.m_avgTradePrice.load(),
                            s.m_tradeAmount.load()));
  return lines;
}

}  // namespace runner

namespace {

// A strategy that finished or was stopped by the engine short of its plan says by how much and
// why (log line and tip) and keeps the figure for its row.
void NoteEndedShort(Strategy& s) {
  const int state = s.m_state.load();
  if (s.m_oneKey || (state != kStateFinished && state != kStateStopped)) return;
  const int64_t planned = s.TotalVolume();
  const int64_t traded = s.m_tradedVolume.load();
  if (traded >= planned) return;
  const std::string why =
      ShortOfPlanReasons(planned - traded, s.m_missedVolume.load(), s.m_refusedOrders.load(), CapLeftVolume(s));
  s.m_endedShortBy = planned - traded;
  const std::string text = StrFormat(LoadText(kTextEndedShort).c_str(), static_cast<long long>(planned),
                                     static_cast<long long>(traded), static_cast<long long>(planned - traded),
                                     why.c_str());
  Log(s, text);
  PostStrategyTip(s, LoadText(kTextStrategyPrefix) + s.m_code + text);
}

}  // namespace

namespace runner {

bool Alive(const StrategyRun& r) {
  const Strategy& s = *r.strategy;
  return s.m_state.load() == kStateRunning && s.m_startCount.load() == r.run;
}

}  // namespace runner

namespace {

// The windows see what a piece of the run changed once the work due at the moment has run.
void NotePicture(const StrategyRun& r) {
  if (r.env.pictures != nullptr) r.env.pictures->Note(r.strategy);
}

}  // namespace

namespace runner {

// Sets one of the run's quote-watch flags, keeping the desk's count of watching runs.
void SetWatch(StrategyRun& r, std::atomic<bool>& flag, bool on) {
  if (flag.exchange(on) == on || r.env.quoteWatchers == nullptr) return;
  if (on) ++*r.env.quoteWatchers;
  else --*r.env.quoteWatchers;
}

// Sets one of the run's timers for `due` (none at INT64_MAX) in place of the one set before; at
// its time it runs `pass`.
void SetRunTimer(const RunPtr& rp, EventSequence::TimerId StrategyRun::*timer, void (*pass)(const RunPtr&),
                 int64_t due) {
  StrategyRun& r = *rp;
  if (r.*timer != 0) r.env.engine->Cancel(r.*timer);
  r.*timer = due == INT64_MAX ? 0 : r.env.engine->At(due, [rp, timer, pass] {
    (*rp).*timer = 0;
    pass(rp);
    NotePicture(*rp);
  });
}

void SetOrderTimer(const RunPtr& rp, int64_t due) { SetRunTimer(rp, &StrategyRun::orderTimer, &OrderPass, due); }

void SetCancelTimer(const RunPtr& rp, int64_t due) { SetRunTimer(rp, &StrategyRun::cancelTimer, &CancelSide, due); }

// Writes the run's summary (the figures as they stood when it ended) and lets the run go.
void EndRun(StrategyRun& r) {
  TWAP_CHECK_SEQUENCE(r.sequence);
  if (r.ended) return;
  r.ended = true;
  Strategy& s = *r.strategy;
  std::vector<std::string> lines;
  if (!s.TakeRunSummary(r.run, &lines)) lines = RunSummaryLines(s);
  for (const auto& l : lines) Log(s, l);
  NoteEndedShort(s);
  // Whoever waits for the runs to end reads the strategy's final figures from its picture.
  s.PublishPicture();
  if (r.env.runs != nullptr) r.env.runs->End(s, &r);
  if (r.env.activeRuns != nullptr) --*r.env.activeRuns;
}

}  // namespace runner

namespace {

// The passes named (kWake... bits) of a run, now.
void RunPassesNow(const RunPtr& rp, int passes) {
  if ((passes & kWakeOrderPass) != 0) OrderPass(rp);
  if ((passes & kWakeCancelCheck) != 0) CancelSide(rp);
}

RunPtr CurrentRun(const Strategy& s, const RunnerEnv& env) {
  return env.runs != nullptr ? env.runs->Current(s) : nullptr;
}

}  // namespace

namespace runner {

// Puts a new run of `sp` on the engine's sequence; a run still under way (its summary pending) is
// woken so that it ends.
void BeginRun(const std::shared_ptr<Strategy>& sp, RunnerEnv env, int64_t run) {
  auto rp = std::make_shared<StrategyRun>();
  rp->strategy = sp;
  rp->env = env;
  rp->run = run;
  TWAP_BIND_SEQUENCE(rp->sequence, env.engine->Token());
  RunPtr previous = env.runs != nullptr ? env.runs->Begin(*sp, rp) : nullptr;
  if (env.activeRuns != nullptr) ++*env.activeRuns;
  if (previous) {
    env.engine->Post([previous] {
      RunPassesNow(previous, kWakeBoth);
      NotePicture(*previous);
    });
  }
  env.engine->Post([rp] {
    Strategy& s = *rp->strategy;
    PostStrategyTip(s, LoadText(kTextStrategyPrefix) + s.m_code + CommandText(StrategyCommand::kStart, ThreadLanguage()));
    Log(s, "第" + std::to_string(rp->run) + "次启动！");
    s.SetLastTip("");
    RunPassesNow(rp, kWakeBoth);
    NotePicture(*rp);
  });
}

}  // namespace runner

void WakeRun(const Strategy& s, const RunnerEnv& env, int passes) {
  RunPtr rp = CurrentRun(s, env);
  if (!rp || rp->env.engine == nullptr) return;
  // One posted wake at a time runs whatever was asked until it runs.
  if (rp->wakesQueued.fetch_or(passes) != 0) return;
  rp->env.engine->Post([rp] {
    RunPassesNow(rp, rp->wakesQueued.exchange(0));
    NotePicture(*rp);
  });
}

bool WatchesQuotes(const Strategy& s, const RunnerEnv& env) {
  RunPtr rp = CurrentRun(s, env);
  return rp && (rp->orderWatchesQuotes.load() || rp->cancelWatchesQuotes.load());
}

void EndStoppedRun(Strategy& s, const RunnerEnv& env) {
  RunPtr rp = CurrentRun(s, env);
  if (rp && !Alive(*rp)) EndRun(*rp);
}

}  // namespace twap
