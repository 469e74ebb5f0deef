// The ticket family against the simulated broker: a manual buy fills and shows in the ticket's list
// and in the trades; a strategy's order is cancelled from the strategy order cancel list; a transfer
// moves money and its report arrives as a tip.
#include <gtest/gtest.h>

#include "app/broker_factory.h"
#include "app/order_lists.h"
#include "app/ticket_rules.h"
#include "app/transfer_rules.h"
#include "gateway/store.h"
#include "gateway/queries.h"
#include "gateway/session_posting.h"
#include "gateway/session_reactions.h"
#include "gateway/sessions.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/event_log.h"
#include "platform/messages.h"
#include "platform/string_ids.h"
#include "support/sim_fixture.h"
#include "support/recording_window.h"

namespace twap {
namespace {

// The main window's part: connection reactions and the refresh chain, the tips it receives.
class StandInMain : public testing::RecordingWindow {
 public:
  StandInMain(Store& store, Dispatcher* d)
      : RecordingWindow(d, [this](Message& msg) { reactions.OnMessage(msg); }), reactions(store) {}
  SessionReactions reactions;
};

class TicketSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLogQueue();
    InstallBrokerFactories();
    InstallSessionCallbacks(m_store);
    AttachMainWindow(m_store, m_main.Handle());
    m_store.SetAccount("100001");
    m_store.SetPassword("123456");
    ASSERT_EQ(StartStockTradeSession(m_store, m_sim.Address()), 0);
    ASSERT_EQ(StartMarketDataSession(m_store, m_sim.Address()), 0);
    ASSERT_TRUE(Until([&] { return m_store.m_tradeLoggedIn.load() == 1 && m_store.m_marketDataLoggedIn.load(); }));
    ASSERT_EQ(QueryShareholderAccounts(m_store), 0);
    ASSERT_TRUE(Until([&] { return m_main.Count(UM_SHAREHOLDERS_LOADED) >= 1; }));
    ASSERT_EQ(QueryFunds(m_store), 0);
    ASSERT_TRUE(Until([&] { return m_store.m_fund.IsPresent(); }));
  }
  void TearDown() override {
    ShutdownSessions(m_store);
    DetachMainWindow(m_store);
    m_store.ReleaseAllApis();
  }
  bool Until(const std::function<bool()>& done) { return m_loop.RunUntil(done, 10'000); }
  bool HasTip(const std::string& piece) {
    for (const auto& t : m_main.Tips(UM_ADD_TIP))
      if (t.find(piece) != std::string::npos) return true;
    return false;
  }
  char StatusOf(int orderRef) {
    const OrderRecord* o = m_store.m_orders.Find(OrderKey(m_store.m_frontId, m_store.m_sessionId, orderRef));
    return o ? CopyRecord(o).m_orderStatus : 0;
  }

  testing::SimFixture m_sim;
  Store m_store;
  MessageLoop m_loop;
  StandInMain m_main{m_store, &m_loop};
};

TEST_F(TicketSimTest, ManualBuyFillsAndShowsInTheListAndTheTrades) {
  TicketOrder order;
  order.exchange = '1';
  order.code = "600000";
  order.price = 10.00;  // the best ask
  order.volume = 100;
  TicketSendResult sent = SendTicketOrder(m_store, order);
  ASSERT_EQ(sent.result, 0);
  ASSERT_TRUE(Until([&] { return StatusOf(sent.orderRef) == '4' && m_store.m_tradeRows.Size() == 1; }));
  std::vector<OrderRecord> rows = LoadTicketOrders(m_store, false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].m_orderRef, sent.orderRef);
  EXPECT_EQ(TicketOrderCell(rows[0], 5, nullptr), "100");
  EXPECT_EQ(TicketOrderCell(rows[0], 6, nullptr, StorePriceDecimals(m_store)), "10.00");
  EXPECT_TRUE(LoadTicketOrders(m_store, true).empty());  // filled: not cancellable
  TradeRow trade = m_store.m_tradeRows.Copy()[0];
  EXPECT_EQ(RawOf(trade.m_orderSysId), RawOf(rows[0].m_orderSysId));
  EXPECT_EQ(trade.m_volume, 100);
  // A manual order is no strategy's: the strategy order cancel list stays empty.
  EXPECT_TRUE(LoadStrategyCancelOrders(m_store, {}).empty());
}

TEST_F(TicketSimTest, StrategyOrderIsCancelledFromTheStrategyCancelList) {
  // An order as the dispatch places it for strategy 3: remark, and its key among this run's orders.
  auto entry = m_store.MakeOrderEntry('1', "600000", kSideBuy, 9.50, 300);
  ASSERT_NE(entry, nullptr);
  SetRaw(entry->m_remark, "3");
  m_store.m_placedOrderKeys.Set(OrderKey(m_store.m_frontId, m_store.m_sessionId, entry->m_orderRef), -1);
  ASSERT_EQ(m_store.StockApi()->InsertOrder(entry.get(), m_store.NextRequestId()), 0);
  ASSERT_TRUE(Until([&] { return StatusOf(entry->m_orderRef) == '2' || StatusOf(entry->m_orderRef) == '3'; }));
  std::vector<OrderRecord> rows = LoadStrategyCancelOrders(m_store, {3, "600", false});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(StrategyCancelCell(rows[0], 0), "3");
  EXPECT_EQ(CancelOutcomeText(CancelRow(m_store, rows[0])), kTextCancelSent);
  ASSERT_TRUE(Until([&] { return StatusOf(entry->m_orderRef) == '6'; }));
  EXPECT_TRUE(LoadStrategyCancelOrders(m_store, {3, "0", false}).empty());
  rows = LoadStrategyCancelOrders(m_store, {3, "0", true});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(StrategyCancelStatusText(rows[0]), "已撤单");
  EXPECT_EQ(StrategyCancelCell(rows[0], 7), "300");
  // A cancelled order cannot be cancelled again.
  EXPECT_EQ(CancelOutcomeText(CancelRow(m_store, rows[0])), kTextCannotCancel);
}

TEST_F(TicketSimTest, TransferMovesMoneyAndReportsAsATip) {
  const double before = m_store.m_fund.Get().m_available;
  TransferOutcome out = SendTransfer(m_store, "1.从银行划转到星枢交易", "1000", "", "888888", 0);
  ASSERT_TRUE(out.succeeded);
  EXPECT_EQ(out.messageId, kTextTransferRequested);
  ASSERT_TRUE(Until([&] { return HasTip("银行转星枢1000.00成功") && m_main.Count(UM_TRANSFER_DONE) == 1; }))
      << ::testing::PrintToString(m_main.Tips(UM_ADD_TIP));
  // The report asks for the funds again; they grow by the amount.
  ASSERT_TRUE(Until([&] { return m_store.m_fund.Get().m_available > before + 999.99; }));
  EXPECT_DOUBLE_EQ(m_store.m_fund.Get().m_available, before + 1000);
  // Beyond the bank balance the broker refuses: the tip says why.
  out = SendTransfer(m_store, "1.从银行划转到星枢交易", "999999", "", "888888", 0);
  ASSERT_TRUE(out.succeeded);
  ASSERT_TRUE(Until([&] { return HasTip("银行转星枢999999.00失败"); })) << ::testing::PrintToString(m_main.Tips(UM_ADD_TIP));
}

}  // namespace
}  // namespace twap
