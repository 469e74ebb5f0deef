// The book of runs under way: a new run replaces the one before, and a run that ends late never
// takes its successor out of the book.
#include "engine/run_book.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/strategy_run.h"
#include "strategy/strategy.h"

namespace twap::testing {
namespace {

TEST(RunBookTest, ARunEndingAfterItsSuccessorBeganLeavesTheSuccessorInTheBook) {
  RunBook book;
  Strategy a("SH600000", 1);
  Strategy b("SH600001", 2);
  auto first = std::make_shared<StrategyRun>();
  auto second = std::make_shared<StrategyRun>();
  auto other = std::make_shared<StrategyRun>();

  EXPECT_EQ(book.Current(a), nullptr);
  EXPECT_EQ(book.Begin(a, first), nullptr);
  EXPECT_EQ(book.Begin(b, other), nullptr);
  EXPECT_EQ(book.Begin(a, second), first) << "the run it replaces is handed back (it is woken to end)";
  EXPECT_EQ(book.Current(a), second);

  book.End(a, first.get());  // the replaced run writes its summary later
  EXPECT_EQ(book.Current(a), second);
  book.End(a, second.get());
  EXPECT_EQ(book.Current(a), nullptr);
  EXPECT_EQ(book.Current(b), other) << "each strategy has its own run";
  EXPECT_EQ(second.use_count(), 1) << "the book lets an ended run go";
}

}  // namespace
}  // namespace twap::testing
