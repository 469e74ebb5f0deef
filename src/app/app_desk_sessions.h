// The desk's connection duties on the broker sessions of this process: the DeskSessions the GUI's
// main window and the headless runner give their Desk.
//
// Who reacts to the session messages: the Desk. It handles UM_FRONT_CONNECTED (logins,
// re-subscription), UM_SHAREHOLDERS_LOADED, UM_FUNDS_LOADED, UM_POSITIONS_UPDATED, UM_QUERY_FUNDS and
// UM_FUNDS_UPDATED, and calls into this object for every login and query. A window that owns a Desk
// therefore hands these messages to the Desk only and never also to gateway SessionReactions
// (which does the same work for a loop without a desk); doing both would send every login and
// every refresh query twice.
//
// What each call does:
// - SendTradingLogin: the trading login of the current mode (credit API when the store's credit
//   flag is set) with the account and password kept in the store from the login.
// - SendMarketDataLogin, ResubscribeAll, the queries: the gateway's wrappers; the repurchase query
//   of the refresh chain sends the all-zero record. Results are not reported back: the wrappers
//   refuse silently when the session is not logged in, and the answers arrive as messages.
// - TradingLoggedIn / MarketDataLoggedIn: the store's logged-in flags.
// - ComputeTotalAssets: TotalAssetsOf(store).
// - Beep: the hook given to SetBeep (the GUI's QApplication::beep, the runner's bell); nothing
//   when none is set.
//
// Thread safety: called on the desk thread. SetBeep before the desk is driven. The store is the
// one given at construction and must outlive this object.
#pragma once

#include <functional>

#include "engine/desk.h"

namespace twap {

class AccountBook;
class Store;

// Total assets as the main window shows them.
// - Credit mode: the total assets field of the credit fund record (double at 224).
// - Stock mode: available funds (56) + frozen cash (48) + frozen commission (80) of the fund record
//   (the three fields whose sum the fund list shows as the fund amount), plus for every stock
//   position its balance (224) times the latest price of its quotation, or, when no quotation
//   with a last price is stored yet, the position's own market value (double at 176), plus the
//   repurchase-in-transit total.
double TotalAssetsOf(const AccountBook& store);

class AppDeskSessions final : public DeskSessions {
 public:
  explicit AppDeskSessions(Store& store) : m_store(store) {}
  void SetBeep(std::function<void()> beep) { m_beep = std::move(beep); }

  bool TradingLoggedIn() override;
  bool MarketDataLoggedIn() override;
  void SendTradingLogin() override;
  void SendMarketDataLogin() override;
  void ResubscribeAll() override;
  void QueryFunds() override;
  void QueryPositions() override;
  void QueryPriceTicks() override;
  void QueryRealTimeMargin() override;
  void QueryRepoInTransit() override;
  double ComputeTotalAssets() override;
  void Beep() override;

 private:
  Store& m_store;
  std::function<void()> m_beep;
};

}  // namespace twap
