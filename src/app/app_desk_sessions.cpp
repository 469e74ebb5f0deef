/*
 * Passes the desk's login and query calls on to the gateway functions, all on the one store held
 * by reference, and works out total assets from the records that store already holds, without
 * sending a query.
 */
#include "app/app_desk_sessions.h"

#include <cstring>

#include "gateway/store.h"
#include "gateway/queries.h"
#include "gateway/sessions.h"
#include "gateway/store_keys.h"

namespace twap {

// Credit mode returns at once, so positions and repurchases in transit are not added there. Stock
// example: funds 1000 + 200 + 5, one position of 100 at a last price of 10.5 and 500 in transit
// give 1205 + 1050 + 500 = 2755.
double TotalAssetsOf(const AccountBook& store) {
  if (store.m_creditMode.load()) return store.m_creditFund.Get().m_double224;
  FundRecord fund = store.m_fund.Get();
  double total = fund.m_available + fund.m_double48 + fund.m_double80;
  for (const PositionRecord* stored : store.m_positions.InArrivalOrder()) {
    // The position query callbacks refresh stored records on their own thread.
    const PositionRecord p = CopyRecord(stored);
    double lastPrice = 0;
    // strnlen stops at the array's end, so a code that fills the whole field without a terminating
    // zero is still read within bounds.
    std::string_view code(p.m_code, strnlen(p.m_code, sizeof(p.m_code)));
    bool quoted = store.m_quotes.LastPrice(CodeKey(code, p.m_exchange), &lastPrice) && lastPrice > 0;
    // A quotation stored before the first trade has no last price yet: the position's own
    // market value is the better figure then.
    total += quoted ? lastPrice * p.m_balance : p.m_double176;
  }
  return total + store.m_repoInTransit.load();
}

bool AppDeskSessions::TradingLoggedIn() { return m_store.m_tradeLoggedIn.load() != 0; }
bool AppDeskSessions::MarketDataLoggedIn() { return m_store.m_marketDataLoggedIn.load() != 0; }
void AppDeskSessions::SendTradingLogin() { TradeUserLoginAgain(m_store); }
void AppDeskSessions::SendMarketDataLogin() { MarketDataLogin(m_store); }
// The twap:: prefix is needed here and in the queries below: inside the class the bare name finds
// the member itself, which takes no argument.
void AppDeskSessions::ResubscribeAll() { twap::ResubscribeAll(m_store); }
void AppDeskSessions::QueryFunds() { twap::QueryFunds(m_store); }
void AppDeskSessions::QueryPositions() { twap::QueryPositions(m_store); }
void AppDeskSessions::QueryPriceTicks() { twap::QueryPriceTicks(m_store); }
void AppDeskSessions::QueryRealTimeMargin() { twap::QueryRealTimeMargin(m_store); }
void AppDeskSessions::QueryRepoInTransit() { twap::QueryRepoInTransit(m_store, false); }

double AppDeskSessions::ComputeTotalAssets() { return TotalAssetsOf(m_store); }

void AppDeskSessions::Beep() {
  // Calling an empty std::function would throw, hence the test.
  if (m_beep) m_beep();
}

}  // namespace twap
