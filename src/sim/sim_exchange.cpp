/*
 * Runs one simulated trading day as a chain of timed events and answers orders, cancels and
 * transfers against it. RunUntil takes due faults, scheduled actions and snapshots in time order;
 * a snapshot refills the security's working book, which resting orders and later requests then use
 * up. PlaceOrder passes a request through the counter's checks, the freezing of funds or shares,
 * the exchange's checks and then matching or resting. Fills are booked in ApplyFill, and reports
 * go through Emit to the sink, at once or later. Nothing here takes a lock, so the caller must
 * serialise the calls and run the day up to the clock before a request.
 */
#include "sim/sim_exchange.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "sim/order_rules.h"

namespace twap::sim {

namespace {
constexpr int64_t kMsPerHour = 3600 * 1000;
// Price kind '4' is judged by this window and not by the security's phase. The end is exclusive:
// an order at 15:05:00.000 is taken, one at 15:30:00.000 is refused.
constexpr int64_t kAfterHoursOpen = DayMs(15, 5);
constexpr int64_t kAfterHoursClose = DayMs(15, 30);

// std::round takes halves away from zero, so 0.125 becomes 0.13 and -0.125 becomes -0.13.
double Cents(double v) { return std::round(v * 100.0) / 100.0; }

// Goes through the longer string to its end and collects differences with OR, so the loop does not
// stop at the first mismatch. The length test must seed `diff`: the shorter string is padded with
// zeros, and a string with a trailing zero byte would otherwise equal the one without it.
bool ConstantTimeEquals(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

// Status '7', a refusal by the exchange, has no text here because EndOrder is given the reason for
// it.
const char* StatusText(char status) {
  switch (status) {
    case '2': return "已报";
    case '3': return "部分成交";
    case '4': return "全部成交";
    case '5': return "部成部撤";
    case '6': return "已撤";
    default: return "";
  }
}
}  // namespace

// Two books are kept per security. `working` loses volume as orders take from it, while
// `published` holds what the last snapshot showed until the next one replaces it.
struct SimExchange::SecurityState {
  const SecuritySpec* spec = nullptr;
  std::unique_ptr<QuoteModel> model;
  // Millisecond of the day of the next snapshot or auction match; negative when the day has none
  // left, which takes the security out of the event search.
  int64_t nextMs = -1;
  bool hasPublished = false;
  Book published;
  Book working;  // what is left of the current snapshot's levels
  // Volume and money of the simulated orders' own fills, added to the model's figures whenever a
  // book is published.
  double ownVolume = 0;
  double ownTurnover = 0;
  int abnormalLeft = 0;
  int limitMode = 0;  // 1 up, -1 down
  int64_t limitUntil = 0;
  // 0 means no override. It is not cleared when it runs out; PhaseAt compares the time with
  // phaseUntil instead.
  char phaseOverride = 0;
  int64_t phaseUntil = 0;
  int64_t staleUntil = 0;  // the feed gives no snapshots until then
  // The pointers are not owned: m_orders owns the orders. A finished order can stay in the list
  // until the next sweep, so loops over it must test `resting` and Finished().
  std::vector<SimOrder*> resting;  // arrival order
};

// Each SecurityState points into m_scenario.securities, so that vector must not change once the
// constructor has run.
SimExchange::SimExchange(Scenario scenario, int64_t dayStartTicks, int64_t nowTicks, ExchangeSink* sink)
    : m_scenario(std::move(scenario)), m_dayStart(dayStartTicks), m_now(nowTicks), m_sink(sink) {
  // Noon lies well inside the day, so a day start that is off by an hour still gives the right
  // date.
  m_tradingDay = FormatLocal(m_dayStart + 12 * kMsPerHour * 10'000, "%Y%m%d");
  const int64_t nowMs = MsOfDay(nowTicks);
  for (const SecuritySpec& s : m_scenario.securities) {
    auto st = std::make_unique<SecurityState>();
    st->spec = &s;
    st->model = QuoteModel::Create(s, m_scenario.priceSteps, m_scenario.clock.seed);
    st->working = st->model->Current();
    // The first snapshot comes at the first scheduled time from now on.
    st->nextMs = NextSnapshotMs(*st, nowMs - 1);
    m_securityIndex.emplace(s.marketKey, st.get());  // the first of a repeated key, as a scan finds it
    m_securities.push_back(std::move(st));
  }
  for (const AccountSpec& a : m_scenario.accounts) {
    SimAccount acc;
    acc.spec = a;
    acc.available = a.funds;
    acc.bank = a.bank;
    acc.fast = a.fast;
    for (const PositionSpec& p : a.positions) {
      const SecuritySpec* s = m_scenario.FindSecurity(p.marketKey);
      SimPosition pos;
      pos.marketKey = s->marketKey;
      pos.exchange = s->exchange;
      pos.code = s->code;
      pos.name = s->name;
      pos.balance = p.balance;
      pos.sellable = p.sellable;
      pos.cost = p.cost;
      acc.positions[pos.marketKey] = pos;
    }
    // Repeated lending entries of one security add up, whereas a repeated position entry above
    // replaces the earlier one.
    for (const PositionSpec& p : a.lending) acc.lending[p.marketKey] += p.balance;
    m_accounts[a.id] = std::move(acc);
  }
  // Faults scheduled before the day was opened are history, except those at or before the
  // scenario's start: they are in force from the first request, however late after the start the
  // day was opened (a scaled clock has moved on by a few milliseconds by then).
  const int64_t startMs = m_scenario.clock.startSecond >= 0 ? m_scenario.clock.startSecond * 1000LL : nowMs;
  // With a start at 09:30:00 and the day opened at 09:30:05, faults at 09:29:00 and 09:30:00 are
  // kept, one at 09:30:03 is dropped and one at 09:30:05 is kept. The copy keeps the list's order,
  // which matters because RunUntil looks at the fault at m_nextFault and at no later one.
  std::vector<FaultSpec> faults;
  for (const FaultSpec& f : m_scenario.faults) {
    if (f.msOfDay <= startMs || f.msOfDay >= nowMs) faults.push_back(f);
  }
  m_scenario.faults = std::move(faults);
}

// Defined here because the owned SecurityState objects can be destroyed only where that type is
// complete.
SimExchange::~SimExchange() = default;

std::string SimExchange::TimeText(int64_t ticks) const { return FormatLocal(ticks, "%H:%M:%S"); }

SimExchange::SecurityState* SimExchange::State(const std::string& marketKey) {
  auto it = m_securityIndex.find(marketKey);
  return it == m_securityIndex.end() ? nullptr : it->second;
}

const SimExchange::SecurityState* SimExchange::State(const std::string& marketKey) const {
  auto it = m_securityIndex.find(marketKey);
  return it == m_securityIndex.end() ? nullptr : it->second;
}

// A security with a fixed phase publishes at any time. The others publish in two half-open
// sessions, so a snapshot that falls exactly on the morning close or the day's close is left out.
bool SimExchange::InPublishWindow(const SecuritySpec& s, int64_t ms) const {
  if (s.phase != 0) return true;
  return (ms >= kMorningOpenMs && ms < kMorningCloseMs) || (ms >= kAfternoonOpenMs && ms < kCloseMs);
}

int64_t SimExchange::NextSnapshotMs(SecurityState& st, int64_t afterMs) const {
  // The auction matches publish their own snapshots.
  const int64_t auction = NextAuctionMs(*st.spec, afterMs);
  // A negative time means "none" on either side, so the result is the auction time when the model
  // has nothing left, and -1 when both have run out.
  auto earliest = [auction](int64_t t) { return auction >= 0 && (t < 0 || auction < t) ? auction : t; };
  int64_t after = afterMs;
  for (int guard = 0; guard < 8; ++guard) {
    int64_t t = st.model->NextTime(after);
    if (t < 0 || t >= 24 * kMsPerHour) return earliest(-1);
    if (InPublishWindow(*st.spec, t)) return earliest(t);
    // Outside the sessions the search jumps to one millisecond before the next opening, so that a
    // snapshot exactly at the opening is still found. After the close no session is left, and only
    // an auction match can follow.
    if (t < kMorningOpenMs) after = kMorningOpenMs - 1;
    else if (t >= kMorningCloseMs && t < kAfternoonOpenMs) after = kAfternoonOpenMs - 1;
    else return earliest(-1);
  }
  return earliest(-1);
}

bool SimExchange::FeedStale(const std::string& marketKey, int64_t ticks) const {
  const SecurityState* st = State(marketKey);
  return st && ticks < st->staleUntil;
}

// An unknown security counts as closed. An override from a fault wins over the schedule until
// phaseUntil, that moment excluded.
char SimExchange::PhaseAt(const std::string& marketKey, int64_t ticks) const {
  const SecurityState* st = State(marketKey);
  if (!st) return kPhaseClosed;
  if (st->phaseOverride != 0 && ticks < st->phaseUntil) return st->phaseOverride;
  return ScheduledPhase(*st->spec, MsOfDay(ticks));
}

// Looks at the same three sources as RunUntil: faults, scheduled actions and snapshots. A new
// source must be added to both, or the engine thread would sleep past its events. INT64_MAX means
// that nothing is left.
int64_t SimExchange::NextEventTicks() const {
  int64_t t = INT64_MAX;
  if (m_nextFault < m_scenario.faults.size()) t = std::min(t, TicksOf(m_scenario.faults[m_nextFault].msOfDay));
  if (!m_timed.empty()) t = std::min(t, m_timed.begin()->first.first);
  for (const auto& st : m_securities) {
    if (st->nextMs >= 0) t = std::min(t, TicksOf(st->nextMs));
  }
  return t;
}

// Handles every event due up to and including `ticks`, each at its own time, and picks the
// earliest again after each one because an event may schedule another. At equal times a fault goes
// first, then a scheduled action, then a snapshot: a limit-up fault at 10:00:00 already shapes the
// snapshot of 10:00:00.
void SimExchange::RunUntil(int64_t ticks) {
  // Raised before the loop, so whatever happens inside it sees the target of this run and not that
  // of the previous one.
  m_ranUntil = std::max(m_ranUntil, ticks);
  for (;;) {
    int64_t tf = m_nextFault < m_scenario.faults.size() ? TicksOf(m_scenario.faults[m_nextFault].msOfDay) : INT64_MAX;
    int64_t tt = m_timed.empty() ? INT64_MAX : m_timed.begin()->first.first;
    int64_t ts = INT64_MAX;
    SecurityState* which = nullptr;
    for (auto& st : m_securities) {
      // The strict comparison gives securities due at the same moment their turn in scenario
      // order, which keeps runs repeatable.
      if (st->nextMs >= 0 && TicksOf(st->nextMs) < ts) {
        ts = TicksOf(st->nextMs);
        which = st.get();
      }
    }
    int64_t t = std::min({tf, tt, ts});
    if (t == INT64_MAX || t > ticks) break;
    m_now = std::max(m_now, t);
    if (tf == t) {
      const FaultSpec& f = m_scenario.faults[m_nextFault++];
      FireFault(f, t);
    } else if (tt == t) {
      auto it = m_timed.begin();
      // The action is moved out and its entry erased before the call, because the action may
      // itself add entries to m_timed.
      std::function<void()> fn = std::move(it->second);
      m_timed.erase(it);
      fn();
    } else {
      int64_t ms = which->nextMs;
      PublishSnapshot(*which, t);
      // The next time counts from the scheduled time, not from the clock, so a run that comes late
      // publishes the missed snapshots one after another.
      which->nextMs = NextSnapshotMs(*which, ms);
    }
  }
  m_now = std::max(m_now, ticks);
}

// The running number makes each key unique and keeps actions of the same tick in the order they
// were scheduled. With the time alone as key, emplace would drop the second action.
void SimExchange::Schedule(int64_t ticks, std::function<void()> fn) {
  m_timed.emplace(std::make_pair(ticks, m_timedSeq++), std::move(fn));
}

// Overlapping faults merge into one outage that lasts until the latest end. A 30 s fault at
// 10:00:00 and a 60 s fault at 10:00:10 give one OnFrontDown; the action at 10:00:30 finds
// m_frontUpAt still ahead and does nothing, and the one at 10:01:10 brings the front up.
void SimExchange::DisconnectFront(const FaultSpec& f, int64_t t) {
  int i = static_cast<int>(f.front);
  m_frontUpAt[i] = std::max(m_frontUpAt[i], t + f.durationMs * 10'000);
  if (!m_frontDown[i]) {
    m_frontDown[i] = true;
    m_sink->OnFrontDown(f.front, kDisconnectReason);
  }
  Front front = f.front;
  Schedule(t + f.durationMs * 10'000, [this, i, front] {
    if (m_frontDown[i] && m_now >= m_frontUpAt[i]) {
      m_frontDown[i] = false;
      m_sink->OnFrontUp(front);
    }
  });
}

// Faults of the same kind combine in two ways. Counts, report delays, limit modes and phase
// overrides replace what was set before, while stale feeds, doubled reports and disconnections
// keep the later of the two end times.
void SimExchange::FireFault(const FaultSpec& f, int64_t t) {
  switch (f.kind) {
    case FaultKind::kDisconnect:
      DisconnectFront(f, t);
      break;
    case FaultKind::kRefuseOrders:
      m_refuseOrders = f.count;
      m_refuseOrdersText = f.text;
      break;
    case FaultKind::kRefuseCancels:
      m_refuseCancels = f.count;
      m_refuseCancelsText = f.text;
      break;
    case FaultKind::kDelayReports:
      m_delayMs = f.delayMs;
      m_delayUntil = t + f.durationMs * 10'000;
      break;
    case FaultKind::kAbnormal:
      if (SecurityState* st = State(f.marketKey)) st->abnormalLeft = f.count;
      break;
    case FaultKind::kLimitUp:
    case FaultKind::kLimitDown:
      if (SecurityState* st = State(f.marketKey)) {
        st->limitMode = f.kind == FaultKind::kLimitUp ? 1 : -1;
        st->limitUntil = t + f.durationMs * 10'000;
      }
      break;
    case FaultKind::kRefuseLogin:
      m_refuseLogins = f.count;
      m_refuseLoginText = f.text;
      break;
    case FaultKind::kQueryError:
      // One fault is held per query name, so a later one replaces a fault that no query has used
      // up yet.
      m_queryFaults[f.query] = {QueryFault::kError, f.text};
      break;
    case FaultKind::kDropAnswer:
      m_queryFaults[f.query] = {QueryFault::kDrop, ""};
      break;
    case FaultKind::kPhase:
      if (SecurityState* st = State(f.marketKey)) {
        st->phaseOverride = f.phase;
        st->phaseUntil = t + f.durationMs * 10'000;
      }
      break;
    case FaultKind::kStale:
      if (SecurityState* st = State(f.marketKey)) st->staleUntil = std::max(st->staleUntil, t + f.durationMs * 10'000);
      break;
    case FaultKind::kDuplicateReports:
      m_duplicateUntil = std::max(m_duplicateUntil, t + f.durationMs * 10'000);
      break;
  }
}

// Takes the model's next book, bends it to the faults in force, lets resting orders trade against
// it and then publishes it. An auction time goes to RunAuction instead and does not step the
// model.
void SimExchange::PublishSnapshot(SecurityState& st, int64_t t) {
  const SecuritySpec& s = *st.spec;
  if (IsAuctionMatch(s, MsOfDay(t))) {
    RunAuction(st, t);
    return;
  }
  Book b = st.model->Step(MsOfDay(t));
  b.phase = PhaseAt(s.marketKey, t);
  // In a limit-up at 11.00 with tick 0.01, the bids run 11.00, 10.99, 10.98 and so on while the
  // asks are empty; limit-down is the mirror image.
  if (st.limitMode != 0 && t < st.limitUntil && s.upperLimit > 0) {
    // The security sits at its limit price: the book is one-sided.
    const bool up = st.limitMode > 0;
    const double limit = up ? s.upperLimit : s.lowerLimit;
    b.last = limit;
    for (int i = 0; i < kLevels; ++i) {
      double p = RoundToTick(up ? limit - i * s.tick : limit + i * s.tick, s.tick);
      // `depth` holds the bid levels first and the ask levels after them. The level at the limit
      // gets ten times its volume: depth 500 with lot 100 gives 5,000, and a depth below one lot
      // counts as one lot.
      int64_t v = (i == 0 ? 10 : 1) * std::max<int64_t>(s.depth[up ? i : kLevels + i], s.lot);
      if (up) {
        // Levels that would fall below the opposite limit are left empty instead of showing a
        // price that cannot be traded.
        b.bid[i] = p >= s.lowerLimit - 1e-9 ? p : 0;
        b.bidVol[i] = b.bid[i] > 0 ? v : 0;
        b.ask[i] = 0;
        b.askVol[i] = 0;
      } else {
        b.ask[i] = p <= s.upperLimit + 1e-9 ? p : 0;
        b.askVol[i] = b.ask[i] > 0 ? v : 0;
        b.bid[i] = 0;
        b.bidVol[i] = 0;
      }
    }
    b.high = std::max(b.high, limit);
    // A low of 0 means that no price has been seen yet; a plain minimum would keep it at 0.
    b.low = b.low <= 0 ? limit : std::min(b.low, limit);
  } else if (st.limitMode != 0) {
    // Reached at the first snapshot after the limit period, or at once for a security without
    // price limits.
    st.limitMode = 0;
  }
  // Counts snapshots, not time. Prices and volumes of all levels are wiped while last, high and
  // low stay, so resting orders find nothing to trade with in this snapshot.
  if (st.abnormalLeft > 0) {
    --st.abnormalLeft;
    for (int i = 0; i < kLevels; ++i) {
      b.bid[i] = b.ask[i] = 0;
      b.bidVol[i] = b.askVol[i] = 0;
    }
  }
  // Matching takes from this copy, so `b` keeps the full depth and that is what subscribers are
  // shown.
  st.working = b;
  st.hasPublished = true;
  MatchResting(st, t);
  // Read after MatchResting because its fills raise ownVolume and ownTurnover; read earlier, the
  // snapshot would miss them.
  b.volume = st.model->Current().volume + st.ownVolume;
  b.turnover = st.model->Current().turnover + st.ownTurnover;
  st.published = b;
  Deliver(st, t);
}

// `published` is already replaced when this runs, so Published and CurrentBook keep moving during
// a stale feed; only the call to the sink is held back.
void SimExchange::Deliver(SecurityState& st, int64_t t) {
  // A stale feed: the exchange goes on, its snapshots do not reach the subscribers.
  if (FeedStale(st.spec->marketKey, t)) return;
  m_sink->OnSnapshot(*st.spec, st.published, t);
}

// Matches the book's levels and the resting orders together at one price. When nothing trades, the
// book is still published, with its new phase.
void SimExchange::RunAuction(SecurityState& st, int64_t t) {
  const SecuritySpec& s = *st.spec;
  const bool opening = MsOfDay(t) == kOpenMatchMs;
  // The market's own interest is its latest book; the resting orders join it.
  Book b = st.hasPublished ? st.working : st.model->Current();
  std::vector<AuctionInterest> buys, sells;
  std::vector<SimOrder*> buyOrders, sellOrders;
  for (int i = 0; i < kLevels; ++i) {
    // Empty levels are entered with volume 0 instead of being skipped, so the first kLevels
    // entries are the market's on both sides. The fill at kLevels + i therefore belongs to
    // buyOrders[i] or sellOrders[i].
    buys.push_back({b.bid[i], b.bid[i] > 0 ? b.bidVol[i] : 0, 0});
    sells.push_back({b.ask[i], b.ask[i] > 0 ? b.askVol[i] : 0, 0});
  }
  for (SimOrder* o : st.resting) {
    if (!o->resting || o->Finished()) continue;
    AuctionInterest in{o->restPrice, o->Leaves(), o->seq};
    if (o->IsBuy()) {
      buys.push_back(in);
      buyOrders.push_back(o);
    } else {
      sells.push_back(in);
      sellOrders.push_back(o);
    }
  }
  // The previous close stands in until the security has a last price.
  const double reference = b.last > 0 ? b.last : s.preclose;
  AuctionResult r = RunCallAuction(buys, sells, reference);
  if (r.volume > 0) {
    for (int i = 0; i < kLevels; ++i) {
      b.bidVol[i] -= r.buyFilled[i];
      b.askVol[i] -= r.sellFilled[i];
    }
    for (size_t i = 0; i < buyOrders.size(); ++i) {
      if (r.buyFilled[kLevels + i] > 0) ApplyFill(*buyOrders[i], s, r.price, r.buyFilled[kLevels + i], t);
    }
    for (size_t i = 0; i < sellOrders.size(); ++i) {
      if (r.sellFilled[kLevels + i] > 0) ApplyFill(*sellOrders[i], s, r.price, r.sellFilled[kLevels + i], t);
    }
    st.resting.erase(std::remove_if(st.resting.begin(), st.resting.end(),
                                    [](SimOrder* o) { return !o->resting || o->Finished(); }),
                     st.resting.end());
    b.last = r.price;
    if (opening) b.open = r.price;
    b.high = std::max(b.high, r.price);
    b.low = b.low <= 0 ? r.price : std::min(b.low, r.price);
  }
  b.phase = opening ? kPhaseAuction : kPhaseClosed;
  b.volume = st.model->Current().volume + st.ownVolume;
  b.turnover = st.model->Current().turnover + st.ownTurnover;
  st.working = b;
  st.published = b;
  st.hasPublished = true;
  Deliver(st, t);
}

void SimExchange::MatchResting(SecurityState& st, int64_t t) {
  if (st.working.phase != kPhaseContinuous) return;
  std::vector<SimOrder*> list = st.resting;
  for (SimOrder* o : list) {
    if (!o->resting || o->Finished()) continue;
    Execute(*o, st, o->restPrice, kLevels, t);
  }
  st.resting.erase(std::remove_if(st.resting.begin(), st.resting.end(),
                                  [](SimOrder* o) { return !o->resting || o->Finished(); }),
                   st.resting.end());
}

void SimExchange::Execute(SimOrder& order, SecurityState& st, double limit, int levels, int64_t t) {
  // The fills are worked out in full before the first is booked, because ApplyFill changes what
  // Leaves() returns.
  std::vector<Fill> fills = TakeLiquidity(&st.working, order.IsBuy(), limit, order.Leaves(), levels);
  for (const Fill& f : fills) ApplyFill(order, *st.spec, f.price, f.volume, t);
}

double SimExchange::Commission(double amount) const {
  return std::max(m_scenario.fees.minCommission, amount * m_scenario.fees.commission);
}

// Commission is worked out on the order's whole turnover and only the increase is charged, so the
// minimum applies once per order. With rate 0.0003 and minimum 5, a first fill of 10,000 costs
// 5.00 and a second of 10,000 costs 1.00, since 20,000 gives 6.00. Must run before tradedAmount
// takes in the new fill.
double SimExchange::ChargeFillFee(SimOrder& order, double amount) const {
  const double commission = Cents(Commission(order.tradedAmount + amount));
  double fee = commission - order.commissionPaid;
  order.commissionPaid = commission;
  fee += amount * m_scenario.fees.transferFee;
  if (!order.IsBuy()) fee += amount * m_scenario.fees.stampTax;
  return Cents(fee);
}

void SimExchange::SettleFill(SimOrder& order, SimAccount& acc, const SecuritySpec& spec, double amount, double fee,
                             int64_t volume, int leavesBefore) {
  SimPosition& pos = acc.positions[spec.marketKey];
  // An empty key shows that operator[] has just created the entry, as on a first purchase.
  if (pos.marketKey.empty()) {
    pos.marketKey = spec.marketKey;
    pos.exchange = spec.exchange;
    pos.code = spec.code;
    pos.name = spec.name;
  }
  if (order.IsBuy()) {
    // The fill releases its share of the money the order froze.
    double release = leavesBefore > 0 ? order.frozenLeft * static_cast<double>(volume) / leavesBefore : order.frozenLeft;
    // With 10,010 frozen for 1,000 shares, a fill of 400 at 10.00 with fee 5 releases 4,004.
    // Available money changes by 4,004 - 4,000 - 5 = -1, and 6,006 stays frozen for the other 600.
    order.frozenLeft -= release;
    acc.frozen -= release;
    acc.available += release - amount - fee;
    pos.balance += volume;
    // `sellable` is left alone, so shares bought today cannot be sold today.
    pos.boughtToday += volume;
    // `cost` is money for the whole position, not a price per share. Purchases add their fee to
    // it, and sales take off the net proceeds.
    pos.cost += amount + fee;
  } else {
    // `sellable` already fell when the order was accepted, so only the balance and the frozen
    // shares change here. Side 'j' sells lent shares, which AcceptOrder took from `lending`, and
    // just brings in the money.
    if (order.side == '1') {
      pos.balance -= volume;
      pos.frozen -= volume;
      pos.soldToday += volume;
      pos.cost -= amount - fee;
    }
    acc.available += amount - fee;
  }
}

// Keeps a pointer to the order instead of a copy of its fields, so orders must live as long as the
// trades. The number is fixed here, which gives the report and later queries the same trade id.
void SimExchange::RecordTrade(const SimOrder& order, double price, int64_t volume, double fee, int64_t t) {
  const KeptTrade kept{&order, m_nextTradeId++, t, price, fee, static_cast<int>(volume)};
  m_accountTrades[order.accountId].push_back(kept);
  EmitTrade(TradeOf(kept), t);
}

// Builds the full record on demand from the kept trade and the order's identifying fields, which
// do not change after acceptance. Number 42 becomes the id "0000000042".
SimTrade SimExchange::TradeOf(const KeptTrade& kept) const {
  const SimOrder& order = *kept.order;
  SimTrade tr;
  tr.accountId = order.accountId;
  tr.credit = order.credit;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(kept.number));
  tr.tradeId = buf;
  tr.sysId = order.sysId;
  tr.frontId = order.frontId;
  tr.sessionId = order.sessionId;
  tr.orderRef = order.orderRef;
  tr.exchange = order.exchange;
  tr.code = order.code;
  tr.investor = order.investor;
  tr.shareholder = order.shareholder;
  tr.remark = order.remark;
  tr.side = order.side;
  tr.price = kept.price;
  tr.volume = kept.volume;
  tr.fee = kept.fee;
  tr.time = TimeText(kept.ticks);
  return tr;
}

// Books one fill in a fixed order: fee, order totals, account, status, then the order report
// followed by the trade report. `leavesBefore` is read before `traded` grows because SettleFill
// divides the frozen money by it.
void SimExchange::ApplyFill(SimOrder& order, const SecuritySpec& spec, double price, int64_t volume, int64_t t) {
  SimAccount& acc = m_accounts[order.accountId];
  SecurityState* st = State(spec.marketKey);
  const double amount = price * static_cast<double>(volume);
  const int leavesBefore = order.Leaves();
  const double fee = ChargeFillFee(order, amount);
  order.traded += static_cast<int>(volume);
  order.tradedAmount += amount;
  acc.fees += fee;
  SettleFill(order, acc, spec, amount, fee, volume, leavesBefore);
  if (st) {
    st->ownVolume += static_cast<double>(volume);
    st->ownTurnover += amount;
  }
  order.status = order.traded >= order.volume ? '4' : '3';
  order.statusText = StatusText(order.status);
  order.updateTime = TimeText(t);
  if (order.status == '4') {
    order.resting = false;
    // The last fill has already used up the frozen money or shares, so for a buy this clears just
    // a rounding remnant; it also marks the order as released.
    ReleaseOrder(order);
  }
  order.fundsAfter = acc.available;
  EmitOrder(order, t);
  RecordTrade(order, price, volume, fee, t);
}

// Gives back what the unfilled part still holds, and does so once thanks to the `released` flag. A
// sell of 1,000 cancelled after 300 were filled returns 700 to `sellable`; SettleFill has dealt
// with the 300.
void SimExchange::ReleaseOrder(SimOrder& order) {
  if (order.released) return;
  order.released = true;
  SimAccount& acc = m_accounts[order.accountId];
  if (order.IsBuy()) {
    acc.available += order.frozenLeft;
    acc.frozen -= order.frozenLeft;
    order.frozenLeft = 0;
    // Adding and subtracting doubles leaves tiny remainders, which would otherwise show as frozen
    // money.
    if (std::fabs(acc.frozen) < 1e-6) acc.frozen = 0;
  } else if (order.side == '1') {
    SimPosition& pos = acc.positions[order.marketKey];
    pos.sellable += order.Leaves();
    pos.frozen -= order.Leaves();
  } else {
    acc.lending[order.marketKey] += order.Leaves();
  }
  order.fundsAfter = acc.available;
}

// The common end of cancelled ('5', '6') and refused ('7') orders. The release comes before the
// report so that fundsAfter in the report includes the returned money. The order is not taken out
// of the security's resting list here.
void SimExchange::EndOrder(SimOrder& order, char status, const std::string& text, int64_t t) {
  order.resting = false;
  order.status = status;
  order.statusText = text.empty() ? StatusText(status) : text;
  order.updateTime = TimeText(t);
  if (status == '5' || status == '6') order.cancelTime = TimeText(t);
  ReleaseOrder(order);
  EmitOrder(order, t);
}

void SimExchange::Emit(int64_t ticks, std::function<void()> deliver) {
  if (ticks < m_duplicateUntil) {
    // The counter sends the report twice.
    deliver = [once = std::move(deliver)] {
      once();
      once();
    };
  }
  int64_t due = ticks;
  if (ticks < m_delayUntil) due = ticks + m_delayMs * 10'000;
  due = std::max(due, m_lastReportDue);
  m_lastReportDue = due;
  if (due <= ticks) {
    deliver();
  } else {
    Schedule(due, std::move(deliver));
  }
}

void SimExchange::EmitOrder(const SimOrder& order, int64_t ticks) {
  // The copy fixes the order as it is now; a delayed report would otherwise show fills that came
  // later.
  SimOrder copy = order;
  Emit(ticks, [this, copy] { m_sink->OnOrderReport(copy); });
}

void SimExchange::EmitTrade(const SimTrade& trade, int64_t ticks) {
  Emit(ticks, [this, trade] { m_sink->OnTradeReport(trade); });
}

// The password is checked before the kind of account, so the hint about the right front is given
// only to a caller with a matching password.
Status SimExchange::CheckLogin(const std::string& accountId, const std::string& password, bool credit) const {
  auto it = m_accounts.find(accountId);
  // The same answer for an unknown account and a wrong password.
  if (it == m_accounts.end() || !ConstantTimeEquals(password, it->second.spec.password)) {
    return {kErrLogin, "客户号或密码错误"};
  }
  if (it->second.spec.credit != credit) {
    return {kErrWrongFront, credit ? "该账户不是信用账户" : "信用账户请登录融资融券交易"};
  }
  return {};
}

bool SimExchange::FrontUp(Front front) const { return !m_frontDown[static_cast<int>(front)]; }

Status SimExchange::TakeLoginFault() {
  if (m_refuseLogins <= 0) return {};
  --m_refuseLogins;
  return {kErrLogin, m_refuseLoginText};
}

// A query fault works once: reading it removes it. `text` may be null.
SimExchange::QueryFault SimExchange::TakeQueryFault(const std::string& query, std::string* text) {
  auto it = m_queryFaults.find(query);
  if (it == m_queryFaults.end()) return QueryFault::kNone;
  QueryFault kind = it->second.first;
  if (text) *text = it->second.second;
  m_queryFaults.erase(it);
  return kind;
}

// A refusal by the counter comes back as an error status and leaves no order behind. A refusal by
// the exchange returns success and arrives as an order report with status '7'.
Status SimExchange::PlaceOrder(const OrderRequest& req, int64_t now) {
  // The sink is told before any check, because refused requests can change the day as well, for
  // example by using up a refusal fault. A replay needs them all.
  m_sink->OnOrderRequest(req, m_ranUntil, now);
  m_now = std::max(m_now, now);
  auto ait = m_accounts.find(req.accountId);
  if (ait == m_accounts.end()) return {kErrNotLoggedIn, "未登录"};
  SimAccount& acc = ait->second;
  if (m_refuseOrders > 0) {
    --m_refuseOrders;
    return {kErrRefusedByFault, m_refuseOrdersText};
  }
  // A reference has to be unique within its account, front and session; another session may use
  // the same number.
  if (FindOrder(req.accountId, req.frontId, req.sessionId, req.orderRef)) return {kErrDuplicateRef, "报单引用重复"};
  const SecuritySpec* spec = m_scenario.FindSecurity(req.exchange, req.code);
  if (!spec) return {kErrUnknownSecurity, "证券代码不存在"};
  double freeze = 0;
  if (Status refused = CounterRefusal(req, acc, *spec, &freeze); !refused.ok()) return refused;

  SimOrder& o = AcceptOrder(req, acc, *spec, freeze, now);
  SecurityState* st = State(spec->marketKey);
  const char phase = PhaseAt(spec->marketKey, now);
  if (std::string reject = ExchangeRefusal(req, *spec, *st, phase, now); !reject.empty()) {
    EndOrder(o, '7', reject, now);
    return {};
  }
  // The accepted report goes out before matching, so it precedes the reports of any fills.
  o.status = '2';
  o.statusText = StatusText('2');
  EmitOrder(o, now);

  if (req.priceKind == '4') {
    // After-hours fixed price: the whole volume at the closing price.
    ApplyFill(o, *spec, CurrentBook(spec->marketKey).last, o.Leaves(), now);
    return {};
  }
  if (req.priceKind == '2') {
    // Outside continuous trading, or before the first snapshot, the order rests untouched and
    // waits for an auction or a later snapshot.
    if (phase == kPhaseContinuous && st->hasPublished) Execute(o, *st, req.price, kLevels, now);
    if (!o.Finished()) RestOrder(o, *st, req.price);
    return {};
  }
  MatchMarketOrder(o, req, *spec, *st, now);
  return {};
}

// The counter's checks, in the order the counter makes them; `freeze` gets the funds a buy
// freezes.
Status SimExchange::CounterRefusal(const OrderRequest& req, SimAccount& acc, const SecuritySpec& spec, double* freeze) {
  const bool creditSide = req.side == 'i' || req.side == 'j';
  // Sides 'i' and 'j' are open to credit accounts only.
  if ((req.side != '0' && req.side != '1' && !creditSide) || (creditSide && !acc.spec.credit)) {
    return {kErrSide, "买卖方向错误"};
  }
  bool holderOk = false;
  for (const auto& [ex, holder] : acc.spec.shareholders) {
    if (ex == req.exchange && holder == req.shareholder) holderOk = true;
  }
  if (!holderOk) return {kErrShareholder, "股东账号不存在"};
  if (req.volume <= 0) return {kErrVolume, "委托数量错误"};
  // Every kind except '2' counts as a market order here, including the fixed-price kind '4', so
  // the price checks below skip it.
  const bool market = req.priceKind != '2';
  const bool buy = req.side == '0' || req.side == 'i';
  if (!market) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    if (!(req.price > 0) || !std::isfinite(req.price)) return {kErrPrice, "委托价格错误"};
    double step = StepAt(spec, m_scenario.priceSteps, req.price, true);
    if (std::fabs(RoundToTick(req.price, step) - req.price) > kPriceEpsilon) {
      return {kErrPrice, "委托价格不是最小价格变动单位的整数倍"};
    }
  }
  const int maximum = market ? spec.maxMarket : buy ? spec.maxLimitBuy : spec.maxLimitSell;
  if (req.volume > maximum) return {kErrAboveMaximum, "委托数量超过单笔最大委托数量"};
  const SimPosition* pos = nullptr;
  if (auto pit = acc.positions.find(spec.marketKey); pit != acc.positions.end()) pos = &pit->second;
  const int64_t sellable = pos ? pos->sellable : 0;
  if (std::string lotText = VolumeRefusal(spec, buy || req.side == 'j', req.volume, sellable); !lotText.empty()) {
    return {kErrLot, lotText};
  }
  if (buy) {
    double freezePrice = req.price;
    // A market buy without a price freezes money at the highest price it could pay, or at 1.2
    // times the last price where there is no limit. With last 10.00, 100 shares, minimum
    // commission 5 and no transfer fee, that is 1,200 + 5 = 1,205.
    if (market && !(req.price > 0)) {
      freezePrice = spec.upperLimit > 0 ? spec.upperLimit : CurrentBook(spec.marketKey).last * 1.2;
    }
    const double need = freezePrice * req.volume;
    *freeze = Cents(Commission(need) + need * (1 + m_scenario.fees.transferFee));
    // Side 'i' may spend beyond the available money up to the credit limit. Freezing then drives
    // `available` below zero, and this is how earlier orders use up the limit.
    const double room = acc.available + (req.side == 'i' ? acc.spec.creditLimit : 0);
    if (*freeze > room + 1e-9) return {kErrFunds, "可用资金不足"};
  } else if (req.side == '1') {
    if (req.volume > sellable) return {kErrShares, "可卖数量不足"};
  } else {
    if (req.volume > acc.lending[spec.marketKey]) return {kErrShares, "可融券卖出数量不足"};
  }
  return {};
}

// Accepted by the counter: the order is numbered, recorded and its funds or shares frozen.
SimOrder& SimExchange::AcceptOrder(const OrderRequest& req, SimAccount& acc, const SecuritySpec& spec, double freeze,
                                   int64_t now) {
  // Each order has its own heap object, so the pointers in the indexes, resting lists and kept
  // trades stay valid while m_orders grows.
  auto owned = std::make_unique<SimOrder>();
  SimOrder& o = *owned;
  m_orders.push_back(std::move(owned));
  o.seq = ++m_orderSeq;
  o.accountId = req.accountId;
  o.credit = req.credit;
  o.frontId = req.frontId;
  o.sessionId = req.sessionId;
  o.orderRef = req.orderRef;
  // Together with the id index and the account's list below, this makes the order reachable by
  // reference, by id and by account. PlaceOrder has already ruled out a duplicate key.
  m_orderIndex.emplace(OrderIndexKey{req.accountId, req.frontId, req.sessionId, req.orderRef}, &o);
  o.requestId = req.requestId;
  o.exchange = spec.exchange;
  o.code = spec.code;
  o.marketKey = spec.marketKey;
  o.investor = req.investor;
  o.shareholder = req.shareholder;
  o.side = req.side;
  o.priceKind = req.priceKind;
  o.timeCond = req.timeCond;
  o.volCond = req.volCond;
  o.price = req.price;
  o.volume = req.volume;
  o.remark = req.remark;
  o.userInt = req.userInt;
  o.insertTime = TimeText(now);
  o.updateTime = o.insertTime;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(m_nextSysId++));
  o.sysId = buf;
  m_ordersBySysId.emplace(o.sysId, &o);
  m_accountOrders[o.accountId].push_back(&o);
  acc.maxOrderRef = std::max(acc.maxOrderRef, req.orderRef);
  if (req.side == '0' || req.side == 'i') {
    o.frozenLeft = freeze;
    acc.available -= freeze;
    acc.frozen += freeze;
  } else if (req.side == '1') {
    // The counter's checks found the position (its sellable volume covers the order).
    SimPosition& pos = acc.positions.find(spec.marketKey)->second;
    pos.sellable -= req.volume;
    pos.frozen += req.volume;
  } else {
    acc.lending[spec.marketKey] -= req.volume;
  }
  o.fundsAfter = acc.available;
  return o;
}

// The exchange's checks of an accepted order: the text of the refusal, empty when it goes on.
std::string SimExchange::ExchangeRefusal(const OrderRequest& req, const SecuritySpec& spec, const SecurityState& st,
                                         char phase, int64_t now) const {
  // The first matching reason wins, and kind '4' is tested by time alone.
  const bool market = req.priceKind != '2';
  const int64_t ms = MsOfDay(now);
  std::string reject;
  if (req.priceKind == '4') {
    if (ms < kAfterHoursOpen || ms >= kAfterHoursClose) reject = "盘后定价交易不在交易时间内";
  } else if (phase != kPhaseAuction && phase != kPhaseContinuous && phase != kPhaseBreak && phase != kPhaseClosingAuction) {
    reject = "当前时段不能委托";
  } else if (market && phase != kPhaseContinuous) {
    reject = "市价委托只能在连续竞价阶段";
  } else if (!market && spec.upperLimit > 0 &&
             (req.price > spec.upperLimit + kPriceEpsilon || req.price < spec.lowerLimit - kPriceEpsilon)) {
    reject = "委托价格超出涨跌停价格";
  } else if (market && std::string("5631").find(req.priceKind) == std::string::npos) {
    // The listed kinds are the cases of MatchMarketOrder; a kind added there must be added here
    // too, or it is refused before it gets that far.
    reject = "不支持的委托类型";
  }
  if (reject.empty() && !market && phase == kPhaseContinuous) {
    // Limit orders in continuous trading stay inside the price cage around the book.
    const bool buy = req.side == '0' || req.side == 'i';
    // Uses the working book once there is one, so the cage follows what earlier orders have left.
    reject = CageRefusal(spec, st.hasPublished ? st.working : CurrentBook(spec.marketKey), buy, req.price);
  }
  return reject;
}

// `price` can differ from the order's own price: a market order rests at the price it traded at or
// at the best price it found.
void SimExchange::RestOrder(SimOrder& o, SecurityState& st, double price) {
  o.resting = true;
  o.restPrice = price;
  st.resting.push_back(&o);
}

// Status '5' means cancelled after part was filled, '6' cancelled with nothing filled. A finished
// order is left as it is.
void SimExchange::CancelUnfilled(SimOrder& o, int64_t now) {
  if (!o.Finished()) EndOrder(o, o.traded > 0 ? '5' : '6', "", now);
}

// A market order in continuous trading, by its kind.
void SimExchange::MatchMarketOrder(SimOrder& o, const OrderRequest& req, const SecuritySpec& spec, SecurityState& st,
                                   int64_t now) {
  const bool buy = req.side == '0' || req.side == 'i';
  // A price on a market order acts as its protection limit; 0 is passed on when the request has
  // none.
  const double protect = req.price > 0 ? req.price : 0;
  switch (req.priceKind) {
    case '5': {  // best five levels; the rest cancelled (511) or left at the last fill price (531)
      double lastFill = 0;
      std::vector<Fill> fills = TakeLiquidity(&st.working, buy, protect, o.Leaves(), kLevels);
      for (const Fill& f : fills) {
        ApplyFill(o, spec, f.price, f.volume, now);
        lastFill = f.price;
      }
      if (!o.Finished()) {
        // With five ask levels of 100 from 10.00 to 10.04, a buy of 800 without a protection price
        // fills 500. The other 300 rest at 10.04 for time condition '3' and are cancelled
        // otherwise, as they also are when nothing was filled.
        if (req.timeCond == '3' && lastFill > 0) RestOrder(o, st, lastFill);
        else CancelUnfilled(o, now);
      }
      break;
    }
    case '6': {  // own best: waits at the best price of its own side
      double p = buy ? st.working.bid[0] : st.working.ask[0];
      if (p <= 0) {
        CancelUnfilled(o, now);
      } else {
        Execute(o, st, p, kLevels, now);
        if (!o.Finished()) RestOrder(o, st, p);
      }
      break;
    }
    case '3': {  // counterparty best: takes the opposite best level, the rest waits at its price
      double p = buy ? st.working.ask[0] : st.working.bid[0];
      if (p <= 0) {
        CancelUnfilled(o, now);
      } else {
        // Just one level is taken: with 300 offered at 10.00, a buy of 500 fills 300 and the other
        // 200 wait at 10.00.
        Execute(o, st, p, 1, now);
        if (!o.Finished()) RestOrder(o, st, p);
      }
      break;
    }
    case '1': {
      // The volume is checked before anything is taken, because Execute reduces the working book
      // and books its fills for good.
      if (req.volCond == '3' && AvailableVolume(st.working, buy, protect, kLevels) < o.Leaves()) {
        CancelUnfilled(o, now);  // fill or kill: not enough in the book
        break;
      }
      Execute(o, st, protect, kLevels, now);
      CancelUnfilled(o, now);
      break;
    }
  }
}

// Looks the order up by the broker's id when the request has one, otherwise by front, session and
// reference. As in PlaceOrder, the sink hears of the request first, since it may use up a refusal
// fault.
Status SimExchange::CancelOrder(const CancelRequest& req, int64_t now) {
  m_sink->OnCancelRequest(req, m_ranUntil, now);
  m_now = std::max(m_now, now);
  if (m_refuseCancels > 0) {
    --m_refuseCancels;
    return {kErrRefusedByFault, m_refuseCancelsText};
  }
  SimOrder* found = nullptr;
  if (req.sysId.empty()) {
    found = FindOrder(req.accountId, req.frontId, req.sessionId, req.orderRef);
  } else if (auto it = m_ordersBySysId.find(req.sysId);
             it != m_ordersBySysId.end() && it->second->accountId == req.accountId) {
    found = it->second;
  }
  if (!found) return {kErrOrderNotFound, "撤单失败:委托不存在"};
  if (found->Finished()) return {kErrOrderFinished, "撤单失败:委托已成交或已撤单"};
  if (const SecurityState* st = State(found->marketKey)) {
    if (std::string text = CancelWindowRefusal(*st->spec, MsOfDay(now)); !text.empty()) return {kErrCancelWindow, text};
  }
  EndOrder(*found, found->traded > 0 ? '5' : '6', "", now);
  if (SecurityState* st = State(found->marketKey)) {
    // Taken out by hand because the next sweep comes only with the next match.
    st->resting.erase(std::remove(st->resting.begin(), st->resting.end(), found), st->resting.end());
  }
  return {};
}

SimOrder* SimExchange::FindOrder(const std::string& accountId, int frontId, int sessionId, int orderRef) {
  auto it = m_orderIndex.find(OrderIndexKey{accountId, frontId, sessionId, orderRef});
  return it == m_orderIndex.end() ? nullptr : it->second;
}

// Has no time parameter and reports m_now to the sink, so the day must have been brought up to the
// clock first.
Status SimExchange::Transfer(const std::string& accountId, char kind, double amount) {
  m_sink->OnTransferRequest(accountId, kind, amount, m_ranUntil, m_now);
  auto it = m_accounts.find(accountId);
  if (it == m_accounts.end()) return {kErrNotLoggedIn, "未登录"};
  SimAccount& acc = it->second;
  if (!(amount > 0) || !std::isfinite(amount)) return {kErrTransfer, "转账金额错误"};
  double* from = nullptr;
  double* to = nullptr;
  // '7' and '6' move money in from the bank and back out, '2' and '3' do the same with the `fast`
  // balance. Both inward kinds count as deposits and both outward kinds as withdrawals.
  switch (kind) {
    case '7': from = &acc.bank, to = &acc.available; break;
    case '6': from = &acc.available, to = &acc.bank; break;
    case '2': from = &acc.fast, to = &acc.available; break;
    case '3': from = &acc.available, to = &acc.fast; break;
    default: return {kErrTransfer, "转账方向错误"};
  }
  if (*from + 1e-9 < amount) return {kErrTransfer, "可转余额不足"};
  *from -= amount;
  *to += amount;
  if (kind == '7' || kind == '2') acc.deposited += amount;
  else acc.withdrawn += amount;
  return {};
}

// An unknown account or security gives 0, as does a buy for which no price can be found.
int SimExchange::MaxOrderVolume(const std::string& accountId, char exchange, const std::string& code, char side,
                                double price) const {
  const SimAccount* acc = Account(accountId);
  const SecuritySpec* spec = m_scenario.FindSecurity(exchange, code);
  if (!acc || !spec) return 0;
  int64_t v = 0;
  if (side == '0' || side == 'i') {
    double p = price > 0 ? price : CurrentBook(spec->marketKey).last;
    if (p <= 0) return 0;
    double room = acc->available + (side == 'i' ? acc->spec.creditLimit : 0);
    // The funds must cover the amount, the transfer fee and the commission (at least its minimum).
    double byRate = room / (p * (1 + m_scenario.fees.commission + m_scenario.fees.transferFee));
    // The smaller of the two bounds holds, since commission is the larger of rate and minimum.
    // With 10,000 available, price 10, rate 0.0003, minimum 5 and no transfer fee, they are 999.7
    // and 999.5; that gives 999 shares, cut to 900 with a lot of 100.
    double byMin = (room - m_scenario.fees.minCommission) / (p * (1 + m_scenario.fees.transferFee));
    v = static_cast<int64_t>(std::floor(std::max(0.0, std::min(byRate, byMin)) + 1e-9));
    v = std::min<int64_t>(v, spec->maxLimitBuy);
    v = v / spec->lot * spec->lot;
    if (spec->minimumOrder > 0 && v < spec->minimumOrder) v = 0;
  } else if (side == '1') {
    auto it = acc->positions.find(spec->marketKey);
    // Ordinary sales are not rounded to lots, so an odd remainder still counts; sales of lent
    // shares below are rounded.
    v = it == acc->positions.end() ? 0 : std::min<int64_t>(it->second.sellable, spec->maxLimitSell);
  } else if (side == 'j') {
    auto it = acc->lending.find(spec->marketKey);
    v = it == acc->lending.end() ? 0 : std::min<int64_t>(it->second, spec->maxLimitSell) / spec->lot * spec->lot;
  }
  return static_cast<int>(std::max<int64_t>(v, 0));
}

SimAccount* SimExchange::Account(const std::string& accountId) {
  auto it = m_accounts.find(accountId);
  return it == m_accounts.end() ? nullptr : &it->second;
}

const SimAccount* SimExchange::Account(const std::string& accountId) const {
  auto it = m_accounts.find(accountId);
  return it == m_accounts.end() ? nullptr : &it->second;
}

// The pointers show the live orders, whose status and totals go on changing; Trades returns
// finished copies instead.
std::vector<const SimOrder*> SimExchange::Orders(const std::string& accountId) const {
  auto it = m_accountOrders.find(accountId);
  return it == m_accountOrders.end() ? std::vector<const SimOrder*>{} : it->second;
}

std::vector<SimTrade> SimExchange::Trades(const std::string& accountId) const {
  auto it = m_accountTrades.find(accountId);
  if (it == m_accountTrades.end()) return {};
  std::vector<SimTrade> trades;
  trades.reserve(it->second.size());
  for (const KeptTrade& kept : it->second) trades.push_back(TradeOf(kept));
  return trades;
}

// Null before the first snapshot. The book behind the pointer is overwritten by the next one, so a
// caller that keeps it must copy it.
const Book* SimExchange::Published(const std::string& marketKey) const {
  const SecurityState* st = State(marketKey);
  return st && st->hasPublished ? &st->published : nullptr;
}

// Before the first snapshot it falls back to the model's starting book, with the phase worked out
// for the current time.
Book SimExchange::CurrentBook(const std::string& marketKey) const {
  const SecurityState* st = State(marketKey);
  if (!st) return {};
  if (st->hasPublished) return st->published;
  Book b = st->model->Current();
  b.phase = PhaseAt(marketKey, m_now);
  return b;
}

double SimExchange::MarketValue(const std::string& accountId) const {
  const SimAccount* acc = Account(accountId);
  if (!acc) return 0;
  double v = 0;
  // `balance` still includes shares frozen by open sell orders, so placing a sell does not lower
  // the market value.
  for (const auto& [key, pos] : acc->positions) v += static_cast<double>(pos.balance) * CurrentBook(key).last;
  return v;
}

}  // namespace twap::sim
