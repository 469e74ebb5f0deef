// The run's life: start (the checks, the slices' parameters, what is taken over from a paused run
// or from earlier today) and stop.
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

namespace {

constexpr int kAutoCloseSeconds = 10;

int64_t RebaseToToday(int64_t t) {
  LocalTime lt = ToLocal(t);
  return TodayAt(lt.hour, lt.minute, lt.second);
}

// Largest order volume of a slice and the lot rules of the security (one per strategy).
void ApplySecurity(Strategy& s, TimeSlice& slice, const std::string& priceType, const SecurityRecord* rec) {
  const SliceLimits limits = SliceLimitsFor(slice.direction, priceType, rec);
  slice.maxOrderVolume = limits.maxOrderVolume;
  if (rec == nullptr) return;
  s.m_fullOffset = limits.fullOffset;
  s.m_lotSize = limits.lotSize;
}

}  // namespace

std::string ShortOfPlanReasons(int64_t shortBy, int64_t missedAtStart, int32_t refusedOrders, int64_t heldByCap) {
  std::string why;
  auto add = [&why](const std::string& part) { why += (why.empty() ? "" : ",") + part; };
  const int64_t missed = std::min(shortBy, std::max<int64_t>(0, missedAtStart));
  const int64_t capped = std::min(shortBy - missed, std::max<int64_t>(0, heldByCap));
  if (missed > 0) add(StrFormat(LoadText(kTextShortMissedAtStart).c_str(), static_cast<long long>(missed)));
  if (capped > 0) add(StrFormat(LoadText(kTextShortHeldByCap).c_str(), static_cast<long long>(capped)));
  if (refusedOrders > 0) add(StrFormat(LoadText(kTextShortRefused).c_str(), refusedOrders));
  if (shortBy > missed + capped) {
    add(StrFormat(LoadText(kTextShortUnfilled).c_str(), static_cast<long long>(shortBy - missed - capped)));
  }
  return why;
}

std::string StrategyTag(const Strategy& s) { return ",[策略" + Id(s) + "]" + s.m_code; }

void PostStrategyTip(const Strategy& s, const std::string& text) {
  s.ParentWnd().Post(Message::WithPayload(UM_ADD_TIP, ShortStamp() + text));
}

void NoteSlicesOverAtStart(Strategy& s) {
  if (s.m_oneKey) return;
  std::string names, spans;
  int64_t missed = 0;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    const int32_t first = s.m_curSlice.load();
    for (int32_t i = 0; i < first && i < static_cast<int32_t>(s.m_slices.size()); ++i) {
      const TimeSlice& sl = s.m_slices[static_cast<size_t>(i)];
      // A slice continued from earlier today misses only what it had not traded or left working.
      if (sl.volumeToSend <= 0) continue;
      names += StrFormat("%s%d", names.empty() ? "" : ",", i + 1);
      spans += StrFormat("%s%d(%s-%s,%lld)", spans.empty() ? "" : ",", i + 1, TimeText(sl.start).c_str(),
                         TimeText(sl.end).c_str(), static_cast<long long>(sl.volumeToSend));
      missed += sl.volumeToSend;
    }
  }
  s.m_missedVolume = missed;
  if (missed == 0) return;
  s.m_plannedVolume += missed;
  Log(s, ",启动时已结束的时间片不再执行:" + spans + ",未执行总量" + std::to_string(missed));
  PostStrategyTip(
      s, LoadText(kTextStrategyPrefix) + s.m_code +
             StrFormat(LoadText(kTextSlicesOverAtStart).c_str(), names.c_str(), static_cast<long long>(missed)));
}

namespace {

// A resumed run takes over the orders its paused run left working: they stay under their slice's
// cancel rules, and their remainders are re-placed or carried as the slice's cancel mode says.
void TakeOverWorkingOrders(Strategy& s, int64_t run) {
  const std::vector<std::string> moved = s.m_ledger.MoveWorkingToRun(run);
  if (moved.empty()) return;
  std::unique_lock<std::shared_mutex> lock(s.m_orderRunLock);
  for (const std::string& key : moved) s.m_orderRun[key] = run;
}

}  // namespace

void TakeEarlierFigures(Strategy& s, const EarlierExecutions& found);

// A strategy continued from earlier today whose plan was traded in full, or whose last slice is
// over: it starts as done, with what it did earlier today as its figures.
bool PlanDoneEarlier(Strategy& s, const EarlierExecutions& found) {
  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  int64_t total = 0;
  for (const TimeSlice& sl : s.m_slices) total += sl.totalVolume;
  const bool over = !s.m_slices.empty() && NowTicks() >= RebaseToToday(s.m_slices.back().end);
  if (found.tradedVolume < total && !over) return false;
  TakeEarlierFigures(s, found);
  s.m_orderedVolume = found.orderedVolume;
  s.m_earlierOrderedVolume = found.orderedVolume;
  s.m_owedAtEnd = 0;
  s.m_plannedVolume = total;
  s.m_offsetNumber = 0;
  s.m_missedVolume = std::max<int64_t>(0, total - found.tradedVolume);
  s.m_curSlice = -1;
  return true;
}

namespace {

// The checks before a start touches the strategy's counters: a plan done earlier today, nothing
// left to trade, no slice, the last slice over (those finish it), no window, already running.
// False when the strategy does not start.
bool MayStart(Strategy& s, const WindowHandle& mainWindow, RunnerEnv env, const EarlierExecutions* continueFrom) {
  if (continueFrom != nullptr && !s.m_oneKey && PlanDoneEarlier(s, *continueFrom)) {
    Stop(s, kStateFinished, env);
    return false;
  }
  if (s.m_oneKey) {
    if (s.m_tradedVolume.load() >= s.TotalVolume()) {
      Stop(s, kStateFinished, env);
      return false;
    }
  } else {
    if (s.SliceCount() == 0) {
      ShowAutoCloseBox(StrFormat(LoadText(kTextStrategyHasNoSlice).c_str(), s.m_code.c_str()), kAutoCloseSeconds);
      Log(s, ",没有设置时间片,不可启动");
      return false;
    }
    int64_t lastEnd;
    {
      std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
      s.m_lastSliceEnd = RebaseToToday(s.m_lastSliceEnd);
      lastEnd = s.m_lastSliceEnd;
    }
    if (NowTicks() >= lastEnd) {
      Stop(s, kStateFinished, env);
      return false;
    }
  }
  if (!mainWindow) {
    Log(s, ",父窗口指针为空，不可启动策略！");
    return false;
  }
  // A running strategy is refused before its counters are touched.
  if (s.m_state.load() == kStateRunning) {
    PostStrategyTip(s, LoadText(kTextStrategyPrefix) + s.m_code + LoadText(kTextIsRunning));
    Log(s, "正在运行！");
    return false;
  }
  return true;
}

// The numbers of the start, pause and stop lines, counted from the state the strategy left.
void CountStart(Strategy& s, int prev) {
  if (prev == kStateNeverStarted) {
    ++s.m_pauseSeq;
    ++s.m_stopSeq;
  } else if (prev == kStateManualStop) {
    ++s.m_stopSeq;
  } else if (prev == kStatePaused || prev == kStateAutoPaused) {
    ++s.m_pauseSeq;
  }
}

}  // namespace

bool Start(const std::shared_ptr<Strategy>& sp, const WindowHandle& mainWindow, RunnerEnv env,
           const EarlierExecutions* continueFrom) {
  Strategy& s = *sp;
  if (mainWindow) s.SetParentWnd(mainWindow);  // tips of a start that finishes at once go somewhere
  if (!MayStart(s, mainWindow, env, continueFrom)) return false;
  int prev = s.m_state.load();
  if (!InitParameters(s, env, continueFrom)) {
    LogStamped("[策略" + Id(s) + "]" + s.m_code + (s.m_oneKey ? ";一键撤补策略初始化参数失败！" : ";策略初始化参数失败！"));
    return false;
  }
  Log(s, s.m_oneKey ? ";一键撤补策略初始化参数成功！" : ";策略初始化参数成功！");
  s.m_endedShortBy = 0;
  if (prev != kStatePaused && prev != kStateAutoPaused) {
    s.m_refusedOrders = 0;
    NoteSlicesOverAtStart(s);
  }
  ++s.m_startCount;
  BeginChildOrderRun(s, s.m_startCount.load());
  CountStart(s, prev);
  s.SetParentWnd(mainWindow);
  // A continued run takes over the working orders instead of cancelling them.
  if (prev != kStateAutoPaused && !continueFrom) CancelAll(s, env);
  s.m_state = kStateRunning;
  int64_t run = s.m_startCount.load();
  if (prev == kStatePaused || prev == kStateAutoPaused) TakeOverWorkingOrders(s, run);
  if (continueFrom) AdoptEarlierOrders(s, *continueFrom, run, env);
  BeginRun(sp, env, run);
  return true;
}

namespace {

// The steps of InitParameters; all run with the slice lock held.

// A fresh run starts its figures at zero; a resumed one (and one-key) keeps what was traded.
void ResetRunFigures(Strategy& s, bool resuming) {
  s.m_offsetNumber = 0;
  if (resuming || s.m_oneKey) {
    s.m_orderedVolume = s.m_tradedVolume.load();
    s.m_plannedVolume = s.m_tradedVolume.load();
  } else {
    s.m_orderedVolume = 0;
    s.m_earlierOrderedVolume = 0;
    s.m_ledger.BeginCount({});
    s.m_tradedVolume = 0;
    s.m_tradeAmount = 0;
    s.m_avgTradePrice = 0;
    s.m_lastGoodPrice = 0;
    s.m_curSlice = -1;
    s.m_plannedVolume = 0;
  }
}

// One-key runs on its last slice, which sends everything not traded yet.
bool PrepareOneKeySlice(Strategy& s, int64_t now, const SecurityRecord* rec) {
  if (s.m_slices.empty()) return false;
  int last = static_cast<int>(s.m_slices.size()) - 1;
  s.m_curSlice = last;
  s.m_anchorTime = now;
  TimeSlice& sl = s.m_slices[last];
  ApplySecurity(s, sl, sl.keyPriceTypeName, rec);
  int64_t total = 0;
  for (const auto& x : s.m_slices) total += x.totalVolume;
  sl.volumeToSend = total - s.m_tradedVolume.load();
  sl.orderCount = OrderCountFor(sl.volumeToSend, sl.keyOrderVolume);
  sl.currentOrder = 1;
  return true;
}

// The settings a slice may not start with: each refusal shows a box and logs why. `n` counts from 1.
bool CheckSliceSettings(Strategy& s, TimeSlice& sl, int n, int64_t now, const SecurityRecord* rec) {
  ApplySecurity(s, sl, sl.priceTypeName, rec);
  const SliceLimits limits = SliceLimitsFor(sl.direction, sl.priceTypeName, rec);
  std::optional<StartRefusal> refusal = SliceStartRefusal(s.m_code, sl, n, now, limits, s.m_lotSize);
  if (!refusal) return true;
  ShowAutoCloseBox(refusal->box, kAutoCloseSeconds);
  Log(s, refusal->log);
  return false;
}

// What the slice still has to send: a resumed run leaves out what was traded and what is working.
void PlanSliceVolume(TimeSlice& sl, int32_t index, bool resuming, const std::map<int32_t, int64_t>& working) {
  if (resuming) {
    sl.volumeToSend = sl.totalVolume - sl.tradedVolume;
    auto w = working.find(index);
    if (w != working.end()) sl.volumeToSend -= w->second;
    sl.volumeToSend = std::max<int64_t>(0, sl.volumeToSend);  // never more than the plan
  } else {
    sl.tradedVolume = 0;
    sl.volumeToSend = sl.totalVolume;
  }
  sl.orderCount = OrderCountFor(sl.volumeToSend, sl.orderVolume);
  sl.currentOrder = 1;
}

}  // namespace

// A run continued from earlier today starts from what the broker's books say was done.
void TakeEarlierFigures(Strategy& s, const EarlierExecutions& found) {
  // The working orders enter the ledger when they are taken over; the final ones are counted here.
  s.m_earlierOrderedVolume = found.orderedVolume - found.WorkingOrderedVolume();
  CountedTrades earlier{found.tradedVolume, found.tradedAmount, {}};
  for (size_t i = 0; i < s.m_slices.size() && i < found.sliceTraded.size(); ++i) {
    earlier.bySlice[static_cast<int32_t>(i)] = found.sliceTraded[i];
  }
  s.m_ledger.BeginCount(earlier);
  s.m_tradedVolume = found.tradedVolume;
  s.m_tradeAmount = found.tradedAmount;
  s.m_avgTradePrice = found.tradedVolume > 0 ? found.tradedAmount / static_cast<double>(found.tradedVolume) : 0.0;
  for (const auto& [slice, volume] : earlier.bySlice) s.m_slices[slice].tradedVolume = volume;
}

bool InitParameters(Strategy& s, RunnerEnv env, const EarlierExecutions* continueFrom) {
  int state = s.m_state.load();
  bool resuming = continueFrom != nullptr || state == kStatePaused || state == kStateAutoPaused;
  // Orders a pause left in the market (sent, reported or not, or with trades on their way) are
  // still working: a resumed run does not send their volume again. Volume that was only queued is
  // never sent by the ended run, so the resumed one plans it. Read before the slice lock (no two
  // strategy locks at once).
  std::map<int32_t, int64_t> working;
  if (continueFrom) {
    for (const EarlierOrder& w : continueFrom->working) working[w.slice] = continueFrom->WorkingVolumeOf(w.slice);
  } else if (resuming) {
    working = s.m_ledger.InFlightBySlice();
  }
  SecurityRecord rec{};
  bool haveRec = FindSecurityOf(s, env, &rec);
  const SecurityRecord* security = haveRec ? &rec : nullptr;
  if (auto refusal = UnknownSecurityRefusal(s.m_code, haveRec, env.services->HasSecurityList(env.services->CreditMode()))) {
    ShowAutoCloseBox(refusal->box, kAutoCloseSeconds);
    Log(s, refusal->log);
    return false;
  }

  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  if (continueFrom) TakeEarlierFigures(s, *continueFrom);
  ResetRunFigures(s, resuming);
  int64_t now = NowTicks();
  s.SetStateTime(TimeText(now));

  if (s.m_oneKey) return PrepareOneKeySlice(s, now, security);

  bool chosen = false;
  for (size_t i = 0; i < s.m_slices.size(); ++i) {
    TimeSlice& sl = s.m_slices[i];
    sl.start = RebaseToToday(sl.start);
    sl.end = RebaseToToday(sl.end);
    if (!chosen && now < sl.end) {
      s.m_curSlice = static_cast<int32_t>(i);
      s.m_anchorTime = now <= sl.start ? sl.start : now;
      chosen = true;
    }
    if (!CheckSliceSettings(s, sl, static_cast<int>(i) + 1, now, security)) return false;
    PlanSliceVolume(sl, static_cast<int32_t>(i), resuming, working);
  }
  return true;
}

void AdoptEarlierOrders(Strategy& s, const EarlierExecutions& found, int64_t run, RunnerEnv env) {
  const bool credit = env.services->CreditMode();
  for (const EarlierOrder& w : found.working) {
    const OrderRecord& o = w.order;
    const std::string key = OrderKeyOf(o);
    s.EnterOrderSlice(key, w.slice);
    {
      std::unique_lock<std::shared_mutex> lock(s.m_orderRunLock);
      s.m_orderRun[key] = run;
    }
    {
      std::lock_guard<std::mutex> lock(s.m_orderBookMutex);
      LiveBook(s, credit)[w.slice][key] = o;
    }
    s.m_ledger.Adopt(key, w.slice, run, o.m_volume, o.m_tradedVolume, o.m_tradedAmount);
    // An order of an earlier process has its cancel time counted from when it was placed; one of
    // this session keeps its own send time.
    if (!s.HasSendTime(key)) {
      std::string placedAt(RawOf(o.m_insertTime));
      if (ParseClockText(placedAt) < 0) placedAt = NowText("%H:%M:%S");
      s.RecordSent(key, placedAt);
    }
    int placed = 0;
    if (!env.services->PlacedOrderValue(key, &placed)) env.services->SetPlacedOrderKey(key, -1);
    const std::string sysId(RawOf(o.m_orderSysId));
    if (!sysId.empty()) {
      {
        std::lock_guard<std::mutex> lock(s.m_orderBookMutex);
        s.m_sysIdToKey[sysId] = key;
      }
      env.services->SetStrategySysId(sysId, key, s.m_strategyId);
    }
  }
}

void Stop(Strategy& s, int code, RunnerEnv env) {
  int state = s.m_state.load();
  if (code == kStatePaused && state == kStateAutoPaused) {
    Log(s, "已经暂停！");
    return;
  }
  if (code == kStateManualStop && state != kStateRunning) {
    Log(s, "已经停止！");
    return;
  }
  s.m_state = code;
  s.SetStateTime(NowText("%H:%M:%S"));
  std::string endText;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    endText = TimeText(s.m_lastSliceEnd);
  }
  std::string name = StateName(code, kLangChinese, s.m_oneKey, endText);
  std::string kind;
  int64_t seq;
  StrategyCommand cmd;
  if (code == kStateAutoPaused) {
    kind = "自动暂停";
    seq = s.m_pauseSeq;
    cmd = StrategyCommand::kAutoPause;
  } else if (code == kStatePaused) {
    kind = "暂停";
    seq = s.m_pauseSeq;
    cmd = StrategyCommand::kPause;
  } else {
    kind = "停止";
    seq = s.m_stopSeq;
    cmd = StrategyCommand::kStop;
  }
  Log(s, "第" + std::to_string(seq) + "次" + kind + ":" + name);
  int lang = ThreadLanguage();
  PostStrategyTip(s, LoadText(kTextStrategyPrefix) + s.m_code + CommandText(cmd, lang) + "(" +
                         StateName(code, lang, s.m_oneKey, endText) + ")");
  // What it still owed when it stopped, as its last slice-end line says (cancel all clears it).
  if (state == kStateRunning) s.m_owedAtEnd = s.m_offsetNumber.load();
  if (code != kStateAutoPaused) CancelAll(s, env);
  if (code == kStateFinished && !s.m_oneKey) {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    int idx = s.m_curSlice;
    if (ValidIndex(s, idx)) s.m_plannedVolume = s.m_slices[idx].totalVolume + s.m_missedVolume.load();
  }
  // The run writes this summary a moment later, whatever starts meanwhile.
  if (state == kStateRunning) s.KeepRunSummary(s.m_startCount.load(), RunSummaryLines(s));
  WakeRun(s, env);
}

}  // namespace twap
