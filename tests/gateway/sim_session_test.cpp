// The sessions against the simulated broker: logging in to a stock and to a credit account, the
// whole start-up query sequence filling the store, and reconnections of the trading and market
// data fronts answered by a stand-in main window.
#include <gtest/gtest.h>

#include <memory>

#include "app/broker_factory.h"
#include "gateway/global_manager.h"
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
#include "support/sim_fixture.h"

namespace twap {
namespace {

// The main window's part in the sessions: it answers the connection messages and runs the refresh
// chain, as the desk does.
class StandInDesk : public MessageTarget {
 public:
  explicit StandInDesk(Dispatcher* d) : endpoint_(this, d) {}
  void HandleMessage(Message& msg) override {
    seen.push_back({msg.id, msg.wParam});
    reactions.OnMessage(msg);
  }
  WindowHandle Handle() const { return endpoint_.Handle(); }
  int Count(uint32_t id, int64_t w = -1) const {
    int n = 0;
    for (auto& s : seen) n += s.first == id && (w < 0 || s.second == w);
    return n;
  }
  std::vector<std::pair<uint32_t, int64_t>> seen;
  SessionReactions reactions;

 private:
  MessageEndpoint endpoint_;
};

class SimSessionTest : public ::testing::Test {
 protected:
  explicit SimSessionTest(const std::string& faults = "") : sim_(test::SimFixture::SmallScenario() + faults) {}
  void SetUp() override {
    ClearLogQueue();
    g_startupFlag = 1;
    InstallBrokerFactories();
    InstallSessionSpis();
    AttachMainWindow(desk_.Handle());
  }
  void TearDown() override {
    seq_.Stop();
    ShutdownSessions();
    DetachMainWindow();
    manager_->ReleaseAllApis();
    g_startupFlag = 1;
  }
  // Opens the three connections and logs in (the desk sends the logins on the connect messages).
  void Open(const std::string& account, const std::string& password, bool credit) {
    manager_->m_creditMode = credit;
    manager_->SetAccount(account);
    manager_->SetPassword(password);
    ASSERT_EQ(StartStockTradeSession(sim_.Address()), 0);
    ASSERT_EQ(StartMdSession(sim_.Address()), 0);
    ASSERT_EQ(StartCreditTradeSession(sim_.Address()), 0);
    ASSERT_TRUE(Until([&] { return manager_->m_loginState.load() != 0 && manager_->m_mdLoggedIn.load(); }));
  }
  bool Until(const std::function<bool()>& done) { return loop_.RunUntil(done, 10'000); }
  int LogCount(const std::string& piece) {
    std::lock_guard<std::mutex> lock(g_logLock);
    int n = 0;
    for (const auto& l : g_logLines) n += l.find(piece) != std::string::npos;
    return n;
  }
  bool LogHas(const std::string& piece) {
    std::lock_guard<std::mutex> lock(g_logLock);
    for (const auto& l : g_logLines)
      if (l.find(piece) != std::string::npos) return true;
    return false;
  }
  StartupQuerySequence::Options Options() {
    StartupQuerySequence::Options o;
    o.configPath = sim_.Folder() + "/config.ini";
    return o;
  }

  test::SimFixture sim_;
  ScopedManager manager_;
  MessageLoop loop_;
  StandInDesk desk_{&loop_};
  StartupQuerySequence seq_;
};

TEST_F(SimSessionTest, StockLoginAndStartupSequenceFillTheStore) {
  Open("100001", "123456", false);
  ASSERT_EQ(manager_->m_loginState.load(), 1) << manager_->LastLoginError();
  EXPECT_EQ(std::string(RawOf(manager_->m_loginResponse.Get().m_investorId)).empty(), false);
  seq_.Start(false, Options());
  ASSERT_TRUE(Until([&] { return seq_.Finished(); }));
  EXPECT_EQ(seq_.ExitCode(), kStartupQueriesDone);
  EXPECT_EQ(g_startupFlag.load(), 0);
  EXPECT_DOUBLE_EQ(manager_->m_fund.Get().m_available, 1000000);
  EXPECT_EQ(manager_->m_positions.Size(), 2u);
  EXPECT_NE(manager_->m_positions.Find("SH600000"), nullptr);
  EXPECT_EQ(manager_->m_shareholders.Size(), 3u);
  EXPECT_GT(manager_->m_commissions.Size(), 0u);
  EXPECT_GT(manager_->m_exchangeFees.Size(), 0u);
  EXPECT_EQ(manager_->m_securities.Size(), 3u);
  EXPECT_NE(manager_->m_securities.Find("688981", '1'), nullptr);
  // New positions are subscribed.
  EXPECT_TRUE(manager_->m_subscribedCodes.Contains("SH600000"));
  EXPECT_TRUE(manager_->m_subscribedCodes.Contains("SZ000001"));
  // The refresh chain ran behind the sequence: shareholder answer -> funds -> price steps -> ...
  EXPECT_GE(desk_.Count(UM_SHAREHOLDERS_LOADED), 1);
  EXPECT_GE(desk_.Count(UM_SECURITY_INFO), 1);
}

TEST_F(SimSessionTest, DaysOrdersAndTradesAreFetchedWithQryOldTrade) {
  Open("100001", "123456", false);
  ASSERT_EQ(QueryShareholderAccounts(), 0);
  ASSERT_TRUE(Until([&] { return desk_.Count(UM_SHAREHOLDERS_LOADED) >= 1; }));
  auto entry = manager_->MakeOrderEntry('1', "600000", kSideBuy, 10.00, 100);
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(manager_->StockApi()->InsertOrder(entry.get(), manager_->NextRequestId()), 0);
  ASSERT_TRUE(Until([&] { return desk_.Count(UM_TRADE_REPORT) >= 1; }));
  // A new run of the program knows nothing of them until it asks.
  manager_->m_orders.Clear();
  manager_->m_tradeRows.Clear();
  IniFile::WriteString(Options().configPath, "COMM", "QryOldTrade", "1");
  seq_.Start(false, Options());
  ASSERT_TRUE(Until([&] { return seq_.Finished(); }));
  EXPECT_EQ(seq_.ExitCode(), kStartupQueriesDone);
  EXPECT_EQ(manager_->m_orders.Size(), 1u);
  EXPECT_EQ(manager_->m_tradeRows.Size(), 1u);
  EXPECT_EQ(desk_.Count(UM_ORDERS_LOADED), 1);
}

TEST_F(SimSessionTest, RefusedLoginKeepsTheBrokersText) {
  Open("100001", "wrong", false);
  EXPECT_EQ(manager_->m_loginState.load(), 3);
  EXPECT_FALSE(manager_->LastLoginError().empty());
  EXPECT_TRUE(LogHas(",[普通交易] 登录失败: " + manager_->LastLoginError()));
  // Nothing can be queried without a login.
  EXPECT_EQ(QueryFunds(), -1);
}

TEST_F(SimSessionTest, CreditLoginAndSequence) {
  Open("200001", "654321", true);
  ASSERT_EQ(manager_->m_loginState.load(), 1) << manager_->LastLoginError();
  EXPECT_TRUE(LogHas(",[两融交易] 登录成功"));
  seq_.Start(true, Options());
  ASSERT_TRUE(Until([&] { return seq_.Finished(); }));
  EXPECT_EQ(seq_.ExitCode(), kStartupQueriesDone) << seq_.FailedStep();
  EXPECT_TRUE(manager_->m_creditFund.IsPresent());
  EXPECT_TRUE(manager_->m_realTimeMargin.IsPresent());
  EXPECT_EQ(manager_->m_creditPositions.Size(), 1u);
  EXPECT_EQ(manager_->m_positions.Size(), 0u);
  EXPECT_EQ(manager_->m_creditShareholders.Size(), 2u);
  EXPECT_EQ(manager_->m_creditSecurities.Size(), 3u);
  // A credit position answer ends with the totals message, not the repurchase query.
  EXPECT_GE(desk_.Count(UM_FUNDS_UPDATED), 1);
  EXPECT_EQ(desk_.Count(UM_POSITIONS_UPDATED), 0);
}

class SimReconnectTest : public SimSessionTest {
 protected:
  SimReconnectTest()
      : SimSessionTest("\n[faults]\nf1 = 10:00:04 disconnect trade 3\nf2 = 10:00:20 disconnect md 3\n") {}
};

TEST_F(SimReconnectTest, TradingReconnectionLogsInAgain) {
  Open("100001", "123456", false);
  ASSERT_EQ(manager_->m_loginState.load(), 1);
  // The login line may follow the login flag: wait for it rather than count at once.
  ASSERT_TRUE(Until([&] { return LogCount("[普通交易] 登录成功") == 1; }));
  sim_.AdvanceTo(test::SimFixture::At(10, 0, 4));
  ASSERT_TRUE(Until([&] { return desk_.Count(UM_DISCONNECTED) == 1; }));
  EXPECT_EQ(manager_->m_tradeLoggedIn.load(), 0);
  EXPECT_TRUE(LogHas("[普通交易] 已断开 nReason：4097"));
  sim_.AdvanceTo(test::SimFixture::At(10, 0, 7));
  ASSERT_TRUE(Until([&] { return manager_->m_tradeLoggedIn.load() == 1; }));
  EXPECT_EQ(desk_.Count(UM_FRONT_CONNECTED, 1), 2);
  ASSERT_TRUE(Until([&] { return LogCount("[普通交易] 登录成功") >= 2; }));
  EXPECT_EQ(LogCount("[普通交易] 登录成功"), 2);
}

TEST_F(SimReconnectTest, MarketDataReconnectionResubscribesEveryCode) {
  Open("100001", "123456", false);
  ASSERT_EQ(SubscribeCode("600000", '1'), 0);
  ASSERT_EQ(SubscribeCode("000001", '2'), 0);
  sim_.AdvanceTo(test::SimFixture::At(10, 0, 20));  // the trading front's fault has come and gone
  ASSERT_TRUE(Until([&] { return LogHas("[普通行情] 已断开 nReason：4097"); }));
  // The log line is written before the message is posted: wait for the delivery too.
  EXPECT_TRUE(Until([&] { return desk_.Count(UM_DISCONNECTED) == 2; }));
  EXPECT_EQ(manager_->m_mdLoggedIn.load(), 0);
  sim_.AdvanceTo(test::SimFixture::At(10, 0, 23));
  ASSERT_TRUE(Until([&] { return desk_.Count(UM_FRONT_CONNECTED, 3) == 1; }));
  // The resubscription brings every code's book at once, stamped with the reconnection time.
  ASSERT_TRUE(Until([&] {
    QuoteSnapshot a{}, b{};
    return manager_->m_quotes.CopyQuote("600000_1", &a) && manager_->m_quotes.CopyQuote("000001_2", &b) &&
           std::string(RawOf(a.m_updateTime)) == "10:00:23" && std::string(RawOf(b.m_updateTime)) == "10:00:23";
  }));
}

}  // namespace
}  // namespace twap
