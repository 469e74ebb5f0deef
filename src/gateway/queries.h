// The query wrappers: one function per broker query, used by the start-up sequence and by the
// refresh chain of the desk (and the ticket, the transfer dialog...).
//
// Every wrapper takes the store it works on and returns -1 when the trading session is not logged in
// or (for the queries that carry the investor) there is no login response, otherwise the API's
// result (0 sent, negative not sent). A wrapper serving both account kinds uses the credit trader
// API and the credit login response when the store's credit flag is set.
//
// `requestId` 0 takes the next number of the store's request counter; the start-up sequence
// passes the number it announced to the QueryEvent.
//
// Thread safety: any thread (the API objects accept calls from several threads).
#pragma once

namespace twap {

class Store;

int QueryFunds(Store& store, int requestId = 0);
int QueryPositions(Store& store, int requestId = 0);
int QueryShareholderAccounts(Store& store, int requestId = 0);
int QueryCommissionRates(Store& store, int requestId = 0);
int QueryExchangeFeeRates(Store& store, int requestId = 0);
int QueryOrders(Store& store, int requestId = 0);
int QueryTrades(Store& store, int requestId = 0);
// All securities.
int QuerySecurities(Store& store, int requestId = 0);
// One security (exchange code and code).
int QuerySecurity(Store& store, char exchange, const char* code, int requestId = 0);
// Stock account only (-1 in credit mode).
int QueryPriceTicks(Store& store, int requestId = 0);
// Stock account only. `withInvestor` false sends the all-zero record of the refresh chain. Resets
// the process-wide in-transit total before sending.
int QueryRepoInTransit(Store& store, bool withInvestor, int requestId = 0);
// Credit account only (-1 in stock mode).
int QueryRealTimeMargin(Store& store, int requestId = 0);
int QueryNewShareInfo(Store& store, int requestId = 0);
int QueryNewShareQuota(Store& store, int requestId = 0);
int QueryCreditInfo(Store& store, int requestId = 0);
int QueryDebts(Store& store, int requestId = 0);
int QueryEligibleSecurities(Store& store, int requestId = 0);
int QueryFinancingPositions(Store& store, int requestId = 0);
int QueryLendingPositions(Store& store, int requestId = 0);

}  // namespace twap
