// The cancel side of a run: the cancel check of overdue orders, cancel all, refused cancels, and
// the remainder of a cancelled order (carried to the offset or placed again).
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

constexpr int kSummaryDelayMs = 1500;

constexpr int32_t kMaxUnfilledReplaces = 10;

}  // namespace

namespace runner {

void CancelSide(const RunPtr& rp) {
  StrategyRun& r = *rp;
  TWAP_CHECK_SEQUENCE(r.sequence);
  if (r.cancelSideDone) return;
  if (!Alive(r)) {
    // The summary follows a moment after the run ended, whatever starts meanwhile.
    r.cancelSideDone = true;
    SetWatch(r, r.cancelWatchesQuotes, false);
    SetRunTimer(rp, &StrategyRun::cancelTimer, [](const RunPtr& ended) { EndRun(*ended); },
                NowTicks() + kSummaryDelayMs * kTicksPerMs);
    return;
  }
  const int64_t now = NowTicks();
  // Nothing is cancelled over the noon break: the check looks again when it ends.
  if (InNoonBreakExclusive(now)) return SetCancelTimer(rp, SameDayAt(now, 13, 0, 0));
  CancelOutlook outlook;
  CancelCheck(*r.strategy, r.env, &r.defaultCancelLogged, &outlook);
  SetWatch(r, r.cancelWatchesQuotes, outlook.waitsForQuote);
  SetCancelTimer(rp, outlook.nextDeadline);
}

}  // namespace runner

namespace {

// The cancel time of the orders of slice `idx` and its price type; an invalid time is logged once
// and the default taken.
int SliceCancelSeconds(const Strategy& s, const TimeSlice& sl, int idx, bool* defaultLogged, std::string* priceType) {
  int raw = s.m_oneKey ? sl.keyCancelSeconds : sl.cancelSeconds;
  if (raw <= 0 && defaultLogged != nullptr && !*defaultLogged) {
    Log(s, ",时间片" + std::to_string(idx + 1) + "撤单时间" + std::to_string(raw) + "秒无效,按默认5秒撤单");
    *defaultLogged = true;
  }
  *priceType = s.m_oneKey ? sl.keyPriceTypeName : sl.priceTypeName;
  return EffectiveCancelSeconds(raw);
}

// Whether an overdue order still stands at the price its slice would give it now: it is left
// alone, and only a new quote can change that.
bool AtTargetPrice(const Strategy& s, RunnerEnv env, const TimeSlice& sl, const std::string& priceType,
                   double orderPrice) {
  PricingRequest r;
  r.quote = LevelsOf(QuoteCopy(s, env));
  r.priceType = priceType;
  r.orderPrice = sl.orderPrice;
  r.optimizeMode = sl.optimizeMode;
  r.optimizeValue = sl.optimizeValue;
  r.connect = s.m_code.size() > 2 && s.m_code[2] == 'H';
  r.tickSize = s.m_tickSize;
  double target = 0;
  return TargetPrice(r, &target) && std::fabs(orderPrice - target) < 0.00001;
}

}  // namespace

void CancelCheck(Strategy& s, RunnerEnv env, bool* defaultLogged, CancelOutlook* outlook) {
  bool credit = env.services->CreditMode();
  std::map<int32_t, SliceOrderBook> live;
  {
    std::lock_guard<std::mutex> lock(s.m_orderBookMutex);
    live = LiveBook(s, credit);
  }
  if (live.empty()) return;
  std::map<std::string, std::string> sent;
  {
    std::lock_guard<std::mutex> lock(s.m_sentTimeLock);
    sent = s.m_orderSentTime;
  }
  std::vector<TimeSlice> slices = s.CopySlices();
  int64_t now = NowTicks();
  bool keepOrdersAtTarget = env.services->KeepsOrdersAtTarget();
  for (const auto& [idx, orders] : live) {
    bool valid = idx >= 0 && idx < static_cast<int>(slices.size());
    if (!s.m_oneKey && valid && slices[idx].cancelType == kCancelManual) continue;
    int limit = kDefaultCancelSeconds;
    std::string priceType;
    if (valid) limit = SliceCancelSeconds(s, slices[idx], idx, defaultLogged, &priceType);
    for (const auto& [key, order] : orders) {
      auto it = sent.find(key);
      if (it == sent.end()) continue;
      int secs = ParseClockText(it->second);
      if (secs < 0) continue;
      int64_t sentAt = TodayAt(secs / 3600, secs / 60 % 60, secs % 60);
      if (!IsCancelOverdue(now, sentAt, limit)) {
        if (outlook != nullptr) outlook->nextDeadline = std::min(outlook->nextDeadline, CancelDeadline(sentAt, limit));
        continue;
      }
      if (keepOrdersAtTarget && valid && priceType != kPriceNameMarket && s.m_quote.load() != nullptr &&
          AtTargetPrice(s, env, slices[idx], priceType, order.m_price)) {
        if (outlook != nullptr) outlook->waitsForQuote = true;
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(s.m_cancelLock);
        if (s.m_cancelRequested.count(key) != 0) continue;
        s.m_cancelRequested[key] = order;
      }
      if (env.dispatch != nullptr) env.dispatch->QueueCancel(MakeCancelRequest(order, s.m_strategyId));
    }
  }
}

namespace {

// Sends one cancel directly through the services and logs it as cancel all does.
void SendCancelOf(const OrderRecord& o, RunnerEnv env) {
  CancelRecord c = CancelOf(o);
  int rc = env.services->SendCancel(c);
  std::string remark(RawOf(o.m_remark));
  std::string line = ",";
  if (!remark.empty()) line += "[策略" + remark + "]";
  line += "撤单," + MarketCodeText(o.m_exchange, std::string(RawOf(o.m_code))) + "," + CutThree(o.m_price) + "," +
          (rc >= 0 ? "发送撤单成功," : "发送撤单失败,") + std::to_string(o.m_orderRef) + "," +
          std::string(RawOf(o.m_orderSysId));
  LogStamped(line);
}

}  // namespace

void CancelAll(Strategy& s, RunnerEnv env) {
  bool credit = env.services->CreditMode();
  std::map<int32_t, SliceOrderBook> live;
  {
    std::lock_guard<std::mutex> lock(s.m_orderBookMutex);
    live = LiveBook(s, credit);
  }
  std::vector<TimeSlice> slices = s.CopySlices();
  bool manualLeft = false;
  for (const auto& [idx, orders] : live) {
    // Orders of a slice cancelled by hand stay for the user; every other slice is cancelled, also
    // those after it.
    if (idx >= 0 && idx < static_cast<int>(slices.size()) && slices[idx].cancelType == kCancelManual) {
      manualLeft = manualLeft || !orders.empty();
      continue;
    }
    for (const auto& [key, o] : orders) SendCancelOf(o, env);
  }
  if (!manualLeft) s.m_offsetNumber = 0;
}

void CancelRefused(Strategy& s, const std::string& key, const RunnerEnv& env) {
  {
    std::lock_guard<std::mutex> lock(s.m_cancelLock);
    s.m_cancelRequested.erase(key);
  }
  // The cancel time counts again from the refusal: the cancel check reads it from the send time.
  {
    std::lock_guard<std::mutex> lock(s.m_sentTimeLock);
    auto it = s.m_orderSentTime.find(key);
    if (it != s.m_orderSentTime.end()) it->second = NowText("%H:%M:%S");
  }
  WakeRun(s, env, kWakeCancelCheck);
}

void ReplacedOrderEnded(Strategy& s, bool traded, RunnerEnv env) {
  // The count is the current run's (a new run starts it at nothing).
  RunBook::RunPtr rp = env.runs != nullptr ? env.runs->Current(s) : nullptr;
  if (!rp || rp->run != s.m_startCount.load()) return;
  if (traded) {
    rp->unfilledReplaces = 0;
    return;
  }
  int32_t n = ++rp->unfilledReplaces;
  if (n < kMaxUnfilledReplaces || s.m_state.load() != kStateRunning) return;
  rp->unfilledReplaces = 0;
  Log(s, StrFormat(",补单连续%d笔未成交,暂停策略", n));
  PostStrategyTip(
      s, LoadText(kTextStrategyPrefix) + s.m_code + StrFormat(LoadText(kTextReplacesUnfilledPause).c_str(), n));
  Stop(s, kStatePaused, env);
}

void CancelLateOrder(Strategy& s, const OrderRecord& order, int32_t idx, RunnerEnv env) {
  int state = s.m_state.load();
  if (state != kStateStopped && state != kStateFinished && state != kStateManualStop && state != kStatePaused) return;
  {
    // Cancel all leaves the orders of a slice cancelled by hand: so does this.
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    if (ValidIndex(s, idx) && s.m_slices[idx].cancelType == kCancelManual) return;
  }
  SendCancelOf(order, env);
}

void CancelledRemainder(Strategy& s, OrderRecord& order, int32_t idx, int64_t run, RunnerEnv env) {
  bool valid;
  int cancelType = 0;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    valid = ValidIndex(s, idx);
    if (valid) cancelType = s.m_slices[idx].cancelType;
  }
  std::string key = OrderKeyOf(order);
  if (valid && cancelType != kCancelFullAuto && !s.m_oneKey) {
    Log(s, ",已撤单不补单,KEY" + key + ",时间片" + std::to_string(idx));
    return;
  }
  if (run != s.m_startCount.load()) return;
  bool credit = env.services->CreditMode();
  int32_t lot = kDefaultLot;
  SecurityRecord rec{};
  if (FindSecurityOf(s, env, &rec)) {
    bool star = credit ? rec.m_securityType == 'i' : rec.m_securityType == '*';
    int32_t v = star ? rec.m_minStarVolume : rec.m_lot;
    if (v > 0) lot = v;
  }
  int64_t rest = static_cast<int64_t>(order.m_volume) - order.m_tradedVolume;
  if (rest < lot) {
    if (rest > 0) s.m_offsetNumber += rest;
    return;
  }
  if (order.m_userInt == 0) order.m_userInt = order.m_requestId;
  if (s.m_state.load() != kStateRunning) return;  // nothing is placed or carried while not running
  RemainderPlan plan = PlanRemainder(rest, lot, s.m_fullOffset);
  s.m_offsetNumber += plan.toOffset;

  HeldReplace replace{order, idx, run, plan.replaceVolume};
  bool held = false;
  {
    // A re-place takes an order slot of its strategy like any order; without one it waits (behind
    // any re-place already waiting) for the runner to place it when a slot is free.
    std::lock_guard<std::mutex> lock(s.m_replaceLock);
    if (!s.m_heldReplaces.empty() || !TakeOrderSlotLocked(s, NowTicks())) {
      s.m_heldReplaces.push_back(std::move(replace));
      held = true;
    }
  }
  if (held) {
    WakeRun(s, env, kWakeOrderPass);
    return;
  }
  PlaceRemainder(s, env, replace);
}

}  // namespace twap
