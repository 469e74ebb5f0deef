// The fault soak: tens of strategies on five securities (Shanghai main board, Shenzhen, STAR,
// Beijing and a Shenzhen-Hong Kong connect security), buying and selling with every cancel mode and
// price kind, run through a whole simulated day on which every fault the simulated broker knows
// happens while strategies run: both fronts drop (running strategies pause themselves and are
// started again once both sessions are back, as a user would), order entries and cancels are
// refused, reports come late, snapshots lose their book, a security sits at each limit price and
// one trades in a phase that takes no orders. A one-key run, a pause and a manual stop happen in
// the middle of it.
//
// At the end the system's books are reconciled with the simulated broker's: every order has the
// same state, volume and traded volume in the store as at the broker, and a final one once the
// user has cancelled what the system leaves to the user; each strategy's traded volume and amount
// equal the broker's fills of its orders; a stopped strategy leaves no order working unless its
// slice is cancelled by hand (or a cancel of it was refused); the log holds every order, cancel
// and trade line; each fault left its mark.
//
// Size: TWAP_SOAK_STRATEGIES (at least and by default 30) strategies per day, TWAP_SOAK_SEEDS days
// (default 1) with the quote walk seeded from TWAP_SOAK_SEED (default 20260302) onwards. It runs
// with the broker inside the process and over FIX.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/order_lists.h"
#include "engine/desk.h"
#include "engine/pricing.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "platform/clock.h"
#include "sim/sim_exchange.h"
#include "strategy/strategy_types.h"
#include "support/desk_day.h"

namespace twap {
namespace {

using testing::DeskDay;
using testing::SimFixture;

constexpr const char* kAccount = "100001";

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == 0) return fallback;
  return std::atoi(v);
}

int64_t At(int h, int m, int s = 0) { return SimFixture::At(h, m, s); }
int Sec(int h, int m, int s = 0) { return h * 3600 + m * 60 + s; }
std::string Clock(int seconds) { return ClockText(seconds); }

struct SoakSecurity {
  const char* key;      // market key and strategy code
  const char* section;  // the scenario keys besides the quote walk's
  double preclose;
  double limit;         // the board's price limit (0: none)
  double tick;
  int32_t perOrder;     // volume of one scheduled order
};

// Every board the system trades: limits and lots differ, the connect security has no limits and
// prices on its step table.
const SoakSecurity kSecurities[] = {
    {"SH600000", "name = 浦发银行\npreclose = 10.00\n", 10.00, 0.10, 0.01, 200},
    {"SZ000001", "name = 平安银行\npreclose = 11.52\n", 11.52, 0.10, 0.01, 200},
    {"SH688981", "name = 中芯国际\nboard = star\npreclose = 50.00\n", 50.00, 0.20, 0.01, 200},
    {"BJ430090", "name = 同辉信息\nboard = bj\npreclose = 8.00\n", 8.00, 0.30, 0.01, 200},
    {"SZH00700", "name = 腾讯控股\nboard = connect\nlot = 100\npreclose = 382.40\nvolatility = 0.0009\ndepth = 3000\n",
     382.40, 0, 0.2, 100},
};
constexpr int kSecurityCount = 5;

double LimitPrice(const SoakSecurity& s, bool upper) {
  double p = s.preclose * (1 + (upper ? s.limit : -s.limit));
  return std::round(p / s.tick) * s.tick;
}

// The faults of the day, each while strategies of some group run (see kGroups).
struct SoakFault {
  int at;                // seconds of the day
  const char* what;      // the scenario's fault text after the time
};
const SoakFault kFaults[] = {
    {Sec(9, 40), "refuse_orders 3 柜台系统繁忙,请稍后重试"},
    {Sec(9, 50), "disconnect trade 20"},
    {Sec(10, 5), "abnormal SZ000001 60"},
    {Sec(10, 12), "disconnect md 15"},
    {Sec(10, 15), "refuse_cancels 3 撤单请求被拒绝"},
    {Sec(10, 30), "limit_up SH600000 300"},
    {Sec(13, 10), "delay_reports 8 300"},
    {Sec(13, 35), "limit_down SZ000001 300"},
    {Sec(14, 5), "disconnect trade 15"},
    {Sec(14, 15), "phase BJ430090 V 420"},
    {Sec(14, 25), "disconnect md 10"},
};

std::string SoakScenario(int seed) {
  std::string s = "[clock]\nstart = 09:25:00\nspeed = 1\nseed = " + std::to_string(seed) + "\n\n";
  s += "[account.100001]\npassword = 123456\nfunds = 300000000\n";
  s += "shareholders = 1:A000000001, 2:0000000001, 4:0000000002\npositions = ";
  for (int i = 0; i < kSecurityCount; ++i) s += std::string(i ? ", " : "") + kSecurities[i].key + ":2000000:2000000";
  s += "\n\n";
  for (const auto& sec : kSecurities) {
    s += std::string("[security.") + sec.key + "]\n" + sec.section;
    s += "model = walk\n";
    if (std::string(sec.section).find("volatility") == std::string::npos) s += "volatility = 0.0015\ndepth = 300\n";
    s += "every = 3\n\n";
  }
  s += "[price_steps]\nr07 = 0_1 200 500 0.2\n\n";
  s += "[fees]\ncommission = 0.00025\nmin_commission = 5\nstamp_tax = 0.0005\ntransfer_fee = 0.00001\n\n[faults]\n";
  int n = 0;
  for (const auto& f : kFaults) s += "f" + std::to_string(++n) + " = " + Clock(f.at) + " " + f.what + "\n";
  return s;
}

// Strategy i (from 0) trades security i % 5 in group (i / 5) % 6: the group says when the user
// starts it and which slices it has. Group 2's slice runs over the noon break; group 5 has two
// slices, the second with another cancel mode.
struct SoakWindow {
  int from, to;  // seconds of the day
};
struct SoakGroup {
  int startAt;
  std::vector<SoakWindow> slices;
};
const SoakGroup kGroups[] = {
    {Sec(9, 29), {{Sec(9, 30), Sec(10, 20)}}},
    {Sec(9, 59), {{Sec(10, 0), Sec(10, 50)}}},
    {Sec(10, 59), {{Sec(11, 0), Sec(13, 20)}}},
    {Sec(12, 59), {{Sec(13, 0), Sec(13, 50)}}},
    {Sec(13, 44), {{Sec(13, 45), Sec(14, 40)}}},
    {Sec(10, 24), {{Sec(10, 25), Sec(10, 55)}, {Sec(11, 5), Sec(11, 25)}}},
};
constexpr int kGroupCount = 6;

const char* const kPriceKinds[] = {"买一价", "卖一价", "最新价", "市价", "限价", "买二价", "卖二价"};
const char* const kMarketKinds[] = {"最优五档成交剩余转撤销", "对手方最优", "立即成交剩余转撤销", "最优五档成交剩余转限价"};

struct SoakStrategy {
  int32_t id = 0;
  int group = 0;
  const SoakSecurity* security = nullptr;
  std::shared_ptr<Strategy> strategy;
};

std::vector<TimeSlice> SlicesOf(int i, const SoakSecurity& sec, char direction, int group) {
  std::vector<TimeSlice> out;
  const auto& windows = kGroups[group].slices;
  for (size_t k = 0; k < windows.size(); ++k) {
    const SoakWindow& w = windows[k];
    // About one order every four minutes of trading time.
    int tradingSeconds = w.to - w.from - ((w.from < Sec(11, 30) && w.to > Sec(13, 0)) ? Sec(1, 30) : 0);
    int orders = std::max(5, tradingSeconds / 240);
    std::string kind = kPriceKinds[(i + static_cast<int>(k)) % 7];
    bool connect = sec.key[2] == 'H';
    if (connect && kind == "市价") kind = "最新价";  // connect orders are limit orders
    TimeSlice s = testing::DaySlice(w.from / 3600, w.from / 60 % 60, w.to / 3600, w.to / 60 % 60,
                                 static_cast<int64_t>(orders) * sec.perOrder, sec.perOrder, "",
                                 (i + static_cast<int>(k)) % 3, 20 + 10 * (i % 4), direction);
    s.priceTypeName = kind;
    if (kind == "市价") s.marketTypeName = kMarketKinds[i % 4];
    if (kind == "限价") s.orderPrice = sec.preclose;
    out.push_back(s);
  }
  return out;
}

// ---- Reading the day back ----------------------------------------------------------------------

struct LogIndex {
  std::vector<std::string> lines;
  std::vector<std::string> With(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
  // Lines with `part` stamped in [from, to] (seconds of the day).
  int CountBetween(const std::string& part, int from, int to) const {
    int n = 0;
    for (const auto& l : lines) {
      if (l.find(part) == std::string::npos) continue;
      int t = ParseClockText(testing::StampTime(l));
      if (t >= from && t <= to) ++n;
    }
    return n;
  }
};

std::string Field(const std::string& line, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = line.find(',', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  size_t end = line.find(',', start);
  return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct SimCopy {
  std::vector<sim::SimOrder> orders;
  std::vector<sim::SimTrade> trades;
};

SimCopy CopyBroker(DeskDay& day) {
  return day.sim.Broker().Locked([](sim::SimExchange& ex) {
    SimCopy c;
    for (const sim::SimOrder* o : ex.Orders(kAccount)) c.orders.push_back(*o);
    c.trades = ex.Trades(kAccount);
    return c;
  });
}

std::string KeyOf(const sim::SimOrder& o) { return OrderKey(o.frontId, o.sessionId, o.orderRef); }

bool FinalStatus(char c) { return c == '4' || c == '5' || c == '6' || c == '7'; }

// ---- The day -----------------------------------------------------------------------------------

class FaultSoak {
 public:
  FaultSoak(int seed, int strategyCount, testing::BrokerWire wire)
      : m_day(SoakScenario(seed), Sec(9, 25), wire), m_seed(seed), m_count(strategyCount) {}

  void Run();

 private:
  void AddStrategies();
  void StartGroup(int group);
  void ResumeAutoPaused();
  std::vector<int32_t> Running() const;
  void CheckFaultEffects(const LogIndex& log, const SimCopy& broker);
  void CheckLeftWorking(const SimCopy& broker, const LogIndex& log);
  void CancelWhatIsLeft(const SimCopy& broker);
  void CheckOrders(const SimCopy& broker);
  void CheckStrategyFills(const SimCopy& broker);
  void CheckLogLines(const SimCopy& broker, const LogIndex& log);
  const SoakStrategy* Find(int32_t id) const;
  int32_t SliceOfOrder(const Strategy& s, const std::string& key) const;

  DeskDay m_day;
  int m_seed;
  int m_count;
  std::vector<SoakStrategy> m_strategies;
  int m_resumes = 0;
  std::vector<int32_t> m_oneKeyIds;
};

void FaultSoak::AddStrategies() {
  for (int i = 0; i < m_count; ++i) {
    SoakStrategy st;
    st.id = i + 1;
    st.group = (i / kSecurityCount) % kGroupCount;
    st.security = &kSecurities[i % kSecurityCount];
    char direction = (i + i / kSecurityCount) % 2 == 0 ? kDirBuy : kDirSell;
    st.strategy = m_day.Add(st.security->key, st.id, SlicesOf(i, *st.security, direction, st.group));
    m_strategies.push_back(st);
  }
}

const SoakStrategy* FaultSoak::Find(int32_t id) const {
  for (const auto& s : m_strategies)
    if (s.id == id) return &s;
  return nullptr;
}

void FaultSoak::StartGroup(int group) {
  std::vector<int32_t> ids;
  for (const auto& s : m_strategies)
    if (s.group == group) ids.push_back(s.id);
  EXPECT_EQ(m_day.desk->StartStrategies(ids), static_cast<int>(ids.size()))
      << "group " << group << " at " << NowText("%H:%M:%S") << ": " << m_day.boxes->First();
}

std::vector<int32_t> FaultSoak::Running() const {
  std::vector<int32_t> ids;
  for (const auto& s : m_strategies)
    if (s.strategy->m_state.load() == kStateRunning) ids.push_back(s.id);
  return ids;
}

// What a user does after a lost connection: once trading and market data are logged in again,
// the strategies the disconnection paused, and whose last slice has not ended, are started again.
void FaultSoak::ResumeAutoPaused() {
  Store& m = m_day.store;
  if (m.m_tradeLoggedIn.load() == 0 || m.m_marketDataLoggedIn.load() == 0) return;
  std::vector<int32_t> ids;
  int64_t now = NowTicks();
  for (const auto& s : m_strategies) {
    if (s.strategy->m_state.load() == kStateAutoPaused && s.strategy->m_lastSliceEnd.load() > now) ids.push_back(s.id);
  }
  if (!ids.empty()) m_resumes += m_day.desk->StartStrategies(ids);
}

int32_t FaultSoak::SliceOfOrder(const Strategy& s, const std::string& key) const {
  std::shared_lock<std::shared_mutex> lock(s.m_orderSliceLock);
  auto it = s.m_orderSlice.find(key);
  return it == s.m_orderSlice.end() ? -1 : it->second;
}

void FaultSoak::Run() {
  ASSERT_TRUE(m_day.LogIn(kAccount, "123456"));
  AddStrategies();

  // The user's actions, in time order; the soak resumes paused strategies after every step.
  struct Action {
    int at;
    std::function<void()> run;
  };
  std::vector<Action> actions;
  for (int g = 0; g < kGroupCount; ++g) actions.push_back({kGroups[g].startAt, [this, g] { StartGroup(g); }});
  // One-key run on three group-1 strategies while they trade (market orders, 200 a time).
  actions.push_back({Sec(10, 35), [this] {
                       OneKeySettings k;
                       k.priceType = kPriceNameMarket;
                       k.orderSeconds = 5;
                       k.cancelSeconds = 5;
                       k.orderVolume = 200;
                       m_oneKeyIds = {7, 8, 9};
                       EXPECT_EQ(m_day.desk->RunOneKey(m_oneKeyIds, k), 3) << m_day.boxes->First();
                     }});
  // A pause and its resume, and a manual stop, of group-3 strategies.
  actions.push_back({Sec(13, 25), [this] { m_day.desk->StopStrategies({16}, kStatePaused); }});
  actions.push_back({Sec(13, 28), [this] { EXPECT_EQ(m_day.desk->StartStrategies({16}), 1); }});
  actions.push_back({Sec(13, 30), [this] { m_day.desk->StopStrategies({18}, kStateManualStop); }});
  // Before the close the user stops whatever still runs (one-key runs wait for their volume).
  actions.push_back({Sec(14, 55), [this] { m_day.desk->StopStrategies(Running(), kStateManualStop); }});
  std::sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) { return a.at < b.at; });

  auto resume = [this] { ResumeAutoPaused(); };
  for (const Action& a : actions) {
    int64_t when = At(a.at / 3600, a.at / 60 % 60, a.at % 60);
    // The noon break moves in larger steps: nothing trades then.
    if (NowTicks() < At(11, 31) && when > At(13, 0)) {
      m_day.RunDay(At(11, 31), 1000, resume);
      m_day.RunDay(At(12, 59, 50), 10'000, resume);
    }
    m_day.RunDay(when, 1000, resume);
    a.run();
  }
  m_day.RunDay(At(15, 0, 30), 1000, resume);
  m_day.Settle(1, 100);
  m_day.loop.RunUntil([] { return false; }, 200);

  for (const auto& s : m_strategies) {
    int state = s.strategy->m_state.load();
    EXPECT_TRUE(state == kStateFinished || state == kStateStopped || state == kStateManualStop)
        << "strategy " << s.id << " ends in state " << state;
  }
  EXPECT_GT(m_resumes, 0) << "strategies paused by the disconnections were started again";

  LogIndex log{testing::AllLogLines()};
  if (const char* dir = std::getenv("TWAP_SOAK_LOG_DIR")) {
    // The day's log for reading a failure (UTF-8, one line as the log writer would write it).
    std::ofstream out(std::string(dir) + "/soak_" + std::to_string(m_seed) + ".log", std::ios::binary);
    for (const auto& l : log.lines) out << l;
  }
  SimCopy broker = CopyBroker(m_day);
  int cancelled = 0, refused = 0;
  for (const auto& o : broker.orders) {
    cancelled += o.status == '5' || o.status == '6';
    refused += o.status == '7';
  }
  std::printf("soak day %d: %d strategies, %zu orders (%d cancelled, %d refused), %zu fills, %d resumes, %zu log lines\n",
              m_seed, m_count, broker.orders.size(), cancelled, refused, broker.trades.size(), m_resumes, log.lines.size());
  CheckFaultEffects(log, broker);
  CheckLeftWorking(broker, log);
  CheckStrategyFills(broker);
  CheckLogLines(broker, log);

  // The user cancels what the system left to the user; then every order has ended.
  CancelWhatIsLeft(broker);
  for (int i = 0; i < 20; ++i) m_day.Step(500);
  m_day.loop.RunUntil([] { return false; }, 200);
  CheckOrders(CopyBroker(m_day));

  m_day.ShutdownDesk();
  EXPECT_EQ(m_day.desk->ActiveWork(), 0u);
}

void FaultSoak::CheckFaultEffects(const LogIndex& log, const SimCopy& broker) {
  // Each fault kind, the window in which it acts and what the system shows of it.
  auto pausedAndBack = [&](int at, int down, const char* loginLine) {
    EXPECT_GT(log.CountBetween("次自动暂停:", at, at + 5), 0) << "nothing paused at " << Clock(at);
    EXPECT_GT(log.CountBetween(loginLine, at + down, at + down + 30), 0) << "no login again after " << Clock(at);
    EXPECT_GT(log.CountBetween("次启动！", at + down, at + down + 60), 0) << "nothing resumed after " << Clock(at);
  };
  pausedAndBack(Sec(9, 50), 20, ",[普通交易] 登录成功");
  pausedAndBack(Sec(10, 12), 15, ",[普通行情] 登录成功");
  pausedAndBack(Sec(14, 5), 15, ",[普通交易] 登录成功");
  pausedAndBack(Sec(14, 25), 10, ",[普通行情] 登录成功");

  EXPECT_EQ(log.CountBetween("柜台系统繁忙,请稍后重试", Sec(9, 40), Sec(15, 1)), 3) << "three refused entries";
  EXPECT_EQ(log.CountBetween(",撤单失败,撤单请求被拒绝", Sec(10, 15), Sec(15, 1)), 3) << "three refused cancels";
  EXPECT_GT(log.CountBetween("SZ000001,行情数据有误", Sec(10, 5), Sec(10, 8)) +
                log.CountBetween("SZ000001,最新行情有误", Sec(10, 5), Sec(10, 8)),
            0)
      << "snapshots without a book were noticed";

  // At a limit price the buys (up) or sells (down) wait; the other side is priced at the limit.
  auto atLimit = [&](const char* code, bool upper, int from, int to, const char* refusal) {
    const SoakSecurity* sec = nullptr;
    for (const auto& s : kSecurities)
      if (std::string(s.key) == code) sec = &s;
    double limit = LimitPrice(*sec, upper);
    int priced = 0;
    for (const auto& o : broker.orders) {
      int t = ParseClockText(o.insertTime);
      if (o.marketKey == code && t >= from && t <= to && std::fabs(o.price - limit) < 0.001) ++priced;
    }
    EXPECT_GT(priced + log.CountBetween(std::string(code) + refusal, from, to), 0)
        << code << " at " << (upper ? "the upper" : "the lower") << " limit left no trace";
  };
  atLimit("SH600000", true, Sec(10, 30), Sec(10, 35), ",涨停不报买单");
  atLimit("SZ000001", false, Sec(13, 35), Sec(13, 40), ",市价跌停不报卖单");

  // Reports held back: the first report of an order entered in the window reaches the log at
  // least the delay after its entry.
  int delayed = 0, early = 0;
  for (const auto& o : broker.orders) {
    int entered = ParseClockText(o.insertTime);
    if (entered < Sec(13, 10) || entered > Sec(13, 14, 50) || o.sysId.empty()) continue;
    auto lines = log.With("," + std::to_string(o.orderRef) + "," + o.sysId + ",");
    for (const auto& l : lines) {
      if (l.find("报单成功") == std::string::npos) continue;
      int shown = ParseClockText(testing::StampTime(l));
      (shown - entered >= 8 ? delayed : early) += 1;
      break;
    }
  }
  EXPECT_GT(delayed, 0) << "no report was held back";
  EXPECT_EQ(early, 0) << "reports overtook the delay";

  // A phase that takes no orders: the exchange refuses what is sent then.
  int refusedInPhase = 0;
  for (const auto& o : broker.orders) {
    int t = ParseClockText(o.insertTime);
    if (o.marketKey == "BJ430090" && t >= Sec(14, 15) && t < Sec(14, 22) && o.status == '7') ++refusedInPhase;
  }
  EXPECT_GT(refusedInPhase, 0) << "no order met the closed phase";
}

// A stopped strategy leaves no order working, except in a slice cancelled by hand (cancel all ends
// at the first such slice) or an order whose last cancel was refused.
void FaultSoak::CheckLeftWorking(const SimCopy& broker, const LogIndex& log) {
  for (const auto& o : broker.orders) {
    if (FinalStatus(o.status)) continue;
    const SoakStrategy* st = Find(std::atoi(o.remark.c_str()));
    ASSERT_NE(st, nullptr) << "order " << KeyOf(o) << " of no strategy";
    int32_t slice = SliceOfOrder(*st->strategy, KeyOf(o));
    bool manual = false;
    std::vector<TimeSlice> slices = st->strategy->CopySlices();
    for (int32_t k = 0; k <= slice && k < static_cast<int32_t>(slices.size()); ++k)
      manual = manual || slices[k].cancelType == kCancelManual;
    bool refused = false;
    for (const auto& l : log.With(",撤单失败,"))
      refused = refused || l.find("," + std::to_string(o.orderRef) + " \r\n") != std::string::npos;
    EXPECT_TRUE(manual || refused)
        << "strategy " << st->id << " (state " << st->strategy->m_state.load() << ") left order " << KeyOf(o)
        << " of slice " << slice << " working, status " << o.status;
  }
}

void FaultSoak::CancelWhatIsLeft(const SimCopy& broker) {
  for (const auto& o : broker.orders) {
    if (FinalStatus(o.status)) continue;
    const OrderRecord* stored = m_day.store.m_orders.Find(KeyOf(o));
    ASSERT_NE(stored, nullptr) << KeyOf(o);
    EXPECT_EQ(CancelRow(m_day.store, CopyRecord(stored)), CancelOutcome::kSent) << KeyOf(o);
  }
}

// Every order at the broker is in the store with the same state, and final; nothing else is.
void FaultSoak::CheckOrders(const SimCopy& broker) {
  std::set<std::string> keys;
  for (const auto& o : broker.orders) {
    std::string key = KeyOf(o);
    keys.insert(key);
    EXPECT_TRUE(FinalStatus(o.status)) << "broker order " << key << " still " << o.status;
    const OrderRecord* stored = m_day.store.m_orders.Find(key);
    if (stored == nullptr) {
      ADD_FAILURE() << "order " << key << " (strategy " << o.remark << ", " << o.marketKey << " at " << o.insertTime
                    << ") is not in the store";
      continue;
    }
    OrderRecord r = CopyRecord(stored);
    EXPECT_EQ(r.m_orderStatus, o.status) << "order " << key << " of strategy " << o.remark << " (" << o.marketKey
                                         << ", entered " << o.insertTime << ")";
    EXPECT_EQ(r.m_tradedVolume, o.traded) << "order " << key;
    EXPECT_EQ(r.m_volume, o.volume) << "order " << key;
    EXPECT_EQ(std::string(RawOf(r.m_orderSysId)), o.sysId) << "order " << key;
  }
  for (const OrderRecord* r : m_day.store.m_orders.InArrivalOrder()) {
    std::string key = OrderKeyOf(CopyRecord(r));
    EXPECT_EQ(keys.count(key), 1u) << "the store holds order " << key << " the broker does not know";
  }
}

// Each strategy's traded volume and amount are the broker's fills of its orders.
void FaultSoak::CheckStrategyFills(const SimCopy& broker) {
  std::map<int, int64_t> volume;
  std::map<int, double> amount;
  std::map<int, int> fills;
  for (const auto& t : broker.trades) {
    int id = std::atoi(t.remark.c_str());
    volume[id] += t.volume;
    amount[id] += t.price * t.volume;
    ++fills[id];
  }
  int64_t total = 0;
  for (const auto& st : m_strategies) {
    const Strategy& s = *st.strategy;
    EXPECT_EQ(s.m_tradedVolume.load(), volume[st.id]) << "strategy " << st.id << ": traded volume";
    EXPECT_NEAR(s.m_tradeAmount.load(), amount[st.id], 1e-6 * (1 + amount[st.id])) << "strategy " << st.id << ": amount";
    int64_t perSlice = 0;
    for (const auto& sl : s.CopySlices()) perSlice += sl.tradedVolume;
    EXPECT_EQ(perSlice, s.m_tradedVolume.load()) << "strategy " << st.id << ": slice volumes add up";
    total += volume[st.id];
  }
  EXPECT_GT(total, 0) << "the day traded";
  for (const auto& [id, n] : fills) EXPECT_NE(Find(id), nullptr) << n << " fills of unknown strategy " << id;
}

// The log holds each order's report line, each cancel and each fill.
void FaultSoak::CheckLogLines(const SimCopy& broker, const LogIndex& log) {
  std::map<std::string, int> tradeLines;  // exchange order number -> fill lines
  for (const auto& l : log.lines) {
    if (l.find("买入成交,") == std::string::npos && l.find("卖出成交,") == std::string::npos) continue;
    if (l.find("[策略") == std::string::npos) continue;
    // ...,成交量V,REF,SYSID,TIME
    size_t at = l.find(",成交量");
    if (at == std::string::npos) continue;
    ++tradeLines[Field(l.substr(at + 1), 2)];
  }
  std::map<std::string, int> fills;
  for (const auto& t : broker.trades) ++fills[t.sysId];
  EXPECT_EQ(tradeLines, fills) << "fill lines per exchange order number";

  for (const auto& o : broker.orders) {
    std::string tail = "," + std::to_string(o.orderRef) + "," + o.sysId;
    std::string tag = "[策略" + o.remark + "]";
    bool reported = false, cancelled = false, cancelSent = false;
    for (const auto& l : log.With(tail)) {
      if (l.find(tag) == std::string::npos) continue;
      reported = reported || l.find("报单成功") != std::string::npos;
      cancelled = cancelled || l.find("]撤单成功,") != std::string::npos;
      cancelSent = cancelSent || l.find("发送撤单成功" + tail) != std::string::npos;
    }
    EXPECT_TRUE(reported) << "no report line of order " << KeyOf(o) << tail;
    bool byCancel = o.status == '5' || o.status == '6';
    EXPECT_EQ(cancelled, byCancel) << "cancel line of order " << KeyOf(o) << tail << " status " << o.status;
    // A limit order only ends cancelled because the system asked (market orders cancel their rest).
    if (byCancel && o.priceKind == '2') {
      EXPECT_TRUE(cancelSent) << "no cancel request line of order " << KeyOf(o) << tail;
    }
  }
}

// The day with the broker inside the process, and with the same broker over FIX (its front drops
// reach the client as the channels' disconnections).
class FaultSoakTest : public ::testing::TestWithParam<testing::BrokerWire> {};

INSTANTIATE_TEST_SUITE_P(Brokers, FaultSoakTest, ::testing::Values(testing::BrokerWire::kInProcess, testing::BrokerWire::kFix),
                         [](const ::testing::TestParamInfo<testing::BrokerWire>& info) {
                           return std::string(info.param == testing::BrokerWire::kFix ? "fix" : "sim");
                         });

TEST_P(FaultSoakTest, EveryFaultOfADayReconcilesWithTheBroker) {
  const int strategies = std::max(30, EnvInt("TWAP_SOAK_STRATEGIES", 30));
  const int days = std::max(1, EnvInt("TWAP_SOAK_SEEDS", 1));
  const int firstSeed = EnvInt("TWAP_SOAK_SEED", 20260302);
  for (int d = 0; d < days && !HasFatalFailure(); ++d) {
    SCOPED_TRACE("seed " + std::to_string(firstSeed + d) + ", " + std::to_string(strategies) + " strategies");
    FaultSoak soak(firstSeed + d, strategies, GetParam());
    soak.Run();
  }
}

}  // namespace
}  // namespace twap
