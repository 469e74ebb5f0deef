// What the main window (the desk, or the headless runner's loop) does on the GUI thread with the
// session messages: the logins after a (re)connection and the refresh chain that keeps the store's
// funds, price steps, margin, positions and repurchase total current.
//
//   UM_FRONT_CONNECTED 1: trading login of the account in use with the store's account and
//                         password; 2: market data login; 3: ResubscribeAll.
//   UM_SHAREHOLDERS_LOADED: positions are wanted from now on; if logged in, QueryFunds.
//   UM_FUNDS_LOADED 0:    stock QueryPriceTicks, credit QueryRealTimeMargin.
//   UM_FUNDS_LOADED 1:    positions wanted and logged in: QueryPositions (the caller then refreshes
//                         its fund display).
//   UM_POSITIONS_UPDATED: stock and logged in: QueryRepoInTransit with an all-zero record.
//   UM_QUERY_FUNDS:       if logged in, QueryFunds.
//
// A window that owns a Desk gives these messages to the Desk, whose connection duties do the same
// through app/app_desk_sessions.h; it must not also pass them here (every login and refresh query
// would go out twice). This object is for loops without a desk.
//
// Thread safety: one thread (the one that delivers the main window's messages).
#pragma once

#include "platform/messages.h"

namespace twap {

class Store;

class SessionReactions {
 public:
  explicit SessionReactions(Store& store) : m_store(store) {}

  // Acts on the message when it is one of the above; returns whether it was. Never takes the
  // message's payload.
  bool OnMessage(const Message& msg);
  bool PositionsWanted() const { return m_positionsWanted; }

 private:
  Store& m_store;
  bool m_positionsWanted = false;
};

}  // namespace twap
