// What a strategy did earlier today, read from the day's orders: which orders are its own (remark,
// code, side), the slice each belongs to by its insert time, what they traded and what still works.
#include "engine/earlier_executions.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace twap {
namespace {

// Both ends fall on today's date through TodayAt, because the order records give their insert time
// as a time of day only.
TimeSlice Slice(int startHour, int startMinute, int endHour, int endMinute) {
  TimeSlice s;
  s.start = TodayAt(startHour, startMinute, 0);
  s.end = TodayAt(endHour, endMinute, 0);
  // None of the expected values below depends on this total.
  s.totalVolume = 10000;
  return s;
}

// The amount defaults to 0 for orders that traded nothing. Callers with a traded volume pass the
// money total, not a price: 500 shares for 5000.
OrderRecord Order(const char* remark, char exchange, const char* code, char side, const char* insertTime, char status,
                  int volume, int traded, double amount = 0) {
  // Value-initialised, so the fields not set below are zero rather than leftover memory.
  OrderRecord o{};
  SetRaw(o.m_remark, remark);
  o.m_exchange = exchange;
  SetRaw(o.m_code, code);
  o.m_side = side;
  SetRaw(o.m_insertTime, insertTime);
  o.m_orderStatus = status;
  o.m_volume = volume;
  o.m_tradedVolume = traded;
  o.m_tradedAmount = amount;
  return o;
}

TEST(EarlierExecutionsTest, OrdersAreTheStrategysByRemarkCodeAndSide) {
  // The gaps from 10:00 to 10:30 and from 11:00 to 13:00 matter: an order at 10:10 lies in no
  // slice and must fall back to slice 0, the last one started by then.
  const std::vector<TimeSlice> slices = {Slice(9, 30, 10, 0), Slice(10, 30, 11, 0), Slice(13, 0, 14, 0)};
  struct Case {
    const char* what;
    OrderRecord order;
    bool counted;
    int32_t slice;  // where its traded volume lands
    bool working;
  } cases[] = {
      {"traded in the first slice", Order("7", '1', "600000", '0', "09:40:00", kStatusAllTraded, 500, 500, 5000), true, 0,
       false},
      {"working in the second slice", Order("7", '1', "600000", '0', "10:35:10", kStatusPartTraded, 500, 200, 2000), true,
       1, true},
      {"after a slice's end: the slice that started last", Order("7", '1', "600000", '0', "10:10:00", kStatusAllTraded,
                                                                    300, 300, 3000),
       true, 0, false},
      {"before every slice: the first", Order("7", '1', "600000", '0', "09:20:00", kStatusAccepted, 100, 0), true, 0,
       true},
      {"afternoon slice", Order("7", '1', "600000", '0', "13:00:00", kStatusPartTradeCanceled, 400, 100, 1000), true, 2,
       false},
      {"credit buy is a buy", Order("7", '1', "600000", 'i', "13:30:00", kStatusAllCanceled, 100, 0), true, 2, false},
      {"refused orders count as orders only", Order("7", '1', "600000", '0', "13:40:00", kStatusRejected, 100, 0), true,
       2, false},
      {"manual order (no remark)", Order("", '1', "600000", '0', "09:45:00", kStatusAllTraded, 100, 100, 1000), false, 0,
       false},
      {"the monitor's order", Order("DEDE", '1', "600000", '1', "09:45:00", kStatusAllTraded, 100, 100, 1000), false, 0,
       false},
      {"another strategy's number", Order("70", '1', "600000", '0', "09:45:00", kStatusAllTraded, 100, 100, 1000),
       false, 0, false},
      {"same digits on another market", Order("7", '2', "600000", '0', "09:45:00", kStatusAllTraded, 100, 100, 1000),
       false, 0, false},
      {"other side", Order("7", '1', "600000", '1', "09:45:00", kStatusAllTraded, 100, 100, 1000), false, 0, false},
  };
  for (const Case& c : cases) {
    // One order per call, so the counts and sums below can come only from this row. To match
    // strategy 7 buying SH600000, a row needs remark "7", exchange '1', code 600000 and a buy
    // side, '0' or 'i'.
    const EarlierExecutions found = FindEarlierExecutions(7, "SH600000", kDirBuy, slices, {c.order});
    EXPECT_EQ(found.orders, c.counted ? 1 : 0) << c.what;
    // The slice and working columns of the rows not counted are placeholders and are never read.
    if (!c.counted) continue;
    // Looks at all three slices, so volume put in a second slice as well fails too.
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(found.sliceTraded[static_cast<size_t>(i)], i == c.slice ? c.order.m_tradedVolume : 0) << c.what;
    }
    EXPECT_EQ(found.tradedVolume, c.order.m_tradedVolume) << c.what;
    EXPECT_DOUBLE_EQ(found.tradedAmount, c.order.m_tradedAmount) << c.what;
    // ASSERT rather than EXPECT, since working[0] is read next and must exist.
    ASSERT_EQ(found.working.size(), c.working ? 1u : 0u) << c.what;
    if (c.working) {
      EXPECT_EQ(found.working[0].slice, c.slice) << c.what;
      // What is left of the order: the one at 10:35:10 has 500 - 200 = 300 still working in slice
      // 1.
      EXPECT_EQ(found.WorkingVolumeOf(c.slice), c.order.m_volume - c.order.m_tradedVolume) << c.what;
    }
  }
}

TEST(EarlierExecutionsTest, SumsEveryOrderOfTheDay) {
  const std::vector<TimeSlice> slices = {Slice(9, 30, 10, 0), Slice(10, 30, 11, 0)};
  const std::vector<OrderRecord> day = {
      Order("3", '2', "00700", '1', "09:31:00", kStatusAllTraded, 1000, 1000, 300000),
      Order("3", '2', "00700", '1', "09:32:00", kStatusPartTraded, 1000, 400, 120000),
      Order("3", '2', "00700", '1', "10:31:00", kStatusAccepted, 500, 0),
      Order("3", '2', "000700", '1', "10:31:00", kStatusAllTraded, 500, 500, 1),  // SZ000700, not SZH00700
  };
  // The first three orders match. The fourth shares their remark, market digit and side, so only
  // the code keeps it out.
  const EarlierExecutions found = FindEarlierExecutions(3, "SZH00700", kDirSell, slices, day);
  EXPECT_EQ(found.orders, 3);
  EXPECT_EQ(found.tradedVolume, 1400);
  // 300000 + 120000. The excluded order's amount of 1 would show up here as 420001.
  EXPECT_DOUBLE_EQ(found.tradedAmount, 420000);
  // Slice 0 gets 1000 + 400. The 10:31 order traded nothing, yet slice 1 keeps its entry with 0.
  EXPECT_EQ(found.sliceTraded, (std::vector<int64_t>{1400, 0}));
  EXPECT_EQ(found.working.size(), 2u);
  // 1000 - 400 left of the 09:32 order, plus the whole 500 of the 10:31 order; the filled order
  // adds nothing.
  EXPECT_EQ(found.WorkingVolume(), 600 + 500);
  EXPECT_EQ(found.WorkingVolumeOf(0), 600);
  EXPECT_EQ(found.WorkingVolumeOf(1), 500);
}

}  // namespace
}  // namespace twap
