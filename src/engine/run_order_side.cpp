// The order side of a run: when an order is due (slice switching, the rising-candle gate, one-key's
// interval), its volume, the order slots of a second, and the hand-over to the dispatch.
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

constexpr int kNoSliceWaitMs = 500;

// A one-key run without room (everything traded or on its way) is woken by the reports; it also
// looks again after this long.
constexpr int kOneKeyRoomRecheckMs = 1000;

constexpr int64_t kOneKeyDefaultIntervalMs = 5000;

// While a snapshot is missing the run asks for the subscription again once a second (a quote of
// the code wakes it at once), so a strategy started before the open does not flood the market data
// session.
constexpr int kResubscribeMs = 1000;

// Volume on its way to the market and not final: queued for the dispatch, held for a free order
// slot, or sent and in flight (the ledger's untraded volume of every order not final, and the
// trades a final order's report announced that have not come in yet).
int64_t UnsettledVolume(Strategy& s) {
  int64_t total = s.m_queuedVolume.load();
  {
    std::lock_guard<std::mutex> lock(s.m_replaceLock);
    for (const auto& h : s.m_heldReplaces) total += h.volume;
  }
  return total + s.m_ledger.InFlight();
}

// Market type code of the orders of a slice (one-key mode reads the one-key fields).
int SliceMarketTypeCode(const Strategy& s, const TimeSlice& sl) {
  return s.m_oneKey ? OrderMarketTypeCode(sl.keyPriceTypeName, sl.keyMarketTypeName)
                    : OrderMarketTypeCode(sl.priceTypeName, sl.marketTypeName);
}

std::vector<int64_t> OrderParts(int64_t volume, int64_t maxOrderVolume, bool split) {
  return split ? SplitOrderVolume(volume, maxOrderVolume) : std::vector<int64_t>{volume};
}

// Hands the parts to the dispatch; their volume counts as queued until the dispatch takes them.
void QueueOrderParts(Strategy& s, RunnerEnv env, const StrategyOrderMsg& msg, const std::vector<int64_t>& parts,
                     int marketTypeCode, int32_t* lastVolume) {
  for (int64_t part : parts) {
    StrategyOrderMsg m = msg;
    m.volume = static_cast<int32_t>(part);
    m.marketTypeCode = marketTypeCode;
    m.handedAt = NowTicks();
    *lastVolume = m.volume;
    s.m_queuedVolume += part;
    if (env.dispatch == nullptr || !env.dispatch->QueueOrder(std::move(m))) s.m_queuedVolume -= part;
  }
}

}  // namespace

namespace runner {

// Prices and posts a cancelled order's remainder by the rules of its own slice (price type, market
// type, largest order volume); the caller has taken one order slot for it. A remainder that cannot
// be priced goes to the offset.
void PlaceRemainder(Strategy& s, RunnerEnv env, const HeldReplace& r) {
  bool valid;
  int64_t maxOrderVolume = kDefaultMaxOrderVolume;
  int marketTypeCode = kMarketTypeCount;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    valid = ValidIndex(s, r.sliceIndex);
    if (valid) {
      const TimeSlice& sl = s.m_slices[r.sliceIndex];
      maxOrderVolume = sl.maxOrderVolume;
      marketTypeCode = SliceMarketTypeCode(s, sl);
    }
  }
  StrategyOrderMsg msg;
  msg.runNumber = r.run;
  msg.sliceIndex = r.sliceIndex;
  msg.exchange = r.order.m_exchange;
  std::string code(RawOf(r.order.m_code));
  msg.code = code.size() == 5 ? "H" + code : code;
  msg.direction = r.order.m_side;
  msg.volume = static_cast<int32_t>(r.volume);
  msg.quote = QuoteCopy(s, env);
  double price = 0;
  if (!PriceForStrategy(s, env, r.sliceIndex, msg.quote, &price)) {
    s.m_offsetNumber += r.volume;
    return;
  }
  msg.price = price;
  msg.strategyText = std::string(RawOf(r.order.m_remark));
  msg.chaseNumber = r.order.m_userInt;
  int32_t last = 0;
  std::vector<int64_t> parts = OrderParts(r.volume, maxOrderVolume, valid);
  QueueOrderParts(s, env, msg, parts, marketTypeCode, &last);
  if (parts.size() > 1) NoteOrdersPosted(s, NowTicks(), parts.size() - 1);
}

}  // namespace runner

namespace {

// Places the re-places that waited for an order slot, oldest first, while slots are free. Those of
// a run that has ended are dropped: nothing is placed for a run that no longer runs.
void PlaceHeldReplaces(Strategy& s, RunnerEnv env) {
  for (;;) {
    HeldReplace r;
    {
      std::lock_guard<std::mutex> lock(s.m_replaceLock);
      if (s.m_heldReplaces.empty()) return;
      bool current = s.m_state.load() == kStateRunning && s.m_heldReplaces.front().run == s.m_startCount.load();
      if (current && !TakeOrderSlotLocked(s, NowTicks())) return;
      r = std::move(s.m_heldReplaces.front());
      s.m_heldReplaces.pop_front();
      if (!current) continue;
    }
    PlaceRemainder(s, env, r);
  }
}

enum class DueResult { kNo, kYes };

// Due test with slice switching. Switching decides under the slice lock, releases it, then stops.
// With `switchOnly` the slice switching runs and no order is ever due (a pass the gate holds back).
DueResult DueTest(Strategy& s, RunnerEnv env, GateState* gate, bool switchOnly = false) {
  bool finished = false;
  bool refresh = false;
  DueResult result = DueResult::kNo;
  int64_t now = NowTicks();
  {
    std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
    for (;;) {
      int idx = s.m_curSlice;
      if (!ValidIndex(s, idx)) break;
      TimeSlice& sl = s.m_slices[idx];
      int nowS = SecondOfDay(now);
      if (nowS < SecondOfDay(sl.start)) break;
      if (SecondOfDay(sl.end) < nowS) {
        int n = static_cast<int>(s.m_slices.size());
        std::string line = ",当前时间片" + std::to_string(idx + 1) + "结束,";
        if (idx + 1 < n) line += "准备切换至时间片" + std::to_string(idx + 2);
        line += "剩余偏移量" + std::to_string(s.m_offsetNumber.load());
        Log(s, line);
        ++idx;
        if (idx >= n) {
          s.m_curSlice = -1;
          finished = true;
          break;
        }
        s.m_curSlice = idx;
        TimeSlice& next = s.m_slices[idx];
        s.m_anchorTime = next.start;
        if (next.risingGate == 1) {
          if (s.m_quote.load() == nullptr) {
            s.m_quote = env.services->FindQuote(CodeKeyOfStrategyCode(s.m_code));
          }
          double latest = QuoteCopy(s, env).m_lastPrice;
          s.m_gateArmed = true;
          if (gate != nullptr) {
            gate->armed = true;
            gate->price = latest;
            gate->refPending = now < next.start;
          }
        }
        refresh = true;
        continue;
      }
      if (switchOnly || sl.currentOrder > sl.orderCount) break;
      const auto draws = RunDraws(s, idx);
      if (IsOrderDue(s.m_anchorTime, sl.end, sl.orderCount, sl.currentOrder, now, draws ? &*draws : nullptr)) {
        result = DueResult::kYes;
      }
      break;
    }
  }
  if (refresh) s.ParentWnd().Post(UM_STRATEGY_REFRESH);
  if (finished) {
    Stop(s, kStateFinished, env);
    return DueResult::kNo;
  }
  return result;
}

void MarketSourceCheck(Strategy& s, RunnerEnv env) {
  SecurityRecord rec{};
  if (!FindSecurityOf(s, env, &rec)) return;
  QuoteSnapshot q = QuoteCopy(s, env);
  if (std::fabs(q.m_upperLimitPrice - rec.m_upperLimitPrice) > 0.0001 &&
      std::fabs(q.m_preClosePrice - rec.m_preClosePrice) > 0.0001 &&
      std::fabs(q.m_lowerLimitPrice - rec.m_lowerLimitPrice) > 0.0001) {
    std::string text =
        ShortStamp() + LoadText(kTextStrategyPrefix) + s.m_code + LoadText(kTextMarketSourceNotProduction);
    s.ParentWnd().Post(Message::WithPayload(UM_ADD_TIP, text));
    s.SetLastTip(text);
  }
}

void LogGateEvent(Strategy& s, const GateResult& r) {
  std::string body;
  bool tip = true;
  switch (r.event) {
    case GateEvent::kRisingPause:
      body = StrFormat(",1分钟阳线判断暂停,1分钟前最新价%f,1分钟后最新价%f", r.before, r.after);
      break;
    case GateEvent::kNotRising:
      body = StrFormat(",1分钟阳线判断执行,1分钟前最新价%f,1分钟后最新价%f", r.before, r.after);
      tip = false;
      break;
    case GateEvent::kAboveClose:
      body = StrFormat(",1分钟阳线判断停止,第一分钟阳线的收盘价%f,当前最新价%f", r.before, r.after);
      break;
    case GateEvent::kNone:
      return;
  }
  Log(s, body);
  if (tip) {
    s.ParentWnd().Post(
        Message::WithPayload(UM_ADD_TIP, ShortStamp() + "[策略" + Id(s) + "]" + s.m_code + body.substr(1)));
  }
}

// The start of the second `ticks` falls in (the slice times compare whole seconds of the day).
int64_t SecondStart(int64_t ticks) { return ticks - ((ticks % kTicksPerSecond) + kTicksPerSecond) % kTicksPerSecond; }

void EndOrderSide(const RunPtr& rp) {
  rp->orderSideDone = true;
  SetWatch(*rp, rp->orderWatchesQuotes, false);
  SetOrderTimer(rp, INT64_MAX);
}

// Looks for the code's first snapshot, asking for the subscription again once a second while there
// is none; a quote of the code wakes the run, so it is taken as soon as it arrives.
bool FindFirstQuote(StrategyRun& r) {
  Strategy& s = *r.strategy;
  if (s.m_quote.load() == nullptr) {
    const QuoteSnapshot* q = r.env.services->FindQuote(CodeKeyOfStrategyCode(s.m_code));
    if (q == nullptr) {
      const int64_t now = NowTicks();
      if (r.lastSubscribe == INT64_MIN || now >= r.lastSubscribe + kResubscribeMs * kTicksPerMs) {
        r.lastSubscribe = now;
        r.env.services->SubscribeQuote(s.m_code);
      }
      return false;
    }
    s.m_quote = q;
    if (r.env.services->ProductionCheck()) MarketSourceCheck(s, r.env);
  }
  r.gate.armed = s.m_gateArmed;
  r.gate.passed = s.m_gatePassed;
  r.gate.price = QuoteCopy(s, r.env).m_lastPrice;
  r.gate.refPending = NowTicks() < s.m_anchorTime;
  r.quoteReady = true;
  return true;
}

enum class GatePass { kOrder, kHeld, kStopped };

// The rising-candle gate of the current slice, when it has one: kHeld when the slice waits this
// pass, kStopped when the gate stopped the strategy.
GatePass PassRisingGate(Strategy& s, RunnerEnv env, GateState& gate) {
  bool gated = false;
  int64_t anchor = 0;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    int idx = s.m_curSlice;
    gated = ValidIndex(s, idx) && s.m_slices[idx].risingGate == 1;
    anchor = s.m_anchorTime;
  }
  if (!gated) return GatePass::kOrder;
  GateResult r = EvaluateRisingGate(gate, anchor, NowTicks(), QuoteCopy(s, env).m_lastPrice);
  s.m_gateArmed = gate.armed;
  s.m_gatePassed = gate.passed;
  LogGateEvent(s, r);
  if (r.action == GateAction::kStop) {
    Stop(s, kStateStopped, env);
    return GatePass::kStopped;
  }
  if (r.action == GateAction::kSkip) {
    // A held slice still ends at its end time and hands over to the next slice.
    DueTest(s, env, &gate, true);
    return GatePass::kHeld;
  }
  return GatePass::kOrder;
}

// When the order pass of a time-sliced run has something to do next: the current slice's start,
// its next order, the end of its last second (the switch to the next slice) and the gate's
// moments. A slice the gate holds back waits for its end, and for every quote (`watchQuotes`): the
// price lets it go on or stops the strategy.
int64_t NextSlicedWake(StrategyRun& r, int64_t now, bool* watchQuotes) {
  Strategy& s = *r.strategy;
  int64_t wake = INT64_MAX;
  const int64_t scheduledSlot = NextScheduledSlot(s, now);  // before the slice lock
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    int idx = s.m_curSlice;
    if (!ValidIndex(s, idx)) return now + kNoSliceWaitMs * kTicksPerMs;
    const TimeSlice& sl = s.m_slices[idx];
    const int64_t start = SecondStart(sl.start);
    if (now < start) return start;
    wake = SecondStart(sl.end) + kTicksPerSecond;
    const int64_t anchor = s.m_anchorTime.load();
    const bool held = sl.risingGate == 1 && !r.gate.armed && r.gate.passed;
    *watchQuotes = held;
    if (!held && sl.currentOrder <= sl.orderCount) {
      const auto draws = RunDraws(s, idx);
      int64_t due = DueTarget(anchor, sl.end, sl.orderCount, sl.currentOrder, now, draws ? &*draws : nullptr);
      // The noon break's allowance joins the due time once the clock reaches 11:30:00.
      const int64_t noon = SameDayAt(now, 11, 30, 0);
      if (now < noon && due > noon && BreakAllowance(anchor, sl.end) > 0) due = noon;
      wake = std::min(wake, std::max(due, scheduledSlot));
    }
    if (sl.risingGate == 1) {
      if (r.gate.refPending) wake = std::min(wake, std::max(anchor, now));
      if (r.gate.armed) wake = std::min(wake, std::max(anchor + kGateWatchSeconds * kTicksPerSecond, now));
    }
  }
  return wake;
}

// When a one-key run may send its next order: the interval after the last one, the end of the
// noon break; without room (everything is traded or on its way) a report wakes it.
int64_t NextOneKeyWake(StrategyRun& r, int64_t now) {
  Strategy& s = *r.strategy;
  if (InNoonBreakExclusive(now)) return SameDayAt(now, 13, 0, 0);
  std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
  int idx = s.m_curSlice;
  if (!ValidIndex(s, idx)) return now + kNoSliceWaitMs * kTicksPerMs;
  const TimeSlice& sl = s.m_slices[idx];
  const int64_t recheck = now + kOneKeyRoomRecheckMs * kTicksPerMs;
  if (sl.currentOrder <= 1) return recheck;
  int64_t intervalMs = sl.keyOrderSeconds > 0 ? sl.keyOrderSeconds * 1000LL : kOneKeyDefaultIntervalMs;
  const int64_t due = s.m_anchorTime.load() + intervalMs * kTicksPerMs;
  // Due already and nothing sent: no room, and a report is what changes that.
  return due > now ? due : recheck;
}


}  // namespace

namespace runner {

void OrderPass(const RunPtr& rp) {
  StrategyRun& r = *rp;
  TWAP_CHECK_SEQUENCE(r.sequence);
  if (r.orderSideDone) return;
  Strategy& s = *r.strategy;
  RunnerEnv env = r.env;
  if (!Alive(r)) return EndOrderSide(rp);
  if (!r.quoteReady && !FindFirstQuote(r)) {
    SetWatch(r, r.orderWatchesQuotes, true);
    return SetOrderTimer(rp, r.lastSubscribe + kResubscribeMs * kTicksPerMs);
  }
  PlaceHeldReplaces(s, env);
  bool held = false;
  if (s.m_oneKey) {
    if (s.m_tradedVolume.load() >= s.TotalVolume()) return EndOrderSide(rp);
  } else {
    const GatePass pass = PassRisingGate(s, env, r.gate);
    if (pass == GatePass::kStopped) return EndOrderSide(rp);
    held = pass == GatePass::kHeld;
  }
  if (!Alive(r)) return EndOrderSide(rp);
  if (!held) OrderStep(s, env, &r.gate);
  if (!Alive(r)) return EndOrderSide(rp);
  const int64_t now = NowTicks();
  bool watchQuotes = false;
  int64_t wake = s.m_oneKey ? NextOneKeyWake(r, now) : NextSlicedWake(r, now, &watchQuotes);
  wake = std::min(wake, NextFreeSlot(s));
  SetWatch(r, r.orderWatchesQuotes, watchQuotes);
  SetOrderTimer(rp, wake);
}

}  // namespace runner

namespace {

// One-key sends its next order when the interval since the last one has passed and some volume is
// neither traded nor on its way; `room` receives that volume.
bool OneKeyOrderDue(Strategy& s, int64_t* room) {
  int state = s.m_state.load();
  int64_t total = s.TotalVolume();
  int64_t traded = s.m_tradedVolume.load();
  if (traded >= total || state == kStateManualStop || state == kStatePaused || state == kStateAutoPaused) return false;
  // The dispatch holds orders over the noon break: making them now would only pile them up.
  if (InNoonBreakExclusive(NowTicks())) return false;
  *room = total - traded - UnsettledVolume(s);
  if (*room <= 0) return false;
  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  int idx = s.m_curSlice;
  if (!ValidIndex(s, idx)) return false;
  const TimeSlice& sl = s.m_slices[idx];
  if (sl.currentOrder > 1) {
    int64_t intervalMs = sl.keyOrderSeconds > 0 ? sl.keyOrderSeconds * 1000LL : kOneKeyDefaultIntervalMs;
    int64_t now = NowTicks();
    if (now < s.m_anchorTime + intervalMs * kTicksPerMs) return false;
    s.m_anchorTime = now;
  }
  return true;
}

struct NextOrder {
  int idx = 0;
  int64_t volume = 0;
  int64_t maxOrderVolume = 0;
  int marketTypeCode = 0;
};

// Under the slice lock: the current slice's next order, the last one taking the odd remainder.
// A time-sliced run also adds it to the planned volume.
bool TakeNextOrder(Strategy& s, NextOrder* next) {
  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  next->idx = s.m_curSlice;
  if (!ValidIndex(s, next->idx)) return false;
  TimeSlice& sl = s.m_slices[next->idx];
  int64_t per = s.m_oneKey ? sl.keyOrderVolume : sl.orderVolume;
  const auto draws = RunDraws(s, next->idx);
  const int64_t scheduled = ScheduledVolume(sl.volumeToSend, sl.orderCount, sl.currentOrder, per, draws ? &*draws : nullptr);
  if (!s.m_oneKey) s.m_plannedVolume += scheduled;
  next->volume = scheduled;
  next->maxOrderVolume = sl.maxOrderVolume;
  next->marketTypeCode = SliceMarketTypeCode(s, sl);
  return true;
}

// Prices and posts the order; without a price (or volume) a time-sliced run carries the volume
// over to its next order.
void SendNextOrder(Strategy& s, RunnerEnv env, bool credit, const NextOrder& next) {
  const int64_t volume = next.volume;
  StrategyOrderMsg msg;
  msg.sliceIndex = next.idx;
  msg.runNumber = s.m_startCount.load();
  msg.direction = s.m_direction;
  msg.volume = static_cast<int32_t>(volume);
  msg.exchange = OrderExchangeOfCode(s.m_code);
  msg.code = s.m_code.size() > 2 ? s.m_code.substr(2) : s.m_code;
  msg.quote = QuoteCopy(s, env);

  double price = 0;
  if (volume > 0 && PriceForStrategy(s, env, next.idx, msg.quote, &price)) {
    msg.price = price;
    msg.strategyText = Id(s);
    s.m_orderedVolume += volume;
    int32_t last = 0;
    std::vector<int64_t> parts = OrderParts(volume, next.maxOrderVolume, true);
    QueueOrderParts(s, env, msg, parts, next.marketTypeCode, &last);
    NoteOrdersPosted(s, NowTicks(), parts.size());
    NoteScheduledPosted(s, NowTicks());
    if (!credit) {
      // The line's eleven prices are formatted by the log's writer, not in the middle of a burst
      // of decisions.
      LogStampedLater(",[策略" + msg.strategyText + "]",
                      [direction = msg.direction, exchange = msg.exchange, code = msg.code, price, last,
                       quote = OrderLineQuoteOf(msg.quote), chase = msg.chaseNumber](std::string& line) {
                        line += direction == '0' ? "买入委托," : "卖出委托,";
                        line += MarketCodeText(exchange, code) + "," + CutThree(price + 0.0001) + "," +
                                std::to_string(last) + "," + LetterAndQuoteText(quote, false) + ",";
                        line += chase < 1 ? std::string("报单发送成功") : ",报单发送成功:" + std::to_string(chase);
                      });
    }
  } else if (!s.m_oneKey) {
    s.m_offsetNumber += volume;
  }
}

// A capped strategy takes the market's volume at the start of its slice, on the first pass at or
// after it (the pass that the slice's start wakes).
void NoteCapSliceStart(Strategy& s, RunnerEnv env) {
  if (s.m_participationCap.load() <= 0) return;
  int idx;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    idx = s.m_curSlice;
    if (!ValidIndex(s, idx) || SecondOfDay(NowTicks()) < SecondOfDay(s.m_slices[idx].start)) return;
  }
  if (s.m_capSlice.load() != idx) TrackCapSlice(s, idx, QuoteCopy(s, env).m_volume);
}

}  // namespace

void OrderStep(Strategy& s, RunnerEnv env, GateState* gate) {
  bool credit = env.services->CreditMode();
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    if (!ValidIndex(s, s.m_curSlice)) return;
  }
  int64_t oneKeyRoom = 0;  // one-key: volume neither traded nor on its way
  if (s.m_oneKey) {
    if (!OneKeyOrderDue(s, &oneKeyRoom)) return;
  } else {
    const DueResult due = DueTest(s, env, gate);
    NoteCapSliceStart(s, env);
    if (due != DueResult::kYes) return;
    // Ten scheduled orders in the last second: the next one waits for its slot.
    if (NextScheduledSlot(s, NowTicks()) > NowTicks()) return;
  }

  int64_t dueAt = 0;  // the benchmark trace's measure of a scheduled order
  if (!s.m_oneKey && decision_trace::Enabled()) {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    if (ValidIndex(s, s.m_curSlice)) {
      const TimeSlice& sl = s.m_slices[s.m_curSlice];
      const auto draws = RunDraws(s, s.m_curSlice);
      dueAt = DueTarget(s.m_anchorTime, sl.end, sl.orderCount, sl.currentOrder, NowTicks(), draws ? &*draws : nullptr);
    }
  }
  NextOrder next;
  if (!TakeNextOrder(s, &next)) return;
  next.volume += CarryOffset(s.m_offsetNumber, s.m_lotSize, s.m_fullOffset);
  // One-key never sends more than what is neither traded nor on its way. The room already counts
  // every share that failed, so what is above it is not owed and does not go to the offset.
  if (s.m_oneKey && next.volume > oneKeyRoom) next.volume = oneKeyRoom;
  if (!s.m_oneKey && s.m_participationCap.load() > 0) {
    next.volume = ApplyParticipationCap(s, next.idx, QuoteCopy(s, env).m_volume, OwnVolumeInSlice(s, next.idx, credit),
                                        next.volume);
  }
  SendNextOrder(s, env, credit, next);
  if (dueAt != 0) decision_trace::Decision(s.m_strategyId, dueAt, NowTicks());

  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  int cur = s.m_curSlice;
  if (ValidIndex(s, cur)) ++s.m_slices[cur].currentOrder;
}

}  // namespace twap
