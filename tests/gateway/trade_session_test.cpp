// The stock and credit trading sessions: login and date check, disconnects, refused orders and
// cancels, order reports, and what is posted before and after the main window attaches.
#include <gtest/gtest.h>

#include "gateway/credit_trade_callbacks.h"
#include "gateway/stock_trade_callbacks.h"
#include "gateway/trader_callbacks.h"
#include "gateway/window_messages.h"
#include "platform/string_table.h"
#include "support/session_fakes.h"

namespace twap {
namespace {

using testing::Rsp;

// Drives the stock and credit trading callbacks by hand, with no broker connection, and checks
// what each call leaves in the store, the log queue, the tip feed and a recording window. Store,
// log and tip feed can be read as soon as a handler returns, but window messages wait in a queue,
// so a test calls Deliver() before it looks at m_window. Messages are posted only after Attach(),
// so tests that skip it check state and log alone. Expected stamps rely on the fixture's clock
// standing at 09:30:00 on 20261214.
class TradeSessionTest : public testing::SessionFixture {
 protected:
  // The store holds the callbacks under another pointer type, and static_cast checks nothing at
  // run time, so the installed object must really be a StockTradeCallbacks. CreditSpi() relies on
  // the same for its own type.
  StockTradeCallbacks& Spi() { return *static_cast<StockTradeCallbacks*>(m_store.m_stockTradeCallbacks.get()); }
  CreditTradeCallbacks& CreditSpi() { return *static_cast<CreditTradeCallbacks*>(m_store.m_creditTradeCallbacks.get()); }
};

TEST_F(TradeSessionTest, LoginSuccessTakesTheResponseAndWarnsOnAnotherTradingDay) {
  // The clock's day is 20261214, so the second login is dated three days earlier. That login still
  // succeeds with the same flags; only the log line and the tip gain the warning.
  struct Case { const char* day; bool mismatch; } cases[] = {{"20261214", false}, {"20261211", true}};
  for (const auto& c : cases) {
    // Both cases share one store and one log queue. Without clearing the two, the second pass
    // would find the first pass's lines and the size checks for 1 would fail.
    ClearLogQueue();
    m_store.m_tipFeed.Clear();
    LoginResponse r = Login(c.day);
    RspInfo ok = Rsp(0);
    Spi().OnRspUserLogin(&r, &ok, 1, true);
    EXPECT_EQ(m_store.m_tradeLoggedIn.load(), 1) << c.day;
    EXPECT_EQ(m_store.m_loginState.load(), 1);
    EXPECT_EQ(m_store.m_orderRefCounter.load(), 40);
    EXPECT_EQ(m_store.m_frontId.load(), 1);
    EXPECT_EQ(m_store.m_sessionId.load(), 7);
    EXPECT_EQ(std::string(RawOf(m_store.m_loginResponse.Get().m_investorId)), "100001");
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], std::string("20261214,09:30:00,[普通交易] 登录成功") +
                          (c.mismatch ? ":本地日期与服务器日期不匹配,请修改!" : "") + " \r\n");
    auto tips = m_store.m_tipFeed.Copy();
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], std::string("09:30:00[普通交易] 登录成功") + (c.mismatch ? ":本地日期与服务器日期不匹配,请修改!" : ""));
  }
}

TEST_F(TradeSessionTest, LoginFailureKeepsTheErrorText) {
  // Starting from a logged-in state makes the later check for 0 prove that a refusal clears the
  // flag, not merely that it was never set.
  m_store.m_tradeLoggedIn = 1;
  RspInfo refused = Rsp(12, "密码错误");
  Spi().OnRspUserLogin(nullptr, &refused, 1, true);
  EXPECT_EQ(m_store.m_tradeLoggedIn.load(), 0);
  EXPECT_EQ(m_store.m_loginState.load(), 3);
  EXPECT_EQ(m_store.LastLoginError(), "密码错误");
  EXPECT_EQ(Log().at(0), "20261214,09:30:00,[普通交易] 登录失败: 密码错误 \r\n");
  EXPECT_EQ(m_store.m_tipFeed.Copy().at(0), "09:30:00[普通交易] 登录失败:密码错误");
  // No error record at all is a failure with an empty text.
  LoginResponse r = Login();
  // A response record is present here, yet without an error record the login does not count as a
  // success. The earlier error text must be replaced as well, or the old password message would
  // still show.
  Spi().OnRspUserLogin(&r, nullptr, 2, true);
  EXPECT_EQ(m_store.m_loginState.load(), 3);
  EXPECT_EQ(m_store.LastLoginError(), "");
}

TEST_F(TradeSessionTest, LoginAnswerUsesTheConfiguredLanguage) {
  m_store.m_language = 1;
  RspInfo refused = Rsp(1, "x");
  Spi().OnRspUserLogin(nullptr, &refused, 1, true);
  // The English tip puts the error text straight after the label, so "login fail" and "x" run
  // together, while the Chinese tip has a colon between them.
  EXPECT_EQ(m_store.m_tipFeed.Copy().at(0), "09:30:00[normal trade] login failx");
  EXPECT_EQ(Log().at(0), "20261214,09:30:00,[普通交易] 登录失败: x \r\n");  // the log stays Chinese
  // The language belongs to the thread and not to the fixture's store, so it outlives this test.
  // Left at 1, it could turn the tips of later tests on this thread into English.
  SetThreadLanguage(0);
}

TEST_F(TradeSessionTest, NothingIsPostedBeforeTheWindowAttaches) {
  Spi().OnFrontConnected();
  Deliver();
  EXPECT_TRUE(m_window.seen.empty());
  EXPECT_EQ(m_store.m_tradeConnected.load(), 1);
  EXPECT_EQ(Log().at(0), "20261214,09:30:00[普通交易] 已连接 \r\n");
  Attach();
  Spi().OnFrontConnected();
  Deliver();
  // Two messages, not four: the connect made before Attach() updated the flag and the log, but its
  // messages were not kept for the window to receive later.
  ASSERT_EQ(m_window.seen.size(), 2u);
  EXPECT_EQ(m_window.seen[0].id, UM_FRONT_CONNECTED);
  EXPECT_EQ(m_window.seen[0].w, 1);
  EXPECT_EQ(m_window.seen[1].id, UM_ADD_TIP);
  EXPECT_EQ(m_window.seen[1].tip, "09:30:00[普通交易] 已连接");
}

TEST_F(TradeSessionTest, DisconnectLogsTheReasonAndPausesTheDesk) {
  Attach();
  m_store.m_tradeConnected = 1;
  m_store.m_tradeLoggedIn = 1;
  Spi().OnFrontDisconnected(-1);
  Deliver();
  EXPECT_EQ(m_store.m_tradeConnected.load(), 0);
  EXPECT_EQ(m_store.m_tradeLoggedIn.load(), 0);
  EXPECT_EQ(Log().at(0), "20261214,09:30:00[普通交易] 已断开 nReason：-1 \r\n");
  // Counting by message id keeps this check independent of whatever else a disconnect posts, and
  // of the order in which it does so.
  EXPECT_EQ(m_window.Count(UM_DISCONNECTED), 1);
}

TEST_F(TradeSessionTest, TheOtherAccountsFrontDoesNotTouchTheSessionInUse) {
  Attach();
  m_store.m_tradeConnected = 1;
  m_store.m_tradeLoggedIn = 1;
  CreditSpi().OnFrontDisconnected(4097);  // stock mode: the credit front is not in use
  CreditSpi().OnFrontConnected();
  Deliver();
  EXPECT_EQ(m_store.m_tradeLoggedIn.load(), 1);
  EXPECT_EQ(m_window.Count(UM_DISCONNECTED), 0);
  EXPECT_EQ(m_window.Count(UM_FRONT_CONNECTED), 0);
  EXPECT_EQ(Log().at(0), "20261214,09:30:00[两融交易] 已断开 nReason：4097 \r\n");
  EXPECT_EQ(Log().at(1), "20261214,09:30:00[两融交易] 已连接 \r\n");
  // Setting the flag directly changes the mode alone, whereas UseCreditMode() also reloads
  // m_tradeConnected. The session is therefore still logged in when the same credit disconnect
  // arrives again, and this time it is logged out.
  m_store.m_creditMode = true;
  CreditSpi().OnFrontDisconnected(4097);
  Deliver();
  EXPECT_EQ(m_store.m_tradeLoggedIn.load(), 0);
  EXPECT_EQ(m_window.Count(UM_DISCONNECTED), 1);
}

TEST_F(TradeSessionTest, RefusedOrderGoesBackToItsStrategy) {
  Attach();
  OrderEntryRecord e{};
  e.m_exchange = '1';
  SetRaw(e.m_code, "600000");
  e.m_side = '1';
  e.m_price = 10.5;
  e.m_volume = 100;
  e.m_orderRef = 3;
  RspInfo err = Rsp(20, "X");
  Spi().OnRspInsertOrder(&e, &err, 7, true);
  Deliver();
  // After the label come the code with its market prefix (exchange '1' gives SH), the price with
  // three decimals, the volume, the request number 7, the error text and the order reference 3.
  // The tip below uses the bare code without the prefix.
  EXPECT_EQ(Log().at(0), "20261214,09:30:00,报单失败,SH600000,10.500,100,7,X,3 \r\n");
  ASSERT_EQ(m_window.seen.size(), 2u);
  EXPECT_EQ(m_window.seen[0].id, UM_ORDER_REJECTED);
  EXPECT_EQ(m_window.seen[1].tip, "09:30:00600000,请求编号:7,报单引用:3,X");
  // No error: nothing at all.
  RspInfo ok = Rsp(0);
  Spi().OnRspInsertOrder(&e, &ok, 8, true);
  Deliver();
  EXPECT_EQ(m_window.seen.size(), 2u);
}

// A refusal whose callback carries no record is matched to the strategy order its request sent,
// so that order's volume goes back to the offset like any other refusal's.
TEST_F(TradeSessionTest, RecordlessRefusalFindsItsOrderByRequestNumber) {
  Attach();
  OrderEntryRecord e{};
  e.m_exchange = '1';
  SetRaw(e.m_code, "600000");
  e.m_orderRef = 41;
  SetRaw(e.m_remark, "12");
  // The key is the request number as text, so the entry stored under "9" is found by the
  // callback's request number 9.
  m_store.m_entriesInFlight.Set("9", e);
  RspInfo err = Rsp(20, "X");
  Spi().OnRspInsertOrder(nullptr, &err, 9, true);
  Deliver();
  EXPECT_EQ(Log().at(0), "20261214,09:30:00,报单失败,9,X \r\n");
  ASSERT_EQ(m_window.Count(UM_ORDER_REJECTED), 1);
  // The callback passed a null record, so reference 41 can only have come from the remembered
  // entry.
  EXPECT_EQ(m_window.seen[0].entryRef, 41);
  // The refusal uses up the entry, so a second refusal of request 9 would no longer find an order
  // to hand back.
  EXPECT_FALSE(m_store.m_entriesInFlight.Contains("9"));
  // An order once reported is no longer in flight; a request nobody remembers only logs.
  m_store.m_entriesInFlight.Set("10", e);
  OrderRecord report{};
  // The report's own request number removes the entry under "10". The matching order reference
  // alone is not what this test relies on, since the entry under "9" carried 41 too.
  report.m_requestId = 10;
  report.m_orderRef = 41;
  Spi().OnOrderReport(&report);
  EXPECT_FALSE(m_store.m_entriesInFlight.Contains("10"));
  Spi().OnRspInsertOrder(nullptr, &err, 11, true);
  Deliver();
  EXPECT_EQ(m_window.Count(UM_ORDER_REJECTED), 1);
}

// Between position queries the positions follow the trade reports; the next query answer puts
// the broker's figures back.
TEST_F(TradeSessionTest, PositionsFollowTradeReports) {
  PositionRecord held{};
  held.m_exchange = '1';
  SetRaw(held.m_code, "600000");
  held.m_balance = 20000;
  held.m_sellableVolume = 15000;
  held.m_totalCost = 200000;
  Spi().OnRspQueryPositions(&held, nullptr, 1, true);
  auto trade = [](const char* code, char side, double price, int64_t volume) {
    TradeRecord t{};
    t.m_exchange = '1';
    SetRaw(t.m_code, code);
    t.m_side = side;
    t.m_price = price;
    t.m_volume = volume;
    return t;
  };
  // The cases run in order on one position, each starting from the figures the last one left. Cost
  // moves by the trade's own amount, not by average cost: 200000 + 10 x 1000 = 210000, then 210000
  // - 11 x 5000 = 155000, then 155000 - 11 x 12000 = 23000. In the last case sellable would be
  // 10000 - 12000, so it stops at 0 while the balance still falls from 16000 to 4000.
  struct Case {
    const char* name;
    TradeRecord trade;
    int balance, sellable, bought, sold;
    double cost;
  } cases[] = {
      {"buy: bought today is not sellable", trade("600000", kSideBuy, 10.0, 1000), 21000, 15000, 1000, 0, 210000},
      {"sell", trade("600000", kSideSell, 11.0, 5000), 16000, 10000, 1000, 5000, 155000},
      {"sell beyond the sellable volume never goes below 0", trade("600000", kSideSell, 11.0, 12000), 4000, 0, 1000,
       17000, 23000},
  };
  for (const Case& c : cases) {
    Spi().OnTradeReport(&c.trade);
    const PositionRecord p = CopyRecord(m_store.m_positions.Find("SH600000"));
    EXPECT_EQ(p.m_balance, c.balance) << c.name;
    EXPECT_EQ(p.m_sellableVolume, c.sellable) << c.name;
    // m_int192 adds up the volume bought through trade reports and m_int196 the volume sold, here
    // 5000 + 12000 = 17000 by the last case.
    EXPECT_EQ(p.m_int192, c.bought) << c.name;
    EXPECT_EQ(p.m_int196, c.sold) << c.name;
    EXPECT_DOUBLE_EQ(p.m_totalCost, c.cost) << c.name;
  }
  // A first buy of a code adds the position and subscribes it; a sell of one not held is ignored.
  TradeRecord fresh = trade("600001", kSideBuy, 5.0, 300);
  Spi().OnTradeReport(&fresh);
  ASSERT_NE(m_store.m_positions.Find("SH600001"), nullptr);
  EXPECT_EQ(m_store.m_positions.Find("SH600001")->m_balance, 300);
  EXPECT_TRUE(m_store.m_subscribedCodes.Contains("SH600001"));
  TradeRecord stray = trade("600002", kSideSell, 5.0, 300);
  Spi().OnTradeReport(&stray);
  // A sell of a code without a position must not create a row, which would otherwise begin with a
  // negative balance.
  EXPECT_EQ(m_store.m_positions.Find("SH600002"), nullptr);
  // The refresh replaces the figures with the broker's.
  Spi().OnRspQueryPositions(&held, nullptr, 2, true);
  // The query answer overwrites instead of adding: the balance goes from 4000 back to 20000 and
  // the sellable volume from 0 to 15000.
  EXPECT_EQ(m_store.m_positions.Find("SH600000")->m_balance, 20000);
  EXPECT_EQ(m_store.m_positions.Find("SH600000")->m_sellableVolume, 15000);
}

// Each trader front keeps its own connected flag; the login's mode takes the trading flag from
// its own front, so a credit login never waits on what the stock front says.
TEST_F(TradeSessionTest, CreditModeTakesTheCreditFrontsConnection) {
  Spi().OnFrontConnected();
  EXPECT_EQ(m_store.m_tradeConnected.load(), 1);
  m_store.UseCreditMode(true);
  EXPECT_EQ(m_store.m_tradeConnected.load(), 0);  // the credit front has not connected yet
  CreditSpi().OnFrontConnected();
  EXPECT_EQ(m_store.m_tradeConnected.load(), 1);
  // In credit mode the stock front's loss leaves the trading flag at 1, but it is still
  // remembered. The switch back to stock mode at the end depends on that to give 0.
  Spi().OnFrontDisconnected(4097);
  EXPECT_EQ(m_store.m_tradeConnected.load(), 1);
  CreditSpi().OnFrontDisconnected(4097);
  EXPECT_EQ(m_store.m_tradeConnected.load(), 0);
  m_store.UseCreditMode(false);
  EXPECT_EQ(m_store.m_tradeConnected.load(), 0);  // the stock front went away too
}

// No fixture is needed because the text depends only on the arguments. Rounding 1.23456 to three
// decimals would give 1.235; the expected 1.234 shows the further digits are dropped.
TEST(OrderFailureText, PricesAreCutNotRounded) {
  OrderEntryRecord e{};
  e.m_exchange = '2';
  SetRaw(e.m_code, "00700");
  e.m_price = 1.23456;
  e.m_volume = 200;
  e.m_orderRef = 9;
  EXPECT_EQ(OrderFailureText(e, 5, "E"), ",报单失败,SZH00700,1.234,200,5,E,9");
  // Exchange '9' has no market prefix, so the code stands alone and the other fields keep their
  // places.
  e.m_exchange = '9';
  SetRaw(e.m_code, "600000");
  EXPECT_EQ(OrderFailureText(e, 5, "E"), ",报单失败,600000,1.234,200,5,E,9");
}

TEST_F(TradeSessionTest, RefusedCancelOfOrderReferenceZeroIsSilent) {
  Attach();
  // Value initialisation leaves m_orderRef at 0, which is the case under test: the refusal is
  // neither logged nor posted, although it carries an error.
  CancelRecord c{};
  RspInfo err = Rsp(3, "no");
  Spi().OnRspCancelOrder(&c, &err, 11, true);
  Deliver();
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(m_window.seen.empty());
  c.m_orderRef = 5;
  Spi().OnRspCancelOrder(&c, &err, 12, true);
  Deliver();
  EXPECT_EQ(Log().at(0), "20261214,09:30:00,撤单失败,no,12,5 \r\n");
  EXPECT_EQ(m_window.Tips().at(0), "09:30:00请求编号:12,报单引用:5,no");
}

TEST_F(TradeSessionTest, OrderReportsUpdateOneRecordAndTheAvailableFunds) {
  Attach();
  OrderRecord o{};
  o.m_exchange = '1';
  SetRaw(o.m_code, "600000");
  // Front, session and order reference stay the same in all three reports, so they must end up in
  // one stored order.
  o.m_frontId = 1;
  o.m_sessionId = 7;
  o.m_orderRef = 41;
  o.m_volume = 100;
  o.m_orderStatus = '2';
  o.m_availableFunds = 5000;
  Spi().OnOrderReport(&o);
  EXPECT_EQ(m_store.m_fund.Get().m_available, 0);  // accepted: not a funds-changing status
  o.m_orderStatus = '4';
  o.m_tradedVolume = 100;
  Spi().OnOrderReport(&o);
  EXPECT_EQ(m_store.m_fund.Get().m_available, 5000);
  o.m_availableFunds = 999999999999.99;  // out of range: ignored
  Spi().OnOrderReport(&o);
  EXPECT_EQ(m_store.m_fund.Get().m_available, 5000);
  EXPECT_EQ(m_store.m_orders.Size(), 1u);
  Deliver();
  // Three reports post two messages each, one UM_ORDER_REPORT and one UM_ORDER_REPORT_VIEW, so
  // indexes 0 and 5 are the first report's first message and the last report's second.
  ASSERT_EQ(m_window.seen.size(), 6u);
  EXPECT_EQ(m_window.seen[0].id, UM_ORDER_REPORT);
  EXPECT_EQ(m_window.seen[1].id, UM_ORDER_REPORT_VIEW);
  EXPECT_EQ(m_window.seen[0].ref, m_window.seen[5].ref);  // the stored record never moves
  // The message carries a pointer into the store and not a snapshot, so reading it after delivery
  // shows the newest figures. Moving or freeing stored orders would break receivers.
  EXPECT_EQ(static_cast<const OrderRecord*>(m_window.seen[5].ref)->m_tradedVolume, 100);
}

TEST_F(TradeSessionTest, CreditOrderReportKeepsTheVolumeAndIgnoresFunds) {
  m_store.m_creditMode = true;
  OrderRecord o{};
  o.m_exchange = '1';
  SetRaw(o.m_code, "600000");
  o.m_orderRef = 1;
  o.m_volume = 100;
  o.m_orderStatus = '2';
  CreditSpi().OnOrderReport(&o);
  // The second report changes volume, status and funds together. Only the status may reach the
  // stored credit order: the volume stays at the first report's 100, and the funds stay untouched
  // even with status '4', which does update them on the stock side.
  o.m_volume = 300;
  o.m_orderStatus = '4';
  o.m_availableFunds = 777;
  CreditSpi().OnOrderReport(&o);
  ASSERT_EQ(m_store.m_creditOrders.Size(), 1u);
  EXPECT_EQ(m_store.m_creditOrders.InArrivalOrder()[0]->m_volume, 100);
  EXPECT_EQ(m_store.m_creditOrders.InArrivalOrder()[0]->m_orderStatus, '4');
  EXPECT_EQ(m_store.m_fund.Get().m_available, 0);
  EXPECT_EQ(m_store.m_orders.Size(), 0u);
}

// Records what reaches the engine through the store's report route.
struct RecordingReportSink final : ReportSink {
  void RouteOrderReport(const OrderRecord&) override {}
  void RouteTradeReport(const TradeRecord& trade) override { trades.push_back(std::string(RawOf(trade.m_tradeId))); }
  void RouteOrderRejected(const OrderEntryRecord&) override {}
  void RouteCancelRejected(const CancelRecord&) override {}
  std::vector<std::string> trades;
};

TEST_F(TradeSessionTest, TradeReportsReachTheTradesListAndTheEngineWithOrWithoutAWindow) {
  struct Case {
    const char* what;
    bool window;
    bool engine;
    int postedTrades;  // UM_TRADE_REPORT: the window routes a trade no engine took
  } cases[] = {
      {"no window, no engine", false, false, 0},
      {"no window, the engine's route", false, true, 0},
      {"a window, no engine", true, false, 1},
      {"a window and the engine's route", true, true, 0},
  };
  for (const Case& c : cases) {
    // Each case gets its own store, loop and window, so an attached window or installed route
    // cannot carry over into the next. The window keeps a pointer to the loop and so has to be
    // declared after it.
    Store store;
    MessageLoop loop;
    testing::RecordingWindow window{&loop};
    InstallSessionCallbacks(store);
    RecordingReportSink sink;
    if (c.engine) store.m_reportRoute.Install(&sink);
    if (c.window) AttachMainWindow(store, window.Handle());
    TradeRecord t{};
    t.m_exchange = '1';
    SetRaw(t.m_code, "600000");
    SetRaw(t.m_tradeId, "T1");
    t.m_side = '6';
    static_cast<StockTradeCallbacks*>(store.m_stockTradeCallbacks.get())->OnTradeReport(&t);
    loop.ProcessPending();
    EXPECT_EQ(store.m_tradeRows.Size(), 1u) << c.what;
    EXPECT_EQ(sink.trades, c.engine ? std::vector<std::string>{"T1"} : std::vector<std::string>{}) << c.what;
    // The funds message depends only on the window being attached, while the trade message is also
    // held back once an engine has taken the trade.
    EXPECT_EQ(window.Count(UM_FUNDS_UPDATED), c.window ? 1 : 0) << c.what;
    EXPECT_EQ(window.Count(UM_TRADE_REPORT), c.postedTrades) << c.what;
    // The sink and the window are destroyed before the store, as they are declared after it. The
    // route and the window must therefore be let go here, or the store would keep pointers to dead
    // objects.
    store.m_reportRoute.Remove(&sink);
    ShutdownSessions(store);
    DetachMainWindow(store);
    store.ReleaseAllApis();
  }
}

TEST_F(TradeSessionTest, TransferTexts) {
  Attach();
  InputTransferFundField f{};
  f.m_requestId = 88;
  f.m_transferKind = '7';
  f.m_amount = 1234.5;
  RspInfo ok = Rsp(0), err = Rsp(9, "余额不足");
  Spi().OnRspTransferFund(&f, &ok, 1, true);
  // Kind '7' has its own wording for the direction of the transfer; the unknown kind 'x' falls
  // back to the general word for a transfer.
  f.m_transferKind = 'x';
  Spi().OnRspTransferFund(&f, &err, 2, true);
  // Without a record there is no amount or application number to show, so this call only logs,
  // using the callback's request number 3. That is why three log lines stand against two tips.
  Spi().OnRspTransferFund(nullptr, &ok, 3, true);
  Deliver();
  auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "20261214,09:30:00,转账回报,申请号88,银行转星枢1234.50成功 \r\n");
  EXPECT_EQ(log[1], "20261214,09:30:00,转账回报,申请号88,转账1234.50失败,余额不足 \r\n");
  EXPECT_EQ(log[2], "20261214,09:30:00,OnRspTransferFund:pInputTransferFundField或pRspInfo为空,3 \r\n");
  EXPECT_EQ(m_window.Tips(), (std::vector<std::string>{"09:30:00银行转星枢1234.50成功",
                                                      "09:30:00转账1234.50失败,原因:余额不足"}));
}

TEST_F(TradeSessionTest, QueryAnswersPostTheirMessageAtTheLastRow) {
  Attach();
  ShareholderAccount sh{};
  sh.m_exchange = '1';
  Spi().OnRspQueryShareholderAccounts(&sh, nullptr, 5, false);
  Deliver();
  EXPECT_TRUE(m_window.seen.empty());
  // An empty answer still completes: one call with no row and the last flag.
  Spi().OnRspQueryShareholderAccounts(nullptr, nullptr, 5, true);
  ExchangeFeeRate fee{};
  fee.m_exchange = '2';
  Spi().OnRspQueryExchangeFeeRates(&fee, nullptr, 6, true);
  Spi().OnRspQueryOrders(nullptr, nullptr, 7, true);
  Deliver();
  ASSERT_EQ(m_window.seen.size(), 3u);
  EXPECT_EQ(m_window.seen[0].id, UM_SHAREHOLDERS_LOADED);
  EXPECT_EQ(m_window.seen[1].id, UM_FEES_LOADED);
  // The fee message carries 2, in line with the row's exchange '2' and not with request number 6.
  // The orders message below carries its request number, 7.
  EXPECT_EQ(m_window.seen[1].w, 2);
  EXPECT_EQ(m_window.seen[2].id, UM_ORDERS_LOADED);
  EXPECT_EQ(m_window.seen[2].w, 7);
  EXPECT_EQ(m_store.m_shareholders.Size(), 1u);
}

TEST_F(TradeSessionTest, RepurchaseInTransitCountsRowsOfEarlierDays) {
  LoginResponse r = Login("20261214");
  // The login response supplies the trading day that decides which rows count as today's, so it
  // has to be set before any row arrives.
  m_store.m_loginResponse.Set(r);
  // A row adds m_double248 plus m_double240, or plus m_double208 when m_double240 is not above
  // 0.001. The three rows give 0 + 101 + 52 = 153.
  struct Row { const char* date; double d208, d240, d248; } rows[] = {
      {"20261214", 100, 0, 1},   // today's: left out
      {"20261211", 100, 0, 1},   // 1 + 100 (240 not above 0.001)
      {"20261210", 100, 50, 2},  // 2 + 50
  };
  auto send = [&](int requestId, size_t i) {
    RepoInTransitRow rec{};
    SetRaw(rec.m_date, rows[i].date);
    rec.m_double208 = rows[i].d208;
    rec.m_double240 = rows[i].d240;
    rec.m_double248 = rows[i].d248;
    Spi().OnRspQueryRepoInTransit(&rec, nullptr, requestId, i + 1 == std::size(rows));
  };
  for (size_t i = 0; i < std::size(rows); ++i) send(1, i);
  EXPECT_DOUBLE_EQ(m_store.m_repoInTransit.load(), 153);
  // Two answers in flight at once (the start-up's and the refresh chain's), their rows mixed: each
  // gives the whole total on its own, never their sum.
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Rows of requests 2 and 3 alternate, so the running total has to be kept by request number.
    // One shared sum would take in the other answer's rows and miss 153.
    send(2, i);
    send(3, i);
  }
  EXPECT_DOUBLE_EQ(m_store.m_repoInTransit.load(), 153);
}

// Every funds refresh answers the whole price-step table again: rows are kept by kind and range.
TEST_F(TradeSessionTest, PriceTickRowsAreKeptByKindAndRange) {
  auto row = [](const char* kind, const char* range, double step) {
    PriceTickRow r{};
    SetRaw(r.m_text0, kind);
    SetRaw(r.m_text16, range);
    r.m_priceTick = step;
    return r;
  };
  const PriceTickRow table[] = {row("0_1", "0.01 0.25", 0.001), row("0_1", "0.25 0.5", 0.005), row("1_1", "0 1", 0.01)};
  for (int answer = 1; answer <= 2; ++answer) {
    for (size_t i = 0; i < std::size(table); ++i) {
      Spi().OnRspQueryPriceTicks(&table[i], nullptr, answer, i + 1 == std::size(table));
    }
  }
  // Six rows came in over two answers, yet each kind holds only its distinct ranges: two for "0_1"
  // and one for "1_1".
  EXPECT_EQ(m_store.PriceTicksOf("0_1").size(), 2u);
  EXPECT_EQ(m_store.PriceTicksOf("1_1").size(), 1u);
  PriceTickRow changed = row("0_1", "0.25 0.5", 0.01);
  // An answer with a single row replaces only the row of the same kind and range. The other "0_1"
  // row stays, and the changed one keeps its second place with the step going from 0.005 to 0.01.
  Spi().OnRspQueryPriceTicks(&changed, nullptr, 3, true);
  ASSERT_EQ(m_store.PriceTicksOf("0_1").size(), 2u);
  EXPECT_DOUBLE_EQ(m_store.PriceTicksOf("0_1")[1].m_priceTick, 0.01);
}

}  // namespace
}  // namespace twap
