// The desk's connection reactions: logins when a front comes up again, the automatic pause on a
// disconnection, the refresh chain of the start-up queries, total assets and tips.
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

// Turns session events, which arrive as messages, into the next query or state change, and returns
// false for a message it does not handle. The start-up queries form a chain: loaded shareholders
// mark positions as wanted and query funds, and the completed funds answer then queries positions.
// Completed funds and updated positions each raise m_refreshAnswers. A disconnection pauses the
// running strategies instead and may end the dispatch.
bool Desk::HandleSessionMessage(Message& msg) {
  switch (msg.id) {
    case UM_DISCONNECTED:
      OnDisconnected();
      return true;
    case UM_FRONT_CONNECTED:
      OnFrontConnected(msg.wParam);
      return true;
    case UM_QUERY_FUNDS:
      if (m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryFunds();
      return true;
    case UM_SHAREHOLDERS_LOADED:
      m_positionsWanted = true;
      if (m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryFunds();
      return true;
    case UM_FUNDS_LOADED:
      OnFundsLoaded(msg.wParam, m_services.CreditMode());
      return true;
    case UM_POSITIONS_UPDATED:
      if (!m_services.CreditMode() && m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryRepoInTransit();
      if (m_observer.onForward) m_observer.onForward(msg);
      m_refreshAnswers.fetch_add(1);
      return true;
    case UM_FUNDS_UPDATED:
      OnFundsUpdated();
      return true;
    default:
      return false;
  }
}

void Desk::OnFrontConnected(int64_t which) {
  if (m_sessions == nullptr) return;
  if (which == 1) m_sessions->SendTradingLogin();
  else if (which == 2) m_sessions->SendMarketDataLogin();
  else if (which == 3) m_sessions->ResubscribeAll();
}

// Only complete == 1 ends the funds step and is counted; another value sends one more query and
// leaves the counter alone.
void Desk::OnFundsLoaded(int64_t complete, bool credit) {
  if (complete == 1) {
    if (m_positionsWanted && m_sessions && m_sessions->TradingLoggedIn()) m_sessions->QueryPositions();
    if (m_observer.onFundsLoaded) m_observer.onFundsLoaded();
    m_refreshAnswers.fetch_add(1);
  } else if (m_sessions) {
    if (credit) m_sessions->QueryRealTimeMargin();
    else m_sessions->QueryPriceTicks();
  }
}

// The local list serves only when there is no store. Its lock is released before onTip runs, so
// the callback may call LocalTips.
void Desk::AddTip(std::string tip) {
  if (tip.empty()) return;
  if (m_store) {
    m_store->m_tipFeed.Add(tip);
  } else {
    std::lock_guard<std::mutex> lock(m_localTipsLock);
    m_localTips.push_back(tip);
  }
  if (m_observer.onTip) m_observer.onTip(tip);
}

std::vector<std::string> Desk::LocalTips() const {
  std::lock_guard<std::mutex> lock(m_localTipsLock);
  return m_localTips;
}

void Desk::OnDisconnected() {
  if (m_sessions) m_sessions->Beep();
  std::vector<std::shared_ptr<Strategy>> paused;
  for (const auto& s : m_strategies.All()) {
    if (s->m_state.load() != kStateRunning) continue;
    Stop(*s, kStateAutoPaused, Env());
    paused.push_back(s);
  }
  // Pictures go out before the callback, so a redraw finds the paused state.
  PublishPictures(paused);
  if (m_observer.onStrategiesChanged) m_observer.onStrategiesChanged();
  // The kick matters because an idle dispatch has no timer to wake it. DispatchStep then sends the
  // queued cancels, sees the stop flag and exits, giving up unsent orders of strategies that are
  // no longer running.
  if (!AnyRunning()) {
    m_dispatchStopped = true;
    KickDispatch();
  }
}

void Desk::OnFundsUpdated() {
  if (m_sessions == nullptr) return;
  double total = m_sessions->ComputeTotalAssets();
  m_totalAssets = total;
  if (m_store) m_store->m_totalAssets = total;
  // The first total computed while not deferred becomes the initial one; later calls update only
  // the current total.
  bool startup = !m_startupAssetsDone && !m_deferInitialTotal;
  if (startup) {
    m_startupAssetsDone = true;
    AppendLogLine(StrFormat("%s,总资产=%.2f \r\n", LogStamp().c_str(), total));
    m_initialTotalAssets = total;
  }
  m_manualRefresh = false;
  if (m_observer.onTotalAssets) m_observer.onTotalAssets(total, startup);
}

// Once the initial total is set, this merely recomputes the current one. Otherwise the deferral
// must be lifted before OnFundsUpdated, which tests it.
void Desk::SetInitialTotalAssets() {
  TWAP_CHECK_SEQUENCE(m_deskSequence);
  if (m_sessions == nullptr) return;
  if (m_startupAssetsDone) {
    OnFundsUpdated();
    return;
  }
  m_deferInitialTotal = false;  // the next computation is the start-of-day one
  OnFundsUpdated();
}

}  // namespace twap
