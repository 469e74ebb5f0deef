// The sessions against the simulated broker: logging in to a stock and to a credit account, the
// whole start-up query sequence filling the store, and reconnections of the trading and market
// data fronts answered by a stand-in main window.
#include <gtest/gtest.h>

#include <memory>

#include "app/broker_factory.h"
#include "gateway/store.h"
#include "gateway/queries.h"
#include "gateway/query_event.h"
#include "gateway/session_posting.h"
#include "gateway/session_reactions.h"
#include "gateway/sessions.h"
#include "gateway/startup_query_sequence.h"
#include "gateway/window_messages.h"
#include "platform/event_log.h"
#include "platform/ini_file.h"
#include "platform/messages.h"
#include "support/log_lines.h"
#include "support/sim_fixture.h"
#include "support/recording_window.h"

namespace twap {
namespace {

// The main window's part in the sessions: it answers the connection messages and runs the refresh
// chain, as the desk does.
class StandInDesk : public testing::RecordingWindow {
 public:
  StandInDesk(Store& store, Dispatcher* d)
      : RecordingWindow(d, [this](Message& msg) { reactions.OnMessage(msg); }), reactions(store) {}
  SessionReactions reactions;
};

class SimSessionTest : public ::testing::Test {
 protected:
  explicit SimSessionTest(const std::string& faults = "") : m_sim(testing::SimFixture::SmallScenario() + faults) {}
  void SetUp() override {
    ClearLogQueue();
    InstallBrokerFactories();
    InstallSessionCallbacks(m_store);
    AttachMainWindow(m_store, m_desk.Handle());
  }
  void TearDown() override {
    m_seq.Stop();
    ShutdownSessions(m_store);
    DetachMainWindow(m_store);
    m_store.ReleaseAllApis();
  }
  // Opens the three connections and logs in (the desk sends the logins on the connect messages).
  void Open(const std::string& account, const std::string& password, bool credit) {
    m_store.m_creditMode = credit;
    m_store.SetAccount(account);
    m_store.SetPassword(password);
    ASSERT_EQ(StartStockTradeSession(m_store, m_sim.Address()), 0);
    ASSERT_EQ(StartMarketDataSession(m_store, m_sim.Address()), 0);
    ASSERT_EQ(StartCreditTradeSession(m_store, m_sim.Address()), 0);
    ASSERT_TRUE(Until([&] { return m_store.m_loginState.load() != 0 && m_store.m_marketDataLoggedIn.load(); }));
  }
  bool Until(const std::function<bool()>& done, int realMs = 10'000) { return m_loop.RunUntil(done, realMs); }
  int LogCount(const std::string& piece) {
    return static_cast<int>(testing::LogLinesWith(piece).size());
  }
  bool LogHas(const std::string& piece) { return !testing::LogLinesWith(piece).empty(); }
  StartupQuerySequence::Options Options() {
    StartupQuerySequence::Options o;
    o.configPath = m_sim.Folder() + "/config.ini";
    return o;
  }

  testing::SimFixture m_sim;
  Store m_store;
  MessageLoop m_loop;
  StandInDesk m_desk{m_store, &m_loop};
  StartupQuerySequence m_seq{m_store};
};

TEST_F(SimSessionTest, StockLoginAndStartupSequenceFillTheStore) {
  Open("100001", "123456", false);
  ASSERT_EQ(m_store.m_loginState.load(), 1) << m_store.LastLoginError();
  EXPECT_EQ(std::string(RawOf(m_store.m_loginResponse.Get().m_investorId)).empty(), false);
  m_seq.Start(false, Options());
  ASSERT_TRUE(Until([&] { return m_seq.Finished(); }));
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesDone);
  EXPECT_EQ(m_store.m_startupFlag.load(), 0);
  EXPECT_DOUBLE_EQ(m_store.m_fund.Get().m_available, 1000000);
  EXPECT_EQ(m_store.m_positions.Size(), 2u);
  EXPECT_NE(m_store.m_positions.Find("SH600000"), nullptr);
  EXPECT_EQ(m_store.m_shareholders.Size(), 3u);
  EXPECT_GT(m_store.m_commissions.Size(), 0u);
  EXPECT_GT(m_store.m_exchangeFees.Size(), 0u);
  EXPECT_EQ(m_store.m_securities.Size(), 3u);
  EXPECT_NE(m_store.m_securities.Find("688981", '1'), nullptr);
  // New positions are subscribed.
  EXPECT_TRUE(m_store.m_subscribedCodes.Contains("SH600000"));
  EXPECT_TRUE(m_store.m_subscribedCodes.Contains("SZ000001"));
  // The refresh chain ran behind the sequence: shareholder answer -> funds -> price steps -> ...
  EXPECT_GE(m_desk.Count(UM_SHAREHOLDERS_LOADED), 1);
  EXPECT_GE(m_desk.Count(UM_SECURITY_INFO), 1);
}

// The day's orders are always asked for (strategies started again continue from them); the orders
// and trades lists show them only with QryOldTrade.
TEST_F(SimSessionTest, DaysOrdersAreFetchedAlwaysAndShownWithQryOldTrade) {
  Open("100001", "123456", false);
  ASSERT_EQ(QueryShareholderAccounts(m_store), 0);
  ASSERT_TRUE(Until([&] { return m_desk.Count(UM_SHAREHOLDERS_LOADED) >= 1; }));
  auto entry = m_store.MakeOrderEntry('1', "600000", kSideBuy, 10.00, 100);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(m_store.StockApi()->InsertOrder(entry.get(), m_store.NextRequestId()), 0);
  ASSERT_TRUE(Until([&] { return m_desk.Count(UM_TRADE_REPORT) >= 1; }));
  EXPECT_EQ(m_store.m_dayOrders.Size(), 1u) << "the reports keep the day's book";
  for (const char* qryOldTrade : {"1", "0"}) {
    // A new run of the program knows nothing of them until it asks.
    m_store.m_orders.Clear();
    m_store.m_dayOrders.Clear();
    m_store.m_tradeRows.Clear();
    IniFile::WriteString(Options().configPath, "COMM", "QryOldTrade", qryOldTrade);
    const int loaded = m_desk.Count(UM_ORDERS_LOADED);
    m_store.m_startupFlag = 1;
    m_seq.Start(false, Options());
    ASSERT_TRUE(Until([&] { return m_seq.Finished(); })) << qryOldTrade;
    EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesDone) << qryOldTrade;
    const bool shown = qryOldTrade[0] == '1';
    EXPECT_EQ(m_store.m_dayOrders.Size(), 1u) << qryOldTrade;
    EXPECT_EQ(m_store.m_orders.Size(), shown ? 1u : 0u) << qryOldTrade;
    EXPECT_EQ(m_store.m_tradeRows.Size(), shown ? 1u : 0u) << qryOldTrade;
    EXPECT_EQ(m_desk.Count(UM_ORDERS_LOADED), loaded + 1) << qryOldTrade;
    EXPECT_FALSE(m_store.m_dayOrdersQueryOnly.load()) << qryOldTrade;
  }
}

TEST_F(SimSessionTest, RefusedLoginKeepsTheBrokersText) {
  Open("100001", "wrong", false);
  EXPECT_EQ(m_store.m_loginState.load(), 3);
  EXPECT_FALSE(m_store.LastLoginError().empty());
  EXPECT_TRUE(LogHas(",[普通交易] 登录失败: " + m_store.LastLoginError()));
  // Nothing can be queried without a login.
  EXPECT_EQ(QueryFunds(m_store), -1);
}

TEST_F(SimSessionTest, CreditLoginAndSequence) {
  Open("200001", "654321", true);
  ASSERT_EQ(m_store.m_loginState.load(), 1) << m_store.LastLoginError();
  EXPECT_TRUE(LogHas(",[两融交易] 登录成功"));
  m_seq.Start(true, Options());
  ASSERT_TRUE(Until([&] { return m_seq.Finished(); }));
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesDone) << m_seq.FailedStep();
  EXPECT_TRUE(m_store.m_creditFund.IsPresent());
  EXPECT_TRUE(m_store.m_realTimeMargin.IsPresent());
  EXPECT_EQ(m_store.m_creditPositions.Size(), 1u);
  EXPECT_EQ(m_store.m_positions.Size(), 0u);
  EXPECT_EQ(m_store.m_creditShareholders.Size(), 2u);
  EXPECT_EQ(m_store.m_creditSecurities.Size(), 3u);
  // A credit position answer ends with the totals message, not the repurchase query.
  EXPECT_GE(m_desk.Count(UM_FUNDS_UPDATED), 1);
  EXPECT_EQ(m_desk.Count(UM_POSITIONS_UPDATED), 0);
}

class SimReconnectTest : public SimSessionTest {
 protected:
  SimReconnectTest()
      : SimSessionTest("\n[faults]\nf1 = 10:00:04 disconnect trade 3\nf2 = 10:00:20 disconnect md 3\n") {}
};

TEST_F(SimReconnectTest, TradingReconnectionLogsInAgain) {
  Open("100001", "123456", false);
  ASSERT_EQ(m_store.m_loginState.load(), 1);
  // The login line may follow the login flag: wait for it rather than count at once.
  ASSERT_TRUE(Until([&] { return LogCount("[普通交易] 登录成功") == 1; }));
  // The first login's retry rhythm ends at its first wake (3 s on): let it end before the clock
  // jumps over the disconnection, or a late wake would send a login of its own beside the desk's.
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 3) + 900 * kTicksPerMs);
  ASSERT_TRUE(Until([&] { return !m_store.m_tradeLoginRetry.Running(); }));
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 4));
  ASSERT_TRUE(Until([&] { return m_desk.Count(UM_DISCONNECTED) == 1; }));
  EXPECT_EQ(m_store.m_tradeLoggedIn.load(), 0);
  EXPECT_TRUE(LogHas("[普通交易] 已断开 nReason：4097"));
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 7));
  ASSERT_TRUE(Until([&] { return m_store.m_tradeLoggedIn.load() == 1; }));
  EXPECT_EQ(m_desk.Count(UM_FRONT_CONNECTED, 1), 2);
  ASSERT_TRUE(Until([&] { return LogCount("[普通交易] 登录成功") >= 2; }));
  EXPECT_EQ(LogCount("[普通交易] 登录成功"), 2);
}

TEST_F(SimReconnectTest, MarketDataReconnectionResubscribesEveryCode) {
  Open("100001", "123456", false);
  ASSERT_EQ(SubscribeCode(m_store, "600000", '1'), 0);
  ASSERT_EQ(SubscribeCode(m_store, "000001", '2'), 0);
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 20));  // the trading front's fault has come and gone
  ASSERT_TRUE(Until([&] { return LogHas("[普通行情] 已断开 nReason：4097"); }));
  // The log line is written before the message is posted: wait for the delivery too.
  EXPECT_TRUE(Until([&] { return m_desk.Count(UM_DISCONNECTED) == 2; }));
  EXPECT_EQ(m_store.m_marketDataLoggedIn.load(), 0);
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 23));
  ASSERT_TRUE(Until([&] { return m_desk.Count(UM_FRONT_CONNECTED, 3) == 1; }));
  // The resubscription brings every code's book at once, stamped with the reconnection time.
  ASSERT_TRUE(Until([&] {
    QuoteSnapshot a{}, b{};
    return m_store.m_quotes.CopyQuote("600000_1", &a) && m_store.m_quotes.CopyQuote("000001_2", &b) &&
           std::string(RawOf(a.m_updateTime)) == "10:00:23" && std::string(RawOf(b.m_updateTime)) == "10:00:23";
  }));
}

// A start-up query answered with an error ends the sequence as a failure: the step's failure text
// in the log and as a tip with the broker's text, nothing more sent. The sequence runs again after
// the next successful login (here after a reconnection of the trading front), and then completes.
// (Queries the refresh chain also sends, such as the repurchases or the credit margin, are left out:
// the chain's request may meet the one-time fault first.)
struct QueryFaultCase {
  const char* query;
  bool credit;
  const char* failure;  // the step's failure text, without stamp
};

class SimQueryErrorTest : public SimSessionTest, public ::testing::WithParamInterface<QueryFaultCase> {
 protected:
  SimQueryErrorTest()
      : SimSessionTest(std::string("\n[faults]\nf1 = 10:00:00 query_error ") + GetParam().query +
                       " 查询服务繁忙\nf2 = 10:00:04 disconnect " + (GetParam().credit ? "credit" : "trade") + " 3\n") {}
};

TEST_P(SimQueryErrorTest, EndsTheSequenceAndRunsItAgainAfterTheNextLogin) {
  const QueryFaultCase& c = GetParam();
  if (c.credit) Open("200001", "654321", true);
  else Open("100001", "123456", false);
  ASSERT_EQ(m_store.m_loginState.load(), 1) << m_store.LastLoginError();
  StartupQuerySequence::Options o = Options();
  o.tipWindow = m_desk.Handle();
  m_seq.Start(c.credit, o);
  ASSERT_TRUE(Until([&] { return m_seq.Finished(); }));
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesFailed);
  EXPECT_TRUE(LogHas(std::string(",") + c.failure + "\r\n"));
  EXPECT_EQ(m_store.StartupFailureText(), c.failure);
  EXPECT_EQ(m_store.m_startupFlag.load(), 1);
  ASSERT_TRUE(Until([&] {
    for (const std::string& tip : m_desk.Tips())
      if (tip == "10:00:00" + std::string(c.failure) + ":查询服务繁忙") return true;
    return false;
  }));
  // The next login (after the reconnection) runs the whole sequence again; the fault acted once.
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 4));
  ASSERT_TRUE(Until([&] { return m_store.m_tradeLoggedIn.load() == 0; }));
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 7));
  ASSERT_TRUE(Until([&] { return m_seq.Finished() && m_seq.ExitCode() == kStartupQueriesDone; }));
  EXPECT_EQ(m_store.StartupFailureText(), "");
  EXPECT_EQ(m_store.m_startupFlag.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    StartupQueries, SimQueryErrorTest,
    ::testing::Values(QueryFaultCase{"funds", false, "登录失败[查资金出错]，请重新登录！"},
                      QueryFaultCase{"positions", false, "登录失败[查持仓出错]，请重新登录！"},
                      QueryFaultCase{"commissions", false, "登录失败[查佣金出错]，请重新登录！"},
                      QueryFaultCase{"securities", false, "登录失败[查证券信息出错]，请重新登录！"},
                      QueryFaultCase{"eligible", true, "登录失败！查询资格证券错误，请重新登录！"},
                      QueryFaultCase{"lending", true, "登录失败！查询融券头寸错误，请重新登录！"}),
    [](const ::testing::TestParamInfo<QueryFaultCase>& info) { return std::string(info.param.query); });

// An answer that never comes ends the step at its time limit, counted in real seconds.
class SimDroppedAnswerTest : public SimSessionTest {
 protected:
  SimDroppedAnswerTest() : SimSessionTest("\n[faults]\nf1 = 10:00:00 drop_answer shareholders\n") {}
};

TEST_F(SimDroppedAnswerTest, UnansweredStepFailsAtItsLimit) {
  Open("100001", "123456", false);
  StartupQuerySequence::Options o = Options();
  o.timeoutSeconds = 5;
  m_seq.Start(false, o);
  ASSERT_TRUE(Until([&] { return m_store.m_positions.Size() == 2; }));
  for (int i = 0; i < 20 && !m_seq.Finished(); ++i) {
    m_sim.AdvanceMs(1000);
    Until([&] { return m_seq.Finished(); }, 50);
  }
  ASSERT_TRUE(m_seq.Finished());
  EXPECT_GE(NowTicks(), testing::SimFixture::At(10, 0, 5));
  EXPECT_EQ(m_seq.FailedStep(), 2);
  EXPECT_TRUE(LogHas(",登录失败[查股东账户出错]，请重新登录！\r\n"));
}

// After a reconnection the trading re-login is refused twice: it is sent again every 3 s while
// the front is connected, until it is accepted; every refusal is in the log.
class SimRefusedReloginTest : public SimSessionTest {
 protected:
  SimRefusedReloginTest()
      : SimSessionTest("\n[faults]\nf1 = 10:00:04 disconnect trade 3\nf2 = 10:00:05 refuse_login 2 柜台维护中\n") {}
};

TEST_F(SimRefusedReloginTest, ReloginIsRetriedUntilAccepted) {
  Open("100001", "123456", false);
  ASSERT_EQ(m_store.m_loginState.load(), 1);
  // A login's retry rhythm ends at its first wake when the login was accepted; one still waiting
  // when the clock jumps over the disconnection would send a login of its own beside the desk's.
  const int64_t loggedInAt = NowTicks();
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 3) + 900 * kTicksPerMs);
  ASSERT_TRUE(Until([&] { return !m_store.m_tradeLoginRetry.Running(); }))
      << "logged in " << (loggedInAt - testing::SimFixture::At(10, 0, 0)) / kTicksPerMs << " ms after 10:00:00";
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 7));
  ASSERT_TRUE(Until([&] { return LogCount("[普通交易] 登录失败: 柜台维护中") == 1; }));
  EXPECT_EQ(m_store.m_tradeLoggedIn.load(), 0);
  for (int i = 0; i < 200 && m_store.m_tradeLoggedIn.load() == 0; ++i) {
    m_sim.AdvanceMs(500);
    Until([&] { return m_store.m_tradeLoggedIn.load() != 0; }, 50);
  }
  ASSERT_EQ(m_store.m_tradeLoggedIn.load(), 1);
  EXPECT_EQ(LogCount("[普通交易] 登录失败: 柜台维护中"), 2);
  // Two refusals 3 s apart, then the login: at least 6 s after the reconnection.
  EXPECT_GE(NowTicks(), testing::SimFixture::At(10, 0, 13));
  EXPECT_FALSE(m_store.m_tradeLoginRetry.Running() && m_store.m_tradeLoggedIn.load() == 0);
}

}  // namespace
}  // namespace twap
