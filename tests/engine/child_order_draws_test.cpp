// Seeded variation of child orders: the bounds of every varied time and volume against the grid
// (0 and 50 %, the slice's edges, the noon break, whole lots, the last order taking the rest), the
// same orders for the same seed, and the schedule walk and preview that show them.
#include "engine/child_order_draws.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/pacing.h"
#include "engine/pacing_schedule.h"
#include "engine/schedule_preview.h"
#include "platform/clock.h"

namespace twap {
namespace {

int64_t At(int h, int m, int s) { return FromLocal(2026, 12, 14, h, m, s); }
std::string Text(int64_t t) { return FormatLocal(t, "%H:%M:%S") + "." + std::to_string(ToLocal(t).millisecond); }

ChildOrderDraws Draws(int32_t timePct, int32_t sizePct, uint64_t seed = 7, int32_t lot = 100, int64_t min = 100) {
  ChildOrderDraws d;
  d.seed = seed;
  d.timeVariation = timePct;
  d.sizeVariation = sizePct;
  d.lotSize = lot;
  d.minOrderVolume = min;
  return d;
}

struct SliceCase {
  const char* what;
  int64_t start, end;  // the slice, paced from its start
  int64_t total;
  int64_t perOrder;
  ChildOrderDraws draws;
};

// Every order of the walk of one slice against the grid of the same slice.
void ExpectWithinBounds(const SliceCase& c) {
  SlicePlan plain{c.start, c.end, c.total, c.perOrder, 0, std::nullopt};
  SlicePlan varied = plain;
  varied.draws = c.draws;
  const std::vector<PlannedOrder> grid = PlannedOrders({plain}, c.start);
  const std::vector<PlannedOrder> got = PlannedOrders({varied}, c.start);
  ASSERT_EQ(got.size(), grid.size()) << c.what;
  const int64_t n = static_cast<int64_t>(grid.size());
  const int64_t b = BreakAllowance(c.start, c.end);
  const int64_t interval = (c.end - c.start - b) / n;
  const int64_t timeSpan = interval * c.draws.timeVariation / 100;
  const int64_t sizeSpan = c.perOrder * c.draws.sizeVariation / 100;
  int64_t sum = 0;
  for (int64_t k = 0; k < n; ++k) {
    const PlannedOrder& o = got[static_cast<size_t>(k)];
    const std::string at = std::string(c.what) + ", order " + std::to_string(k + 1) + " at " + Text(o.due);
    EXPECT_GE(o.due, c.start) << at;
    EXPECT_LT(o.due, c.end) << at;
    EXPECT_FALSE(InNoonBreakExclusive(o.due)) << at;
    if (k > 0) {
      EXPECT_GE(o.due, got[static_cast<size_t>(k - 1)].due) << at;
    }
    // The shift works on trading time: an order on the other side of the break moves by the break.
    const int64_t gridDue = grid[static_cast<size_t>(k)].due;
    const int64_t moved = o.due - gridDue;
    const bool crossed = (SecondOfDay(o.due) >= kNoonBreakEndSecond) != (SecondOfDay(gridDue) >= kNoonBreakEndSecond);
    if (!crossed) {
      EXPECT_LE(std::abs(moved), timeSpan) << at;
    }
    EXPECT_EQ((o.volume - grid[static_cast<size_t>(k)].volume) % c.draws.lotSize, 0) << at;
    EXPECT_LE(std::abs(o.volume - grid[static_cast<size_t>(k)].volume), sizeSpan) << at;
    EXPECT_GE(o.volume, std::max<int64_t>(c.draws.minOrderVolume, c.draws.lotSize)) << at;
    sum += o.volume;
  }
  EXPECT_EQ(sum, c.total) << c.what << ": the slice's total is the plan";
}

TEST(ChildOrderDrawsTest, VariedOrdersStayWithinTheirBounds) {
  const SliceCase cases[] = {
      {"both at 50 %", At(9, 30, 0), At(10, 0, 0), 30000, 1000, Draws(50, 50)},
      {"both at 1 %", At(9, 30, 0), At(10, 0, 0), 30000, 1000, Draws(1, 1)},
      {"times only", At(10, 0, 0), At(10, 10, 0), 10000, 1000, Draws(50, 0)},
      {"volumes only, odd remainder on the last", At(10, 0, 0), At(10, 10, 0), 10050, 1000, Draws(0, 50)},
      {"across the noon break", At(11, 0, 0), At(13, 30, 0), 12000, 1000, Draws(50, 50, 3)},
      {"ends in the noon break", At(11, 20, 0), At(12, 0, 0), 5000, 500, Draws(50, 50, 4)},
      {"starts at the break's end", At(13, 0, 0), At(13, 5, 0), 3000, 300, Draws(50, 50, 5)},
      {"STAR shares: lot 1, at least 200", At(9, 30, 0), At(9, 40, 0), 4000, 250, Draws(50, 50, 6, 1, 200)},
      {"swing below one lot: volumes stay", At(9, 30, 0), At(9, 40, 0), 2000, 150, Draws(50, 30, 8)},
      {"a single order", At(9, 30, 0), At(9, 40, 0), 800, 1000, Draws(50, 50)},
  };
  for (const SliceCase& c : cases) ExpectWithinBounds(c);
}

TEST(ChildOrderDrawsTest, ZeroVariationIsTheGrid) {
  const ChildOrderDraws none = Draws(0, 0);
  for (int64_t k = 1; k <= 10; ++k) {
    const int64_t now = At(9, 0, 0);
    EXPECT_EQ(DueTarget(At(9, 30, 0), At(10, 0, 0), 10, k, now, &none), DueTarget(At(9, 30, 0), At(10, 0, 0), 10, k, now));
    EXPECT_EQ(ScheduledVolume(10050, 10, k, 1000, &none), ScheduledVolume(10050, 10, k, 1000));
  }
  EXPECT_FALSE(DrawsFor({20, 0, 0}, 1, 0, "SH600000", 100).has_value()) << "a cap alone keeps the grid";
  EXPECT_TRUE(DrawsFor({0, 10, 0}, 1, 0, "SH600000", 100).has_value());
  EXPECT_EQ(DrawsFor({0, 0, 10}, 1, 0, "SH688981", 1)->minOrderVolume, 200);
}

TEST(ChildOrderDrawsTest, OrdersAreOffTheGridAndTheSameForTheSameSeed) {
  SlicePlan plan{At(9, 30, 0), At(10, 0, 0), 30000, 1000, 0, Draws(50, 50, 11)};
  const std::vector<PlannedOrder> a = PlannedOrders({plan}, plan.start);
  const std::vector<PlannedOrder> again = PlannedOrders({plan}, plan.start);
  plan.draws->seed = 12;
  const std::vector<PlannedOrder> other = PlannedOrders({plan}, plan.start);
  plan.draws->slice = 1;
  plan.draws->seed = 11;
  const std::vector<PlannedOrder> otherSlice = PlannedOrders({plan}, plan.start);
  int offGrid = 0, otherSize = 0, differs = 0, differsBySlice = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].due, again[k].due);
    EXPECT_EQ(a[k].volume, again[k].volume);
    if ((a[k].due - plan.start) % (60 * kTicksPerSecond) != 0) ++offGrid;
    if (a[k].volume != 1000) ++otherSize;
    if (a[k].due != other[k].due) ++differs;
    if (a[k].due != otherSlice[k].due) ++differsBySlice;
  }
  // Thirty orders a minute apart on the grid: with +-30 s in milliseconds nearly every one moves.
  EXPECT_GE(offGrid, 25);
  EXPECT_GE(otherSize, 10);
  EXPECT_GE(differs, 25);
  EXPECT_GE(differsBySlice, 25);
  EXPECT_NE(ChildOrderSeed(1, 1, At(9, 0, 0)), ChildOrderSeed(1, 2, At(9, 0, 0)));
  EXPECT_NE(ChildOrderSeed(1, 1, At(9, 0, 0)), ChildOrderSeed(2, 1, At(9, 0, 0)));
  EXPECT_NE(ChildOrderSeed(1, 1, At(9, 0, 0)), ChildOrderSeed(1, 1, At(9, 0, 0) + 86400 * kTicksPerSecond));
  EXPECT_EQ(ChildOrderSeed(1, 1, At(9, 0, 0)), ChildOrderSeed(1, 1, At(14, 0, 0))) << "one seed a day";
}

TEST(ChildOrderDrawsTest, PreviewShowsTheOrdersOfTheSeed) {
  TimeSlice sl;
  sl.start = At(9, 30, 0);
  sl.end = At(10, 0, 0);
  sl.totalVolume = 10000;
  sl.orderVolume = 1000;
  sl.direction = '0';
  sl.priceTypeName = "卖一价";
  const SchedulePreview grid = PreviewSchedule("SH600000", {sl}, nullptr, At(9, 0, 0));
  const SchedulePreview varied = PreviewSchedule("SH600000", {sl}, nullptr, At(9, 0, 0), {}, {0, 40, 40}, 99);
  const std::vector<PlannedOrder> expected =
      PlannedOrders({{sl.start, sl.end, 10000, 1000, 0, DrawsFor({0, 40, 40}, 99, 0, "SH600000", 100)}}, At(9, 0, 0));
  ASSERT_EQ(varied.orders.size(), expected.size());
  ASSERT_EQ(grid.orders.size(), expected.size());
  int64_t sum = 0;
  int moved = 0;
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(varied.orders[k].due, expected[k].due);
    EXPECT_EQ(varied.orders[k].volume, expected[k].volume);
    if (varied.orders[k].due != grid.orders[k].due) ++moved;
    sum += varied.orders[k].volume;
  }
  EXPECT_GE(moved, 8);
  EXPECT_EQ(sum, 10000);
}

}  // namespace
}  // namespace twap
