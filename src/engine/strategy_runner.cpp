#include "engine/strategy_runner.h"

#include <algorithm>
#include <cstring>
#include <cmath>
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
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

namespace {

constexpr int kAutoCloseSeconds = 10;
constexpr int kNoSliceWaitMs = 500;
constexpr int kSummaryDelayMs = 1500;
// A one-key run without room (everything traded or on its way) is woken by the reports; it also
// looks again after this long.
constexpr int kOneKeyRoomRecheckMs = 1000;
constexpr int32_t kMaxUnfilledReplaces = 10;
constexpr int64_t kOneKeyDefaultIntervalMs = 5000;
// While a snapshot is missing the run asks for the subscription again once a second (a quote of
// the code wakes it at once), so a strategy started before the open does not flood the market data
// session.
constexpr int kResubscribeMs = 1000;

std::string TimeText(int64_t t) { return FormatLocal(t, "%H:%M:%S"); }
std::string Id(const Strategy& s) { return std::to_string(s.m_strategyId); }

void Log(const Strategy& s, const std::string& rest) { LogStamped(StrategyTag(s) + rest); }

int64_t RebaseToToday(int64_t t) {
  LocalTime lt = ToLocal(t);
  return TodayAt(lt.hour, lt.minute, lt.second);
}

bool ValidIndex(const Strategy& s, int idx) { return idx >= 0 && idx < static_cast<int>(s.m_slices.size()); }

std::map<int32_t, SliceOrderBook>& LiveBook(Strategy& s, bool credit) { return credit ? s.m_liveOrdersCredit : s.m_liveOrders; }

bool FindSecurityOf(const Strategy& s, RunnerEnv env, SecurityRecord* rec) {
  return env.services->FindSecurity(CodeKeyOfStrategyCode(s.m_code), env.services->CreditMode(), rec);
}

// Largest order volume of a slice and the lot rules of the security (one per strategy).
void ApplySecurity(Strategy& s, TimeSlice& slice, const std::string& priceType, const SecurityRecord* rec) {
  const SliceLimits limits = SliceLimitsFor(slice.direction, priceType, rec);
  slice.maxOrderVolume = limits.maxOrderVolume;
  if (rec == nullptr) return;
  s.m_fullOffset = limits.fullOffset;
  s.m_lotSize = limits.lotSize;
}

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

PriceLevels LevelsOf(const QuoteSnapshot& q) {
  PriceLevels l;
  l.hasCode = q.m_code[0] != 0;
  l.last = q.m_lastPrice;
  for (int i = 0; i < 5; ++i) {
    l.bid[i] = BidPrice(q, i + 1);
    l.ask[i] = AskPrice(q, i + 1);
  }
  l.upper = q.m_upperLimitPrice;
  l.lower = q.m_lowerLimitPrice;
  return l;
}

QuoteSnapshot QuoteCopy(const Strategy& s, RunnerEnv env) {
  const QuoteSnapshot* live = s.m_quote.load();
  if (live == nullptr) return QuoteSnapshot{};
  return env.services->CopyQuote(live);
}

void EmitTip(Strategy& s, const PricingTip& tip) {
  std::string text = ShortStamp() + LoadText(kTextStrategyPrefix) + s.m_code + LoadText(tip.textId);
  if (tip.once) {
    if (!s.LastTip().empty()) return;
    s.SetLastTip(text);
  }
  s.ParentWnd().Post(Message::WithPayload(UM_ADD_TIP, text));
}

// Builds the pricing request from slice `sliceIndex` (the current slice when it designates none) and
// prices the order. On success the letter is written into the quote copy's phase character and the
// last good price kept.
// During continuous trading a quotation older than StaleQuoteSeconds is not priced on: the order's
// volume waits for the next order, and the strategy says so once until a fresh quotation comes.
bool QuoteTooOld(Strategy& s, RunnerEnv env, const QuoteSnapshot& quote) {
  if (env.limits == nullptr || !env.limits->staleQuoteSeconds) return false;
  const std::string quotedText(RawOf(quote.m_updateTime));
  const int quoted = ParseClockText(quotedText);
  const int now = SecondOfDay(NowTicks());
  const bool continuous = (now >= 9 * 3600 + 30 * 60 && now < 11 * 3600 + 30 * 60) || (now >= 13 * 3600 && now < 14 * 3600 + 57 * 60);
  const int age = now - quoted;
  if (quoted < 0 || !continuous || age <= *env.limits->staleQuoteSeconds) {
    s.m_staleQuoteNoted = false;
    return false;
  }
  if (!s.m_staleQuoteNoted.exchange(true)) {
    const std::string why = StrFormat(LoadText(kTextRiskStaleQuote).c_str(), quotedText.c_str(), age,
                                      *env.limits->staleQuoteSeconds);
    Log(s, "," + LoadText(kTextRiskTip) + why);
    PostStrategyTip(s, LoadText(kTextStrategyPrefix) + s.m_code + "," + LoadText(kTextRiskTip) + why);
  }
  return true;
}

bool PriceForStrategy(Strategy& s, RunnerEnv env, int sliceIndex, QuoteSnapshot& quote, double* price) {
  if (QuoteTooOld(s, env, quote)) return false;
  PricingRequest r;
  {
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    int idx = ValidIndex(s, sliceIndex) ? sliceIndex : s.m_curSlice.load();
    if (!ValidIndex(s, idx)) return false;
    const TimeSlice& sl = s.m_slices[idx];
    r.priceType = s.m_oneKey ? sl.keyPriceTypeName : sl.priceTypeName;
    r.orderPrice = sl.orderPrice;
    r.optimizeMode = sl.optimizeMode;
    r.optimizeValue = sl.optimizeValue;
    r.limitPrice = sl.limitPrice;
    r.orderCount = sl.orderCount;
    r.currentOrder = sl.currentOrder;
  }
  r.quote = LevelsOf(quote);
  r.direction = s.m_direction;
  r.creditMode = env.services->CreditMode();
  r.connect = s.m_code.size() > 2 && s.m_code[2] == 'H';
  r.tickSize = s.m_tickSize;
  r.lastGoodPrice = s.m_lastGoodPrice.load();
  std::vector<PriceStepRow> steps;
  if (r.connect && r.optimizeMode == 0 && static_cast<int>(r.optimizeValue) != 0) {
    SecurityRecord rec{};
    char kind = FindSecurityOf(s, env, &rec) ? rec.m_securityType : 0;
    steps = env.services->PriceSteps(PriceStepTableKey(kind));
    if (!steps.empty()) r.steps = &steps;
  }
  PricingResult res = PriceOrder(r, *env.badQuotes);
  for (const auto& line : res.logs) Log(s, line);
  for (const auto& tip : res.tips) EmitTip(s, tip);
  if (!res.ok) return false;
  if (!res.usedLastGoodPrice) s.m_lastGoodPrice = res.price;
  if (res.letter != 0) quote.m_tradingPhase = res.letter;
  *price = res.price;
  return true;
}

// Orders a strategy may post in one second, scheduled and re-placed together.
constexpr size_t kMaxOrdersPerSecond = 5;

// Forgets post times older than one second; the caller holds m_replaceLock.
void TrimRecentOrders(Strategy& s, int64_t now) {
  while (!s.m_recentOrders.empty() && s.m_recentOrders.front() <= now - kTicksPerSecond) s.m_recentOrders.pop_front();
}

// Records `count` orders posted at `now`.
void NoteOrdersPosted(Strategy& s, int64_t now, size_t count) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  TrimRecentOrders(s, now);
  s.m_recentOrders.insert(s.m_recentOrders.end(), count, now);
}

// Scheduled orders a strategy may post in one second: a run that is behind its schedule catches up
// at this pace, not all at once.
constexpr size_t kMaxScheduledPerSecond = 10;

// The earliest moment from `now` at which the strategy may post a scheduled order.
int64_t NextScheduledSlot(Strategy& s, int64_t now) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  while (!s.m_recentScheduled.empty() && s.m_recentScheduled.front() <= now - kTicksPerSecond) {
    s.m_recentScheduled.pop_front();
  }
  if (s.m_recentScheduled.size() < kMaxScheduledPerSecond) return now;
  return s.m_recentScheduled[s.m_recentScheduled.size() - kMaxScheduledPerSecond] + kTicksPerSecond;
}

void NoteScheduledPosted(Strategy& s, int64_t now) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  s.m_recentScheduled.push_back(now);
}

// Takes one order slot when the last second leaves one free; the caller holds m_replaceLock.
bool TakeOrderSlotLocked(Strategy& s, int64_t now) {
  TrimRecentOrders(s, now);
  if (s.m_recentOrders.size() >= kMaxOrdersPerSecond) return false;
  s.m_recentOrders.push_back(now);
  return true;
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
          s.m_gatePrice = latest;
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

// Puts a new run on the engine's sequence (defined with the run's passes below).
void BeginRun(const std::shared_ptr<Strategy>& sp, RunnerEnv env, int64_t run);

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

bool Start(const std::shared_ptr<Strategy>& sp, const WindowHandle& mainWindow, RunnerEnv env,
           const EarlierExecutions* continueFrom) {
  Strategy& s = *sp;
  if (mainWindow) s.SetParentWnd(mainWindow);  // tips of a start that finishes at once go somewhere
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
  int prev = s.m_state.load();
  if (!InitParameters(s, env, continueFrom)) {
    LogStamped("[策略" + Id(s) + "]" + s.m_code + (s.m_oneKey ? ";一键撤补策略初始化参数失败！" : ";策略初始化参数失败！"));
    return false;
  }
  Log(s, s.m_oneKey ? ";一键撤补策略初始化参数成功！" : ";策略初始化参数成功！");
  s.m_unfilledReplaces = 0;
  s.m_endedShortBy = 0;
  if (prev != kStatePaused && prev != kStateAutoPaused) {
    s.m_refusedOrders = 0;
    NoteSlicesOverAtStart(s);
  }
  ++s.m_startCount;
  BeginChildOrderRun(s, s.m_startCount.load());
  if (prev == kStateNeverStarted) {
    ++s.m_pauseSeq;
    ++s.m_stopSeq;
  } else if (prev == kStateManualStop) {
    ++s.m_stopSeq;
  } else if (prev == kStatePaused || prev == kStateAutoPaused) {
    ++s.m_pauseSeq;
  }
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
  s.m_loopSleepMs = 100;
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
      std::lock_guard<std::recursive_mutex> lock(s.m_orderBookMutex);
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
        std::lock_guard<std::recursive_mutex> lock(s.m_orderBookMutex);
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
  WakeRun(s);
}

// One run of a strategy on the engine's sequence. Only the sequence's tasks touch the plain
// fields; WakeRun (any thread) uses the atomics.
struct StrategyRun {
  std::shared_ptr<Strategy> strategy;
  RunnerEnv env;
  int64_t run = 0;
  GateState gate;
  bool quoteReady = false;       // the code's snapshot has been found
  int64_t lastSubscribe = INT64_MIN;  // when the subscription was last asked for
  bool defaultCancelLogged = false;
  bool orderSideDone = false;    // the order pass has seen the run end
  bool cancelSideDone = false;   // the cancel check has seen the run end (the summary follows)
  bool ended = false;            // summary written, the run no longer counts
  EventSequence::TimerId orderTimer = 0;
  EventSequence::TimerId cancelTimer = 0;
  std::atomic<int> wakesQueued{0};  // the passes a posted wake will run (kWake... bits)
  std::atomic<bool> orderWatchesQuotes{false};
  std::atomic<bool> cancelWatchesQuotes{false};
};

namespace {

using RunPtr = std::shared_ptr<StrategyRun>;

bool Alive(const StrategyRun& r) {
  const Strategy& s = *r.strategy;
  return s.m_state.load() == kStateRunning && s.m_startCount.load() == r.run;
}

// The start of the second `ticks` falls in (the slice times compare whole seconds of the day).
int64_t SecondStart(int64_t ticks) { return ticks - ((ticks % kTicksPerSecond) + kTicksPerSecond) % kTicksPerSecond; }

void OrderPass(const RunPtr& rp);
void CancelSide(const RunPtr& rp);

// The windows see what a piece of the run changed once the work due at the moment has run.
void NotePicture(const StrategyRun& r) {
  if (r.env.pictures != nullptr) r.env.pictures->Note(r.strategy);
}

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
  if (r.ended) return;
  r.ended = true;
  Strategy& s = *r.strategy;
  std::vector<std::string> lines;
  if (!s.TakeRunSummary(r.run, &lines)) lines = RunSummaryLines(s);
  for (const auto& l : lines) Log(s, l);
  NoteEndedShort(s);
  // Whoever waits for the runs to end reads the strategy's final figures from its picture.
  s.PublishPicture();
  {
    std::lock_guard<std::mutex> lock(s.m_runLock);
    if (s.m_run.get() == &r) s.m_run.reset();
  }
  if (r.env.activeRuns != nullptr) --*r.env.activeRuns;
}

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
  s.m_gatePrice = r.gate.price;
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
  s.m_gatePrice = gate.price;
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

// A re-place waiting for an order slot: the moment the oldest order of the last second leaves it.
int64_t NextFreeSlot(Strategy& s) {
  std::lock_guard<std::mutex> lock(s.m_replaceLock);
  if (s.m_heldReplaces.empty()) return INT64_MAX;
  if (s.m_recentOrders.size() < kMaxOrdersPerSecond) return NowTicks();
  return s.m_recentOrders.front() + kTicksPerSecond;
}

void OrderPass(const RunPtr& rp) {
  StrategyRun& r = *rp;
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

void CancelSide(const RunPtr& rp) {
  StrategyRun& r = *rp;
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

// The passes named (kWake... bits) of a run, now.
void RunPassesNow(const RunPtr& rp, int passes) {
  if ((passes & kWakeOrderPass) != 0) OrderPass(rp);
  if ((passes & kWakeCancelCheck) != 0) CancelSide(rp);
}

RunPtr CurrentRun(Strategy& s) {
  std::lock_guard<std::mutex> lock(s.m_runLock);
  return s.m_run;
}

// Puts a new run of `sp` on the engine's sequence; a run still under way (its summary pending) is
// woken so that it ends.
void BeginRun(const std::shared_ptr<Strategy>& sp, RunnerEnv env, int64_t run) {
  auto rp = std::make_shared<StrategyRun>();
  rp->strategy = sp;
  rp->env = env;
  rp->run = run;
  RunPtr previous;
  {
    std::lock_guard<std::mutex> lock(sp->m_runLock);
    previous = std::move(sp->m_run);
    sp->m_run = rp;
  }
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

}  // namespace

void WakeRun(Strategy& s, int passes) {
  RunPtr rp = CurrentRun(s);
  if (!rp || rp->env.engine == nullptr) return;
  // One posted wake at a time runs whatever was asked until it runs.
  if (rp->wakesQueued.fetch_or(passes) != 0) return;
  rp->env.engine->Post([rp] {
    RunPassesNow(rp, rp->wakesQueued.exchange(0));
    NotePicture(*rp);
  });
}

bool WatchesQuotes(const Strategy& s) {
  std::lock_guard<std::mutex> lock(s.m_runLock);
  return s.m_run && (s.m_run->orderWatchesQuotes.load() || s.m_run->cancelWatchesQuotes.load());
}

void EndStoppedRun(Strategy& s) {
  RunPtr rp = CurrentRun(s);
  if (rp && !Alive(*rp)) EndRun(*rp);
}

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

void CancelCheck(Strategy& s, RunnerEnv env, bool* defaultLogged, CancelOutlook* outlook) {
  bool credit = env.services->CreditMode();
  std::map<int32_t, SliceOrderBook> live;
  {
    std::lock_guard<std::recursive_mutex> lock(s.m_orderBookMutex);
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
  bool rightHQ = env.services->IsRightHQ();
  for (const auto& [idx, orders] : live) {
    bool valid = idx >= 0 && idx < static_cast<int>(slices.size());
    if (!s.m_oneKey && valid && slices[idx].cancelType == kCancelManual) continue;
    int limit = kDefaultCancelSeconds;
    std::string priceType;
    if (valid) {
      int raw = s.m_oneKey ? slices[idx].keyCancelSeconds : slices[idx].cancelSeconds;
      if (raw <= 0 && defaultLogged != nullptr && !*defaultLogged) {
        Log(s, ",时间片" + std::to_string(idx + 1) + "撤单时间" + std::to_string(raw) + "秒无效,按默认5秒撤单");
        *defaultLogged = true;
      }
      limit = EffectiveCancelSeconds(raw);
      priceType = s.m_oneKey ? slices[idx].keyPriceTypeName : slices[idx].priceTypeName;
    }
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
      if (rightHQ && valid && priceType != kPriceNameMarket && s.m_quote.load() != nullptr) {
        PricingRequest r;
        r.quote = LevelsOf(QuoteCopy(s, env));
        r.priceType = priceType;
        r.orderPrice = slices[idx].orderPrice;
        r.optimizeMode = slices[idx].optimizeMode;
        r.optimizeValue = slices[idx].optimizeValue;
        r.connect = s.m_code.size() > 2 && s.m_code[2] == 'H';
        r.tickSize = s.m_tickSize;
        double target = 0;
        if (TargetPrice(r, &target) && std::fabs(order.m_price - target) < 0.00001) {
          if (outlook != nullptr) outlook->waitsForQuote = true;
          continue;
        }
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
    std::lock_guard<std::recursive_mutex> lock(s.m_orderBookMutex);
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

void CancelRefused(Strategy& s, const std::string& key) {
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
  WakeRun(s, kWakeCancelCheck);
}

void ReplacedOrderEnded(Strategy& s, bool traded, RunnerEnv env) {
  if (traded) {
    s.m_unfilledReplaces = 0;
    return;
  }
  int32_t n = ++s.m_unfilledReplaces;
  if (n < kMaxUnfilledReplaces || s.m_state.load() != kStateRunning) return;
  s.m_unfilledReplaces = 0;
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
    WakeRun(s, kWakeOrderPass);
    return;
  }
  PlaceRemainder(s, env, replace);
}

}  // namespace twap
