// The parameter editor's rules: add-slice checks in order with their messages, the live estimate
// and the estimate box, in-place commits per column, the save checks, and the one-key checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gateway/api/broker_records.h"
#include "platform/string_ids.h"
#include "strategy/one_key_rules.h"
#include "strategy/slice_entry_rules.h"
#include "support/strategy_test_fixture.h"

namespace twap::testing {
namespace {

// Most tests here start from a valid baseline and change as little as possible, so that a refusal
// can be put down to that change. When a new rule is added to the checks, the baseline has to
// satisfy it too, or cases about other fields start reporting the new rule's message.
class SliceEntryRulesTest : public StrategyTest {
 protected:
  // A valid entry: 09:30:00-10:00:00, buy, 卖一价, 1000 by 100, full-auto cancel after 10 s.
  SliceEntry Entry() const {
    // The numbers sit well inside the limits: 1000 / 100 gives 10 orders over 1800 s, one every
    // 180 s against the 0.2 s pace limit, and 10 s of cancel time against the minimum of 3 s. A
    // case can therefore move one field without touching another limit.
    SliceEntry e;
    e.start = At(9, 30, 0);
    e.end = At(10, 0, 0);
    e.direction = kDirBuy;
    e.priceTypeIndex = kEditorPriceAsk1;
    e.optimizeText = "+1";
    e.totalText = "1000";
    e.perOrderText = "100";
    e.cancelIndex = 0;
    e.cancelText = "10";
    return e;
  }
  // Found and lot are the two fields set here; the rest keep the defaults of SecurityFacts. A case
  // that depends on a largest order volume sets maxLimitBuy or maxMarket itself.
  static SecurityFacts Facts(int32_t lot = 100) {
    SecurityFacts f;
    f.found = true;
    f.lot = lot;
    return f;
  }
  // Both flags are set because they can differ: a record read in stock mode may give a STAR
  // product that is not marked as a STAR share. The lot stays 100, so a volume of 250 passes only
  // if the lot rule is lifted for STAR.
  static SecurityFacts StarFacts() {
    SecurityFacts f = Facts();
    f.starProduct = f.starShare = true;
    return f;
  }
};

// One change to the baseline and the result expected from CheckNewSlice. The change receives both
// the entry and the context, since a refusal may come from what was typed or from the strategy and
// security around it.
struct AddCase {
  const char* name;
  std::function<void(SliceEntry&, SliceEntryContext&)> change;
  int message;           // 0: accepted
  const char* text;      // expected text when formatted (nullptr: the plain string)
};

// The checks stop at one message, so each case must pass whatever is checked before its own rule;
// this is why some cases change several fields. The pace rule divides trading time by the number
// of orders: 09:30:00 to 09:30:01 with 1000 / 100 = 10 orders leaves 0.1 s each, under the 0.2 s
// allowed.
TEST_F(SliceEntryRulesTest, AddSliceChecksRunInOrderWithTheirMessages) {
  // The STAR cases capture this by reference, so it has to be declared before the table and
  // outlive it.
  const SecurityFacts star = StarFacts();
  const AddCase cases[] = {
      {"valid slice", [](SliceEntry&, SliceEntryContext&) {}, 0, nullptr},
      {"no current strategy", [](SliceEntry&, SliceEntryContext& c) { c.hasStrategy = false; }, kTextSelectStrategyBeforeSlice, nullptr},
      {"running strategy", [](SliceEntry&, SliceEntryContext& c) { c.running = true; }, kTextStrategyRunningNoModify, nullptr},
      {"overlaps an existing slice by one second",
       [](SliceEntry& e, SliceEntryContext&) { e.start = At(10, 59, 59); e.end = At(11, 20, 0); }, kTextSliceOverlaps, nullptr},
      {"touching the existing slice", [](SliceEntry& e, SliceEntryContext&) { e.start = At(10, 0, 0); e.end = At(10, 30, 0); },
       0, nullptr},
      {"start equals end", [](SliceEntry& e, SliceEntryContext&) { e.end = e.start; }, kTextSliceStartEqualsEnd, nullptr},
      {"inside the noon break", [](SliceEntry& e, SliceEntryContext&) { e.start = At(11, 30, 0); e.end = At(13, 0, 0); },
       kTextSliceInNoonBreak, nullptr},
      {"end before start", [](SliceEntry& e, SliceEntryContext&) { e.start = At(9, 50, 0); e.end = At(9, 40, 0); },
       kTextSliceStartAfterEnd, nullptr},
      {"stock mode without direction", [](SliceEntry& e, SliceEntryContext&) { e.direction = 0; }, kTextChooseBuyOrSell, nullptr},
      {"stock mode refuses credit buy", [](SliceEntry& e, SliceEntryContext&) { e.direction = kDirCreditBuy; }, kTextChooseBuyOrSell, nullptr},
      {"credit mode without direction",
       [](SliceEntry& e, SliceEntryContext& c) { c.creditMode = true; e.direction = 0; }, kTextChooseAnyDirection, nullptr},
      {"credit mode takes credit sell",
       [](SliceEntry& e, SliceEntryContext& c) { c.creditMode = true; e.direction = kDirCreditSell; }, 0, nullptr},
      {"direction differs from the strategy's",
       [](SliceEntry& e, SliceEntryContext&) { e.direction = kDirSell; }, kTextSliceDirectionMismatch, nullptr},
      {"connect code with ask 5", [](SliceEntry& e, SliceEntryContext& c) { c.code = "SZH00700"; e.priceTypeIndex = 1; },
       kTextConnectPriceTypesOnly, nullptr},
      {"connect code with bid 1", [](SliceEntry& e, SliceEntryContext& c) { c.code = "SZH00700"; e.priceTypeIndex = 6; },
       0, nullptr},
      {"total not digits", [](SliceEntry& e, SliceEntryContext&) { e.totalText = "10a0"; }, kTextTotalNotNumber, nullptr},
      {"total not a lot multiple", [](SliceEntry& e, SliceEntryContext&) { e.totalText = "1050"; }, kTextTotalNotMultipleOf,
       "片内总量非100的整数倍！"},
      {"total with blanks around is trimmed", [](SliceEntry& e, SliceEntryContext&) { e.totalText = " 1000 "; }, 0, nullptr},
      {"STAR total below 200", [&](SliceEntry& e, SliceEntryContext& c) { c.facts = star; e.totalText = "150"; }, kTextStarUnder200Shares, nullptr},
      {"STAR total of 250 without lot multiple",
       [&](SliceEntry& e, SliceEntryContext& c) { c.facts = star; e.totalText = "250"; e.perOrderText = "250"; }, 0, nullptr},
      {"total empty", [](SliceEntry& e, SliceEntryContext&) { e.totalText = ""; }, kTextTotalMissing, nullptr},
      {"per order not digits", [](SliceEntry& e, SliceEntryContext&) { e.perOrderText = "1e2"; }, kTextSingleNotNumber, nullptr},
      {"per order not a lot multiple", [](SliceEntry& e, SliceEntryContext&) { e.perOrderText = "150"; }, kTextSingleNotMultipleOf,
       "每笔数量非100的整数倍！"},
      {"STAR per order below 200",
       [&](SliceEntry& e, SliceEntryContext& c) { c.facts = star; e.perOrderText = "199"; }, kTextStarUnder200Shares, nullptr},
      {"per order empty", [](SliceEntry& e, SliceEntryContext&) { e.perOrderText = ""; }, kTextSingleMissing, nullptr},
      {"per order of 0 is not set", [](SliceEntry& e, SliceEntryContext&) { e.perOrderText = "0"; }, kTextSingleMissing, nullptr},
      {"per order above the largest order volume",
       [](SliceEntry& e, SliceEntryContext& c) { c.facts.maxLimitBuy = 50000; e.totalText = "60000"; e.perOrderText = "60000"; },
       kTextSingleOverTenThousands, "每笔数量超出5万股！"},
      {"market order uses the market maximum",
       [](SliceEntry& e, SliceEntryContext& c) {
         // Shenzhen is chosen because a market order there needs no protective price, which leaves
         // the market maximum as the rule under test.
         c.code = "SZ000001"; c.facts.maxMarket = 10000; e.priceTypeIndex = kEditorPriceMarket;
         // Total and per order are raised together: 20000 against the old total of 1000 would also
         // break the rule that an order may not exceed the total. The message gives the limit in
         // units of ten thousand, so 10000 reads as 1.
         e.totalText = "20000"; e.perOrderText = "20000"; },
       kTextSingleOverTenThousands, "每笔数量超出1万股！"},
      {"per order above the total", [](SliceEntry& e, SliceEntryContext&) { e.totalText = "100"; e.perOrderText = "300"; },
       kTextSingleOverTotal, "每笔数量不能大于片内总量100！"},
      {"per order equal to the total", [](SliceEntry& e, SliceEntryContext&) { e.perOrderText = "1000"; }, 0, nullptr},
      {"ten orders in one second", [](SliceEntry& e, SliceEntryContext&) { e.end = At(9, 30, 1); }, kTextOverFiveOrdersPerSecond, nullptr},
      // 11:00-14:00 is 10800 s less the 5400 s noon break: 27,000 orders of 0.2 s pass, 54,000 do not.
      {"spanning the noon break at the pace limit",
       [](SliceEntry& e, SliceEntryContext&) { e.start = At(11, 0, 0); e.end = At(14, 0, 0); e.totalText = "2700000"; }, 0,
       nullptr},
      {"spanning the noon break too fast",
       [](SliceEntry& e, SliceEntryContext&) { e.start = At(11, 0, 0); e.end = At(14, 0, 0); e.totalText = "5400000"; },
       kTextOverFiveOrdersPerSecond, nullptr},
      {"cancel seconds not digits", [](SliceEntry& e, SliceEntryContext&) { e.cancelText = "5s"; }, kTextCancelSecondsNotNumber, nullptr},
      {"cancel seconds below 3", [](SliceEntry& e, SliceEntryContext&) { e.cancelText = "2"; }, kTextCancelIntervalUnderThreeSeconds, nullptr},
      {"cancel seconds empty", [](SliceEntry& e, SliceEntryContext&) { e.cancelText = ""; }, kTextCancelIntervalUnderThreeSeconds, nullptr},
      {"manual cancel ignores the seconds",
       [](SliceEntry& e, SliceEntryContext&) { e.cancelIndex = 2; e.cancelText = "x"; }, 0, nullptr},
      {"order price with a comma", [](SliceEntry& e, SliceEntryContext&) { e.orderPriceText = "1,5"; }, kTextLimitPriceWrong, nullptr},
      {"limit type without order price",
       [](SliceEntry& e, SliceEntryContext&) { e.priceTypeIndex = kEditorPriceLimit; }, kTextLimitOrderPriceMissing, nullptr},
      {"limit type with a price the file would write as 0.000",
       [](SliceEntry& e, SliceEntryContext&) { e.priceTypeIndex = kEditorPriceLimit; e.orderPriceText = "0.0004"; }, kTextLimitOrderPriceMissing,
       nullptr},
      {"limit type with order price",
       [](SliceEntry& e, SliceEntryContext&) { e.priceTypeIndex = kEditorPriceLimit; e.orderPriceText = "10.5"; }, 0, nullptr},
      {"limit price with a letter", [](SliceEntry& e, SliceEntryContext&) { e.limitPriceText = "9a"; }, kTextLimitPriceWrong, nullptr},
      {"market order on Beijing without protective price",
       [](SliceEntry& e, SliceEntryContext& c) { c.code = "BJ430090"; e.priceTypeIndex = kEditorPriceMarket; }, kTextProtectPriceMissing, nullptr},
      {"market order on a STAR share without protective price",
       [&](SliceEntry& e, SliceEntryContext& c) {
         // The baseline's 100 per order would be refused as under 200 STAR shares, with another
         // message; 200 gets past that rule to the missing protective price.
         c.code = "SH688981"; c.facts = star; e.priceTypeIndex = kEditorPriceMarket; e.perOrderText = "200"; },
       kTextProtectPriceMissing, nullptr},
      {"market order on Shenzhen needs none",
       [](SliceEntry& e, SliceEntryContext& c) { c.code = "SZ000001"; e.priceTypeIndex = kEditorPriceMarket; }, 0, nullptr},
  };
  for (const AddCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    // The existing slice that the overlap cases run into. A new slice may end at 10:30:00 or start
    // at 11:00:00, because shared bounds do not overlap, while a start at 10:59:59 does.
    std::vector<TimeSlice> working{Slice(At(10, 30, 0), At(11, 0, 0))};
    // The strategy already has a direction, so the sell case is a mismatch; with 0 here the check
    // would take over the entry's direction instead.
    char direction = kDirBuy;
    SliceEntryContext ctx;
    ctx.hasStrategy = true;
    ctx.code = "SH600000";
    // The context holds pointers, and the check can write the direction through this one. Both
    // locals must outlive ctx and are made anew for each case, so nothing carries over to the
    // next.
    ctx.strategyDirection = &direction;
    ctx.working = &working;
    ctx.facts = Facts();
    SliceEntry e = Entry();
    // The change comes after the defaults are complete, so that nothing set above overwrites it.
    tc.change(e, ctx);
    // This has to follow the change, which is what sets the credit mode and the entry's direction.
    if (ctx.creditMode) direction = e.direction;  // the credit cases test the accepted codes only
    TimeSlice out;
    RuleResult r = CheckNewSlice(e, ctx, &out);
    EXPECT_EQ(r.messageId, tc.message);
    if (tc.message != 0) {
      // Messages with a number filled in are compared with the literal text; the others must equal
      // the plain string loaded for the same id.
      EXPECT_EQ(r.text, tc.text ? std::string(tc.text) : LoadText(tc.message));
    }
  }
}

// Follows one accepted entry into the slice: texts become numbers, the price type's index becomes
// its name, and the order count is derived as 1000 / 100 = 10. The second half covers percent
// optimisation and what a refusal leaves behind.
TEST_F(SliceEntryRulesTest, AcceptedSliceCarriesTheEntryFields) {
  std::vector<TimeSlice> working;
  // An empty list together with a direction of 0 stands for a strategy that has no slice yet.
  char direction = 0;
  // The values are given by position, so they depend on the order in which SliceEntryContext
  // declares its fields; reordering its bool fields would still compile and silently change the
  // meaning here.
  SliceEntryContext ctx{true, false, "SH600000", false, &direction, &working, Facts()};
  SliceEntry e = Entry();
  e.direction = kDirSell;
  e.priceTypeIndex = kEditorPriceBid1;
  e.optimizeText = "-2";
  e.orderPriceText = "";
  e.limitPriceText = "9.8";
  e.risingGate = true;
  TimeSlice s;
  ASSERT_TRUE(CheckNewSlice(e, ctx, &s).Ok());
  EXPECT_EQ(direction, kDirSell);  // the first slice gives the strategy its direction
  EXPECT_EQ(s.direction, kDirSell);
  EXPECT_EQ(s.priceTypeName, "买一价");
  // In the default optimisation mode the text is read as a whole number with its sign.
  EXPECT_EQ(s.optimizeValue, -2);
  EXPECT_EQ(s.totalVolume, 1000);
  EXPECT_EQ(s.orderVolume, 100);
  EXPECT_EQ(s.orderCount, 10);
  EXPECT_EQ(s.cancelSeconds, 10);
  // An empty price text is stored as -1, the value that stands for no price; 0 is not used for it.
  EXPECT_EQ(s.orderPrice, -1);
  EXPECT_DOUBLE_EQ(s.limitPrice, 9.8);
  EXPECT_EQ(s.risingGate, 1);
  EXPECT_EQ(s.maxOrderVolume, 1000000);
  EXPECT_TRUE(s.marketTypeName.empty());

  // Percent optimisation reads a real number; the first slice's direction stays even when a later
  // check refuses the slice.
  working.clear();
  // The previous call wrote kDirSell here; it is cleared so that the next entry again counts as
  // the strategy's first.
  direction = 0;
  e.optimizeMode = kOptimizePercent;
  e.optimizeText = "+0.5";
  ASSERT_TRUE(CheckNewSlice(e, ctx, &s).Ok());
  EXPECT_DOUBLE_EQ(s.optimizeValue, 0.5);
  direction = 0;
  e.direction = kDirBuy;
  // The direction is settled before the total is read, so kDirBuy is already written when "x" is
  // refused. A caller that wants a refused entry to leave no trace has to restore the direction
  // itself.
  e.totalText = "x";
  EXPECT_EQ(CheckNewSlice(e, ctx, &s).messageId, kTextTotalNotNumber);
  EXPECT_EQ(direction, kDirBuy);
}

// The three insertions cover the three positions: 10:00 goes before 13:00, 14:00 finds no later
// slice and goes to the end, and 09:00 goes to the front. The result is ordered by start time
// without a separate sort.
TEST_F(SliceEntryRulesTest, NewSlicesAreInsertedBeforeTheFirstLaterSlice) {
  std::vector<TimeSlice> w{Slice(At(9, 30, 0), At(10, 0, 0)), Slice(At(13, 0, 0), At(14, 0, 0))};
  InsertSliceOrdered(w, Slice(At(10, 0, 0), At(10, 30, 0)));
  InsertSliceOrdered(w, Slice(At(14, 0, 0), At(15, 0, 0)));
  InsertSliceOrdered(w, Slice(At(9, 0, 0), At(9, 30, 0)));
  std::vector<std::string> starts;
  for (auto& s : w) starts.push_back(TimeText(s.start));
  EXPECT_EQ(starts, (std::vector<std::string>{"09:00:00", "09:30:00", "10:00:00", "13:00:00", "14:00:00"}));
}

// The seconds per order are the span, less its part inside 11:30 to 13:00, divided by the whole
// orders. For 12:00 to 14:00 that is 7200 - 3600 = 3600 s over 10 orders, so 360.00. With 1000 by
// 300 there are 3 orders, 1800 / 3 = 600.00 s apart, and the last takes the remainder: 300 + 100 =
// 400.
TEST_F(SliceEntryRulesTest, LiveEstimateExamples) {
  struct Case {
    const char* name;
    const char* total;
    const char* single;
    int64_t start, end;
    const char* text;
    // The id of a message to show in a box, 0 for none. It is separate from the text: an order
    // above the total empties the estimate and raises the box, while an end before the start is
    // told in the estimate itself.
    int box;
  } cases[] = {
      {"11:00-14:00 less 5400 s of noon break", "1000", "100", At(11, 0, 0), At(14, 0, 0),
       "预计笔数：10\r\n预计540.00秒下1笔", 0},
      {"12:00-14:00 less 3600 s", "1000", "100", At(12, 0, 0), At(14, 0, 0), "预计笔数：10\r\n预计360.00秒下1笔", 0},
      {"10:00-12:00 less 1800 s", "1000", "100", At(10, 0, 0), At(12, 0, 0), "预计笔数：10\r\n预计540.00秒下1笔", 0},
      {"remainder on the last order", "1000", "300", At(9, 30, 0), At(10, 0, 0),
       "预计笔数：3\r\n预计600.00秒下1笔\r\n最后一笔400股", 0},
      {"per order above the total", "100", "300", At(9, 30, 0), At(10, 0, 0), "", kTextSingleOverTotal},
      {"empty per order", "1000", "", At(9, 30, 0), At(10, 0, 0), "", 0},
      {"zero total", "0", "100", At(9, 30, 0), At(10, 0, 0), "", 0},
      {"end before start", "1000", "100", At(10, 0, 0), At(9, 30, 0), "结束时间必须晚于开始时间", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The volumes go in as typed, so an unfinished entry such as an empty field must give an empty
    // estimate and not an error.
    EstimateResult r = LiveEstimate(c.total, c.single, c.start, c.end);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.box.messageId, c.box);
  }
  // The loop compares the box by id; this checks that the total is filled into its text.
  EXPECT_EQ(LiveEstimate("100", "300", At(9, 30, 0), At(10, 0, 0)).box.text, "每笔数量不能大于片内总量100！");
  // The language is a setting of the thread, so it must be put back below, or later tests on this
  // thread would compare Chinese texts with English ones. EXPECT_EQ goes on after a failure and so
  // still reaches the reset; an ASSERT here would return before it.
  SetThreadLanguage(kLangEnglish);
  EXPECT_EQ(LiveEstimate("1000", "300", At(9, 30, 0), At(10, 0, 0)).text,
            "Estimated number of transactions:3\r\nExpect one stroke in 600.00 seconds\r\nLast 400 shares");
  SetThreadLanguage(kLangChinese);
}

// This variant takes numbers that are already parsed. 1800 s over 10 orders gives 180.00. A
// per-order volume of 0 must be caught before the division, and 100 by 300 gives 0 whole orders,
// which would otherwise be the divisor of the interval.
TEST_F(SliceEntryRulesTest, EstimateBoxOfTheVolumeEdits) {
  EXPECT_EQ(EstimateBoxText(1000, 100, At(9, 30, 0), At(10, 0, 0)), "预计笔数：10\r\n预计180.00秒下1笔");
  EXPECT_EQ(EstimateBoxText(1000, 0, At(9, 30, 0), At(10, 0, 0)), "");
  EXPECT_EQ(EstimateBoxText(0, 100, At(9, 30, 0), At(10, 0, 0)), "");
  EXPECT_EQ(EstimateBoxText(100, 300, At(9, 30, 0), At(10, 0, 0)), "");  // no order planned: hidden
}

// One edit of one cell. The code and the STAR flag are given separately because the rules use
// both: the code decides for Beijing, the facts decide for STAR.
struct CommitCase {
  const char* name;
  const char* code;
  bool star;
  // Runs on the filled baseline slice, before the commit.
  std::function<void(TimeSlice&)> prepare;
  int column;
  const char* text;
  int message;
  const char* formatted;
  // Left null where the message alone is of interest.
  std::function<bool(const TimeSlice&)> check;  // on the slice afterwards
};

// A commit checks the edited column, not the whole slice, and a refused edit leaves the old value
// in place. Some rules are looser than for a new slice: 1 s of cancel time is taken here, while
// CheckNewSlice refuses it and CheckSlicesForSave refuses it for automatic cancelling. An order is
// also held against the untraded rest: with 700 of 1000 traded, 500 exceeds the remaining 300
// although it is below the total.
TEST_F(SliceEntryRulesTest, InPlaceEditBoxCommitsPerColumn) {
  auto none = [](TimeSlice&) {};
  const CommitCase cases[] = {
      {"total not a lot multiple", "SH600000", false, none, kColTotal, "1050", kTextTotalNotMultipleOf, "片内总量非100的整数倍！",
       [](const TimeSlice& s) { return s.totalVolume == 1000; }},
      {"total not digits", "SH600000", false, none, kColTotal, "1k", kTextTotalNotNumber, nullptr, nullptr},
      {"total of 0", "SH600000", false, none, kColTotal, "0", kTextTotalNotNumber, nullptr, nullptr},
      {"STAR total below 200", "SH688981", true, none, kColTotal, "150", kTextStarUnder200Shares, nullptr, nullptr},
      {"STAR total of 250", "SH688981", true, none, kColTotal, "250", 0, nullptr,
       [](const TimeSlice& s) { return s.totalVolume == 250; }},
      {"total accepted", "SH600000", false, none, kColTotal, "2000", 0, nullptr,
       [](const TimeSlice& s) { return s.totalVolume == 2000; }},
      {"per order not a lot multiple", "SH600000", false, none, kColSingle, "150", kTextSingleNotMultipleOf, "每笔数量非100的整数倍！", nullptr},
      {"per order of 0", "SH600000", false, none, kColSingle, "0", kTextSingleNotNumber, nullptr, nullptr},
      {"per order above the total", "SH600000", false, none, kColSingle, "2000", kTextSingleOverTotal, "每笔数量不能大于片内总量1000！",
       nullptr},
      {"per order above the untraded rest", "SH600000", false, [](TimeSlice& s) { s.tradedVolume = 700; }, kColSingle,
       "500", kTextSingleOverRemaining, "每笔数量不能大于片内剩余总量300！", [](const TimeSlice& s) { return s.orderVolume == 100; }},
      {"per order accepted", "SH600000", false, none, kColSingle, "200", 0, nullptr,
       [](const TimeSlice& s) { return s.orderVolume == 200; }},
      {"no order price on a limit slice", "SH600000", false, [](TimeSlice& s) { s.priceTypeName = "限价"; },
       kColOrderPrice, "无", kTextLimitOrderPriceMissing, nullptr, [](const TimeSlice& s) { return s.orderPrice == 10; }},
      {"no order price elsewhere", "SH600000", false, none, kColOrderPrice, "-1", 0, nullptr,
       [](const TimeSlice& s) { return s.orderPrice == -1; }},
      {"order price read", "SH600000", false, [](TimeSlice& s) { s.priceTypeName = "限价"; }, kColOrderPrice, "10.55", 0,
       nullptr, [](const TimeSlice& s) { return s.orderPrice == 10.55; }},
      {"optimisation in ticks is an integer", "SH600000", false, none, kColOptimize, "2.7", 0, nullptr,
       [](const TimeSlice& s) { return s.optimizeValue == 2; }},
      {"optimisation in percent is real", "SH600000", false, [](TimeSlice& s) { s.optimizeMode = 1; }, kColOptimize,
       "0.5", 0, nullptr, [](const TimeSlice& s) { return s.optimizeValue == 0.5; }},
      {"cancel seconds without range check", "SH600000", false, none, kColCancelSeconds, "1", 0, nullptr,
       [](const TimeSlice& s) { return s.cancelSeconds == 1; }},
      {"protective price removed on Beijing", "BJ430090", false, [](TimeSlice& s) { s.priceTypeName = "市价"; },
       kColLimitPrice, "", kTextProtectPriceMissing, nullptr, [](const TimeSlice& s) { return s.limitPrice == 9.5; }},
      {"limit price removed on Shenzhen", "SZ000001", false, none, kColLimitPrice, "无", 0, nullptr,
       [](const TimeSlice& s) { return s.limitPrice == -1; }},
  };
  for (const CommitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TimeSlice s = Slice(At(9, 30, 0), At(10, 0, 0), 1000);
    s.orderVolume = 100;
    s.priceTypeName = "卖一价";
    // Neither price is -1, so the cases can tell a refused edit, which keeps 10 or 9.5, from an
    // accepted removal, which stores -1.
    s.orderPrice = 10;
    s.limitPrice = 9.5;
    c.prepare(s);
    // The facts do not follow from the code string, so a STAR case has to set both.
    SecurityFacts f = c.star ? StarFacts() : Facts();
    RuleResult r = CommitEditCell(s, c.column, c.text, c.code, f);
    EXPECT_EQ(r.messageId, c.message);
    if (c.message != 0) {
      EXPECT_EQ(r.text, c.formatted ? std::string(c.formatted) : LoadText(c.message));
    }
    // Calling an empty std::function throws, so the null entries are skipped.
    if (c.check) {
      EXPECT_TRUE(c.check(s));
    }
  }
}

// Time cells refuse a value strictly inside the noon break, and list cells take the row's index
// together with its text. Changing the price type also resets the fields that do not fit the new
// type.
TEST_F(SliceEntryRulesTest, InPlaceTimeAndListCommits) {
  TimeSlice s = Slice(At(9, 30, 0), At(10, 0, 0));
  EXPECT_EQ(CommitTimeCell(s, kColStart, At(12, 0, 0)).messageId, kTextTimeInNoonBreak);
  EXPECT_EQ(CommitTimeCell(s, kColEnd, At(11, 30, 1)).messageId, kTextTimeInNoonBreak);
  // The refused 11:30:01 has not touched the end.
  EXPECT_EQ(TimeText(s.end), "10:00:00");
  EXPECT_TRUE(CommitTimeCell(s, kColEnd, At(11, 30, 0)).Ok());  // the break's bounds are allowed
  EXPECT_EQ(TimeText(s.end), "11:30:00");
  EXPECT_TRUE(CommitTimeCell(s, kColStart, At(13, 0, 0)).Ok());  // no order check here
  // The slice now starts at 13:00 and ends at 11:30. An accepted time commit is therefore no proof
  // of a valid slice; the order has to be checked separately.
  EXPECT_EQ(TimeText(s.start), "13:00:00");

  TimeSlice m = Slice(At(9, 30, 0), At(10, 0, 0));
  m.priceTypeName = "卖一价";
  // These three start with real values so that their reset by the change to a market type can be
  // seen.
  m.optimizeValue = 2;
  m.orderPrice = 10;
  m.limitPrice = 11;
  ASSERT_TRUE(CommitListCell(m, kColPriceType, 11, "市价", "SH600000").Ok());
  // A market slice needs a market type, so the change fills one in for this code without the user
  // choosing it.
  EXPECT_EQ(m.marketTypeName, "最优五档成交剩余转撤销");
  EXPECT_EQ(m.optimizeValue, 0);
  EXPECT_EQ(m.orderPrice, -1);
  EXPECT_EQ(m.limitPrice, -1);
  // The stored -1 is shown as the word for none, which the price cells also accept as input for
  // removing a price.
  EXPECT_EQ(SliceCellText(m, 0, kColOrderPrice, 1000, false, kLangChinese), "无");
  EXPECT_EQ(SliceCellText(m, 0, kColLimitPrice, 1000, false, kLangChinese), "无");
  ASSERT_TRUE(CommitListCell(m, kColPriceType, 6, "买一价", "SH600000").Ok());
  // The market type must not outlive the market price type.
  EXPECT_TRUE(m.marketTypeName.empty());
  EXPECT_EQ(CommitListCell(m, kColPriceType, 1, "卖五价", "SZH00700").messageId, kTextConnectPriceTypesOnly);
  // The refusal comes before anything is written, so the earlier type stays.
  EXPECT_EQ(m.priceTypeName, "买一价");
  ASSERT_TRUE(CommitListCell(m, kColOptimizeMode, 1, "%", "SH600000").Ok());
  ASSERT_TRUE(CommitListCell(m, kColCancelMode, 2, "手动撤单", "SH600000").Ok());
  ASSERT_TRUE(CommitListCell(m, kColRisingGate, 1, "开启", "SH600000").Ok());
  // For these three columns the row's index is itself the stored value, so the order of the list's
  // rows is part of the data's meaning.
  EXPECT_EQ(m.optimizeMode, 1);
  EXPECT_EQ(m.cancelType, 2);
  EXPECT_EQ(m.risingGate, 1);
}

// A cell opens only where its value has a use: an order price on limit slices, a market type on
// market slices, and no editor for the ratio, which is computed. On a market slice the limit price
// serves as the protective price, so it opens for Beijing and STAR and stays closed for Shenzhen.
TEST_F(SliceEntryRulesTest, EditorsOpenByColumnAndPriceType) {
  TimeSlice limit, market, other;
  limit.priceTypeName = "限价";
  market.priceTypeName = "市价";
  other.priceTypeName = "最新价";
  const SecurityFacts f = Facts();
  EXPECT_EQ(EditorForCell(kColStart, other, "SH600000", f), CellEditor::kTime);
  EXPECT_EQ(EditorForCell(kColRatio, other, "SH600000", f), CellEditor::kNone);
  EXPECT_EQ(EditorForCell(kColOrderPrice, limit, "SH600000", f), CellEditor::kEdit);
  EXPECT_EQ(EditorForCell(kColOrderPrice, other, "SH600000", f), CellEditor::kNone);
  EXPECT_EQ(EditorForCell(kColOptimize, market, "SH600000", f), CellEditor::kNone);
  EXPECT_EQ(EditorForCell(kColLimitPrice, market, "SZ000001", f), CellEditor::kNone);
  EXPECT_EQ(EditorForCell(kColLimitPrice, market, "BJ430090", f), CellEditor::kEdit);
  EXPECT_EQ(EditorForCell(kColLimitPrice, market, "SH688981", StarFacts()), CellEditor::kEdit);
  EXPECT_EQ(EditorForCell(kColMarketType, market, "SH600000", f), CellEditor::kList);
  EXPECT_EQ(EditorForCell(kColMarketType, other, "SH600000", f), CellEditor::kNone);
}

// The save check meets slices that in-place edits may have left incomplete, so it repeats the
// price and cancel rules. A price of 0.0004 counts as missing because it becomes 0.000 with three
// decimals. A STAR market slice without protection gets its own message here, unlike in
// CheckNewSlice. Manual cancelling, type 2, skips the seconds, so -1 passes.
TEST_F(SliceEntryRulesTest, SaveChecksAndOrder) {
  // A price of -1 means none; the times are valid and the same for all cases, so they cannot cause
  // a refusal.
  auto slice = [&](const char* type, double order, double limit, int cancelType, int cancelSeconds) {
    TimeSlice s = Slice(At(9, 30, 0), At(10, 0, 0));
    s.priceTypeName = type;
    s.orderPrice = order;
    s.limitPrice = limit;
    s.cancelType = cancelType;
    s.cancelSeconds = cancelSeconds;
    return s;
  };
  struct Case {
    const char* name;
    TimeSlice s;
    const char* code;
    bool star;
    int message;
  } cases[] = {
      {"limit slice without order price", slice("限价", -1, -1, 0, 5), "SH600000", false, kTextLimitOrderPriceMissing},
      {"limit slice priced below a thousandth", slice("限价", 0.0004, -1, 0, 5), "SH600000", false, kTextLimitOrderPriceMissing},
      {"STAR market slice without protective price", slice("市价", -1, -1, 0, 5), "SH688981", true, kTextStarMarketNeedsProtectPrice},
      {"Beijing market slice protected below a thousandth", slice("市价", -1, 0.0004, 0, 5), "BJ430090", false, kTextProtectPriceMissing},
      {"Beijing market slice without protective price", slice("市价", -1, -1, 0, 5), "BJ430090", false, kTextProtectPriceMissing},
      {"Shenzhen market slice", slice("市价", -1, -1, 0, 5), "SZ000001", false, 0},
      {"auto cancel below 3 s", slice("最新价", -1, -1, 1, 2), "SH600000", false, kTextCancelIntervalUnderThreeSeconds},
      {"manual cancel with -1 s", slice("最新价", -1, -1, 2, -1), "SH600000", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckSlicesForSave({c.s}, c.code, c.star ? StarFacts() : Facts()).messageId, c.message);
  }
  // Slices may touch. Refused are a later slice listed first, a slice of no length, and a start at
  // 09:59 before the previous end at 10:00.
  EXPECT_TRUE(SlicesInOrder({Slice(At(9, 30, 0), At(10, 0, 0)), Slice(At(10, 0, 0), At(10, 30, 0))}));
  EXPECT_FALSE(SlicesInOrder({Slice(At(10, 0, 0), At(10, 30, 0)), Slice(At(9, 30, 0), At(10, 0, 0))}));
  EXPECT_FALSE(SlicesInOrder({Slice(At(10, 0, 0), At(10, 0, 0))}));
  EXPECT_FALSE(SlicesInOrder({Slice(At(9, 30, 0), At(10, 0, 0)), Slice(At(9, 59, 0), At(10, 30, 0))}));
}

// The cell texts come from stored values, with the strategy's total passed in for the ratio: 250
// of 1000 is 25.0%.
TEST_F(SliceEntryRulesTest, SliceListTexts) {
  TimeSlice s = Slice(At(9, 30, 0), At(10, 0, 0), 250);
  s.orderVolume = 50;
  s.priceTypeName = "卖一价";
  s.orderPrice = -1;
  s.optimizeValue = 1;
  // A value outside the known cancel types must still give a text, here the word for unknown.
  s.cancelType = 7;
  s.limitPrice = 10.5;
  s.risingGate = 0;
  // Rows count from 0 and are shown from 1, padded on the left to four characters.
  EXPECT_EQ(SliceCellText(s, 2, kColNumber, 1000, false, kLangChinese), "   3");
  EXPECT_EQ(SliceCellText(s, 0, kColRatio, 1000, false, kLangChinese), "25.0%");
  // With a total of 0 there is no ratio; the cell stays empty and the division is avoided.
  EXPECT_EQ(SliceCellText(s, 0, kColRatio, 0, false, kLangChinese), "");
  EXPECT_EQ(SliceCellText(s, 0, kColOptimize, 1000, false, kLangChinese), "1.000");
  // The flag changes the optimisation from three decimals to a whole number.
  EXPECT_EQ(SliceCellText(s, 0, kColOptimize, 1000, true, kLangChinese), "1");
  EXPECT_EQ(SliceCellText(s, 0, kColCancelMode, 1000, false, kLangChinese), "未知");
  EXPECT_EQ(SliceCellText(s, 0, kColLimitPrice, 1000, false, kLangChinese), "10.50");
  // The last argument is the number of decimals; left out, it is two, as in the line above.
  EXPECT_EQ(SliceCellText(s, 0, kColLimitPrice, 1000, false, kLangChinese, 3), "10.500");  // a fund's step
  // The double nearest to 9.385 lies slightly below it, so a plain "%.2f" would print 9.38. The
  // expected 9.39 holds the cell to rounding the decimal value half up.
  s.orderPrice = 9.385;
  EXPECT_EQ(SliceCellText(s, 0, kColOrderPrice, 1000, false, kLangChinese), "9.39");
  // The slice stores the Chinese name, and the translation happens when the cell is drawn, so the
  // stored name must stay one that the translation knows.
  EXPECT_EQ(SliceCellText(s, 0, kColPriceType, 1000, false, kLangEnglish), "AskPrice1");
  EXPECT_EQ(SliceCellText(s, 0, kColRisingGate, 1000, false, kLangEnglish), "Stop");
  EXPECT_EQ(SliceTotalCellText(kColNumber, 1000, kLangChinese), "合计");
  EXPECT_EQ(SliceTotalCellText(kColTotal, 1000, kLangChinese), "1000");
}

// The same record is read in both modes, because the mode decides which name is used and how a
// STAR share is recognised.
TEST_F(SliceEntryRulesTest, SecurityFactsFromTheRecord) {
  SecurityRecord rec{};
  // A lot of 0 in the record falls back to 100, which keeps the lot checks from dividing by zero.
  rec.m_lot = 0;
  rec.m_productKind = 'i';
  rec.m_securityType = 'i';
  // A maximum of 0 means that none is given and becomes 1000000; the 50000 below is kept as it is.
  rec.m_maxLimitBuyVolume = 0;
  rec.m_maxMarketVolume = 50000;
  std::strcpy(rec.m_name, "stock name");
  std::strcpy(rec.m_shortName, "short");
  SecurityFacts stock = FactsFromRecord(&rec, "SH688981", false);
  EXPECT_EQ(stock.lot, 100);
  EXPECT_TRUE(stock.starProduct);
  // The record's type 'i' is enough in credit mode but not in stock mode.
  EXPECT_FALSE(stock.starShare);  // stock mode marks STAR shares with '*'
  EXPECT_EQ(stock.maxLimitBuy, 1000000);
  EXPECT_EQ(stock.maxMarket, 50000);
  EXPECT_EQ(stock.name, "stock name");
  SecurityFacts credit = FactsFromRecord(&rec, "SH688981", true);
  EXPECT_TRUE(credit.starShare);
  EXPECT_EQ(credit.name, "short");
  SecurityFacts unknown = FactsFromRecord(nullptr, "SH688981", false);
  // Without a record the code alone decides: SH688981 still gets the STAR rules, SH600000 does
  // not. Callers have to look at found before relying on the other fields.
  EXPECT_FALSE(unknown.found);
  EXPECT_TRUE(unknown.starProduct && unknown.starShare);  // the code class decides
  EXPECT_FALSE(FactsFromRecord(nullptr, "SH600000", false).starShare);
}

// The inputs are checked in the order interval, cancel interval, volume. An empty field and a
// value that is too small have different messages. The last case sits on both lower bounds, 1 s
// and 3 s, which are allowed.
TEST_F(SliceEntryRulesTest, OneKeyDialogChecksInOrder) {
  struct Case {
    const char* order;
    const char* cancel;
    const char* volume;
    int message;
    const char* text;
  } cases[] = {
      {"", "5", "100", kTextOrderIntervalMissing, "报单间隔未设置！"},
      {"0", "5", "100", kTextOrderIntervalUnderOneSecond, "报单间隔秒数不得小于1秒"},
      {"5", "", "100", kTextCancelIntervalMissing, "撤单间隔未设置！"},
      {"5", "2", "100", kTextCancelIntervalUnderThreeSeconds, "撤单间隔秒数不得小于3秒"},
      {"5", "3", "", kTextSingleVolumeMissing, "每笔数量未设置！"},
      {"1", "3", "200", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + "/" + c.cancel + "/" + c.volume);
    OneKeyDialogValues v;
    RuleResult r = CheckOneKeyInputs(c.order, c.cancel, c.volume, &v);
    EXPECT_EQ(r.messageId, c.message);
    EXPECT_EQ(r.text, c.text);
    // The values are read only after success; what a refusal leaves in them is not part of the
    // test.
    if (r.Ok()) {
      EXPECT_EQ(v.orderSeconds, 1);
      EXPECT_EQ(v.cancelSeconds, 3);
      EXPECT_EQ(v.orderVolume, 200);
    }
  }
}

// The STAR case breaks two rules, as 150 is also no multiple of its lot of 200, and so fixes that
// the STAR minimum is checked first. A volume of 0 divides evenly by the lot and therefore needs a
// refusal of its own, with the same message. The largest-order case has 1000000 remaining, so that
// 60000 fails on the maximum of 50000 alone.
TEST_F(SliceEntryRulesTest, OneKeyVolumeChecks) {
  struct Case {
    const char* name;
    const char* code;
    bool star;
    int32_t lot;
    int64_t remaining;
    int32_t max;
    int32_t volume;
    int message;
    const char* text;
  } cases[] = {
      {"STAR below 200", "SH688981", true, 200, 10000, 100000, 150, kTextCellStarUnder200Shares, "SH688981科创板不能小于200股！"},
      {"not a lot multiple", "SH600000", false, 100, 10000, 100000, 150, kTextCellNotMultipleOf, "SH600000请输入100的整数倍！"},
      {"zero volume", "SH600000", false, 100, 10000, 100000, 0, kTextCellNotMultipleOf, "SH600000请输入100的整数倍！"},
      {"above the remaining 500", "SH600000", false, 100, 500, 100000, 1000, kTextCellSingleOverRemaining, "SH600000每笔数量超过剩余未完成总量500！"},
      {"above the largest order", "SH600000", false, 100, 1000000, 50000, 60000, kTextCellSingleOverTenThousands, "每笔数量超出5万股！"},
      {"accepted", "SH600000", false, 100, 10000, 100000, 1000, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuleResult r = CheckOneKeyVolume(c.code, c.star, c.lot, c.remaining, c.max, c.volume);
    EXPECT_EQ(r.messageId, c.message);
    EXPECT_EQ(r.text, c.text);
  }
}

// A new memory gives the defaults, 5 s and 100 shares. The dialog works on its own copy of the
// values, so edits count only once Remember is called.
TEST_F(SliceEntryRulesTest, OneKeySettingsAreRememberedForTheRun) {
  OneKeySettingsMemory memory;
  OneKeyDialogValues v = memory.Remembered();
  EXPECT_EQ(v.orderSeconds, 5);
  EXPECT_EQ(v.orderVolume, 100);
  v.priceTypeIndex = 11;
  v.priceTypeName = "市价";
  v.orderSeconds = 7;
  memory.Remember(v);
  EXPECT_EQ(memory.Remembered().priceTypeIndex, 11);
  EXPECT_EQ(memory.Remembered().orderSeconds, 7);
}

}  // namespace
}  // namespace twap::testing
