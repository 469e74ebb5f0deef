#include "gateway/session_reactions.h"

#include "gateway/store.h"
#include "gateway/queries.h"
#include "gateway/sessions.h"
#include "gateway/window_messages.h"

namespace twap {

bool SessionReactions::OnMessage(const Message& msg) {
  const bool loggedIn = m_store.m_tradeLoggedIn.load() != 0;
  const bool credit = m_store.m_creditMode.load();
  switch (msg.id) {
    case UM_FRONT_CONNECTED:
      if (msg.wParam == 1) TradeUserLoginAgain(m_store);
      if (msg.wParam == 2) MarketDataLogin(m_store);
      if (msg.wParam == 3) ResubscribeAll(m_store);
      return true;
    case UM_SHAREHOLDERS_LOADED:
      m_positionsWanted = true;
      if (loggedIn) QueryFunds(m_store);
      return true;
    case UM_FUNDS_LOADED:
      if (msg.wParam == 0) {
        if (credit) QueryRealTimeMargin(m_store);
        else QueryPriceTicks(m_store);
      } else if (msg.wParam == 1 && m_positionsWanted && loggedIn) {
        QueryPositions(m_store);
      }
      return true;
    case UM_POSITIONS_UPDATED:
      if (!credit && loggedIn) QueryRepoInTransit(m_store, false);
      return true;
    case UM_QUERY_FUNDS:
      if (loggedIn) QueryFunds(m_store);
      return true;
    default:
      return false;
  }
}

}  // namespace twap
