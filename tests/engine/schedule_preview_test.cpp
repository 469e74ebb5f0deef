// The parameter editor's schedule preview: the pacing rule's worked examples as a strategy's
// slices, and the warnings the start would give, with the start's own texts.
#include "engine/schedule_preview.h"
#include "engine/slice_start_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {
namespace {

// The slices of the strategy file carry the day they were written; the preview takes the time of day.
int64_t FileAt(int h, int m, int s) { return FromLocal(2024, 3, 1, h, m, s); }
int64_t At(int h, int m, int s) { return FromLocal(2026, 12, 14, h, m, s); }
std::string Text(int64_t t) { return FormatLocal(t, "%H:%M:%S"); }

TimeSlice Slice(int64_t start, int64_t end, int64_t total, int32_t perOrder, char direction = '0') {
  TimeSlice sl;
  sl.start = start;
  sl.end = end;
  sl.totalVolume = total;
  sl.orderVolume = perOrder;
  sl.direction = direction;
  sl.priceTypeName = "卖一价";
  return sl;
}

TEST(SchedulePreviewTest, WorkedExamplesOnTheDayOfThePreview) {
  // 09:30-10:00, 10,050 by 1,000, previewed at 09:00: ten orders three minutes apart, the last of
  // 1,050; 11:00-14:00, 900 by 100: nine orders, the fourth behind the noon break at 13:00. A sell:
  // a buy of 10,050 would be refused for its odd lots.
  SchedulePreview p = PreviewSchedule("SH600000",
                                      {Slice(FileAt(11, 0, 0), FileAt(14, 0, 0), 900, 100, '1'),
                                       Slice(FileAt(9, 30, 0), FileAt(10, 0, 0), 10050, 1000, '1')},
                                      nullptr, At(9, 0, 0));
  ASSERT_EQ(p.orders.size(), 19u);
  EXPECT_EQ(p.messageCount, 19);
  EXPECT_EQ(p.maxMessagesPerSecond, 1);
  EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
  EXPECT_EQ(Text(p.orders[0].due), "09:30:00");
  EXPECT_EQ(p.orders[0].slice, 0) << "slices are numbered in time order";
  EXPECT_EQ(Text(p.orders[9].due), "09:57:00");
  EXPECT_EQ(p.orders[9].volume, 1050);
  EXPECT_EQ(Text(p.orders[13].due), "13:00:00");
  EXPECT_EQ(p.orders[13].slice, 1);
  EXPECT_EQ(p.orders[13].number, 4);
  EXPECT_EQ(p.orders[13].due, At(13, 0, 0)) << "on the day of the preview";
}

TEST(SchedulePreviewTest, WarningsOfTheStart) {
  SecurityRecord rec{};
  rec.m_lot = 100;
  rec.m_maxLimitBuyVolume = 100000;
  rec.m_maxLimitSellVolume = 100000;
  rec.m_maxMarketVolume = 50000;
  const struct {
    const char* name;
    TimeSlice slice;
    std::string warning;  // empty: none
  } cases[] = {
      {"a total below 100", Slice(FileAt(10, 0, 0), FileAt(10, 30, 0), 50, 100),
       StrFormat(LoadText(kTextSliceTotalWrong).c_str(), "SH600000", 1, 50LL)},
      {"a volume per order below the lot", Slice(FileAt(10, 0, 0), FileAt(10, 30, 0), 1000, 50),
       StrFormat(LoadText(kTextSliceSingleWrong).c_str(), "SH600000", 1, 50)},
      {"a volume per order above the maximum", Slice(FileAt(10, 0, 0), FileAt(10, 30, 0), 300000, 200000),
       StrFormat(LoadText(kTextSliceSingleWrong).c_str(), "SH600000", 1, 200000)},
      {"a buy total of odd lots", Slice(FileAt(10, 0, 0), FileAt(10, 30, 0), 1050, 100),
       StrFormat(LoadText(kTextBuyTotalNotWholeLots).c_str(), "SH600000", 1, 1050LL, 100)},
      {"a sell total of odd lots is fine", Slice(FileAt(10, 0, 0), FileAt(10, 30, 0), 1050, 100, '1'), ""},
      // Running at the preview (09:30:00 to 09:30:10, previewed at 09:30:00): 60 orders in 10 s.
      {"more than five orders a second", Slice(FileAt(9, 30, 0), FileAt(9, 30, 10), 6000, 100),
       StrFormat(LoadText(kTextSliceOverFiveOrdersPerSecond).c_str(), "SH600000", 1)},
      {"a slice that ends before it starts", Slice(FileAt(10, 0, 0), FileAt(9, 30, 0), 1000, 100),
       StrFormat(LoadText(kTextSliceEndsBeforeStart).c_str(), "SH600000", 1, "09:30:00", "10:00:00")},
      {"a slice after the close", Slice(FileAt(15, 0, 0), FileAt(15, 30, 0), 1000, 100),
       StrFormat(LoadText(kTextSliceOutsideTradingDay).c_str(), "SH600000", 1, "15:00:00", "15:30:00", "09:15:00",
                 "15:00:00")},
      {"a slice that reaches into the day is fine", Slice(FileAt(9, 0, 0), FileAt(9, 45, 0), 1000, 100), ""},
  };
  for (const auto& c : cases) {
    SchedulePreview p = PreviewSchedule("SH600000", {c.slice}, &rec, At(9, 30, 0));
    if (c.warning.empty()) {
      EXPECT_TRUE(p.warnings.empty()) << c.name;
    } else {
      ASSERT_EQ(p.warnings.size(), 1u) << c.name;
      EXPECT_EQ(p.warnings[0], c.warning) << c.name;
    }
  }
}

TEST(SchedulePreviewTest, TheSecurityAndTheTradingDayAreTheStartsOwnChecks) {
  const std::optional<StartRefusal> served = UnknownSecurityRefusal("SH601398", false, true);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->box, StrFormat(LoadText(kTextUnknownSecurity).c_str(), "SH601398"));
  EXPECT_FALSE(UnknownSecurityRefusal("SH601398", false, false).has_value());
  EXPECT_FALSE(UnknownSecurityRefusal("SH601398", true, true).has_value());
  SecurityRecord rec{};
  rec.m_lot = 100;
  // A slice that ends by the opening auction, previewed early in the morning; a Hong Kong one at the
  // same time lies inside its own day.
  const std::vector<TimeSlice> early{Slice(FileAt(8, 0, 0), FileAt(9, 15, 0), 1000, 100, '1')};
  EXPECT_EQ(PreviewSchedule("SH600000", early, &rec, At(7, 0, 0)).warnings,
            std::vector<std::string>{StrFormat(LoadText(kTextSliceOutsideTradingDay).c_str(), "SH600000", 1,
                                               "08:00:00", "09:15:00", "09:15:00", "15:00:00")});
  EXPECT_TRUE(PreviewSchedule("SZH00700", {Slice(FileAt(9, 0, 0), FileAt(9, 15, 0), 1000, 100, '1')}, &rec,
                              At(7, 0, 0)).warnings.empty());
  // A slice that ends before it starts plans no order.
  EXPECT_TRUE(PreviewSchedule("SH600000", {Slice(FileAt(10, 0, 0), FileAt(9, 30, 0), 1000, 100)}, &rec, At(9, 0, 0))
                  .orders.empty());
}

TEST(SchedulePreviewTest, SlicesOverAtTheStartPlanNothingAndAreNamed) {
  SchedulePreview p = PreviewSchedule("SZ000001",
                                      {Slice(FileAt(9, 30, 0), FileAt(10, 0, 0), 1000, 100, '1'),
                                       Slice(FileAt(10, 0, 0), FileAt(10, 30, 0), 2000, 100, '1'),
                                       Slice(FileAt(13, 0, 0), FileAt(13, 30, 0), 300, 100, '1')},
                                      nullptr, At(10, 40, 0), {"funds check text"});
  ASSERT_EQ(p.orders.size(), 3u);
  EXPECT_EQ(Text(p.orders[0].due), "13:00:00");
  EXPECT_EQ(p.orders[0].slice, 2) << "the index among all slices";
  ASSERT_EQ(p.warnings.size(), 2u);
  EXPECT_EQ(p.warnings[0], LoadText(kTextStrategyPrefix) + "SZ000001" +
                               StrFormat(LoadText(kTextSlicesOverAtStart).c_str(), "1,2", 3000LL));
  EXPECT_EQ(p.warnings[1], "funds check text") << "the caller's warnings come last";
}

}  // namespace
}  // namespace twap
