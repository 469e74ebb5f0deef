// Figures with their thousands separated.
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cmath>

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

// One rule for every price of a security: its step gives the decimals, halves go away from zero
// even when the double sits just below them.
TEST(NumberTextTest, PricesHaveTheDecimalsOfTheirStep) {
  EXPECT_EQ(PriceDecimalsOfTick(0.01), 2);
  EXPECT_EQ(PriceDecimalsOfTick(0.005), 3);
  EXPECT_EQ(PriceDecimalsOfTick(0.001), 3);
  EXPECT_EQ(PriceDecimalsOfTick(0.1), 2);
  EXPECT_EQ(PriceDecimalsOfTick(0), 2);
  const struct {
    double price;
    int decimals;
    const char* text;
  } cases[] = {
      {10.5, 2, "10.50"},   {0.3215, 3, "0.322"}, {9.385, 2, "9.39"},   {9.3880, 3, "9.388"},
      {1.005, 2, "1.01"},   {-0.0001, 3, "0.000"}, {382.4, 3, "382.400"}, {1234.5, 2, "1234.50"},
      {-2.345, 2, "-2.35"}, {0, 2, "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(PriceText(c.price, c.decimals), c.text) << c.price;
  // Money rounds the same way; a value that is no number shows no figure.
  EXPECT_EQ(GroupedMoney(1.005), "1.01");
  EXPECT_EQ(GroupedMoney(std::nan("")), kNoFigure);
  EXPECT_EQ(PriceText(HUGE_VAL, 2), kNoFigure);
}

}  // namespace
}  // namespace twap
