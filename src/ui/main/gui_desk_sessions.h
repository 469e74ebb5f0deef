// The desk's connection duties on the sessions of this process, for the windowed program: the
// manager's login flags, the sessions' logins and queries, the total assets as the main window
// computes them, and an audible beep.
//
// Desk thread (the GUI thread). Every call tests for the manager and does nothing without it.
#pragma once

#include <atomic>

#include "engine/desk.h"

namespace twap {

class CGlocalManager;

class GuiDeskSessions final : public DeskSessions {
 public:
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

  // Beeps so far (tests).
  int Beeps() const { return m_beeps.load(); }

 private:
  std::atomic<int> m_beeps{0};
};

// Total assets of the mode in use: the credit fund's total in credit mode; otherwise available,
// frozen cash and frozen commission, every position at its latest price (its own market value
// without a quotation) and the repurchases in transit. 0 without a manager.
double ComputeTotalAssetsOf(CGlocalManager* m);

}  // namespace twap
