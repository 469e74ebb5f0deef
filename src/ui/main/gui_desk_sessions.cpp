/*
 * Answers the desk's session calls by reading the process-wide manager's flags and handing logins
 * and queries to the gateway's free functions. It keeps no connection state, only a beep counter.
 * The asset total is computed by a free function that takes the manager as an argument.
 */
#include "ui/main/gui_desk_sessions.h"

#include <QApplication>

#include "gateway/global_manager.h"
#include "gateway/queries.h"
#include "gateway/sessions.h"
#include "gateway/store_keys.h"

namespace twap {

bool GuiDeskSessions::TradingLoggedIn() {
  CGlocalManager* m = GetManager();
  return m && m->m_tradeLoggedIn.load() != 0;
}

bool GuiDeskSessions::MarketDataLoggedIn() {
  CGlocalManager* m = GetManager();
  return m && m->m_mdLoggedIn.load() != 0;
}

void GuiDeskSessions::SendTradingLogin() { TradeUserLoginAgain(); }
void GuiDeskSessions::SendMarketDataLogin() { MdUserLogin(); }
// The twap:: qualifier picks the free function; without it the member would call itself without
// end.
void GuiDeskSessions::ResubscribeAll() { twap::ResubscribeAll(); }
void GuiDeskSessions::QueryFunds() { twap::QueryFunds(); }
void GuiDeskSessions::QueryPositions() { twap::QueryPositions(); }
void GuiDeskSessions::QueryPriceTicks() { twap::QueryPriceTicks(); }
void GuiDeskSessions::QueryRealTimeMargin() { twap::QueryRealTimeMargin(); }
void GuiDeskSessions::QueryRepoInTransit() { twap::QueryRepoInTransit(false); }

double GuiDeskSessions::ComputeTotalAssets() { return ComputeTotalAssetsOf(GetManager()); }

void GuiDeskSessions::Beep() {
  ++m_beeps;
  QApplication::beep();
}

double ComputeTotalAssetsOf(CGlocalManager* m) {
  if (!m) return 0.0;
  // Credit mode ends here, so positions and repurchases are not added to its total.
  if (m->m_creditMode.load()) return m->m_creditFund.IsPresent() ? m->m_creditFund.Get().m_double224 : 0.0;
  double total = 0.0;
  if (m->m_fund.IsPresent()) {
    FundRecord f = m->m_fund.Get();
    total = f.m_available + f.m_double48 + f.m_double80;
  }
  for (PositionRecord* p : m->m_positions.InArrivalOrder()) {
    QuoteSnapshot q{};
    // With a quotation, 1000 shares at 12.5 add 12500; otherwise the record's own m_double176 is
    // added.
    if (m->m_quotes.CopyQuote(CodeKey(RawOf(p->m_code), p->m_exchange), &q)) {
      total += q.m_lastPrice * p->m_balance;
    } else {
      total += p->m_double176;
    }
  }
  return total + m->m_repoInTransit.load();
}

}  // namespace twap
