// Slice rules: clock texts, the overlap and noon-break tables, security classes and the direction
// field in stock and credit mode.
#include <gtest/gtest.h>

#include "strategy/slice_rules.h"
#include "support/strategy_test_fixture.h"

namespace twap::testing {
namespace {

using SliceRulesTest = StrategyTest;

TEST_F(SliceRulesTest, ClockTextPattern) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"09:30:00", true},  {"00:00:00", true},  {"23:59:59", true},   {"19:05:09", true},
      {"24:00:00", false}, {"9:30:00", false},  {"09:60:00", false},  {"09:30:60", false},
      {"09-30-00", false}, {"09:30:00 ", false}, {"", false},         {"0930:00:", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsClockText(c.text), c.ok) << c.text;
    EXPECT_EQ(ClockTextToday(c.text) >= 0, c.ok) << c.text;
  }
  EXPECT_EQ(ClockTextToday("10:15:30"), TodayAt(10, 15, 30));
}

TEST_F(SliceRulesTest, OverlapTableAgainstOneSlice) {
  // Source: existing slice 10:00:00-10:30:00 (worked cases of the overlap rule).
  struct Case {
    const char* start;
    const char* end;
    bool overlaps;
  } cases[] = {
      {"10:30:00", "11:00:00", false},  // touches the end
      {"09:30:00", "10:00:00", false},  // touches the start
      {"10:29:59", "10:45:00", true},   // starts one second before the end
      {"09:30:00", "10:00:01", true},   // ends one second after the start
      {"10:00:00", "10:30:00", true},   // identical
      {"09:00:00", "11:00:00", true},   // covers it
      {"10:10:00", "10:20:00", true},   // inside it
      {"10:00:00", "10:00:00", false},  // empty candidate at its start
      {"10:40:00", "10:35:00", false},  // end before start, after the slice
  };
  Strategy s("SH600000", 1);
  s.AddSlice(Slice(At(10, 0, 0), At(10, 30, 0)));
  for (const Case& c : cases) {
    EXPECT_EQ(s.Overlaps(ClockTextToday(c.start), ClockTextToday(c.end)), c.overlaps) << c.start << "-" << c.end;
  }
}

TEST_F(SliceRulesTest, OverlapDifferencesAreTruncatedToWholeSeconds) {
  const int64_t S = At(10, 0, 0), E = At(10, 30, 0);
  const int64_t half = kTicksPerSecond / 2;
  // Starting half a second before the end is less than a whole second inside: no overlap.
  EXPECT_FALSE(SliceIntervalsOverlap(E - half, E + 600 * kTicksPerSecond, S, E));
  // Starting half a second after the start counts as starting at it: overlaps through its end.
  EXPECT_TRUE(SliceIntervalsOverlap(S + half, S + 60 * kTicksPerSecond, S, E));
  // Ending half a second after the start does not reach into it.
  EXPECT_FALSE(SliceIntervalsOverlap(S - 60 * kTicksPerSecond, S + half, S, E));
}

TEST_F(SliceRulesTest, NoonBreakTable) {
  struct Case {
    const char* start;
    const char* end;
    bool inside;
  } cases[] = {
      {"11:30:00", "13:00:00", true},  {"11:29:59", "13:00:00", false}, {"11:30:00", "13:00:01", false},
      {"12:00:00", "12:30:00", true},  {"11:00:00", "14:00:00", false}, {"13:00:00", "13:00:00", true},
      {"09:30:00", "11:30:00", false}, {"13:00:00", "14:00:00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LiesInNoonBreak(c.start, c.end), c.inside) << c.start << "-" << c.end;
}

TEST_F(SliceRulesTest, SecurityClasses) {
  struct Case {
    const char* code;
    bool star, beijing, connect;
  } cases[] = {
      {"SH688981", true, false, false}, {"SH689009", true, false, false}, {"SH687000", false, false, false},
      {"BJ430090", false, true, false}, {"BJ830799", false, true, false}, {"SZH00700", false, false, true},
      {"SH600000", false, false, false}, {"SZ000001", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStarCode(c.code), c.star) << c.code;
    EXPECT_EQ(IsBeijingCode(c.code), c.beijing) << c.code;
    EXPECT_EQ(IsConnectCode(c.code), c.connect) << c.code;
  }
}

TEST_F(SliceRulesTest, DirectionFieldInStockAndCreditMode) {
  // Source: the direction rules of both modes; 0 = refused.
  struct Case {
    const char* field;
    char stock;
    char credit;
  } cases[] = {
      {"买入", '0', '0'},     {"卖出", '1', '1'},  {"融资买入", '0', 'i'}, {"融券卖出", '1', 'j'},
      {"0", '0', '0'},        {"1", '1', '1'},     {"i", 0, 'i'},          {"j", 0, 'j'},
      {"10", '1', '1'},       {"2", 0, 0},         {"B", 0, 0},            {"", 0, 0},
      {"买", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDirectionField(c.field, false), c.stock) << "stock " << c.field;
    EXPECT_EQ(ParseDirectionField(c.field, true), c.credit) << "credit " << c.field;
  }
  // The texts are those of the active language: the English table knows "B", not "买入".
  SetThreadLanguage(kLangEnglish);
  EXPECT_EQ(ParseDirectionField("B", false), '0');
  EXPECT_EQ(ParseDirectionField("买入", false), 0);
}

}  // namespace
}  // namespace twap::testing
