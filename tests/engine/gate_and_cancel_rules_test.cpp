// The rising-candle gate's three outcomes, and the cancel-time and remainder rules.
#include <gtest/gtest.h>

#include "engine/cancel_rules.h"
#include "engine/rising_gate.h"
#include "platform/clock.h"

namespace twap {
namespace {

// Every time in these tests falls on one fixed day, so only the clock fields matter.
int64_t At(int h, int m, int s) { return FromLocal(2026, 12, 14, h, m, s); }

// The calls share one GateState, so each outcome depends on those before it: watch, judge once at
// 60 s, then compare later prices with the judged close.
TEST(RisingGateTest, RisingFirstMinuteHoldsThenStopsAboveItsClose) {
  GateState s;
  s.price = 10.00;
  int64_t anchor = At(10, 0, 0);
  // At 59 s the minute is still open, so 10.10 against 10.00 decides nothing yet.
  EXPECT_EQ(EvaluateRisingGate(s, anchor, At(10, 0, 59), 10.10).action, GateAction::kGoOn)
      << "orders go on while the minute is watched";
  GateResult judged = EvaluateRisingGate(s, anchor, At(10, 1, 0), 10.05);
  EXPECT_EQ(judged.action, GateAction::kSkip);
  EXPECT_EQ(judged.event, GateEvent::kRisingPause);
  EXPECT_DOUBLE_EQ(judged.before, 10.00);
  EXPECT_DOUBLE_EQ(judged.after, 10.05);
  EXPECT_EQ(EvaluateRisingGate(s, anchor, At(10, 2, 0), 10.05).action, GateAction::kSkip)
      << "equal to the close keeps waiting";
  // 10.050005 is only 0.000005 above the close of 10.05, too little to count as a rise.
  EXPECT_EQ(EvaluateRisingGate(s, anchor, At(10, 2, 0), 10.050005).action, GateAction::kSkip)
      << "within the tolerance";
  // The event reports the first minute's close, 10.05, as the price before, not the opening 10.00.
  GateResult stop = EvaluateRisingGate(s, anchor, At(10, 3, 0), 10.06);
  EXPECT_EQ(stop.action, GateAction::kStop);
  EXPECT_EQ(stop.event, GateEvent::kAboveClose);
  EXPECT_DOUBLE_EQ(stop.before, 10.05);
}

TEST(RisingGateTest, FallingFirstMinuteLetsOrdersGoOn) {
  GateState s;
  s.price = 10.00;
  GateResult judged = EvaluateRisingGate(s, At(10, 0, 0), At(10, 1, 0), 9.98);
  EXPECT_EQ(judged.action, GateAction::kGoOn);
  EXPECT_EQ(judged.event, GateEvent::kNotRising);
  // Even a doubled price changes nothing, because the falling verdict stays in the state.
  EXPECT_EQ(EvaluateRisingGate(s, At(10, 0, 0), At(10, 5, 0), 20.0).action, GateAction::kGoOn);
}

TEST(RisingGateTest, ReferenceTakenAtSliceStartWhenStartedBefore) {
  GateState s;
  s.price = 9.00;  // latest when the thread started, long before the slice
  // While refPending is set, the first price at or after the anchor replaces the old one. The 9.50
  // seen a second early is not taken. Against the stale 9.00, a close of 9.99 would count as
  // rising; against 10.00 it does not.
  s.refPending = true;
  int64_t anchor = At(10, 0, 0);
  EXPECT_EQ(EvaluateRisingGate(s, anchor, At(9, 59, 59), 9.50).action, GateAction::kGoOn);
  EvaluateRisingGate(s, anchor, At(10, 0, 0), 10.00);
  EXPECT_DOUBLE_EQ(s.price, 10.00);
  EXPECT_EQ(EvaluateRisingGate(s, anchor, At(10, 1, 0), 9.99).event, GateEvent::kNotRising);
}

TEST(CancelRulesTest, OverdueAfterTheCancelTimeNotAtIt) {
  int64_t sent = At(10, 0, 0);
  EXPECT_FALSE(IsCancelOverdue(At(10, 0, 30), sent, 30));
  // Exactly 30 s is still in time; one millisecond more is overdue.
  EXPECT_TRUE(IsCancelOverdue(At(10, 0, 30) + kTicksPerMs, sent, 30));
  EXPECT_EQ(EffectiveCancelSeconds(0), 5);
  EXPECT_EQ(EffectiveCancelSeconds(-3), 5);
  EXPECT_EQ(EffectiveCancelSeconds(30), 30);
}

TEST(CancelRulesTest, RemainderPlans) {
  // In every case volume plus offset equals rest, so no share is lost or sent twice.
  struct Case {
    const char* name;
    int64_t rest;
    int32_t lot;
    bool full;
    bool replace;
    int64_t volume, offset;
  } cases[] = {
      {"250 by lots of 100", 250, 100, false, true, 200, 50},
      {"80 below a lot", 80, 100, false, false, 0, 80},
      {"STAR full offset 250", 250, 200, true, true, 250, 0},
      {"STAR below the minimum", 150, 200, true, false, 0, 150},
      {"exact lots", 300, 100, false, true, 300, 0},
  };
  for (const auto& c : cases) {
    RemainderPlan p = PlanRemainder(c.rest, c.lot, c.full);
    EXPECT_EQ(p.replace, c.replace) << c.name;
    EXPECT_EQ(p.replaceVolume, c.volume) << c.name;
    EXPECT_EQ(p.toOffset, c.offset) << c.name;
  }
}

}  // namespace
}  // namespace twap
