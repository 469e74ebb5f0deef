// A whole trading day on the simulated broker: strategies run through the desk, the real sessions
// and the store, on a manual clock advanced second by second from 09:25 to 15:00 while the desk's
// messages are delivered on a message loop. The log must hold every scheduled order at its time,
// the cancels and re-placed remainders, the trades and the run summaries; each strategy's traded
// volume must equal what the simulated exchange filled for its orders; nothing may be left running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/desk.h"
#include "platform/messages.h"
#include "platform/string_table.h"
#include "support/desk_day.h"

namespace twap {
namespace {

// The day: SH600000 and SZ000001 walk with small books so that resting orders are sometimes filled
// and sometimes left to the cancel check; SZH00700 is a connect security with its price steps.
std::string DayScenario() {
  return R"([clock]
start = 09:25:00
speed = 1
seed = 20260302

[account.100001]
password = 123456
funds = 5000000
shareholders = 1:A000000001, 2:0000000001, 4:0000000002
positions = SZ000001:80000:80000, SH600000:30000:30000

[security.SH600000]
name = 浦发银行
preclose = 10.00
model = walk
volatility = 0.0015
depth = 300
every = 3

[security.SZ000001]
name = 平安银行
preclose = 11.52
model = walk
volatility = 0.0015
depth = 300
every = 3

[security.SZH00700]
name = 腾讯控股
board = connect
preclose = 382.40
lot = 100
model = walk
volatility = 0.0009
depth = 3000
every = 3

[price_steps]
r07 = 0_1 200 500 0.2

[fees]
commission = 0.00025
min_commission = 5
stamp_tax = 0.0005
transfer_fee = 0.00001
)";
}

int64_t At(int h, int m, int s) { return testing::SimFixture::At(h, m, s); }

using testing::DaySlice;
using testing::LogLinesWith;
using testing::StampTime;

// The day's four strategies, started and run from 09:25 to 15:00 until the last reports are in.
// `linesAtLogin` (optional) gets the number of log lines once the login and its queries are done.
std::vector<std::shared_ptr<Strategy>> RunTheDay(testing::DeskDay& day, size_t* linesAtLogin = nullptr) {
  // Log in as the login dialog does; the desk answers the connection messages with the logins.
  EXPECT_TRUE(day.LogIn("100001", "123456"));
  if (linesAtLogin) {
    // What the login left for the engine and the broker runs first, at the login's moment.
    day.driver->Settle();
    *linesAtLogin = testing::AllLogLines().size();
    // How many requests the login's refresh chain made depends on real-time timing; the day's
    // requests are numbered from the same point in every run.
    day.store.RequestCounter = 1000;
  }

  // 1: buy at bid 1 in two slices (the second over the noon break), remainders re-placed.
  auto s1 = day.Add("SH600000", 1,
                    {DaySlice(9, 30, 10, 0, 1000, 100, "买一价", 0, 30, '0'), DaySlice(11, 0, 13, 30, 1200, 100, "买一价", 0, 40, '0')});
  // 2: sell at ask 1 without re-placing, then at ask 1 again with the orders left to the user.
  auto s2 = day.Add("SZ000001", 2,
                    {DaySlice(9, 30, 10, 30, 2000, 200, "卖一价", 1, 30, '1'), DaySlice(13, 0, 14, 0, 1000, 200, "卖一价", 2, 30, '1')});
  // 3: buy across the book on a slice behind the rising-candle gate.
  auto s3 = day.Add("SH600000", 3, {DaySlice(10, 30, 11, 0, 600, 100, "卖一价", 0, 30, '0', 1)});
  // 4: a connect security bought at ask 1.
  auto s4 = day.Add("SZH00700", 4, {DaySlice(13, 30, 14, 30, 500, 100, "卖一价", 0, 30, '0')});

  EXPECT_EQ(day.desk->StartStrategies({1, 2, 3, 4}), 4) << day.boxes->First();

  day.RunDay(At(11, 30, 0), 1000);
  day.RunDay(At(13, 0, 0), 10'000);  // the noon break: nothing may move
  day.RunDay(At(15, 0, 0), 1000);
  // Let the last reports arrive and the cancel checkers write their summaries.
  day.Settle(1, 100);
  day.loop.RunUntil([] { return false; }, 200);
  return {s1, s2, s3, s4};
}

// The day runs with the broker inside the process and with the same broker over FIX.
class TradingDayTest : public ::testing::TestWithParam<testing::BrokerWire> {
 protected:
  void ShutdownDesk() { m_day.ShutdownDesk(); }

  testing::DeskDay m_day{DayScenario(), 9 * 3600 + 25 * 60, GetParam()};
  std::unique_ptr<Desk>& m_desk = m_day.desk;
};

INSTANTIATE_TEST_SUITE_P(Brokers, TradingDayTest, ::testing::Values(testing::BrokerWire::kInProcess, testing::BrokerWire::kFix),
                         [](const ::testing::TestParamInfo<testing::BrokerWire>& info) {
                           return std::string(info.param == testing::BrokerWire::kFix ? "fix" : "sim");
                         });

TEST_P(TradingDayTest, StrategiesRunThroughTheWholeDay) {
  const std::vector<std::shared_ptr<Strategy>> day = RunTheDay(m_day);
  const auto &s1 = day[0], &s2 = day[1], &s3 = day[2], &s4 = day[3];

  // Nothing is left running: every strategy finished at its last slice end and only the dispatch
  // thread (ended by the exit) remains.
  for (const auto& s : {s1, s2, s3, s4}) {
    int state = s->m_state.load();
    EXPECT_TRUE(state == kStateFinished || state == kStateStopped) << "strategy " << s->m_strategyId << " state " << state;
  }
  EXPECT_FALSE(m_desk->AnyRunning());
  EXPECT_LE(m_desk->ActiveWork(), 1u);
  ShutdownDesk();
  EXPECT_EQ(m_desk->ActiveWork(), 0u);

  // Scheduled orders at their times: slice 1 of strategy 1 makes ten orders three minutes apart.
  std::vector<std::string> times;
  for (const auto& l : LogLinesWith(",[策略1]买入委托,SH600000,")) {
    if (l.find("报单发送成功 ") != std::string::npos && StampTime(l) < "10:00:00") times.push_back(StampTime(l));
  }
  std::vector<std::string> expected;
  for (int k = 0; k < 10; ++k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "09:%02d:00", 30 + 3 * k);
    expected.push_back(buf);
  }
  EXPECT_EQ(times, expected);
  // No order of strategy 1 is stamped inside the noon break.
  for (const auto& l : LogLinesWith(",[策略1]买入委托,")) {
    std::string t = StampTime(l);
    EXPECT_FALSE(t > "11:30:00" && t < "13:00:00") << l;
  }
  // Strategy 2 sells; strategy 4 trades the connect security (code with H in the log).
  EXPECT_FALSE(LogLinesWith(",[策略2]卖出委托,SZ000001,").empty());
  EXPECT_FALSE(LogLinesWith(",[策略4]买入委托,SZH00700,").empty());
  EXPECT_FALSE(LogLinesWith(",[策略3]SH600000,1分钟阳线判断").empty()) << "the gate decided on strategy 3";

  // Cancels and re-places of the cancel modes: re-placed remainders carry a chase number.
  EXPECT_FALSE(LogLinesWith(",[策略1]撤单,SH600000,").empty());
  EXPECT_FALSE(LogLinesWith(",自动报单,[策略1]撤单成功,SH600000,").empty());
  EXPECT_FALSE(LogLinesWith("[策略1]").empty());
  bool chased = false;
  for (const auto& l : LogLinesWith(",[策略1]买入委托,"))
    chased = chased || l.find("追单:") != std::string::npos || l.find(",报单发送成功:") != std::string::npos;
  EXPECT_TRUE(chased) << "a cancelled remainder of strategy 1 was placed again";
  EXPECT_FALSE(LogLinesWith(",[策略2]SZ000001,已撤单不补单,").empty()) << "cancel mode 1 places nothing again";
  // The manual slice's orders are never cancelled by the cancel check, nor by the finish (cancel
  // all stops at the first manual slice).
  for (const auto& l : LogLinesWith(",[策略2]撤单,")) EXPECT_LT(StampTime(l), "13:00:00") << l;
  EXPECT_EQ(LogLinesWith(",[策略2]SZ000001第1次停止:时间片结束，策略结束时间14:00:00").size(), 1u);

  // Trades and run summaries.
  std::map<int, int64_t> fills = m_day.ExchangeFills("100001");
  for (const auto& s : {s1, s2, s3, s4}) {
    int id = s->m_strategyId;
    EXPECT_EQ(s->m_tradedVolume.load(), fills[id]) << "strategy " << id << ": traded volume against the exchange's fills";
    std::string tag = ",[策略" + std::to_string(id) + "]" + s->m_code;
    EXPECT_EQ(LogLinesWith(tag + ",总报单量").size(), 1u) << tag;
    EXPECT_EQ(LogLinesWith(tag + ",时间片1,计划开始时间").size(), 1u) << tag;
    int64_t perSlice = 0;
    {
      std::shared_lock<std::shared_mutex> lock(s->m_sliceLock);
      for (const auto& sl : s->m_slices) perSlice += sl.tradedVolume;
    }
    EXPECT_EQ(perSlice, s->m_tradedVolume.load()) << tag << ": slice volumes add up";
    if (fills[id] > 0) {
      const char* side = s->m_direction == '1' ? "卖出成交," : "买入成交,";
      EXPECT_FALSE(LogLinesWith(",[策略" + std::to_string(id) + "]" + side).empty()) << tag;
    }
  }
  EXPECT_GT(fills[1] + fills[2] + fills[3] + fills[4], 0) << "the day traded something";
  EXPECT_GT(fills[4], 0) << "the connect orders crossed the book";

  // The whole log, for comparing two builds line by line: TWAP_DAY_LOG=<file>.
  if (const char* path = std::getenv("TWAP_DAY_LOG")) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& l : testing::AllLogLines()) out << l << '\n';
  }
}

// Order keys (KEYfront_session_ref) with the session numbers replaced by the order in which they
// first appear: which of the two sessions logs in first, and so takes the lower number from the
// broker, depends on real-time timing.
std::vector<std::string> WithSessionsInOrderOfAppearance(std::vector<std::string> lines) {
  std::map<std::string, std::string> renamed;
  for (std::string& line : lines) {
    for (size_t at = line.find("KEY"); at != std::string::npos; at = line.find("KEY", at + 3)) {
      const size_t first = line.find('_', at);
      const size_t second = first == std::string::npos ? first : line.find('_', first + 1);
      if (second == std::string::npos) break;
      const std::string session = line.substr(first + 1, second - first - 1);
      auto [it, added] = renamed.emplace(session, StrFormat("s%zu", renamed.size() + 1));
      line.replace(first + 1, session.size(), it->second);
    }
  }
  return lines;
}

// The log of a day as its seconds: the lines of each stamp, sorted. Within one second the lines of
// two connections (the trading and the quote session) may come in either order, over FIX as in the
// process, so the comparison takes each second's lines as a set.
std::vector<std::vector<std::string>> LogSeconds(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> seconds;
  std::string stamp;
  for (const std::string& line : lines) {
    const std::string s = line.substr(0, 17);
    if (seconds.empty() || s != stamp) seconds.emplace_back();
    stamp = s;
    seconds.back().push_back(line);
  }
  for (auto& second : seconds) std::sort(second.begin(), second.end());
  return seconds;
}

// The same day over FIX gives the same log, line for line and stamp for stamp, as with the broker
// inside the process: the same orders, prices, volumes, cancels, trades and summaries. The login
// runs on real time before the clock is stepped (how often the total assets are logged while the
// start-up queries answer depends on their timing, in the process as over FIX), so the day is
// compared from the end of the login on.
TEST(TradingDayOverFixTest, TheDayOverFixLogsTheSameAsInProcess) {
  std::vector<std::string> logs[2];
  int64_t traded[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    testing::DeskDay day(DayScenario(), 9 * 3600 + 25 * 60, run == 0 ? testing::BrokerWire::kInProcess : testing::BrokerWire::kFix);
    size_t atLogin = 0;
    for (const auto& s : RunTheDay(day, &atLogin)) traded[run] += s->m_tradedVolume.load();
    day.ShutdownDesk();
    logs[run] = testing::AllLogLines();
    logs[run].erase(logs[run].begin(), logs[run].begin() + static_cast<std::ptrdiff_t>(std::min(atLogin, logs[run].size())));
  }
  EXPECT_GT(traded[0], 0);
  EXPECT_EQ(traded[1], traded[0]);
  ASSERT_GT(logs[0].size(), 100u);
  EXPECT_EQ(logs[1].size(), logs[0].size());
  const auto inProcess = LogSeconds(WithSessionsInOrderOfAppearance(logs[0]));
  const auto overFix = LogSeconds(WithSessionsInOrderOfAppearance(logs[1]));
  const size_t common = std::min(inProcess.size(), overFix.size());
  for (size_t i = 0; i < common; ++i) {
    if (overFix[i] == inProcess[i]) continue;
    std::vector<std::string> onlyFix, onlyInProcess;
    std::set_difference(overFix[i].begin(), overFix[i].end(), inProcess[i].begin(), inProcess[i].end(), std::back_inserter(onlyFix));
    std::set_difference(inProcess[i].begin(), inProcess[i].end(), overFix[i].begin(), overFix[i].end(),
                        std::back_inserter(onlyInProcess));
    std::string text;
    for (const auto& l : onlyFix) text += "  over FIX only: " + l + "\n";
    for (const auto& l : onlyInProcess) text += "  in the process only: " + l + "\n";
    FAIL() << "the first second that differs: " << inProcess[i].front().substr(0, 17) << "\n" << text;
  }
  EXPECT_EQ(overFix.size(), inProcess.size());
}

}  // namespace
}  // namespace twap
