// The schedule the pacing rule makes for a plan (what the editor previews and what a run's
// deviation is measured against), checked against the pacing rule's worked examples.
#include "engine/pacing_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace twap {
namespace {

int64_t At(int h, int m, int s) { return FromLocal(2026, 12, 14, h, m, s); }
std::string Text(int64_t t) { return FormatLocal(t, "%H:%M:%S"); }

struct Expected {
  std::string due;
  int64_t volume;
  int32_t slice;
};

void ExpectSchedule(const std::vector<PlannedOrder>& got, const std::vector<Expected>& expected, const char* name) {
  ASSERT_EQ(got.size(), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Text(got[i].due), expected[i].due) << name << ", order " << i + 1;
    EXPECT_EQ(got[i].volume, expected[i].volume) << name << ", order " << i + 1;
    EXPECT_EQ(got[i].slice, expected[i].slice) << name << ", order " << i + 1;
  }
}

TEST(PacingScheduleTest, WorkedExampleTenOrdersThreeMinutesApart) {
  // Slice 09:30-10:00, 10,050 shares by 1,000, started at 09:00: orders 1 to 9 of 1,000 from 09:30
  // every 180 s, order 10 of 1,050 at 09:57.
  auto orders = PlannedOrders({{At(9, 30, 0), At(10, 0, 0), 10050, 1000, 0}}, At(9, 0, 0));
  std::vector<Expected> expected;
  for (int i = 0; i < 10; ++i) expected.push_back({Text(At(9, 30, 0) + i * 180 * kTicksPerSecond), i == 9 ? 1050 : 1000, 0});
  ExpectSchedule(orders, expected, "worked example");
  EXPECT_EQ(PlannedBefore(orders, At(9, 33, 0)), 1000) << "the order due at 09:33 is not before 09:33";
  EXPECT_EQ(PlannedBefore(orders, At(9, 33, 1)), 2000);
  EXPECT_EQ(PlannedBefore(orders, At(10, 0, 0)), 10050);
}

TEST(PacingScheduleTest, SliceAcrossTheNoonBreak) {
  // 11:00-14:00, 9 orders: interval (10800 - 5400) / 9 = 600 s; from 11:30 the targets move by
  // the 5400 s break, so order 4 is due at 13:00 and order 9 at 13:50.
  ExpectSchedule(PlannedOrders({{At(11, 0, 0), At(14, 0, 0), 900, 100, 0}}, At(9, 0, 0)),
                 {{"11:00:00", 100, 0}, {"11:10:00", 100, 0}, {"11:20:00", 100, 0}, {"13:00:00", 100, 0},
                  {"13:10:00", 100, 0}, {"13:20:00", 100, 0}, {"13:30:00", 100, 0}, {"13:40:00", 100, 0},
                  {"13:50:00", 100, 0}},
                 "noon break");
}

TEST(PacingScheduleTest, AnchoredAsAStartAnchorsTheRun) {
  const std::vector<SlicePlan> day = {{At(9, 30, 0), At(10, 0, 0), 1000, 100, 0},
                                      {At(10, 0, 0), At(10, 30, 0), 500, 100, 0},
                                      {At(13, 0, 0), At(13, 30, 0), 300, 100, 0}};
  // Started at 10:10: the first slice is over and plans nothing; the second is paced from 10:10
  // (1200 s / 5 = 240 s); the third from its own start (1800 s / 3 = 600 s).
  ExpectSchedule(PlannedOrders(day, At(10, 10, 0)),
                 {{"10:10:00", 100, 1}, {"10:14:00", 100, 1}, {"10:18:00", 100, 1}, {"10:22:00", 100, 1},
                  {"10:26:00", 100, 1}, {"13:00:00", 100, 2}, {"13:10:00", 100, 2}, {"13:20:00", 100, 2}},
                 "started at 10:10");
  EXPECT_TRUE(PlannedOrders(day, At(13, 30, 0)).empty()) << "started after the last slice";
  // Total 150 by 100: one order carries it all; total 1000 by 300: three orders, the last of 400.
  ExpectSchedule(PlannedOrders({{At(9, 30, 0), At(9, 31, 0), 150, 100, 0}}, At(9, 0, 0)), {{"09:30:00", 150, 0}},
                 "less than two orders");
  ExpectSchedule(PlannedOrders({{At(9, 30, 0), At(9, 31, 0), 1000, 300, 0}}, At(9, 0, 0)),
                 {{"09:30:00", 300, 0}, {"09:30:20", 300, 0}, {"09:30:40", 400, 0}}, "remainder on the last");
}

TEST(PacingScheduleTest, MessagesAndTheBusiestSecond) {
  // 1,000,000 shares in one order with a maximum of 300,000: four messages.
  auto split = PlannedOrders({{At(9, 30, 0), At(9, 31, 0), 2'000'000, 1'000'000, 300'000}}, At(9, 0, 0));
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].messages, 4);
  EXPECT_EQ(MaxMessagesPerSecond(split), 4) << "the two orders are 30 s apart";
  // 5,000 shares by 100 in 10 s: 50 orders 0.2 s apart, five in every second.
  auto fast = PlannedOrders({{At(9, 30, 0), At(9, 30, 10), 5000, 100, 0}}, At(9, 0, 0));
  EXPECT_EQ(fast.size(), 50u);
  EXPECT_EQ(MaxMessagesPerSecond(fast), 5);
  // 6,000 by 100 in 10 s: 60 orders 1/6 s apart, cut to whole ticks (1,666,666), so the seventh
  // order is due 0.4 us before the first second is over: seven in that second.
  EXPECT_EQ(MaxMessagesPerSecond(PlannedOrders({{At(9, 30, 0), At(9, 30, 10), 6000, 100, 0}}, At(9, 0, 0))), 7);
  EXPECT_EQ(MaxMessagesPerSecond({}), 0);
}

}  // namespace
}  // namespace twap
