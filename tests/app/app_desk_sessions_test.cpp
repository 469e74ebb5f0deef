// The desk's sessions: the total assets formula on a hand-filled store, and a desk driven with them
// on the simulated broker (logins on the connect messages sent once, the refresh chain ending in the
// total assets, a trading reconnection logging in exactly once more).
#include "app/app_desk_sessions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/broker_factory.h"
#include "engine/desk.h"
#include "engine/store_services.h"
#include "gateway/store.h"
#include "gateway/query_event.h"
#include "gateway/session_posting.h"
#include "gateway/sessions.h"
#include "gateway/startup_query_sequence.h"
#include "gateway/window_messages.h"
#include "platform/event_log.h"
#include "platform/messages.h"
#include "support/log_lines.h"
#include "support/sim_fixture.h"
#include "support/recording_window.h"

namespace twap {
namespace {

// One position for a test case. A negative lastPrice stores no quotation at all, while 0 stores
// one without a price; both must fall back to marketValue.
struct Holding {
  const char* code;
  char exchange;
  int balance;
  double marketValue;  // the position's own figure (176)
  double lastPrice;    // < 0: no quotation stored
};

// Input and expected total of one case. The credit fund gets its figures in stock cases too, and
// the stock fund and positions are filled in the credit case, so a total drawn from the wrong side
// shows up.
struct AssetsCase {
  const char* name;
  bool credit;
  double available, frozen, frozenCommission, commissionPaid;
  std::vector<Holding> holdings;
  double repo;
  double creditTotal;
  double expected;
};

TEST(TotalAssetsTest, FundFieldsPositionsAtLatestPricesAndRepurchases) {
  const std::vector<AssetsCase> cases = {
      {"cash only: available, frozen cash and frozen commission; paid commission is not counted",
       false, 1000, 200, 5, 77, {}, 0, 0, 1205},
      {"a quoted position counts at its last price", false, 1000, 0, 0, 0,
       {{"600000", '1', 300, 2900, 10.5}}, 0, 0, 1000 + 3150},
      {"without a quotation the position's own market value counts", false, 1000, 0, 0, 0,
       {{"600000", '1', 300, 2900, -1}}, 0, 0, 1000 + 2900},
      {"a quotation without a last price yet falls back to the market value", false, 0, 0, 0, 0,
       {{"000001", '2', 100, 1200, 0}}, 0, 0, 1200},
      {"connect code with an H key, and the repurchase in transit", false, 500, 0, 0, 0,
       {{"00700", '2', 200, 60000, 320}, {"430090", '4', 1000, 9000, 9.5}}, 12345.5, 0,
       500 + 64000 + 9500 + 12345.5},
      {"credit mode takes the credit fund's total and nothing else", true, 1000, 200, 5, 0,
       {{"600000", '1', 300, 2900, 10.5}}, 100, 98765.25, 98765.25},
  };
  for (const AssetsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case keeps positions and quotations of one row out of the next.
    Store m;
    m.m_creditMode = c.credit;
    FundRecord fund{};
    fund.m_available = c.available;
    fund.m_double48 = c.frozen;
    fund.m_double80 = c.frozenCommission;
    fund.m_double88 = c.commissionPaid;
    fund.m_double128 = c.available + c.frozen;  // the balance must not be counted twice
    m.m_fund.Set(fund);
    CreditFundRecord creditFund{};
    creditFund.m_available = c.available;
    creditFund.m_double224 = c.creditTotal;
    m.m_creditFund.Set(creditFund);
    for (const Holding& h : c.holdings) {
      PositionRecord p{};
      p.m_exchange = h.exchange;
      SetRaw(p.m_code, h.code);
      p.m_balance = h.balance;
      p.m_double176 = h.marketValue;
      m.m_positions.Upsert(p, AccountKind::kStock);
      if (h.lastPrice >= 0) {
        QuoteSnapshot q{};
        q.m_exchange = h.exchange;
        SetRaw(q.m_code, h.code);
        q.m_lastPrice = h.lastPrice;
        m.m_quotes.Upsert(q);
      }
    }
    m.AddRepoInTransit(c.repo);
    EXPECT_DOUBLE_EQ(TotalAssetsOf(m), c.expected);
    // The desk reaches the formula through this object, so it must agree with the free function.
    AppDeskSessions sessions(m);
    EXPECT_DOUBLE_EQ(sessions.ComputeTotalAssets(), c.expected);
  }
}

TEST(AppDeskSessionsTest, WithAFreshStoreNothingIsLoggedInAndTheBeepHookIsCalled) {
  Store store;
  AppDeskSessions sessions(store);
  EXPECT_FALSE(sessions.TradingLoggedIn());
  EXPECT_FALSE(sessions.MarketDataLoggedIn());
  EXPECT_DOUBLE_EQ(sessions.ComputeTotalAssets(), 0);
  sessions.QueryFunds();  // refused while not logged in, no crash
  sessions.Beep();        // no hook: nothing
  int beeps = 0;
  sessions.SetBeep([&] { ++beeps; });
  sessions.Beep();
  EXPECT_EQ(beeps, 1);
}

// The window of the program: every message goes to the desk, and the test counts them.
class Window final : public testing::RecordingWindow {
 public:
  Window(Dispatcher* d, Desk* desk) : RecordingWindow(d, [desk](Message& msg) { desk->HandleMessage(msg); }) {}
};

// Counts the log lines that contain the given piece; the tests use it to prove that something
// happened exactly once.
int LogCount(const std::string& piece) {
  return static_cast<int>(testing::LogLinesWith(piece).size());
}

class DeskOnSimTest : public ::testing::Test {
 protected:
  // Adds a trading disconnect at 10:00:30 to the small scenario; the reconnection test moves the
  // simulated clock there to trigger it.
  DeskOnSimTest()
      : m_sim(testing::SimFixture::SmallScenario() + "\n[faults]\nf1 = 10:00:30 disconnect trade 3\n") {}
  void SetUp() override {
    // The tests compare absolute line counts, so lines left by an earlier test would spoil them.
    ClearLogQueue();
    InstallBrokerFactories();
    InstallSessionCallbacks(m_store);
    AttachMainWindow(m_store, m_window.Handle());
  }
  void TearDown() override {
    // Teardown runs from the users to what they use: the query sequence and the desk stop first,
    // then the sessions end, the window is detached, and the APIs are released last.
    m_seq.Stop();
    m_desk.Shutdown();
    ShutdownSessions(m_store);
    DetachMainWindow(m_store);
    m_store.ReleaseAllApis();
  }
  // Runs the message loop until the condition holds or the limit is reached. Wrapped in
  // ASSERT_TRUE, a wait that runs out ends the test instead of letting later checks work on
  // half-finished state.
  bool Until(const std::function<bool()>& done) { return m_loop.RunUntil(done, 10'000); }

  // The declaration order matters: the desk is built from the services, loop, sessions and store,
  // and the window from the loop and desk. Members are destroyed in reverse, so each goes before
  // what it refers to.
  testing::SimFixture m_sim;
  Store m_store;
  MessageLoop m_loop;
  StoreEngineServices m_services{m_store};
  AppDeskSessions m_sessions{m_store};
  Desk m_desk{m_services, &m_loop, &m_sessions, &m_store};
  Window m_window{&m_loop, &m_desk};
  StartupQuerySequence m_seq{m_store};
};

TEST_F(DeskOnSimTest, ConnectLoginsOnceRefreshChainTotalAndReconnection) {
  m_store.SetAccount("100001");
  m_store.SetPassword("123456");
  ASSERT_EQ(StartStockTradeSession(m_store, m_sim.Address()), 0);
  ASSERT_EQ(StartMarketDataSession(m_store, m_sim.Address()), 0);
  // Nothing here calls a login: starting the sessions and running the loop must be enough, with
  // the desk acting on the connect messages.
  ASSERT_TRUE(Until([&] { return m_store.m_tradeLoggedIn.load() == 1 && m_store.m_marketDataLoggedIn.load() == 1; }));
  EXPECT_TRUE(m_sessions.TradingLoggedIn());
  EXPECT_TRUE(m_sessions.MarketDataLoggedIn());
  EXPECT_EQ(LogCount("[普通交易] 登录成功"), 1);

  StartupQuerySequence::Options o;
  o.configPath = m_sim.Folder() + "/config.ini";
  m_seq.Start(false, o);
  // Both conditions are needed, because the end of the queries and the desk's first total are
  // separate events.
  ASSERT_TRUE(Until([&] { return m_seq.Finished() && m_desk.InitialTotalAssets() > 0; }));
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesDone);
  // 1,000,000 cash plus 20000 SH600000 and 150 SZ000001 at their prices (about 10 and 12).
  double total = m_desk.InitialTotalAssets();
  // The bounds are 1,181,650 and 1,221,950. They leave room for moving prices, yet cash alone, at
  // 1,000,000, falls below them.
  EXPECT_GT(total, 1'000'000 + 20000 * 9.0 + 150 * 11.0);
  EXPECT_LT(total, 1'000'000 + 20000 * 11.0 + 150 * 13.0);
  EXPECT_DOUBLE_EQ(m_store.m_totalAssets.load(), m_desk.TotalAssets());

  // A trading reconnection: the desk logs in again, once.
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 30));
  // The disconnect must be seen before time moves on; otherwise the wait for a login below could
  // be met by the flag of the first one.
  ASSERT_TRUE(Until([&] { return m_window.Count(UM_DISCONNECTED) == 1; }));
  m_sim.AdvanceTo(testing::SimFixture::At(10, 0, 34));
  ASSERT_TRUE(Until([&] { return m_store.m_tradeLoggedIn.load() == 1; }));
  // Handles messages still in the queue, so a surplus login line caused by one of them would be
  // counted. The expected 2 is the first login plus one more.
  m_loop.ProcessPending();
  EXPECT_EQ(LogCount("[普通交易] 登录成功"), 2);
}

// The owner of the start-up defers the start-of-day total to the end of the queries: it is taken
// on the complete store (positions included), logged once.
TEST_F(DeskOnSimTest, DeferredStartOfDayTotalCountsThePositions) {
  m_store.SetAccount("100001");
  m_store.SetPassword("123456");
  ASSERT_EQ(StartStockTradeSession(m_store, m_sim.Address()), 0);
  ASSERT_EQ(StartMarketDataSession(m_store, m_sim.Address()), 0);
  ASSERT_TRUE(Until([&] { return m_store.m_tradeLoggedIn.load() == 1 && m_store.m_marketDataLoggedIn.load() == 1; }));
  // Set before the queries start, so that no total can be taken while they are still filling the
  // store.
  m_desk.DeferInitialTotalAssets();
  StartupQuerySequence::Options o;
  o.configPath = m_sim.Folder() + "/config.ini";
  // Captures a copy of the desk's handle and posts, so the desk takes its total from its own
  // message handling and not inside the sequence's callback.
  o.onFinished = [desk = m_desk.Handle()](int) { desk.Post(UM_DESK_STARTUP_QUERIES_DONE); };
  m_seq.Start(false, o);
  ASSERT_TRUE(Until([&] { return m_seq.Finished() && m_desk.InitialTotalAssets() > 0; }));
  EXPECT_EQ(m_seq.ExitCode(), kStartupQueriesDone);
  // The limit is 1,181,650, so a total taken before the positions arrived, about 1,000,000, would
  // fail.
  EXPECT_GT(m_desk.InitialTotalAssets(), 1'000'000 + 20000 * 9.0 + 150 * 11.0);
  EXPECT_EQ(LogCount(",总资产="), 1);
}

}  // namespace
}  // namespace twap
