// The desk's commands and start checks: start (with what the strategy did earlier today and
// whether the account covers it), stop, the emergency stop, one-key and the finish of completed runs.
#include "engine/desk.h"

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "engine/decision_trace.h"
#include "engine/desk_text.h"
#include "engine/execution_figures.h"
#include "engine/pacing.h"
#include "gateway/position_monitor.h"
#include "gateway/store.h"
#include "gateway/store_keys.h"
#include "gateway/window_messages.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace twap {

using namespace desk_text;

namespace {

// A start that resumes a pause keeps its own figures; every other one looks at the broker's books.
bool LooksAtEarlierExecutions(int state) { return state != kStatePaused && state != kStateAutoPaused; }

// Shared by the start and by NoteEarlierExecutions, so that the figures shown beforehand and the
// ones a start decides on come from the same inputs. The slices go in as a copy, so their lock is
// not held during the search.
EarlierExecutions FindEarlierExecutionsOf(const Strategy& s, std::vector<OrderRecord> dayOrders,
                                          const ChildOrderRecord& record) {
  return FindEarlierExecutions(s.m_strategyId, s.m_code, s.m_direction, s.CopySlices(), dayOrders,
                               record.SlicesOf(s.m_strategyId));
}

}  // namespace

// Ids that are not in the list and strategies already running are passed over without a message. A
// strategy whose start is refused is not counted, but the others still get their turn.
int Desk::StartStrategies(const std::vector<int32_t>& ids) {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  bool credit = m_services.CreditMode();
  int started = 0;
  // A pass of its own, so that every code is subscribed before the first start check looks for a
  // latest price.
  for (int32_t id : ids) {
    auto s = m_strategies.Find(id);
    if (s) m_services.SubscribeQuote(s->m_code);
  }
  std::vector<std::shared_ptr<Strategy>> changed;
  for (int32_t id : ids) {
    auto s = m_strategies.Find(id);
    if (!s || s->m_state.load() == kStateRunning) continue;
    SecurityRecord rec{};
    // A code missing from the securities keeps the price step it had.
    if (m_services.FindSecurity(CodeKeyOfStrategyCode(s->m_code), credit, &rec)) s->m_tickSize = rec.m_priceTick;
    // Cleared before the start because FinishCompleted picks its end test by this mark: left set,
    // the run would end by volume and not by the end of its last slice.
    s->m_oneKey = false;
    // Noted before the start is tried: a refused start has still changed the price step, the
    // one-key mark and perhaps the earlier figures, and the windows see these only once published.
    changed.push_back(s);
    if (StartWithEarlierExecutions(s)) {
      ++started;
      EnsureDispatchRunning();
    }
  }
  PublishPictures(changed);
  ReserveOrderRoom(started);
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
  return started;
}

// Both ways through check the account before Start, so a declined shortfall leaves the strategy
// unstarted. The volume checked is what is still to be sent, not always the total.
bool Desk::StartWithEarlierExecutions(const std::shared_ptr<Strategy>& s) {
  if (!LooksAtEarlierExecutions(s->m_state.load())) {
    // A resume still has to trade what its run has neither traded nor left working.
    const int64_t working = s->m_ledger.InFlight();
    // With a total of 10000, 4000 traded and 1000 still working, the account has to cover 5000.
    if (!AccountCoversStart(*s, s->TotalVolume() - s->m_tradedVolume.load() - working)) return false;
    return Start(s, Handle(), Env());
  }
  const EarlierExecutions found = FindEarlierExecutionsOf(*s, m_services.DayOrders(), m_childOrders);
  // Stored before any question is asked, so the views get these figures even when the start is
  // then declined.
  s->m_earlierTradedVolume = found.tradedVolume;
  s->m_earlierOrders = found.orders;
  if (!found.Any()) return AccountCoversStart(*s, s->TotalVolume()) && Start(s, Handle(), Env());
  const bool resume = !m_askContinue || m_askContinue(*s, found);
  LogStamped(StrategyTag(*s) +
             StrFormat(LoadText(kTextEarlierExecutionsFound).c_str(), found.orders,
                       static_cast<long long>(found.tradedVolume), found.tradedAmount,
                       static_cast<int>(found.working.size()), static_cast<long long>(found.WorkingVolume())) +
             LoadText(resume ? kTextEarlierContinued : kTextEarlierStartedAfresh));
  if (resume && found.byInsertTime > 0) {
    LogStamped(StrategyTag(*s) + StrFormat(",%d笔委托在委托记录中没有时间片,按委托时间归入时间片", found.byInsertTime));
  }
  // Working orders count as done when continuing, since they may still trade. With a total of
  // 10000, 3000 traded and 2000 working, continuing checks 5000 and starting afresh checks the
  // full 10000.
  const int64_t toTrade = s->TotalVolume() - (resume ? found.tradedVolume + found.WorkingVolume() : 0);
  if (!AccountCoversStart(*s, toTrade)) return false;
  // A null pointer tells Start to begin afresh. Otherwise it points to a local of this function,
  // which lives only until the return.
  return Start(s, Handle(), Env(), resume ? &found : nullptr);
}

bool Desk::AccountCoversStart(const Strategy& s, int64_t volumeToTrade) {
  StartNeeds needs;
  needs.direction = s.m_direction;
  needs.volume = volumeToTrade;
  const std::string codeKey = CodeKeyOfStrategyCode(s.m_code);
  QuoteSnapshot quote{};
  // The live quote is copied through the services and the check works on the copy. A missing quote
  // or security is handed on as null, not as a zeroed record that would look like a real one.
  const QuoteSnapshot* live = m_services.FindQuote(codeKey);
  if (live != nullptr) quote = m_services.CopyQuote(live);
  SecurityRecord security{};
  const bool known = m_services.FindSecurity(codeKey, m_services.CreditMode(), &security);
  needs.latestPrice = StartCheckPrice(live != nullptr ? &quote : nullptr, known ? &security : nullptr);
  // Only the figure the direction needs is fetched: funds for a buy ('0'), shares for a sell
  // ('1'). For another direction both keep their defaults.
  if (needs.direction == '0') needs.availableFunds = m_services.AvailableFunds();
  if (needs.direction == '1') needs.sellableShares = m_services.SellableShares(s.m_code);
  const std::string shortfall = StartShortfall(needs);
  if (shortfall.empty()) return true;
  const bool start = !m_askShortfall || m_askShortfall(s, shortfall);
  LogStamped(StrategyTag(s) + "," + shortfall + LoadText(start ? kTextStartedAnyway : kTextStartCancelled));
  return start;
}

bool Desk::OpenChildOrderRecord(const std::string& path) {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  // The record is opened for the local calendar day of the installed clock, so a virtual clock
  // gets the record of its own day.
  const bool open = m_childOrders.Open(path, FormatLocal(NowTicks(), "%Y%m%d"));
  if (!open) LogStamped(",委托记录" + path + "无法写入,重启后按委托时间归入时间片");
  return open;
}

void Desk::NoteEarlierExecutions() {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  // Fetched once, so every strategy is measured against the same list of orders.
  const std::vector<OrderRecord> dayOrders = m_services.DayOrders();
  // The day's orders count against the account's daily limit of orders and cancels.
  m_rateGuard.CountAtLeast(static_cast<int64_t>(dayOrders.size()));
  for (const auto& s : m_strategies.All()) {
    // Running and paused strategies are left alone, as their figures belong to a run that is under
    // way or may be resumed.
    if (s->m_state.load() == kStateRunning || !LooksAtEarlierExecutions(s->m_state.load())) continue;
    const EarlierExecutions found = FindEarlierExecutionsOf(*s, dayOrders, m_childOrders);
    s->m_earlierTradedVolume = found.tradedVolume;
    s->m_earlierOrders = found.orders;
    s->PublishPicture();
  }
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

// The code is handed to Stop whatever state the strategy is in; unknown ids are ignored.
void Desk::StopStrategies(const std::vector<int32_t>& ids, int code) {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  for (int32_t id : ids) {
    if (auto s = m_strategies.Find(id)) {
      Stop(*s, code, Env());
      s->PublishPicture();
    }
  }
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

void Desk::EmergencyStop() {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  for (const auto& s : m_strategies.All()) {
    if (s->m_state.load() != kStateRunning) continue;
    Stop(*s, kStateManualStop, Env());
    s->PublishPicture();
  }
  // Set before the kick, so that a dispatch step brought about by the kick already finds the flag.
  m_dispatchStopped = true;
  KickDispatch();
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

void Desk::FinishCompleted() {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  bool changed = false;
  int64_t now = NowTicks();
  for (const auto& s : m_strategies.All()) {
    if (s->m_state.load() != kStateRunning) continue;
    // The time test is strict: at the very tick the last slice ends the strategy still runs, and a
    // later refresh finishes it. A one-key run has no time limit here and goes on until its volume
    // is reached.
    bool done = s->m_oneKey ? s->m_tradedVolume.load() >= s->TotalVolume() : now > s->m_lastSliceEnd.load();
    if (done) {
      Stop(*s, kStateFinished, Env());
      s->PublishPicture();
      changed = true;
    }
  }
  if (changed && m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
}

bool Desk::EndFinishedOneKey(int32_t strategyId) {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  StrategyPtr s = m_strategies.Find(strategyId);
  if (!s || !s->m_oneKey.load() || s->m_state.load() != kStateFinished) return false;
  const int64_t total = s->TotalVolume();
  // Without the test for a positive total, a strategy with no volume would pass as complete, since
  // 0 traded is not less than 0.
  if (total <= 0 || s->m_tradedVolume.load() < total) return false;
  s->m_oneKey = false;
  s->PublishPicture();
  return true;
}

// The checks run from the lot rule to the remaining volume to the largest order, and the first
// that fails shows its box and ends the preparation. Settings are written only after all have
// passed, so a refused strategy keeps its old ones.
bool Desk::PrepareOneKey(Strategy& s, const OneKeySettings& st, bool credit) {
  SecurityRecord rec{};
  bool found = m_services.FindSecurity(CodeKeyOfStrategyCode(s.m_code), credit, &rec);
  // These defaults stand when the security is not found: lots of 100 and the general maximum.
  int32_t lot = 100;
  bool star = false;
  int32_t max = kDefaultMaxOrderVolume;
  char lastDirection = 0;
  {
    // Held only for this read, so that no lock is kept while a message box waits for the user.
    std::shared_lock<std::shared_mutex> lock(s.m_sliceLock);
    if (!s.m_slices.empty()) lastDirection = s.m_slices.back().direction;
  }
  if (found) {
    s.m_tickSize = rec.m_priceTick;
    if (rec.m_lot > 0) lot = rec.m_lot;
    star = rec.m_productKind == 'i';
    // A market order has one limit for both directions; a limit order takes the one for the last
    // slice's direction.
    int32_t v = st.priceType == kPriceNameMarket ? rec.m_maxMarketVolume
                : IsBuyDirection(lastDirection)  ? rec.m_maxLimitBuyVolume
                                                 : rec.m_maxLimitSellVolume;
    // The security's own limit can lower the default maximum but never raise it; zero or less
    // counts as no limit given.
    max = v <= 0 ? kDefaultMaxOrderVolume : std::min(v, kDefaultMaxOrderVolume);
  }
  int v = st.orderVolume;
  int64_t remaining = s.TotalVolume() - s.m_tradedVolume.load();
  // Here only the minimum of 200 applies, not the lot: 201 passes, while an ordinary security with
  // lots of 100 refuses 250 because 50 is left over.
  if (star && v < 200) {
    ShowMessageBox(StrFormat(LoadText(kTextCellStarUnder200Shares).c_str(), s.m_code.c_str()));
    return false;
  }
  // Zero needs its own test, as it is a multiple of every lot.
  if (!star && (v <= 0 || v % lot != 0)) {
    ShowMessageBox(StrFormat(LoadText(kTextCellNotMultipleOf).c_str(), s.m_code.c_str(), lot));
    return false;
  }
  if (v > remaining) {
    ShowMessageBox(StrFormat(LoadText(kTextCellSingleOverRemaining).c_str(), s.m_code.c_str(),
                             static_cast<long long>(remaining)));
    return false;
  }
  if (v > max) {
    ShowMessageBox(StrFormat(LoadText(kTextCellSingleOverTenThousands).c_str(), max / 10000));
    return false;
  }
  std::unique_lock<std::shared_mutex> lock(s.m_sliceLock);
  // Tested again under the exclusive lock, because the slices were unlocked since the direction
  // was read and may have changed.
  if (s.m_slices.empty()) return false;
  TimeSlice& last = s.m_slices.back();
  last.keyPriceTypeName = st.priceType;
  // Emptied for other price types, so that the name from an earlier market choice does not stay
  // behind.
  last.keyMarketTypeName = st.priceType == kPriceNameMarket ? "最优五档成交剩余转撤销" : "";
  last.keyOrderSeconds = st.orderSeconds;
  last.keyCancelSeconds = st.cancelSeconds;
  last.keyOrderVolume = v;
  return true;
}

// Preparation comes before the connection checks, so a return of 0 for a lost connection leaves
// the new settings stored but has stopped nothing. Unlike StartStrategies, this calls Start
// directly, without the search for earlier executions or the shortfall question.
int Desk::RunOneKey(const std::vector<int32_t>& ids, const OneKeySettings& st) {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  bool credit = m_services.CreditMode();
  std::vector<std::shared_ptr<Strategy>> chosen;
  for (int32_t id : ids) {
    auto s = m_strategies.Find(id);
    if (!s) continue;
    if (PrepareOneKey(*s, st, credit)) chosen.push_back(s);
  }
  if (m_sessions != nullptr) {
    if (!m_sessions->TradingLoggedIn()) {
      ShowMessageBox(LoadText(kTextTradeLinkDown));
      return 0;
    }
    if (!m_sessions->MarketDataLoggedIn()) {
      ShowMessageBox(LoadText(kTextMarketLinkDown));
      return 0;
    }
  }
  for (const auto& s : chosen) {
    int state = s->m_state.load();
    if (state == kStateRunning || state == kStatePaused) {
      Stop(*s, kStateManualStop, Env());
    } else if (state == kStateAutoPaused) {
      // Its orders are still working: cancel them before one-key sends the volume again.
      CancelAll(*s, Env());
      s->m_state = kStateManualStop;
    }
  }
  for (const auto& s : chosen) m_services.SubscribeQuote(s->m_code);
  int started = 0;
  for (const auto& s : chosen) {
    // Strategies were stopped above; one that is running all the same is skipped before its mark
    // is touched.
    if (s->m_state.load() == kStateRunning) continue;
    // Set before Start, because on its own thread the engine may begin the run's first pass before
    // Start returns.
    s->m_oneKey = true;
    if (Start(s, Handle(), Env())) {
      ++started;
      EnsureDispatchRunning();
    }
  }
  // Covers all the chosen strategies, since those that failed to start may have been stopped
  // above.
  PublishPictures(chosen);
  ReserveOrderRoom(started);
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
  return started;
}

}  // namespace twap
