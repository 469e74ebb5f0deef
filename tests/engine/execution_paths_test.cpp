// The paths beside the main ones, where shares were lost, wasted or misreported: the market type
// of a limit-priced slice, a remainder priced by its own slice, a slice held by the rising-candle
// gate that still ends, one-key over the noon break, keys in place before a send, tips from the
// dispatch thread, the run summary of a run that ended, odd buy totals at start, cancel all past a
// manual slice, refused cancels asked again, and re-places within the order rate.
#include <gtest/gtest.h>

#include <thread>

#include "engine/desk.h"
#include "engine/pacing.h"
#include "engine/strategy_runner.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "support/engine_fixture.h"

namespace twap::testing {
namespace {

std::string Conditions(const OrderEntryRecord& e) {
  return std::string{e.m_priceKind, e.m_timeCondition, e.m_volumeCondition};
}

class ExecutionPathsTest : public EngineFixture {
 protected:
  void Report(const OrderRecord& rec) {
    Message m = Message::WithPayload(UM_ORDER_REPORT, rec);
    desk->HandleMessage(m);
  }
  // The broker accepts order `ref` (it enters the strategy's live book).
  void Accept(int ref) { Report(services.Order(ref)); }
  // The broker ends order `ref` with `traded` shares traded: filled when all traded, else cancelled.
  void End(int ref, int traded) {
    OrderRecord o = services.Order(ref);
    o.m_tradedVolume = traded;
    o.m_orderStatus = traded == o.m_volume ? kStatusAllTraded : traded > 0 ? kStatusPartTradeCanceled : kStatusAllCanceled;
    Report(o);
  }
  void Run(int64_t until, int stepMs = 100) { RunUntil(until, stepMs); }
  size_t Sent() { return services.SentOrders().size(); }
};

// Every price type but 市价 is a limit order ("231"), whatever market type the slice holds; and a
// cancelled order's remainder keeps the price rule and market type of its own slice after the
// strategy has switched to a slice of the other kind.
TEST_F(ExecutionPathsTest, RemainderIsPricedAndTypedByItsOwnSlice) {
  struct Case {
    const char* name;
    const char* firstType;   // price type of slice 1 (10:00-10:01)
    const char* secondType;  // price type of slice 2 (10:01-10:30)
    double firstPrice;       // price and conditions of slice 1's order, and of its remainder
    const char* firstConditions;
    double secondPrice;
    const char* secondConditions;
  };
  const Case cases[] = {
      {"bid 1 slice, then market slice", "买一价", "市价", 9.99, "231", 10.50, "511"},
      {"market slice, then bid 1 slice", "市价", "买一价", 10.50, "511", 9.99, "231"},
  };
  int day = 0;
  for (const auto& c : cases) {
    const int64_t shift = day++ * 24LL * 3600 * kTicksPerSecond;
    auto at = [&](int h, int m, int s) { return On(h, m, s) + shift; };
    clock->AdvanceTo(at(9, 59, 0));
    services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
    int32_t id = 60 + day;
    TimeSlice first = MakeSlice(10, 0, 10, 1, 100, 100, c.firstType, 0, 600);
    TimeSlice second = MakeSlice(10, 1, 10, 30, 100, 100, c.secondType, 0, 600);
    for (TimeSlice* t : {&first, &second}) {
      t->start += shift;
      t->end += shift;
      t->limitPrice = 10.50;
      // A "0" in field 14 of a limit-priced slice must not make it a market order.
      t->marketTypeName = "最优五档成交剩余转撤销";
    }
    AddStrategy("SH600000", id, {first, second});
    size_t before = Sent();
    ASSERT_EQ(desk->StartStrategies({id}), 1) << c.name;
    Run(at(10, 1, 2));
    auto sent = services.SentOrders();
    ASSERT_EQ(sent.size(), before + 2) << c.name << ": one order in each slice";
    EXPECT_DOUBLE_EQ(sent[before].entry.m_price, c.firstPrice) << c.name;
    EXPECT_EQ(Conditions(sent[before].entry), c.firstConditions) << c.name;
    EXPECT_DOUBLE_EQ(sent[before + 1].entry.m_price, c.secondPrice) << c.name;
    EXPECT_EQ(Conditions(sent[before + 1].entry), c.secondConditions) << c.name;

    int ref = sent[before].entry.m_orderRef;
    Accept(ref);
    End(ref, 0);
    Run(at(10, 1, 4));
    sent = services.SentOrders();
    ASSERT_EQ(sent.size(), before + 3) << c.name << ": the remainder is placed again";
    EXPECT_DOUBLE_EQ(sent.back().entry.m_price, c.firstPrice) << c.name;
    EXPECT_EQ(Conditions(sent.back().entry), c.firstConditions) << c.name;
    desk->StopStrategies({id}, kStateManualStop);
  }
}

// A rising first minute holds slice 1 back; slice 1 still ends at 10:05 and slice 2 (no gate) runs
// its five orders, then the strategy finishes.
TEST_F(ExecutionPathsTest, SliceHeldByTheGateStillEndsAndTheNextOneRuns) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  TimeSlice gated = MakeSlice(10, 0, 10, 5, 500, 100, "卖一价", 2, 600);
  gated.risingGate = 1;
  auto s = AddStrategy("SH600000", 70, {gated, MakeSlice(10, 5, 10, 10, 500, 100, "卖一价", 2, 600)});
  clock->AdvanceTo(On(9, 59, 30));
  ASSERT_EQ(desk->StartStrategies({70}), 1);
  Run(On(10, 0, 30), 500);
  services.SetQuote("600000_1", 10.05, 10.04, 10.06, 9.0, 11.0);  // rises, then stays at its close
  Run(On(10, 4, 59), 500);
  EXPECT_EQ(LogLinesWith(",[策略70]SH600000,1分钟阳线判断暂停").size(), 1u);
  // The order of 10:00 only: the one due at the judgement's own minute (10:01:00) is held, since
  // the gate judges before the order is made.
  const size_t held = Sent();
  EXPECT_EQ(held, 1u) << "no order from the judgement on";
  Run(On(10, 10, 2), 500);
  EXPECT_EQ(LogLinesWith(",[策略70]SH600000,当前时间片1结束,准备切换至时间片2剩余偏移量0").size(), 1u);
  EXPECT_EQ(Sent(), held + 5) << "slice 2 sends its five orders";
  EXPECT_EQ(s->m_state.load(), kStateFinished);
}

// One-key from 11:29 with 20,000 to go, 1,000 per order, 5 s apart, and no report from the broker:
// thirteen orders made up to 11:30:00, none made or sent during the break, then only the seven that
// are left. Nothing above the room goes to the offset. The order made at 11:30:00 leaves at once:
// 11:30:00 itself is not yet inside the break.
TEST_F(ExecutionPathsTest, OneKeyWaitsOverTheNoonBreakAndCountsOrdersOnTheirWay) {
  services.SetQuote("600000_1", 10.00, 9.99, 10.01, 9.0, 11.0);
  clock->AdvanceTo(On(11, 29, 0));
  auto s = AddStrategy("SH600000", 71, {MakeSlice(9, 30, 14, 0, 20000, 1000)});
  ASSERT_EQ(desk->RunOneKey({71}, OneKey("买一价", 5, 7200, 1000)), 1);
  Run(On(11, 30, 5), 500);
  EXPECT_EQ(Sent(), 13u);
  Run(On(12, 59, 55), 5000);
  EXPECT_EQ(Sent(), 13u) << "no order made or sent during the break";
  EXPECT_EQ(desk->QueuedOrderCount(), 0u);
  Run(On(13, 1, 0), 500);
  int64_t volume = 0;
  for (const auto& o : services.SentOrders()) {
    volume += o.entry.m_volume;
    EXPECT_FALSE(InNoonBreakExclusive(o.at)) << FormatLocal(o.at, "%H:%M:%S");
  }
  EXPECT_EQ(volume, 20000);
  EXPECT_EQ(Sent(), 20u);
  EXPECT_EQ(s->m_offsetNumber.load(), 0);
}

// The placed-order key (and the credit row) exist when the order reaches the broker, so a report
// that overtakes the send is routed as the strategy's; a send that fails leaves none behind.
TEST_F(ExecutionPathsTest, KeysAreInPlaceBeforeTheSendAndGoneWhenItFails) {
  struct Case {
    const char* name;
    bool credit;
    int insertResult;
  };
  const Case cases[] = {
      {"stock, sent", false, 0},
      {"credit, sent", true, 0},
      {"stock, send fails", false, -1},
      {"credit, send fails", true, -1},
  };
  int32_t id = 80;
  int minute = 0;
  for (const auto& c : cases) {
    ++id;
    minute += 2;
    services.credit = c.credit;
    services.insertResult = c.insertResult;
    std::string atSend;
    services.onInsert = [&](const OrderEntryRecord& e) {
      std::string key = FakeServices::MakeKey(e.m_orderRef);
      int placed = 0;
      StrategyOrderRow row;
      atSend = std::string(services.PlacedOrderValue(key, &placed) && placed == -1 ? "key" : "no key") +
               (desk->FindOrderRow(key, &row) ? ", row" : ", no row");
    };
    clock->AdvanceTo(On(10, minute, 0) - 30 * kTicksPerSecond);
    services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
    auto s = AddStrategy("SH600000", id, {MakeSlice(10, minute, 10, minute + 1, 100, 100)});
    ASSERT_EQ(desk->StartStrategies({id}), 1) << c.name;
    Run(On(10, minute, 0) + 500 * kTicksPerMs);
    services.onInsert = nullptr;
    const std::string key = FakeServices::MakeKey(services.SentOrders().back().entry.m_orderRef);
    EXPECT_EQ(atSend, c.credit ? "key, row" : "key, no row") << c.name;
    int placed = 0;
    StrategyOrderRow row;
    bool sent = c.insertResult == 0;
    EXPECT_EQ(services.PlacedOrderValue(key, &placed), sent) << c.name;
    EXPECT_EQ(desk->FindOrderRow(key, &row), sent && c.credit) << c.name;
    EXPECT_EQ(desk->PendingQuoteCount(), sent ? 1u : 0u) << c.name;
    {
      std::shared_lock<std::shared_mutex> lock(s->m_orderSliceLock);
      EXPECT_EQ(s->m_orderSlice.count(key), sent ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(s->m_offsetNumber.load(), sent ? 0 : 100) << c.name;
    if (sent) {
      // A report now is the strategy's: the first-report line, never a manual one.
      OrderRecord rec = services.Order(services.SentOrders().back().entry.m_orderRef);
      Message view = Message::WithPayload(UM_ORDER_REPORT_VIEW, rec);
      desk->HandleMessage(view);
      desk->HandleMessage(view);
      EXPECT_EQ(LogLinesWith(",手动报单,").size(), 0u) << c.name;
      EXPECT_EQ(LogLinesWith("[策略" + std::to_string(id) + "]自动报单,").size(), 1u) << c.name;
    }
    desk->StopStrategies({id}, kStateManualStop);
  }
  services.credit = false;
  services.insertResult = 0;
}

// The dispatch thread never calls window code: its tip (no shareholder account) reaches the views
// on the desk's thread.
TEST_F(ExecutionPathsTest, DispatchTipReachesTheViewsOnTheDesksThread) {
  services.shareholderAccounts = false;
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  std::vector<std::thread::id> tipThreads;
  DeskObserver observer;
  observer.onTip = [&](const std::string& tip) {
    if (tip.find("未找到股东账号") != std::string::npos) tipThreads.push_back(std::this_thread::get_id());
  };
  desk->SetObserver(observer);
  AddStrategy("SH600000", 90, {MakeSlice(10, 0, 10, 1, 100, 100)});
  clock->AdvanceTo(On(9, 59, 59));
  ASSERT_EQ(desk->StartStrategies({90}), 1);
  Run(On(10, 0, 1));
  ASSERT_EQ(tipThreads.size(), 1u);
  EXPECT_EQ(tipThreads[0], std::this_thread::get_id());
  EXPECT_EQ(LogLinesWith("交易所1,未找到股东账号,股票600000无法下单").size(), 1u);
  desk->SetObserver({});
  services.shareholderAccounts = true;
}

// A stop followed at once by a new start: the old run's summary, written 1.5 s later, gives the
// old run's figures, not the new run's reset ones.
TEST_F(ExecutionPathsTest, RunSummaryIsTheEndedRuns) {
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  AddStrategy("SH600000", 91, {MakeSlice(10, 0, 10, 30, 300, 300, "买一价", 2, 600)});
  clock->AdvanceTo(On(9, 59, 59));
  ASSERT_EQ(desk->StartStrategies({91}), 1);
  Run(On(10, 0, 1));
  OrderRecord o = services.Order(1);
  Report(o);
  Message trade = Message::WithPayload(UM_TRADE_REPORT, TradeOfOrder(1, 9.99, 100));
  desk->HandleMessage(trade);
  desk->StopStrategies({91}, kStateManualStop);
  ASSERT_EQ(desk->StartStrategies({91}), 1) << "started again at once";
  Run(On(10, 0, 4));
  EXPECT_EQ(LogLinesWith(",[策略91]SH600000,总报单量300,总偏移量0,总成交量100,成交均价9.990000,成交金额999.000000").size(), 1u);
  EXPECT_EQ(LogLinesWith(",[策略91]SH600000,时间片1,计划开始时间10:00:00,计划结束时间10:30:00,片内总量300,每笔300,笔数1,"
                         "当前第1笔,成交量100")
                .size(),
            1u);
}

// A buy slice whose total is not a whole number of the security's lot is refused at start; a sell
// may end on an odd lot; a STAR share (lot 1) takes any total.
TEST_F(ExecutionPathsTest, OddBuyTotalRefusedAtStart) {
  SecurityRecord star{};
  star.m_lot = 1;
  star.m_minStarVolume = 200;
  star.m_productKind = 'i';
  services.securities["688001_1"] = star;
  struct Case {
    const char* name;
    const char* code;
    char direction;
    int64_t total;
    bool starts;
  };
  const Case cases[] = {
      {"buy 10,050 with lot 100", "SH600000", '0', 10050, false},
      {"buy 10,100 with lot 100", "SH600000", '0', 10100, true},
      {"sell 10,050 with lot 100", "SH600000", '1', 10050, true},
      {"STAR buy 10,050 with lot 1", "SH688001", '0', 10050, true},
  };
  int32_t id = 100;
  for (const auto& c : cases) {
    ++id;
    ClearLogQueue();
    boxes->Clear();
    AddStrategy(c.code, id, {MakeSlice(10, 0, 10, 30, c.total, 1000, "买一价", 0, 30, c.direction)});
    EXPECT_EQ(desk->StartStrategies({id}), c.starts ? 1 : 0) << c.name;
    if (c.starts) {
      EXPECT_TRUE(boxes->Texts().empty()) << c.name;
      desk->StopStrategies({id}, kStateManualStop);
      continue;
    }
    ASSERT_EQ(boxes->Texts().size(), 1u) << c.name;
    EXPECT_EQ(boxes->Texts()[0], "策略(SH600000)时间片1\n买入总量10050不是交易单位100的整数倍") << c.name;
    EXPECT_EQ(LogLinesWith(",[策略" + std::to_string(id) +
                           "]SH600000,时间片买入总量不是交易单位的整数倍,不可启动,10050,100")
                  .size(),
              1u)
        << c.name;
  }
}

// Stop cancels the live orders of every slice but those cancelled by hand, also the slices after a
// manual one; an order of such a slice reported after the stop is cancelled as well.
TEST_F(ExecutionPathsTest, StopCancelsEverySliceButTheManualOnes) {
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 110,
                       {MakeSlice(10, 0, 10, 5, 100, 100, "买一价", 0), MakeSlice(10, 5, 10, 10, 100, 100, "买一价", 2),
                        MakeSlice(10, 10, 10, 15, 100, 100, "买一价", 1)});
  ASSERT_EQ(desk->StartStrategies({110}), 1);
  auto order = [&](int ref, int32_t slice) {
    OrderRecord o{};
    o.m_exchange = '1';
    SetRaw(o.m_code, "600000");
    SetRaw(o.m_remark, "110");
    o.m_side = '0';
    o.m_price = 9.99;
    o.m_volume = 100;
    o.m_frontId = 1;
    o.m_sessionId = 2;
    o.m_orderRef = ref;
    o.m_orderStatus = kStatusAccepted;
    std::string key = OrderKeyOf(o);
    s->EnterOrderSlice(key, slice);
    std::unique_lock<std::shared_mutex> lock(s->m_orderRunLock);
    s->m_orderRun[key] = s->m_startCount.load();
    return o;
  };
  Report(order(501, 0));
  Report(order(502, 1));
  Report(order(503, 2));
  OrderRecord late = order(504, 2);
  desk->StopStrategies({110}, kStateManualStop);
  Report(late);  // sent just before the stop, reported after it
  std::vector<int> refs;
  for (const auto& c : services.SentCancels()) refs.push_back(c.cancel.m_orderRef);
  EXPECT_EQ(refs, (std::vector<int>{501, 503, 504}));
}

// A refused cancel is asked again one cancel time after the refusal (each refusal logged), until the
// order is final; the refusal may come from the dispatch's send or from the broker's answer.
TEST_F(ExecutionPathsTest, RefusedCancelIsAskedAgainUntilTheOrderIsFinal) {
  struct Case {
    const char* name;
    bool brokerAnswer;  // false: the send of the cancel fails
  };
  const Case cases[] = {{"send refused", false}, {"broker refuses", true}};
  int32_t id = 120;
  int minute = 0;
  for (const auto& c : cases) {
    ++id;
    minute += 5;
    ClearLogQueue();
    size_t cancelsBefore = services.SentCancels().size();
    auto cancels = [&] { return services.SentCancels().size() - cancelsBefore; };
    auto refuse = [&] {
      if (!c.brokerAnswer) return;
      Message m = Message::WithPayload(UM_CANCEL_REJECTED, services.SentCancels().back().cancel);
      desk->HandleMessage(m);
    };
    services.cancelResult = c.brokerAnswer ? 0 : -1;
    services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
    clock->AdvanceTo(On(10, minute, 0) - kTicksPerSecond);
    AddStrategy("SH600000", id, {MakeSlice(10, minute, 10, minute + 4, 300, 300, "买一价", 1, 30)});
    ASSERT_EQ(desk->StartStrategies({id}), 1) << c.name;
    Run(On(10, minute, 1));
    int ref = services.SentOrders().back().entry.m_orderRef;
    Accept(ref);
    Run(On(10, minute, 31));
    ASSERT_EQ(cancels(), 1u) << c.name;
    refuse();
    Run(On(10, minute + 1, 0));
    EXPECT_EQ(cancels(), 1u) << c.name << ": not before one cancel time from the refusal";
    Run(On(10, minute + 1, 3));
    ASSERT_EQ(cancels(), 2u) << c.name << ": asked again";
    refuse();
    services.cancelResult = 0;
    End(ref, 0);
    Run(On(10, minute + 2, 5));
    EXPECT_EQ(cancels(), 2u) << c.name << ": a final order is not asked again";
    EXPECT_EQ(LogLinesWith("[策略" + std::to_string(id) + "]撤单,SH600000,9.990,发送撤单失败,").size(),
              c.brokerAnswer ? 0u : 2u)
        << c.name;
    desk->StopStrategies({id}, kStateManualStop);
  }
}

// Ten orders cancelled at one instant ask for ten re-places: five go at once, five wait for the next
// second. Re-placed orders that the market ends unfilled ten times in a row pause the strategy and
// say why; a re-place that fills in between starts the count again, and orders the strategy asked
// to cancel itself (after their cancel time) do not count.
TEST_F(ExecutionPathsTest, ReplacesKeepTheOrderRateAndTenUnfilledInARowPause) {
  struct Case {
    const char* name;
    bool tenthFills;
    bool cancelAsked;  // the strategy's cancel check asked for the cancels
    int state;
  };
  const Case cases[] = {{"ten unfilled in a row", false, false, kStatePaused},
                        {"the tenth fills", true, false, kStateRunning},
                        {"cancelled at the strategy's request", false, true, kStateRunning}};
  int32_t id = 130;
  int day = 0;
  for (const auto& c : cases) {
    ++id;
    const int64_t shift = day++ * 24LL * 3600 * kTicksPerSecond;
    auto at = [&](int h, int m, int s) { return On(h, m, s) + shift; };
    ClearLogQueue();
    clock->AdvanceTo(at(9, 59, 59));
    services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
    TimeSlice sl = MakeSlice(10, 0, 10, 30, 1000, 100, "买一价", 0, 3600);
    sl.start += shift;
    sl.end += shift;
    sl.end = sl.start + 120 * kTicksPerSecond;  // ten orders 12 s apart
    auto s = AddStrategy("SH600000", id, {sl});
    size_t first = Sent();
    ASSERT_EQ(desk->StartStrategies({id}), 1) << c.name;
    Run(at(10, 1, 50), 500);
    ASSERT_EQ(Sent(), first + 10) << c.name;
    std::vector<int> scheduled;
    for (size_t i = first; i < first + 10; ++i) scheduled.push_back(services.SentOrders()[i].entry.m_orderRef);
    for (int ref : scheduled) Accept(ref);
    for (int ref : scheduled) End(ref, 0);
    Run(at(10, 1, 50) + 900 * kTicksPerMs);
    EXPECT_EQ(Sent(), first + 15) << c.name << ": five re-places in the first second";
    Run(at(10, 1, 52));
    ASSERT_EQ(Sent(), first + 20) << c.name << ": the other five in the next one";
    for (size_t i = first + 15; i < first + 20; ++i) {
      EXPECT_GE(services.SentOrders()[i].at, at(10, 1, 51)) << c.name;
    }
    std::vector<int> replaced;
    for (size_t i = first + 10; i < first + 20; ++i) replaced.push_back(services.SentOrders()[i].entry.m_orderRef);
    for (int ref : replaced) Accept(ref);
    if (c.cancelAsked) {
      std::lock_guard<std::mutex> lock(s->m_cancelLock);
      for (int ref : replaced) s->m_cancelRequested[FakeServices::MakeKey(ref)] = services.Order(ref);
    }
    size_t tipsBefore = desk->LocalTips().size();
    for (size_t i = 0; i < replaced.size(); ++i) End(replaced[i], c.tenthFills && i == 9 ? 100 : 0);
    loop.ProcessPending();
    EXPECT_EQ(s->m_state.load(), c.state) << c.name;
    const std::string tag = ",[策略" + std::to_string(id) + "]SH600000";
    const size_t pauses = c.state == kStatePaused ? 1u : 0u;
    EXPECT_EQ(LogLinesWith(tag + ",补单连续10笔未成交,暂停策略").size(), pauses) << c.name;
    EXPECT_EQ(LogLinesWith(tag + "第1次暂停:暂停").size(), pauses) << c.name;
    bool tipped = false;
    std::vector<std::string> tips = desk->LocalTips();
    for (size_t i = tipsBefore; i < tips.size(); ++i) {
      tipped = tipped || tips[i].find("SH600000,补单连续10笔未成交,策略已暂停") != std::string::npos;
    }
    EXPECT_EQ(tipped, pauses == 1u) << c.name;
    desk->StopStrategies({id}, kStateManualStop);
    Run(at(10, 1, 55));
  }
}

}  // namespace
}  // namespace twap::testing
