// Figures with their thousands separated.
#include "platform/number_text.h"

#include <gtest/gtest.h>

namespace twap {
namespace {

TEST(NumberTextTest, GroupsTheWholePartOnly) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0, 2, "0.00"},          {999.999, 2, "1,000.00"},   {6981012.6, 2, "6,981,012.60"},
      {-1234567.891, 3, "-1,234,567.891"}, {-0.001, 2, "0.00"}, {123456, 0, "123,456"},
      {100, 2, "100.00"},      {1e15, 0, "1,000,000,000,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupedFixed(c.value, c.decimals), c.text) << c.value;
  EXPECT_EQ(GroupedWhole(447700), "447,700");
  EXPECT_EQ(GroupedWhole(-1000), "-1,000");
  EXPECT_EQ(GroupedWhole(999), "999");
  EXPECT_EQ(GroupedMoney(4027141.32), "4,027,141.32");
}

}  // namespace
}  // namespace twap
