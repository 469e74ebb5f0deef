// Pacing: due times of the orders of a slice, the noon-break allowance, the offset carry, the
// split by the per-order maximum and the start-time rate check.
#include "engine/pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace twap {
namespace {

int64_t At(int h, int m, int s) { return FromLocal(2026, 12, 14, h, m, s); }
std::string Text(int64_t t) { return FormatLocal(t, "%H:%M:%S"); }

// The time is kept as text so that a failed comparison shows a readable clock time.
struct Fired {
  std::string time;
  int64_t volume;
};

// Walks the clock second by second like the runner's passes and records every order made.
std::vector<Fired> RunSlice(int64_t anchor, int64_t end, int64_t volumeToSend, int64_t perOrder) {
  // The count is fixed once for the whole slice. The order number starts at 1 and ends at count +
  // 1, where IsOrderDue stays false.
  int64_t count = OrderCountFor(volumeToSend, perOrder);
  int64_t current = 1;
  std::vector<Fired> fired;
  // Starting 600 s before the anchor shows that nothing fires early. Each pass makes at most one
  // order, so orders spaced under a second apart would be recorded late.
  for (int64_t now = anchor - 600 * kTicksPerSecond; now <= end; now += kTicksPerSecond) {
    if (IsOrderDue(anchor, end, count, current, now)) {
      fired.push_back({Text(now), ScheduledVolume(volumeToSend, count, current, perOrder)});
      ++current;
    }
  }
  return fired;
}

TEST(PacingTest, WorkedExampleTenOrdersThreeMinutesApartLastCarriesRemainder) {
  // Slice 09:30-10:00, 10,050 shares by 1,000 started at 09:00: anchored at the slice start.
  auto fired = RunSlice(At(9, 30, 0), At(10, 0, 0), 10050, 1000);
  ASSERT_EQ(fired.size(), 10u);
  // The interval is 1800 s / 10 = 180 s. Nine orders of 1,000 leave 10,050 - 9,000 = 1,050 for the
  // last.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(fired[i].time, Text(At(9, 30, 0) + i * 180 * kTicksPerSecond)) << "order " << i + 1;
    EXPECT_EQ(fired[i].volume, i == 9 ? 1050 : 1000) << "order " << i + 1;
  }
}

TEST(PacingTest, NothingDueOneSecondBeforeTargetDueAtTarget) {
  int64_t anchor = At(9, 30, 0), end = At(10, 0, 0);
  // Order 2 is due one interval after the anchor: 09:30:00 + 180 s = 09:33:00.
  EXPECT_FALSE(IsOrderDue(anchor, end, 10, 2, At(9, 32, 59)));
  EXPECT_TRUE(IsOrderDue(anchor, end, 10, 2, At(9, 33, 0)));
  EXPECT_FALSE(IsOrderDue(anchor, end, 10, 11, At(9, 59, 59))) << "all orders made";
}

// The allowance is the overlap of the slice with the break from 11:30 to 13:00. Anchored at 12:00,
// only 3600 s of it remain; ending at 12:00, only 1800 s have been used.
TEST(PacingTest, BreakAllowanceCases) {
  struct Case {
    const char* name;
    int64_t anchor, end;
    int64_t expectSeconds;
  } cases[] = {
      {"spans the whole break", At(11, 0, 0), At(14, 0, 0), 5400},
      {"anchored inside the break", At(12, 0, 0), At(14, 0, 0), 3600},
      {"anchored at 11:30:00 exactly", At(11, 30, 0), At(14, 0, 0), 5400},
      {"ends inside the break", At(11, 0, 0), At(12, 0, 0), 1800},
      {"morning only", At(9, 30, 0), At(11, 0, 0), 0},
      {"afternoon only", At(13, 0, 1), At(14, 0, 0), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BreakAllowance(c.anchor, c.end), c.expectSeconds * kTicksPerSecond) << c.name;
  }
}

TEST(PacingTest, SliceAcrossNoonBreakSkipsTheBreak) {
  // 11:00-14:00 with 9 orders: interval (10800 - 5400) / 9 = 600 s; from 11:30 on the targets
  // shift by the 5400 s break.
  auto fired = RunSlice(At(11, 0, 0), At(14, 0, 0), 900, 100);
  // Order 4 would fall at 11:00 + 3 * 600 s = 11:30, which already counts as the break, so it
  // moves to 13:00. Order 9 moves from 12:20 to 13:50.
  std::vector<std::string> expect = {"11:00:00", "11:10:00", "11:20:00", "13:00:00", "13:10:00",
                                     "13:20:00", "13:30:00", "13:40:00", "13:50:00"};
  ASSERT_EQ(fired.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(fired[i].time, expect[i]) << "order " << i + 1;
}

TEST(PacingTest, OrderCountKeepsSmallRemainderAsOneOrder) {
  // Whole orders are counted, 150 / 100 = 1, but any positive volume gives at least one order, and
  // zero gives none.
  EXPECT_EQ(OrderCountFor(150, 100), 1);
  EXPECT_EQ(ScheduledVolume(150, 1, 1, 100), 150) << "the single order carries 150";
  EXPECT_EQ(OrderCountFor(50, 100), 1) << "a resumed remainder below one order is still sent";
  EXPECT_EQ(OrderCountFor(0, 100), 0);
}

// CarryOffset returns what goes into the next order and leaves the rest in the atomic, so carried
// plus left equals the starting offset. Without full mode only whole lots move. In full mode
// everything moves once it reaches the lot, so 150 with a lot of 200 stays. A negative offset is
// left untouched.
TEST(PacingTest, OffsetCarry) {
  struct Case {
    const char* name;
    int64_t offset;
    int32_t lot;
    bool full;
    int64_t carried, left;
  } cases[] = {
      {"whole lots of 250", 250, 100, false, 200, 50},
      {"below one lot stays", 50, 100, false, 0, 50},
      {"full mode carries everything", 250, 1, true, 250, 0},
      {"full mode below a lot stays", 150, 200, true, 0, 150},
      {"negative offset", -300, 100, false, 0, -300},
      {"capped at 100,000,000", 250'000'000, 100, false, 100'000'000, 150'000'000},
  };
  for (const auto& c : cases) {
    std::atomic<int64_t> offset{c.offset};
    EXPECT_EQ(CarryOffset(offset, c.lot, c.full), c.carried) << c.name;
    EXPECT_EQ(offset.load(), c.left) << c.name;
  }
}

// Pieces are filled to the maximum in turn and the last takes what is left; an exact fit adds no
// empty piece.
TEST(PacingTest, SplitByMaximum) {
  EXPECT_EQ(SplitOrderVolume(1'000'000, 300'000), (std::vector<int64_t>{300'000, 300'000, 300'000, 100'000}));
  EXPECT_EQ(SplitOrderVolume(300'000, 300'000), (std::vector<int64_t>{300'000}));
  EXPECT_EQ(SplitOrderVolume(2'500'000, 0), (std::vector<int64_t>{1'000'000, 1'000'000, 500'000}))
      << "an unknown maximum means 1,000,000";
}

TEST(PacingTest, StartRateCheck) {
  // The expected value is the time from now to the end, less the break still ahead, divided by the
  // number of orders. For 10:00 to 14:00 that is (14400 - 5400) / 10 = 900 s. A total of 150 by
  // 200 still counts as one order, which avoids a division by zero and gives 60 s.
  struct Case {
    const char* name;
    int64_t now, end, total, perOrder;
    int64_t breakSeconds;
    double secondsPerOrder;
  } cases[] = {
      {"before the break, slice across it", At(10, 0, 0), At(14, 0, 0), 1000, 100, 5400, (14400 - 5400) / 10.0},
      {"inside the break", At(12, 0, 0), At(14, 0, 0), 1000, 100, 3600, (7200 - 3600) / 10.0},
      {"ends inside the break", At(11, 0, 0), At(12, 0, 0), 1000, 100, 1800, (3600 - 1800) / 10.0},
      {"too fast", At(9, 30, 0), At(9, 30, 10), 10000, 100, 0, 0.1},
      {"order larger than total", At(9, 30, 0), At(9, 31, 0), 150, 200, 0, 60.0},
  };
  for (const auto& c : cases) {
    RateCheck r = SecondsPerOrder(c.now, c.end, c.total, c.perOrder);
    EXPECT_EQ(r.breakSeconds, c.breakSeconds) << c.name;
    EXPECT_DOUBLE_EQ(r.secondsPerOrder, c.secondsPerOrder) << c.name;
  }
}

}  // namespace
}  // namespace twap
