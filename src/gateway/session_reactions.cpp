#include "gateway/session_reactions.h"

#include "gateway/store.h"
#include "gateway/queries.h"
#include "gateway/sessions.h"
#include "gateway/window_messages.h"

namespace twap {

bool SessionReactions::OnMessage(const Message& msg) {
  Store* m = GetManager();
  if (!m) return false;
  const bool loggedIn = m->m_tradeLoggedIn.load() != 0;
  const bool credit = m->m_creditMode.load();
  switch (msg.id) {
    case UM_FRONT_CONNECTED:
      if (msg.wParam == 1) TradeUserLoginAgain();
      if (msg.wParam == 2) MdUserLogin();
      if (msg.wParam == 3) ResubscribeAll();
      return true;
    case UM_SHAREHOLDERS_LOADED:
      m_positionsWanted = true;
      if (loggedIn) QueryFunds();
      return true;
    case UM_FUNDS_LOADED:
      if (msg.wParam == 0) {
        if (credit) QueryRealTimeMargin();
        else QueryPriceTicks();
      } else if (msg.wParam == 1 && m_positionsWanted && loggedIn) {
        QueryPositions();
      }
      return true;
    case UM_POSITIONS_UPDATED:
      if (!credit && loggedIn) QueryRepoInTransit(false);
      return true;
    case UM_QUERY_FUNDS:
      if (loggedIn) QueryFunds();
      return true;
    default:
      return false;
  }
}

}  // namespace twap
