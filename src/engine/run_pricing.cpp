// The prices of a run's orders: the pricing request from the slice, stale quotations, and the tips
// the pricing gives.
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

}  // namespace runner

namespace {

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

}  // namespace

namespace runner {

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

}  // namespace runner

}  // namespace twap
