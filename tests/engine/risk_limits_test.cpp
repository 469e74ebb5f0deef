// The pre-trade limits: each rule just under, at and over its limit, the [RISK] section as read,
// the account's rate of orders and cancels with its warning, and the dispatch refusing and pausing.
#include "engine/risk_limits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/strategy_runner.h"
#include "support/engine_fixture.h"
#include "platform/atomic_file.h"

namespace twap::testing {
namespace {

TEST(RiskLimitsTest, EachOrderRuleUnderAtAndOverItsLimit) {
  RiskLimits r;
  r.maxOrderAmount = 10000;
  r.maxOrderVolume = 1000;
  r.priceBandPercent = 2;
  struct Case {
    const char* what;
    OrderToCheck order;
    const char* refusedBy;  // the key named in the reason, nullptr when it passes
  } cases[] = {
      {"amount under", {true, true, 9.99, 1000, 10.0}, nullptr},
      {"amount at", {true, true, 10.0, 1000, 10.0}, nullptr},
      {"amount over", {true, true, 10.01, 1000, 10.0}, "MaxOrderAmount"},
      {"volume at", {true, true, 1.0, 1000, 1.0}, nullptr},
      {"volume over", {true, true, 1.0, 1100, 1.0}, "MaxOrderVolume"},
      {"buy at the band", {true, true, 10.20, 100, 10.0}, nullptr},
      {"buy over the band", {true, true, 10.21, 100, 10.0}, "PriceBandPercent"},
      {"buy far below is fine", {true, true, 5.0, 100, 10.0}, nullptr},
      {"sell at the band", {false, true, 9.80, 100, 10.0}, nullptr},
      {"sell under the band", {false, true, 9.79, 100, 10.0}, "PriceBandPercent"},
      {"market order has no band", {true, false, 10.5, 100, 10.0}, nullptr},
      {"no latest price, no band", {true, true, 10.5, 100, 0}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string why = CheckOrderLimits(r, c.order);
    if (!c.refusedBy) {
      EXPECT_TRUE(why.empty()) << c.what << ": " << why;
    } else {
      EXPECT_NE(why.find(c.refusedBy), std::string::npos) << c.what << ": " << why;
    }
  }
  EXPECT_TRUE(CheckOrderLimits(RiskLimits{}, {true, true, 1e6, 1000000, 1.0}).empty()) << "no limits, no refusal";
}

TEST(RiskLimitsTest, TheRiskSectionAsRead) {
  const std::string path = std::filesystem::temp_directory_path() / "risk_limits_test.ini";
  ASSERT_TRUE(AtomicWriteFile(path, "[RISK]\r\nMaxOrderAmount=500000\r\nMaxOrderVolume=\r\nPriceBandPercent=0\r\n"
                                    "MaxOrdersPerSecond=20\r\nMaxOrdersPerDay= 0 \r\nStaleQuoteSeconds=30\r\n"));
  std::string error;
  RiskLimits r = ReadRiskLimits(path, &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.maxOrderAmount, 500000);
  EXPECT_FALSE(r.maxOrderVolume) << "empty: off";
  EXPECT_FALSE(r.priceBandPercent) << "zero: off";
  EXPECT_EQ(r.maxOrdersPerSecond, 20);
  EXPECT_FALSE(r.maxOrdersPerDay) << "zero: off";
  EXPECT_EQ(r.staleQuoteSeconds, 30);
  EXPECT_EQ(r.confirmManualAbove, 0) << "missing: every manual order asks";
  EXPECT_EQ(RiskLimitsText(r),
            "MaxOrderAmount=500000.00 MaxOrdersPerSecond=20 StaleQuoteSeconds=30 ConfirmManualAbove=0.00");
  std::remove(path.c_str());
  EXPECT_FALSE(ReadRiskLimits(path).Any()) << "a missing file leaves every check off";
}

// A value that cannot be read as what its key means is named (key and value) and leaves its check
// off: the program refuses to start with it rather than run with a nonsense limit.
TEST(RiskLimitsTest, ValuesThatAreNotWhatTheKeyMeansAreNamed) {
  const std::string path = std::filesystem::temp_directory_path() / "risk_limits_values_test.ini";
  const struct {
    const char* line;
    const char* named;  // "" when the value is accepted
  } cases[] = {
      {"MaxOrdersPerSecond=0.5", "MaxOrdersPerSecond=0.5"},
      {"MaxOrdersPerSecond=20", ""},
      {"MaxOrdersPerDay=3000000000", "MaxOrdersPerDay=3000000000"},
      {"MaxOrdersPerDay=-5", "MaxOrdersPerDay=-5"},
      {"StaleQuoteSeconds=30s", "StaleQuoteSeconds=30s"},
      {"MaxOrderVolume=99999999999999999999", "MaxOrderVolume=99999999999999999999"},
      {"MaxOrderVolume=1e6", "MaxOrderVolume=1e6"},
      {"MaxOrderVolume=abc", "MaxOrderVolume=abc"},
      {"MaxOrderVolume=500000", ""},
      {"MaxOrderAmount=1e400", "MaxOrderAmount=1e400"},
      {"MaxOrderAmount=2000000.50", ""},
      {"PriceBandPercent=-3", "PriceBandPercent=-3"},
      {"PriceBandPercent=2.5", ""},
      {"ConfirmManualAbove=nan", "ConfirmManualAbove=nan"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(AtomicWriteFile(path, std::string("[RISK]\r\n") + c.line + "\r\n"));
    std::string error;
    const RiskLimits r = ReadRiskLimits(path, &error);
    if (*c.named == 0) {
      EXPECT_EQ(error, "") << c.line;
      EXPECT_TRUE(r.Any() || r.confirmManualAbove > 0) << c.line;
    } else {
      EXPECT_NE(error.find(std::string("[RISK]")), std::string::npos) << c.line << ": " << error;
      EXPECT_NE(error.find(c.named), std::string::npos) << c.line << ": " << error;
      EXPECT_FALSE(r.Any()) << c.line << ": the check stays off";
    }
  }
  std::remove(path.c_str());
}

TEST(RiskLimitsTest, RateGuardWarnsAtEightyPercentAndStopsAtTheLimit) {
  RiskLimits r;
  r.maxOrdersPerSecond = 10;
  r.maxOrdersPerDay = 25;
  RequestRateGuard guard;
  const int64_t t0 = On(10, 0, 0);
  std::vector<int> warnedAt;
  // Ten requests in one second: the eighth warns, the tenth reaches the limit.
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(guard.MayPlaceOrder(r, t0).verdict, RequestRateGuard::Verdict::kOk) << i;
    if (guard.Count(r, t0).verdict == RequestRateGuard::Verdict::kWarning) warnedAt.push_back(i);
  }
  EXPECT_EQ(warnedAt, std::vector<int>{8});
  RequestRateGuard::Outcome full = guard.MayPlaceOrder(r, t0 + 999 * kTicksPerMs);
  EXPECT_EQ(full.verdict, RequestRateGuard::Verdict::kLimit);
  EXPECT_NE(full.text.find("MaxOrdersPerSecond"), std::string::npos) << full.text;
  EXPECT_EQ(guard.MayPlaceOrder(r, t0 + kTicksPerSecond).verdict, RequestRateGuard::Verdict::kOk) << "a second later";
  // The day: 10 so far; the 20th warns (80 % of 25), the 25th reaches the limit.
  warnedAt.clear();
  for (int i = 11; i <= 25; ++i) {
    const int64_t at = t0 + i * kTicksPerSecond;  // one a second: never near the per-second limit
    ASSERT_EQ(guard.MayPlaceOrder(r, at).verdict, RequestRateGuard::Verdict::kOk) << i;
    if (guard.Count(r, at).verdict == RequestRateGuard::Verdict::kWarning) warnedAt.push_back(i);
  }
  EXPECT_EQ(warnedAt, std::vector<int>{20});
  RequestRateGuard::Outcome day = guard.MayPlaceOrder(r, t0 + 100 * kTicksPerSecond);
  EXPECT_EQ(day.verdict, RequestRateGuard::Verdict::kLimit);
  EXPECT_NE(day.text.find("MaxOrdersPerDay"), std::string::npos) << day.text;
}

// At the dispatch: an order over a limit is refused (its volume to the offset); when the day's
// orders and cancels reach their limit, no new order goes and every running strategy pauses.
class RiskDispatchTest : public EngineFixture {};

TEST_F(RiskDispatchTest, RefusedOrdersGoToTheOffsetAndTheDailyLimitPausesEveryStrategy) {
  RiskLimits r;
  r.maxOrderVolume = 500;
  r.maxOrdersPerDay = 5;
  desk->SetRiskLimits(r);
  clock->AdvanceTo(On(9, 59, 50));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto big = AddStrategy("SH600000", 1, {MakeSlice(10, 0, 10, 10, 6000, 1000, "买一价")});
  auto small = AddStrategy("SH600000", 2, {MakeSlice(10, 0, 10, 10, 6000, 100, "买一价")});
  ASSERT_EQ(desk->StartStrategies({1, 2}), 2);
  RunUntil(On(10, 10, 0), 1000);
  // Strategy 1's orders of 1,000 never leave; strategy 2 sends until the day's five are out.
  int64_t sentBy2 = 0;
  for (const auto& s : services.SentOrders()) {
    EXPECT_EQ(std::string(RawOf(s.entry.m_remark)), "2");
    sentBy2 += s.entry.m_volume;
  }
  EXPECT_EQ(services.SentOrders().size(), 5u);
  EXPECT_EQ(sentBy2, 500);
  EXPECT_FALSE(LogLinesWith("[策略1]SH600000,9.990,1000,风控拒绝委托:单笔数量1000超过上限500(MaxOrderVolume)").empty());
  EXPECT_FALSE(LogLinesWith("[策略1]SH600000,增加偏移量1000").empty()) << "a refused order's volume goes to the offset";
  EXPECT_EQ(big->m_state.load(), kStatePaused);
  EXPECT_EQ(small->m_state.load(), kStatePaused);
  EXPECT_EQ(LogLinesWith("风控暂停策略:当日委托与撤单5笔已达上限5(MaxOrdersPerDay)").size(), 2u);
  EXPECT_EQ(LogLinesWith("风控提示:当日委托与撤单4笔已达上限5的80%(MaxOrdersPerDay)").size(), 1u);
}

// StaleQuoteSeconds: during continuous trading a strategy does not price on an old quotation (it
// says so once), and prices again once a fresh one comes.
TEST_F(RiskDispatchTest, AStaleQuotationIsNotPricedOn) {
  RiskLimits r;
  r.staleQuoteSeconds = 30;
  desk->SetRiskLimits(r);
  clock->AdvanceTo(On(9, 59, 50));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto setTime = [&](const char* at) {
    std::lock_guard<std::mutex> l(services.mu);
    SetRaw(services.quotes["600000_1"]->m_updateTime, at);
  };
  setTime("09:59:00");
  AddStrategy("SH600000", 1, {MakeSlice(10, 0, 10, 10, 1000, 100, "买一价")});
  ASSERT_EQ(desk->StartStrategies({1}), 1);
  RunUntil(On(10, 2, 0), 1000);
  EXPECT_TRUE(services.SentOrders().empty()) << "the quotation is minutes old";
  EXPECT_EQ(LogLinesWith("风控提示:行情时间09:59:00已过去").size(), 1u) << "said once";
  setTime("10:03:00");  // the next order is due at 10:03:00
  RunUntil(On(10, 3, 30), 1000);
  EXPECT_FALSE(services.SentOrders().empty()) << "a fresh quotation is priced on";
}

// The start check: a buy's amount at the latest price against the available funds, a sell's volume
// against the sellable shares; nothing to say when it cannot be told.
TEST(RiskLimitsTest, StartShortfallAgainstFundsAndSellableShares) {
  struct Case {
    const char* what;
    StartNeeds needs;
    const char* shortfall;  // empty: covered or not told
  };
  auto buy = [](int64_t volume, double price, std::optional<double> funds) {
    StartNeeds n;
    n.direction = '0';
    n.volume = volume;
    n.latestPrice = price;
    n.availableFunds = funds;
    return n;
  };
  auto sell = [](char direction, int64_t volume, std::optional<int64_t> sellable) {
    StartNeeds n;
    n.direction = direction;
    n.volume = volume;
    n.latestPrice = 10;
    n.sellableShares = sellable;
    return n;
  };
  const Case cases[] = {
      {"buy under the funds", buy(4900, 10.0, 50000.0), ""},
      {"buy at the funds", buy(5000, 10.0, 50000.0), ""},
      {"buy over the funds", buy(5100, 10.0, 50000.0),
       "可用资金不足:计划金额51000.00(5100股×最新价10.000),可用资金50000.00,差1000.00"},
      {"no price yet", buy(5100, 0.0, 50000.0), ""},
      {"funds not answered", buy(5100, 10.0, std::nullopt), ""},
      {"nothing left to trade", buy(0, 10.0, 0.0), ""},
      {"sell under the sellable", sell('1', 1400, 1500), ""},
      {"sell at the sellable", sell('1', 1500, 1500), ""},
      {"sell over the sellable", sell('1', 2000, 1500), "可卖数量不足:计划卖出2000股,可卖1500股,差500股"},
      {"not held", sell('1', 100, 0), "可卖数量不足:计划卖出100股,可卖0股,差100股"},
      {"positions not answered", sell('1', 2000, std::nullopt), ""},
      {"a short sale borrows", sell('j', 2000, 0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StartShortfall(c.needs), c.shortfall) << c.what;
  StartNeeds creditBuy = buy(5100, 10.0, 0.0);
  creditBuy.direction = 'i';
  EXPECT_EQ(StartShortfall(creditBuy), "") << "a credit buy draws on the credit line";
}

// The account line's colour: from 80 % of the lower of the exchanges' threshold and the limit in
// force, and at or over it.
TEST(RiskLimitsTest, RequestLoadAgainstThresholdsAndLimits) {
  struct Case {
    int64_t today;
    int busiest;
    std::optional<int> perSecond, perDay;
    RequestLoad load;
  };
  const Case cases[] = {
      {15999, 239, {}, {}, RequestLoad::kNormal},    // just under 80 % of 20,000 and of 300
      {16000, 1, {}, {}, RequestLoad::kNear},        // 80 % of the day
      {10, 240, {}, {}, RequestLoad::kNear},         // 80 % of the second
      {20000, 1, {}, {}, RequestLoad::kReached},
      {10, 300, {}, {}, RequestLoad::kReached},
      {10, 15, 20, {}, RequestLoad::kNormal},        // the lower limit in force counts
      {10, 16, 20, {}, RequestLoad::kNear},
      {100, 1, {}, 100, RequestLoad::kReached},
      {10, 500, 1000, {}, RequestLoad::kReached},    // a higher limit does not raise the threshold
  };
  for (const Case& c : cases) {
    RiskLimits r;
    r.maxOrdersPerSecond = c.perSecond;
    r.maxOrdersPerDay = c.perDay;
    EXPECT_EQ(LoadOfRequests({c.today, c.busiest}, r), c.load) << c.today << " " << c.busiest;
  }
  EXPECT_EQ(RequestLineText({12, 3}), "今日委托与撤单12笔,最忙一秒3笔(高频标准:每秒300笔,每日20000笔)");
}

TEST(RiskLimitsTest, WhyARunEndedShortOfItsPlan) {
  struct Case {
    int64_t shortBy, missed;
    int32_t refused;
    int64_t heldByCap;
    const char* why;
  };
  const Case cases[] = {
      {500, 200, 0, 0, "启动时已结束的时间片200股,结束时未成交300股"},
      {200, 200, 0, 0, "启动时已结束的时间片200股"},
      {300, 0, 4, 0, "被拒绝或未能报出的委托4笔,结束时未成交300股"},
      {100, 200, 0, 0, "启动时已结束的时间片100股"},  // traded some of the missed volume's worth elsewhere
      // What the participation cap left unsent is said apart from what did not trade.
      {1000, 0, 0, 600, "参与率上限未报出600股,结束时未成交400股"},
      {600, 0, 0, 600, "参与率上限未报出600股"},
      {500, 200, 0, 600, "启动时已结束的时间片200股,参与率上限未报出300股"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortOfPlanReasons(c.shortBy, c.missed, c.refused, c.heldByCap), c.why) << c.why;
  }
}

// At Start a plan the account cannot cover asks first; No leaves the strategy stopped. Both are
// logged.
TEST_F(RiskDispatchTest, AStartTheAccountCannotCoverAsksFirst) {
  clock->AdvanceTo(On(9, 59, 50));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  services.availableFunds = 50000.0;
  services.positionsKnown = true;
  services.sellable["SH600000"] = 1500;
  auto tooBig = AddStrategy("SH600000", 1, {MakeSlice(10, 0, 10, 10, 6000, 100)});
  auto covered = AddStrategy("SH600000", 2, {MakeSlice(10, 0, 10, 10, 1000, 100)});
  auto sellMore = AddStrategy("SH600000", 3, {MakeSlice(10, 0, 10, 10, 2000, 100, "买一价", 0, 30, '1')});
  std::vector<int32_t> asked;
  desk->SetShortfallQuestion([&](const Strategy& s, const std::string&) {
    asked.push_back(s.m_strategyId);
    return s.m_strategyId == 3;
  });
  EXPECT_EQ(desk->StartStrategies({1, 2, 3}), 2);
  EXPECT_EQ(asked, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(tooBig->m_state.load(), kStateNeverStarted);
  EXPECT_EQ(covered->m_state.load(), kStateRunning);
  EXPECT_EQ(sellMore->m_state.load(), kStateRunning);
  EXPECT_EQ(LogLinesWith(",[策略1]SH600000,可用资金不足:计划金额60000.00(6000股×最新价10.000),可用资金50000.00,"
                         "差10000.00,取消启动")
                .size(),
            1u);
  EXPECT_EQ(LogLinesWith(",[策略3]SH600000,可卖数量不足:计划卖出2000股,可卖1500股,差500股,仍然启动").size(), 1u);
}

// Every sender of the account counts against the limits (here the ticket's orders, noted by the
// broker side), and the figures the account line shows follow.
TEST_F(RiskDispatchTest, EveryRequestOfTheAccountCounts) {
  RiskLimits r;
  r.maxOrdersPerDay = 3;
  desk->SetRiskLimits(r);
  clock->AdvanceTo(On(9, 59, 50));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  for (int i = 0; i < 3; ++i) services.NoteRequestSent();
  EXPECT_EQ(desk->RequestFigures().today, 3);
  EXPECT_EQ(desk->RequestFigures().busiestSecond, 3);
  auto s = AddStrategy("SH600000", 1, {MakeSlice(10, 0, 10, 10, 1000, 100)});
  ASSERT_EQ(desk->StartStrategies({1}), 1);
  RunUntil(On(10, 0, 30), 1000);
  EXPECT_TRUE(services.SentOrders().empty());
  EXPECT_EQ(LogLinesWith("风控暂停策略:当日委托与撤单3笔已达上限3(MaxOrdersPerDay)").size(), 1u);
  EXPECT_EQ(s->m_state.load(), kStatePaused);
}

// A strategy that finishes short of its plan says by how much and why, and keeps the figure for
// its row; a start clears it.
TEST_F(RiskDispatchTest, ARunEndingShortOfItsPlanSaysByHowMuchAndWhy) {
  clock->AdvanceTo(On(9, 59, 50));
  services.SetQuote("600000_1", 10.0, 9.99, 10.01, 9.0, 11.0);
  auto s = AddStrategy("SH600000", 1, {MakeSlice(9, 50, 9, 55, 200, 100), MakeSlice(10, 0, 10, 5, 300, 100)});
  ASSERT_EQ(desk->StartStrategies({1}), 1);
  RunUntil(On(10, 6, 0), 1000);
  ASSERT_EQ(s->m_state.load(), kStateFinished);
  EXPECT_EQ(s->m_endedShortBy.load(), 500);
  EXPECT_EQ(LogLinesWith(",[策略1]SH600000,未完成计划:计划500股,成交0股,差500股(启动时已结束的时间片200股,"
                         "结束时未成交300股)")
                .size(),
            1u);
  s->SetSlices({MakeSlice(10, 10, 10, 15, 300, 100)});
  ASSERT_EQ(desk->StartStrategies({1}), 1);
  EXPECT_EQ(s->m_endedShortBy.load(), 0) << "a new run starts unmarked";
}

}  // namespace
}  // namespace twap::testing
