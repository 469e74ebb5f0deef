// The broker interfaces over FIX between an API object of the client and the FIX server of the
// simulated broker, both in this process on the fixture's manual clock: a lost connection and
// what the broker reported meanwhile, and a new client process taking the broker over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fix_adapter/fix_broker_client.h"
#include "fix_adapter/fix_broker_server.h"
#include "support/sim_fixture.h"

namespace twap {
namespace {

using testing::SimFixture;
using testing::StockCallbackRecorder;

class FixBrokerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SH600002 replays a book that falls at 10:00:06 and fills a bid resting at 9.97.
    std::ofstream(m_sim.Folder() + "/move.csv")
        << "10:00:03,10.00,9.99,9.98,9.97,9.96,9.95,10.00,10.01,10.02,10.03,10.04,"
           "500,500,500,500,500,500,500,500,500,500,1000,10000\n"
           "10:00:06,9.96,9.95,9.94,9.93,9.92,9.91,9.96,9.97,9.98,9.99,10.00,"
           "500,500,500,500,500,500,500,500,500,500,2000,20000\n";
    const std::string scenario = m_sim.Folder() + "/served.ini";
    std::filesystem::copy_file(m_sim.ScenarioPath(), scenario);
    std::ofstream(scenario, std::ios::app) << "[security.SH600002]\npreclose=10\nmodel=replay\nfile=move.csv\nphase=2\n";

    fix::FixBrokerServerSettings server;
    server.brokerAddress = "sim://" + scenario;
    server.storeDirectory = m_sim.Folder() + "/fix-server";
    std::string error;
    m_server = fix::FixBrokerServer::Start(server, &error);
    ASSERT_TRUE(m_server) << error;
    m_client.storeDirectory = m_sim.Folder() + "/fix-client";
    m_client.reconnectSeconds = 1;
    m_front = "fix://127.0.0.1:" + std::to_string(m_server->Port());
  }

  std::unique_ptr<StockTraderApi> LoggedIn(StockCallbackRecorder& recorder) {
    auto api = fix::CreateFixStockTraderApi(m_client);
    EXPECT_TRUE(testing::StartAndLogIn(*api, recorder, m_front, ++m_request));
    return api;
  }

  OrderEntryRecord Bid(double price, int volume) {
    OrderEntryRecord e{};
    e.m_exchange = '1';
    SetRaw(e.m_investorId, "100001");
    SetRaw(e.m_shareholderId, "A000000001");
    SetRaw(e.m_code, "600002");
    e.m_side = '0';
    e.m_price = price;
    e.m_volume = volume;
    e.m_priceKind = '2';
    e.m_timeCondition = '3';
    e.m_volumeCondition = '1';
    e.m_orderRef = ++m_ref;
    e.m_flag100 = '1';
    SetRaw(e.m_remark, "7");
    return e;
  }

  SimFixture m_sim;
  std::unique_ptr<fix::FixBrokerServer> m_server;
  std::string m_front;
  fix::FixClientSettings m_client;
  int m_request = 0;
  int m_ref = 0;
};

TEST_F(FixBrokerSessionTest, ReportsMadeWhileTheConnectionIsDownArriveOnceAfterItComesBack) {
  StockCallbackRecorder recorder;
  auto api = LoggedIn(recorder);
  m_sim.Clock().AdvanceMs(3000);
  OrderEntryRecord bid = Bid(9.97, 800);
  ASSERT_EQ(api->InsertOrder(&bid, ++m_request), 0);
  ASSERT_TRUE(recorder.WaitFor("order:2"));

  m_server->DropConnection();
  ASSERT_TRUE(recorder.WaitFor("disconnected:" + std::to_string(fix::kFixSessionLost)));
  // The book falls while the client is away: the bid fills in two trades.
  EXPECT_EQ(api->InsertOrder(&bid, ++m_request), -1) << "no request leaves while the session is down";
  m_sim.Clock().AdvanceMs(3000);

  // The session comes back by itself; the broker side kept the channel and its object logged in.
  ASSERT_TRUE(recorder.WaitFor("connected", 2, 30'000));
  ASSERT_TRUE(recorder.WaitFor("trade", 2));
  ASSERT_TRUE(recorder.WaitFor("order:4"));
  {
    std::lock_guard<std::mutex> lock(recorder.mu);
    ASSERT_EQ(recorder.trades.size(), 2u) << "each trade once";
    EXPECT_DOUBLE_EQ(recorder.trades[0].m_price, 9.96);
    EXPECT_EQ(recorder.trades[0].m_volume, 500);
    EXPECT_EQ(recorder.trades[1].m_volume, 300);
  }
  EXPECT_EQ(recorder.Count("disconnected:*"), 1);
  // Requests leave again.
  OrderEntryRecord more = Bid(9.90, 100);
  EXPECT_EQ(api->InsertOrder(&more, ++m_request), 0);
  EXPECT_TRUE(recorder.WaitFor("order:2", 2));
  api->ReleaseApi();
}

TEST_F(FixBrokerSessionTest, ANewSessionOfTheClientFindsTheDaySoFar) {
  {
    StockCallbackRecorder recorder;
    auto api = LoggedIn(recorder);
    m_sim.Clock().AdvanceMs(3000);
    OrderEntryRecord bid = Bid(9.97, 800);
    ASSERT_EQ(api->InsertOrder(&bid, ++m_request), 0);
    ASSERT_TRUE(recorder.WaitFor("order:2"));
    // The last channel goes and the session with it.
    api->ReleaseApi();
  }
  // A new session, which starts the sequence numbers again (as a restarted process's does).
  StockCallbackRecorder recorder;
  auto api = LoggedIn(recorder);
  QueryOrdersRequest query{};
  SetRaw(query.m_investorId, "100001");
  query.m_maxCount = 2147483647;
  ASSERT_EQ(api->QueryOrders(&query, ++m_request), 0);
  EXPECT_TRUE(recorder.WaitFor("rsp:Orders:1")) << "the order of the session before, found by the query";
}

}  // namespace
}  // namespace twap
