// The strategy object: slice list operations, totals, numbering, the code key of the name lookup
// and the enumeration tables.
#include <gtest/gtest.h>

#include "strategy/strategy.h"
#include "strategy/strategy_list.h"
#include "strategy/strategy_types.h"
#include "support/strategy_test_fixture.h"

namespace twap::testing {
namespace {

using StrategyModelTest = StrategyTest;

TEST_F(StrategyModelTest, EmptyStrategyReportsZeros) {
  Strategy s("SH600000", 1);
  EXPECT_EQ(s.m_state.load(), kStateNeverStarted);
  EXPECT_EQ(s.m_curSlice.load(), -1);
  EXPECT_EQ(s.TotalVolume(), 0);
  EXPECT_EQ(s.CurrentSliceTotal(), 0);
  EXPECT_EQ(s.m_lastSliceEnd.load(), 0);
  EXPECT_FALSE(s.Overlaps(At(9, 30, 0), At(10, 0, 0)));
  EXPECT_EQ(s.m_lotSize, 100);
  EXPECT_TRUE(s.m_gateArmed.load());
}

// A picture lists the orders' keys in the order of the strategy's own map (as text, so "1_1_10"
// before "1_1_9"), each once however often it is entered; an erased key leaves, an unknown one
// changes nothing; a picture taken earlier keeps the keys it had.
TEST_F(StrategyModelTest, PictureOrderKeysFollowTheEnteredOrdersInKeyOrder) {
  Strategy s("SH600000", 1);
  for (const char* key : {"1_1_9", "1_1_10", "1_2_1", "1_1_10", "0_9_9"}) s.EnterOrderSlice(key, 0);
  s.PublishPicture();
  const auto before = s.Picture();
  const std::vector<std::string> all = {"0_9_9", "1_1_10", "1_1_9", "1_2_1"};
  EXPECT_EQ(*before->orderKeys, all);
  s.EraseOrderSlice("1_1_9");
  s.EraseOrderSlice("7_7_7");
  s.EnterOrderSlice("1_1_11", 1);
  s.PublishPicture();
  EXPECT_EQ(*s.Picture()->orderKeys, (std::vector<std::string>{"0_9_9", "1_1_10", "1_1_11", "1_2_1"}));
  EXPECT_EQ(*before->orderKeys, all);
  std::vector<std::string> fromMap;
  for (const auto& [key, slice] : s.m_orderSlice) fromMap.push_back(key);
  EXPECT_EQ(*s.Picture()->orderKeys, fromMap);
}

TEST_F(StrategyModelTest, SlicesAddedOutOfOrderStaySortedAndLastEndFollowsLastStart) {
  Strategy s("SH600000", 1);
  // The slice that starts last ends earlier than another one: m_lastSliceEnd is its end.
  s.AddSlice(Slice(At(13, 0, 0), At(13, 30, 0), 300));
  // The volumes serve as labels: sorting the starts 13:00, 9:30, 10:00 gives 100, 200, 300. This
  // slice ends at 14:00, so taking the latest end of all slices would give 14:00 and fail the
  // 13:30 check below.
  s.AddSlice(Slice(At(9, 30, 0), At(14, 0, 0), 100));
  s.AddSlice(Slice(At(10, 0, 0), At(10, 30, 0), 200));
  std::vector<TimeSlice> v = s.CopySlices();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].totalVolume, 100);
  EXPECT_EQ(v[1].totalVolume, 200);
  EXPECT_EQ(v[2].totalVolume, 300);
  EXPECT_EQ(s.m_lastSliceEnd.load(), At(13, 30, 0));
  EXPECT_EQ(s.TotalVolume(), 600);

  // The current slice is an index into the sorted list: 1 selects the 10:00 slice with 200 shares.
  // Index 3 is one past the end of three slices and must count as no slice, giving 0.
  s.m_curSlice = 1;
  EXPECT_EQ(s.CurrentSliceTotal(), 200);
  s.m_curSlice = 3;
  EXPECT_EQ(s.CurrentSliceTotal(), 0);

  // SetSlices replaces the list, so two slices remain and not five, and it sorts its input: the
  // 9:30 slice is passed second but comes out first.
  s.SetSlices({Slice(At(14, 0, 0), At(14, 30, 0), 7), Slice(At(9, 30, 0), At(9, 45, 0), 5)});
  v = s.CopySlices();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].totalVolume, 5);
  EXPECT_EQ(s.m_lastSliceEnd.load(), At(14, 30, 0));
  s.SetSlices({});
  EXPECT_EQ(s.m_lastSliceEnd.load(), 0);
}

// Each line carries the signed change and the total after it, here 300 and then 300 - 100 = 200.
// LoggedTexts cuts only the 17 stamp characters, so the expected text starts with the comma behind
// them. The count of two also requires that constructing the strategy logs nothing.
TEST_F(StrategyModelTest, AddOffsetLogsTheNewTotal) {
  Strategy s("SZ000001", 7);
  s.AddOffset(300);
  s.AddOffset(-100);
  EXPECT_EQ(s.m_offsetNumber.load(), 200);
  std::vector<std::string> log = LoggedTexts();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], ",[策略7]SZ000001,增加偏移量-100,m_offsetNumber=200 \r\n");
}

// Raising keeps the larger value, so 5 after 12 changes nothing. NextStrategyId returns the
// maximum plus one and stores it as the new maximum, which is why two calls in a row give 13 and
// 14.
TEST_F(StrategyModelTest, MaxStrategyIdOnlyRisesAndNextTakesTheNumberAbove) {
  StrategyList list;
  list.RaiseMaxStrategyId(12);
  list.RaiseMaxStrategyId(5);
  EXPECT_EQ(list.MaxStrategyId(), 12);
  EXPECT_EQ(list.NextStrategyId(), 13);
  EXPECT_EQ(list.NextStrategyId(), 14);
  list.RaiseMaxStrategyId(100);
  EXPECT_EQ(list.NextStrategyId(), 101);
  // Emptying the list (the editor's clear) does not give the numbers out again.
  list.Clear();
  EXPECT_EQ(list.NextStrategyId(), 102);
}

// Lookup by number finds the first strategy of that number through every change of the list.
TEST_F(StrategyModelTest, FindGivesTheFirstStrategyOfANumberAsTheListChanges) {
  StrategyList list;
  auto a = std::make_shared<Strategy>("SH600000", 1);
  auto b = std::make_shared<Strategy>("SH600001", 2);
  auto twin = std::make_shared<Strategy>("SH600002", 1);  // an imported file may repeat a number
  list.Append(a);
  list.Append(b);
  list.Append(twin);
  EXPECT_EQ(list.Find(1), a);
  EXPECT_EQ(list.Find(2), b);
  EXPECT_EQ(list.Find(3), nullptr);
  // Remove takes the object's address because a number may not be unique: removing by number 1
  // could not tell a from twin. Find must then move on to twin, so an answer remembered for number
  // 1 may not outlive the removal.
  EXPECT_TRUE(list.Remove(a.get()));
  EXPECT_EQ(list.Find(1), twin) << "the next of the same number";
  EXPECT_TRUE(list.Remove(b.get()));
  EXPECT_EQ(list.Find(2), nullptr);
  // Assign replaces the contents: twin was still listed under number 1 and must give way to a. The
  // removed objects can be listed again because the test's own shared pointers keep them alive.
  list.Assign({b, a});
  EXPECT_EQ(list.Find(1), a);
  EXPECT_EQ(list.Find(2), b);
  list.Clear();
  EXPECT_EQ(list.Find(1), nullptr);
}

// The key is the code without its first two characters, an underscore and the exchange digit. Only
// two characters are cut, so "SZH00700" keeps its H and becomes "H00700_2".
TEST_F(StrategyModelTest, NameLookupUsesTheCodeKeyOfThePrefix) {
  // Source: the exchange characters of the name lookup ("SH" 1, "SZ" 2, "BJ" 4, anything else 1).
  struct Case {
    const char* code;
    const char* key;
  } cases[] = {
      {"SH600000", "600000_1"}, {"SZ000001", "000001_2"}, {"BJ430090", "430090_4"},
      {"SZH00700", "H00700_2"}, {"XX600000", "600000_1"},
  };
  std::vector<std::string> asked;
  SecurityNameLookup lookup = [&](const std::string& key) {
    asked.push_back(key);
    return key == "600000_1" ? std::string("浦发银行") : std::string();
  };
  // Each construction must ask exactly once, so the record is cleared per case, and the ASSERT on
  // its size protects the read of asked[0]. XX600000 falls back to digit 1 and therefore receives
  // the same name as SH600000.
  for (const Case& c : cases) {
    asked.clear();
    Strategy s(c.code, 1, {}, lookup);
    ASSERT_EQ(asked.size(), 1u) << c.code;
    EXPECT_EQ(asked[0], c.key) << c.code;
    EXPECT_EQ(s.m_securityName, std::string(c.key) == "600000_1" ? "浦发银行" : "") << c.code;
  }
  Strategy none("SH600000", 2);
  EXPECT_EQ(none.m_securityName, "");
}

TEST_F(StrategyModelTest, PriceTypeTableRoundTripsAndUnknownNamesAreInvalid) {
  // Source: the price-type table (code, name, letter).
  const char* names[] = {"最新价", "卖一价", "买一价", "市价", "卖二价", "买二价", "卖三价",
                         "买三价", "卖四价", "买四价", "卖五价", "买五价", "限价"};
  // The letters are indexed by price type code and do not run alphabetically: code 1 has 'c' and
  // code 2 has 'b'. Both tables hold 13 entries, so they must grow together with kPriceTypeCount
  // or the loop reads past the end of names.
  const char letters[] = "acbdfehgjilkm";
  for (int code = 0; code < kPriceTypeCount; ++code) {
    EXPECT_EQ(PriceTypeName(code), names[code]);
    EXPECT_EQ(PriceTypeCode(names[code]), code);
    EXPECT_EQ(PriceTypeLetter(code), letters[code]) << code;
  }
  // Names match exactly: one trailing space is enough to give -1, as is the empty string.
  EXPECT_EQ(PriceTypeCode("市价 "), -1);
  EXPECT_EQ(PriceTypeCode("LastPrice"), -1);
  EXPECT_EQ(PriceTypeCode(""), -1);
  EXPECT_EQ(PriceTypeDisplay(3, kLangEnglish), "Market price");
  EXPECT_EQ(MarketTypeCode("最优五档成交剩余转撤销"), 0);
  EXPECT_EQ(MarketTypeCode("全额成交或撤销"), 6);
  EXPECT_EQ(MarketTypeCode("FAK"), 7);
  // Display texts cannot be fed back as names: code 0 is displayed as "FAK" in English, yet
  // looking up "FAK" gives code 7.
  EXPECT_EQ(MarketTypeDisplay(0, kLangEnglish), "FAK");
}

// For the finished state the third argument chooses between two wordings around the same end time.
// The padding spaces in the status, direction and command texts are part of the returned strings,
// so trimming them breaks these checks.
TEST_F(StrategyModelTest, StateNamesAndStatusLines) {
  EXPECT_EQ(StateName(kStateFinished, kLangChinese, false, "14:30:00"), "时间片结束，策略结束时间14:30:00");
  EXPECT_EQ(StateName(kStateFinished, kLangChinese, true, "14:30:00"), "时间片结束，一键撤补结束时间14:30:00");
  EXPECT_EQ(StateName(kStateAutoPaused, kLangEnglish), "Auto Pause");
  EXPECT_EQ(StateStatusLine(kStateRunning), "状      态:   正在运行");
  EXPECT_EQ(DirectionDisplay(kDirSell, kLangChinese), "    卖出");
  EXPECT_EQ(CommandText(StrategyCommand::kStart, kLangEnglish), " Start");
}

}  // namespace
}  // namespace twap::testing
