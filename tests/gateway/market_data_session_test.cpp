// The market data session: the login check, the retry of a refused login, resubscription after a
// reconnection, subscriptions, and snapshots stored in place with their notifications.
#include <gtest/gtest.h>

#include "gateway/market_data_callbacks.h"
#include "gateway/window_messages.h"
#include "gateway/value_added_callbacks.h"
#include "platform/gbk.h"
#include "support/session_fakes.h"
#include "support/waits.h"

namespace twap {
namespace {

using testing::Rsp;

class MarketDataSessionTest : public testing::SessionFixture {
 protected:
  MarketDataCallbacks& Spi() { return *static_cast<MarketDataCallbacks*>(m_store.m_marketDataCallbacks.get()); }
  static QuoteSnapshot Quote(const char* code, char exchange, double last) {
    QuoteSnapshot q{};
    SetRaw(q.m_code, code);
    q.m_exchange = exchange;
    q.m_lastPrice = last;
    q.m_openPrice = 10;
    q.m_tradingPhase = '2';
    return q;
  }
  void Hold(const char* code, char exchange) {
    PositionRecord p{};
    p.m_exchange = exchange;
    SetRaw(p.m_code, code);
    m_store.m_positions.Upsert(p, AccountKind::kStock);
  }
  size_t MarketDataLogins() {
    size_t n = 0;
    for (const auto& name : m_marketData->log.Names()) n += name == "UserLogin";
    return n;
  }
};

TEST_F(MarketDataSessionTest, OnlyAStockQuotationServerIsAccepted) {
  LoginResponse r{};
  RspInfo vip = Rsp(0, "VIP:正确");
  RspInfo other = Rsp(0, "OK");
  Spi().OnRspUserLogin(&r, &other, 1, true);
  EXPECT_EQ(m_store.m_marketDataLoggedIn.load(), 0);
  EXPECT_EQ(Log().at(0), "20261214,09:30:00,[普通行情] 登录失败,当前行情地址非股票行情地址，请检查！ \r\n");
  m_clock->AdvanceMs(10'000);
  EXPECT_EQ(MarketDataLogins(), 0u);  // not retried
  Spi().OnRspUserLogin(&r, &vip, 2, true);
  EXPECT_EQ(m_store.m_marketDataLoggedIn.load(), 1);
  EXPECT_EQ(Log().at(1), "20261214,09:30:10,[普通行情] 登录成功 \r\n");
  EXPECT_EQ(m_store.m_tipFeed.Copy().at(0), "09:30:10[普通行情] 登录成功");
}

TEST_F(MarketDataSessionTest, RefusedLoginIsSentAgainAfterThreeSeconds) {
  RspInfo refused = Rsp(5, "busy");
  const int64_t due = m_clock->Now() + 3'000 * kTicksPerMs;
  Spi().OnRspUserLogin(nullptr, &refused, 1, true);
  EXPECT_EQ(Log().at(0), "20261214,09:30:00,[普通行情] 登录失败busy \r\n");
  // Nothing at t-1: the retry is asleep on the clock until the third second, and has sent nothing.
  m_clock->AdvanceMs(2'999);
  EXPECT_TRUE(testing::AsleepUntilWithout(*m_clock, due, [&] { return MarketDataLogins() != 0; }));
  EXPECT_EQ(MarketDataLogins(), 0u);
  m_clock->AdvanceMs(1);
  EXPECT_TRUE(testing::PollUntil([&] { return MarketDataLogins() != 0; }));
  EXPECT_EQ(MarketDataLogins(), 1u);
}

TEST_F(MarketDataSessionTest, ReconnectionResubscribesEveryCode) {
  Attach();
  ASSERT_EQ(SubscribeCode(m_store, "600000", '1'), 0);
  ASSERT_EQ(SubscribeCode(m_store, "H00700", '2'), 0);
  ASSERT_EQ(SubscribeCode(m_store, "000001", '2'), 0);
  ASSERT_EQ(SubscribeCode(m_store, "430090", '4'), 0);
  auto sent = m_marketData->log.Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].codes, std::vector<std::string>{"00700"});  // H removed
  LoginResponse r{};
  RspInfo vip = Rsp(0, "VIP:正确");
  Spi().OnRspUserLogin(&r, &vip, 1, true);  // first login: nothing pending
  Spi().OnFrontDisconnected(-3);
  EXPECT_EQ(Spi().PendingReason(), -3);
  Spi().OnFrontConnected();
  Spi().OnRspUserLogin(&r, &vip, 2, true);
  EXPECT_EQ(Spi().PendingReason(), 0);
  Deliver();
  std::vector<int64_t> kinds;
  for (const auto& s : m_window.seen)
    if (s.id == UM_FRONT_CONNECTED) kinds.push_back(s.w);
  EXPECT_EQ(kinds, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(m_window.Count(UM_DISCONNECTED), 1);
  // The desk answers 3 with ResubscribeAll: one call per exchange, in key order.
  ASSERT_EQ(ResubscribeAll(m_store), 0);
  sent = m_marketData->log.Sent();
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(sent[4].exchange, '1');
  EXPECT_EQ(sent[4].codes, std::vector<std::string>{"600000"});
  EXPECT_EQ(sent[5].exchange, '2');
  EXPECT_EQ(sent[5].codes, (std::vector<std::string>{"000001", "00700"}));
  EXPECT_EQ(sent[6].exchange, '4');
  EXPECT_EQ(sent[6].codes, std::vector<std::string>{"430090"});
}

// A code that is in use but could not be subscribed (the front was down) is asked for again by
// the resubscription after the next reconnection.
TEST_F(MarketDataSessionTest, FailedSubscriptionIsLoggedAndAskedForAgain) {
  m_marketData->subscribeResult = -7;
  EXPECT_EQ(SubscribeCode(m_store, "600000", '1', QuoteUser::kStrategy), -7);
  EXPECT_EQ(Log().at(0), "20261214,09:30:00600000订阅行情失败，返回码：-7 \r\n");
  EXPECT_TRUE(m_store.m_subscribedCodes.Contains("SH600000"));
  m_marketData->subscribeResult = 0;
  ResubscribeAll(m_store);
  auto sent = m_marketData->log.Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].exchange, '1');
  EXPECT_EQ(sent[1].codes, std::vector<std::string>{"600000"});
}

// A strategy, a monitor, the ticket and a held position may share one code: the code is
// unsubscribed only when its last user lets go, and stays in the resubscription until then.
TEST_F(MarketDataSessionTest, ACodeIsUnsubscribedOnlyWhenItsLastUserLetsGo) {
  auto unsubscribes = [&] {
    int n = 0;
    for (const auto& r : m_marketData->log.Sent()) n += r.what == std::string("Unsubscribe");
    return n;
  };
  SubscribeCode(m_store, "600000", '1', QuoteUser::kStrategy);
  SubscribeCode(m_store, "600000", '1', QuoteUser::kMonitor);
  SubscribeCode(m_store, "600000", '1', QuoteUser::kMonitor);  // the monitor asks again while it waits
  EXPECT_EQ(UnsubscribeCode(m_store, "600000", '1', QuoteUser::kMonitor), 0);
  EXPECT_EQ(unsubscribes(), 0);
  EXPECT_TRUE(m_store.m_subscribedCodes.Contains("SH600000"));
  ResubscribeAll(m_store);
  auto sent = m_marketData->log.Sent();
  EXPECT_EQ(sent.back().exchange, '4');
  EXPECT_EQ(sent[sent.size() - 3].codes, std::vector<std::string>{"600000"});
  // A user that never held the code changes nothing; the last holder's release unsubscribes.
  UnsubscribeCode(m_store, "600000", '1', QuoteUser::kTicket);
  EXPECT_EQ(unsubscribes(), 0);
  UnsubscribeCode(m_store, "600000", '1', QuoteUser::kStrategy);
  EXPECT_EQ(unsubscribes(), 1);
  EXPECT_EQ(m_store.m_subscribedCodes.Size(), 0u);
}

TEST_F(MarketDataSessionTest, SnapshotsAreSanitisedAndStoredInPlace) {
  Attach();
  QuoteSnapshot q = Quote("600000", '1', 10.5);
  q.m_upperLimitPrice = 1000000;
  q.m_askPrice1 = -1;
  q.m_bidPrice1 = 10.49;
  Spi().OnDepthMarketData(&q);
  QuoteSnapshot* stored = m_store.m_quotes.Find("600000", '1');
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->m_upperLimitPrice, 0);
  EXPECT_EQ(stored->m_askPrice1, 0);
  EXPECT_EQ(stored->m_bidPrice1, 10.49);
  q.m_lastPrice = 10.6;
  Spi().OnDepthMarketData(&q);
  EXPECT_EQ(m_store.m_quotes.Find("600000", '1'), stored);
  EXPECT_EQ(stored->m_lastPrice, 10.6);
  Deliver();
  ASSERT_EQ(m_window.Count(UM_QUOTE_ARRIVED), 2);
  EXPECT_EQ(m_window.seen[1].ref, stored);
  EXPECT_EQ(m_window.Count(UM_QUOTE), 0);  // not a held code
}

TEST_F(MarketDataSessionTest, HeldCodesNotifyThePositionsAndEveryNthRefreshesTheTotals) {
  Attach();
  Hold("600000", '1');
  Hold("000001", '2');
  Hold("00700", '2');
  QuoteSnapshot a = Quote("600000", '1', 10), b = Quote("000001", '2', 12), z = Quote("00700", '2', 0);
  Spi().OnDepthMarketData(&z);  // last price 0: stored and posted, no position notification
  for (int i = 0; i < 3; ++i) {
    Spi().OnDepthMarketData(&a);
    Spi().OnDepthMarketData(&b);
  }
  Deliver();
  EXPECT_EQ(m_window.Count(UM_QUOTE_ARRIVED), 7);
  EXPECT_EQ(m_window.Count(UM_QUOTE), 6);
  EXPECT_EQ(m_window.Count(UM_FUNDS_UPDATED), 2);  // the 3rd and 6th position snapshot
  for (const auto& s : m_window.seen) {
    if (s.id == UM_QUOTE && s.w == 2) {
      EXPECT_EQ(s.l, 1);
    }
    if (s.id == UM_QUOTE && s.w == 1) {
      EXPECT_EQ(s.l, 600000);
    }
  }
  EXPECT_NE(m_store.m_quotes.Find("00700", '2'), nullptr);
}

class VasSessionTest : public testing::SessionFixture {};

TEST_F(VasSessionTest, LastLoginIsShownFromTheSecondAnswerOn) {
  ValueAddedCallbacks recorder(m_store);
  LastLoginRecord rec{};
  SetRaw(rec.m_ip, "10.0.0.8");
  SetRaw(rec.m_mac, "AA-BB");
  SetRaw(rec.m_date, "20261211");
  SetRaw(rec.m_time, "09:01:02");
  recorder.m_lastLoginAnswers = 0;
  recorder.OnRspQueryLastLogin(&rec, nullptr, 1, true);  // the current login
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(m_store.m_tipFeed.Size(), 0u);
  recorder.OnRspQueryLastLogin(&rec, nullptr, 1, true);
  EXPECT_EQ(Log().at(0),
            "20261214,09:30:00 上次登录信息[IP地址：10.0.0.8,MAC地址：AA-BB,登录日期：20261211,登录时间：09:01:02] \r\n");
  EXPECT_EQ(m_store.m_tipFeed.Copy().at(0),
            "09:30:00上次登录信息[IP地址：10.0.0.8,MAC地址：AA-BB,登录日期：20261211,登录时间：09:01:02]");
}

}  // namespace
}  // namespace twap
