// The ledger of child orders: what is in flight and what is traded after each sequence of reports,
// repeated and late reports included.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gateway/api/broker_records.h"
#include "strategy/child_order_ledger.h"

namespace twap {
namespace {

// One step of a sequence: an order report (status, traded volume) or a trade (number, volume).
struct Step {
  enum Kind { kReport, kTrade, kRefusedAtEntry } kind;
  char status = 0;
  int64_t volume = 0;
  std::string tradeId;
};

Step Report(char status, int64_t traded) { return {Step::kReport, status, traded, ""}; }
Step Trade(const std::string& id, int64_t volume) { return {Step::kTrade, 0, volume, id}; }

TEST(ChildOrderLedgerTest, InFlightAndTradedAfterEachSequenceOfReports) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int64_t inFlight;
    int64_t traded;
    ChildOrderState state;
  };
  const Case cases[] = {
      {"sent, no report yet", {}, 1000, 0, ChildOrderState::kSent},
      {"accepted", {Report(kStatusAccepted, 0)}, 1000, 0, ChildOrderState::kReported},
      {"part traded, its trade in", {Report(kStatusPartTraded, 300), Trade("T1", 300)}, 700, 300,
       ChildOrderState::kReported},
      {"traded in full, the trades still on their way", {Report(kStatusAllTraded, 1000)}, 1000, 0,
       ChildOrderState::kTraded},
      {"traded in full, trades in", {Report(kStatusAllTraded, 1000), Trade("T1", 600), Trade("T2", 400)}, 0, 1000,
       ChildOrderState::kTraded},
      {"the same trade twice", {Trade("T1", 300), Trade("T1", 300)}, 700, 300, ChildOrderState::kSent},
      {"cancelled after a part traded, its trade late", {Report(kStatusPartTradeCanceled, 300)}, 300, 0,
       ChildOrderState::kCancelled},
      {"cancelled, then a late working report", {Report(kStatusAllCanceled, 0), Report(kStatusAccepted, 0)}, 0, 0,
       ChildOrderState::kCancelled},
      {"an older report after a newer one", {Report(kStatusPartTraded, 500), Report(kStatusAccepted, 0)}, 1000, 0,
       ChildOrderState::kReported},
      {"refused at entry", {Step{Step::kRefusedAtEntry}}, 0, 0, ChildOrderState::kRefused},
      {"refused by the counter", {Report(kStatusRejected, 0)}, 0, 0, ChildOrderState::kRefused},
  };
  for (const Case& c : cases) {
    ChildOrderLedger ledger;
    ledger.Sent("k", 2, 1, ChildOrderKind::kScheduled, 1000);
    for (const Step& st : c.steps) {
      if (st.kind == Step::kReport) ledger.OnOrderReport("k", st.volume, 10.0 * static_cast<double>(st.volume), st.status);
      else if (st.kind == Step::kTrade) ledger.OnTrade("k", "S1", st.tradeId, st.volume, 10.0);
      else ledger.Refused("k");
    }
    ChildOrder o;
    ASSERT_TRUE(ledger.Find("k", &o)) << c.name;
    EXPECT_EQ(ledger.InFlight(), c.inFlight) << c.name;
    EXPECT_EQ(ledger.InFlightBySlice()[2], c.inFlight) << c.name;
    EXPECT_EQ(ledger.TradedBySlice()[2], c.traded) << c.name;
    EXPECT_EQ(o.state, c.state) << c.name;
  }
}

TEST(ChildOrderLedgerTest, RepeatedTradesAndReportsAreToldApart) {
  ChildOrderLedger ledger;
  ledger.Sent("a", 0, 1, ChildOrderKind::kScheduled, 500);
  ledger.Sent("b", 0, 1, ChildOrderKind::kReplaced, 500);
  EXPECT_EQ(ledger.OnTrade("a", "S1", "T1", 100, 10.0), TradeEntry::kCounted);
  EXPECT_EQ(ledger.OnTrade("a", "S1", "T1", 100, 10.0), TradeEntry::kDuplicate);
  EXPECT_EQ(ledger.OnTrade("b", "S2", "T1", 100, 10.0), TradeEntry::kCounted) << "another order's trade number 1";
  EXPECT_EQ(ledger.OnTrade("a", "S1", "", 100, 10.0), TradeEntry::kCounted) << "no trade number: cannot be told apart";
  EXPECT_EQ(ledger.OnTrade("c", "S3", "T9", 100, 10.0), TradeEntry::kUnknown);

  EXPECT_FALSE(ledger.OnOrderReport("a", 200, 2000, kStatusPartTraded).stale);
  EXPECT_FALSE(ledger.OnOrderReport("a", 200, 2000, kStatusPartTraded).stale) << "the same working state again";
  EXPECT_TRUE(ledger.OnOrderReport("a", 100, 1000, kStatusPartTraded).stale);
  OrderReportEntry cancelled = ledger.OnOrderReport("a", 200, 2000, kStatusPartTradeCanceled);
  EXPECT_TRUE(cancelled.becameFinal);
  EXPECT_TRUE(ledger.OnOrderReport("a", 200, 2000, kStatusPartTradeCanceled).stale) << "a final order's report again";
  EXPECT_FALSE(ledger.OnOrderReport("z", 0, 0, kStatusAccepted).known);
  EXPECT_EQ(ledger.OrderedVolume(), 1000);
}

// A taken-over order counts what it trades from its order reports, beyond what it had traded when
// it was taken over; its trade reports count nothing.
TEST(ChildOrderLedgerTest, TakenOverOrderCountsFromItsReports) {
  ChildOrderLedger ledger;
  ledger.Adopt("a", 1, 2, 1000, 300, 3000.0);
  EXPECT_EQ(ledger.InFlight(), 700);
  EXPECT_EQ(ledger.OnTrade("a", "S1", "T1", 100, 10.0), TradeEntry::kByReports);
  OrderReportEntry more = ledger.OnOrderReport("a", 500, 5020.0, kStatusPartTraded);
  EXPECT_EQ(more.moreTraded, 200);
  EXPECT_DOUBLE_EQ(more.moreAmount, 2020.0);
  EXPECT_EQ(ledger.OnOrderReport("a", 500, 5020.0, kStatusPartTraded).moreTraded, 0) << "no growth, nothing counted";
  EXPECT_EQ(ledger.TradedBySlice()[1], 200);
  EXPECT_EQ(ledger.InFlight(), 500);
}

// The strategy's traded figures are the ledger's sums: the earlier figures it began from, then each
// trade once, a taken-over order's growth at its report's amount (or its price when the report gives
// none); a fresh start begins from zero and keeps the orders.
TEST(ChildOrderLedgerTest, CountedFiguresAreTheEarlierOnesAndEachTradeOnce) {
  ChildOrderLedger ledger;
  ledger.BeginCount({1000, 10500.0, {{0, 1000}}});
  ledger.Sent("a", 1, 1, ChildOrderKind::kScheduled, 500);
  ledger.Adopt("b", 2, 1, 400, 100, 1000.0);
  ledger.OnTrade("a", "S1", "T1", 200, 10.5);
  ledger.OnTrade("a", "S1", "T1", 200, 10.5);  // the same trade again
  ledger.OnTrade("b", "S2", "T7", 100, 10.0);  // a taken-over order counts from its reports
  ledger.OnOrderReport("b", 300, 0, kStatusPartTraded, 10.2);
  ledger.OnOrderReport("b", 300, 0, kStatusPartTraded, 10.2);
  CountedTrades c = ledger.Counted();
  EXPECT_EQ(c.volume, 1000 + 200 + 200);
  EXPECT_DOUBLE_EQ(c.amount, 10500.0 + 2100.0 + 2040.0);
  EXPECT_EQ(c.bySlice, (std::map<int32_t, int64_t>{{0, 1000}, {1, 200}, {2, 200}}));

  ledger.BeginCount({});
  EXPECT_EQ(ledger.Counted().volume, 0);
  ledger.OnTrade("a", "S1", "T2", 300, 10.0);  // a late trade of an order the ledger still holds
  c = ledger.Counted();
  EXPECT_EQ(c.volume, 300);
  EXPECT_DOUBLE_EQ(c.amount, 3000.0);
  EXPECT_EQ(c.bySlice, (std::map<int32_t, int64_t>{{1, 300}}));
}

TEST(ChildOrderLedgerTest, AResumedRunTakesOverTheOrdersStillWorking) {
  ChildOrderLedger ledger;
  ledger.Sent("a", 0, 1, ChildOrderKind::kScheduled, 100);
  ledger.Sent("b", 0, 1, ChildOrderKind::kScheduled, 100);
  ledger.Sent("c", 1, 2, ChildOrderKind::kScheduled, 100);
  ledger.OnOrderReport("b", 100, 1000, kStatusAllTraded);
  EXPECT_EQ(ledger.MoveWorkingToRun(2), std::vector<std::string>{"a"});
  ChildOrder o;
  ASSERT_TRUE(ledger.Find("a", &o));
  EXPECT_EQ(o.run, 2);
  ASSERT_TRUE(ledger.Find("b", &o));
  EXPECT_EQ(o.run, 1) << "a final order stays with its run";
  ledger.Unsent("c");
  EXPECT_FALSE(ledger.Find("c", &o));
}

}  // namespace
}  // namespace twap
