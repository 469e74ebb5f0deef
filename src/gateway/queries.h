// The query wrappers: one function per broker query, used by the start-up sequence and by the
// refresh chain of the desk (and the ticket, the transfer dialog...).
//
// Every wrapper returns -2 when there is no manager, -1 when the trading session is not logged in
// or (for the queries that carry the investor) there is no login response, otherwise the API's
// result (0 sent, negative not sent). A wrapper serving both account kinds uses the credit trader
// API and the credit login response when the manager's credit flag is set.
//
// `requestId` 0 takes the next number of the manager's request counter; the start-up sequence
// passes the number it announced to the QueryEvent.
//
// Thread safety: any thread (the API objects accept calls from several threads).
#pragma once

namespace twap {

// The next request number (atomic increment of the manager's counter); 0 without a manager.
int NextRequestId();

int QueryFunds(int requestId = 0);
int QueryPositions(int requestId = 0);
int QueryShareholderAccounts(int requestId = 0);
int QueryCommissionRates(int requestId = 0);
int QueryExchangeFeeRates(int requestId = 0);
int QueryOrders(int requestId = 0);
int QueryTrades(int requestId = 0);
// All securities.
int QuerySecurities(int requestId = 0);
// One security (exchange code and code).
int QuerySecurity(char exchange, const char* code, int requestId = 0);
// Stock account only (-1 in credit mode).
int QueryPriceTicks(int requestId = 0);
// Stock account only. `withInvestor` false sends the all-zero record of the refresh chain. Resets
// the process-wide in-transit total before sending.
int QueryRepoInTransit(bool withInvestor, int requestId = 0);
// Credit account only (-1 in stock mode).
int QueryRealTimeMargin(int requestId = 0);
int QueryNewShareInfo(int requestId = 0);
int QueryNewShareQuota(int requestId = 0);
int QueryCreditInfo(int requestId = 0);
int QueryDebts(int requestId = 0);
int QueryEligibleSecurities(int requestId = 0);
int QueryFinancingPositions(int requestId = 0);
int QueryLendingPositions(int requestId = 0);

}  // namespace twap
