/*
 * Sends each broker query as a zero-filled request record on the trader API of the account kind in
 * use. OnAccount is the common path: it checks the login state, picks the API by the credit flag
 * and hands the chosen callable the store, the API and a copy of the login response. Queries for
 * both kinds pass it one generic body twice, while those for one kind go through OnStock or
 * OnCredit, which add a refusing stub for the other side. The result tells only whether the
 * request went out, as the answers come through response callbacks.
 */
#include "gateway/queries.h"

#include "gateway/store.h"

namespace twap {
namespace {

// Evaluated inside the request bodies, after the login and API checks, so a refused query uses up
// no number.
int Id(Store& store, int requestId) { return requestId != 0 ? requestId : store.NextRequestId(); }

// Runs `call(api, login)` on the trader API of the account in use; -1 when not logged
// in or (with `needLogin`) without a login response, -3 without an API object.
template <class StockCall, class CreditCall>
int OnAccount(Store& store, bool needLogin, StockCall&& stock, CreditCall&& credit) {
  if (!store.m_tradeLoggedIn.load()) return -1;
  if (store.m_creditMode) {
    // Without this check Get() would hand over a zeroed record and the request would go out with
    // no investor.
    if (needLogin && !store.m_creditLoginResponse.IsPresent()) return -1;
    auto api = store.CreditApi();
    if (!api) return -3;
    return credit(store, *api, store.m_creditLoginResponse.Get());
  }
  if (needLogin && !store.m_loginResponse.IsPresent()) return -1;
  auto api = store.StockApi();
  if (!api) return -3;
  return stock(store, *api, store.m_loginResponse.Get());
}

template <class Call>
int OnStock(Store& store, bool needLogin, Call&& call) {
  // OnAccount reads the flag again; if it changed in between, the stub still gives -1. The stub is
  // also needed because OnAccount compiles both branches and a stock body does not accept the
  // credit API.
  if (store.m_creditMode) return -1;
  return OnAccount(store, needLogin, call, [](auto&, auto&, const LoginResponse&) { return -1; });
}

template <class Call>
int OnCredit(Store& store, bool needLogin, Call&& call) {
  if (!store.m_creditMode) return -1;
  return OnAccount(store, needLogin, [](auto&, auto&, const LoginResponse&) { return -1; }, call);
}

// The same request on either account's API.
#define TWAP_BOTH(needLogin, body)                                                                      \
  auto f = [&](Store& m, auto& api, const LoginResponse& login) { (void)login; body };        \
  return OnAccount(store, needLogin, f, f)

}  // namespace

// The body given to TWAP_BOTH becomes a generic lambda compiled once per API type, so its `return`
// leaves the lambda and the macro passes the value on. A comma outside parentheses in the body
// would split the macro argument. This query is keyed by the login's account, not by its investor.
int QueryFunds(Store& store, int requestId) {
  TWAP_BOTH(true, {
    QueryFundsRequest r{};
    SetRaw(r.m_account, RawOf(login.m_account));
    return api.QueryFunds(&r, Id(m, requestId));
  });
}

int QueryPositions(Store& store, int requestId) {
  TWAP_BOTH(true, {
    QueryPositionsRequest r{};
    SetRaw(r.m_investorId, RawOf(login.m_investorId));
    return api.QueryPositions(&r, Id(m, requestId));
  });
}

int QueryShareholderAccounts(Store& store, int requestId) {
  TWAP_BOTH(true, {
    QueryShareholderAccountsRequest r{};
    SetRaw(r.m_investorId, RawOf(login.m_investorId));
    return api.QueryShareholderAccounts(&r, Id(m, requestId));
  });
}

int QueryCommissionRates(Store& store, int requestId) {
  TWAP_BOTH(true, {
    QueryCommissionRatesRequest r{};
    SetRaw(r.m_investorId, RawOf(login.m_investorId));
    return api.QueryCommissionRates(&r, Id(m, requestId));
  });
}

// With needLogin false the login flag must still be set; only the login response may be absent.
int QueryExchangeFeeRates(Store& store, int requestId) {
  TWAP_BOTH(false, {
    QueryExchangeFeeRatesRequest r{};
    return api.QueryExchangeFeeRates(&r, Id(m, requestId));
  });
}

// The count is set to the largest signed 32-bit value so that it does not cut the list short.
int QueryOrders(Store& store, int requestId) {
  TWAP_BOTH(true, {
    QueryOrdersRequest r{};
    SetRaw(r.m_investorId, RawOf(login.m_investorId));
    r.m_maxCount = 2147483647;
    return api.QueryOrders(&r, Id(m, requestId));
  });
}

int QueryTrades(Store& store, int requestId) {
  TWAP_BOTH(true, {
    QueryTradesRequest r{};
    SetRaw(r.m_investorId, RawOf(login.m_investorId));
    return api.QueryTrades(&r, Id(m, requestId));
  });
}

int QuerySecurities(Store& store, int requestId) {
  TWAP_BOTH(false, {
    QuerySecuritiesRequest r{};
    return api.QuerySecurities(&r, Id(m, requestId));
  });
}

// Uses the request of QuerySecurities, narrowed by exchange and code. A null code is replaced by
// empty text before SetRaw sees it.
int QuerySecurity(Store& store, char exchange, const char* code, int requestId) {
  TWAP_BOTH(false, {
    QuerySecuritiesRequest r{};
    r.m_exchange = exchange;
    SetRaw(r.m_code, code ? code : "");
    return api.QuerySecurities(&r, Id(m, requestId));
  });
}

int QueryPriceTicks(Store& store, int requestId) {
  return OnStock(store, false, [&](Store& m, StockTraderApi& api, const LoginResponse&) {
    QueryPriceTicksRequest r{};
    return api.QueryPriceTicks(&r, Id(m, requestId));
  });
}

// `withInvestor` decides both whether a login response is required and whether the investor is
// filled in.
int QueryRepoInTransit(Store& store, bool withInvestor, int requestId) {
  return OnStock(store, withInvestor, [&](Store& m, StockTraderApi& api,
                                   const LoginResponse& login) {
    QueryRepoInTransitRequest r{};
    if (withInvestor) SetRaw(r.m_investorId, RawOf(login.m_investorId));
    // The answer adds up the rows again from nothing.
    m.m_repoInTransit = 0.0;
    // Must follow the reset: rows may arrive on a callback thread before this call returns, and a
    // later reset would wipe what they added. A failed send leaves the total at 0, whereas a
    // refused login check leaves it untouched.
    return api.QueryRepoInTransit(&r, Id(m, requestId));
  });
}

int QueryRealTimeMargin(Store& store, int requestId) {
  return OnCredit(store, true, [&](Store& m, CreditTraderApi& api, const LoginResponse& login) {
    QueryRealTimeMarginRequest r{};
    SetRaw(r.m_investorId, RawOf(login.m_investorId));
    return api.QueryRealTimeMargin(&r, Id(m, requestId));
  });
}

int QueryNewShareInfo(Store& store, int requestId) {
  return OnCredit(store, false, [&](Store& m, CreditTraderApi& api, const LoginResponse&) {
    QueryNewShareInfoRequest r{};
    return api.QueryNewShareInfo(&r, Id(m, requestId));
  });
}

// Unlike QueryNewShareInfo, this carries the investor and so needs the login response.
int QueryNewShareQuota(Store& store, int requestId) {
  return OnCredit(store, true, [&](Store& m, CreditTraderApi& api, const LoginResponse& login) {
    QueryNewShareQuotaRequest r{};
    SetRaw(r.m_investorId, RawOf(login.m_investorId));
    return api.QueryNewShareQuota(&r, Id(m, requestId));
  });
}

int QueryCreditInfo(Store& store, int requestId) {
  return OnCredit(store, false, [&](Store& m, CreditTraderApi& api, const LoginResponse&) {
    QueryCreditInfoRequest r{};
    return api.QueryCreditInfo(&r, Id(m, requestId));
  });
}

int QueryDebts(Store& store, int requestId) {
  return OnCredit(store, false, [&](Store& m, CreditTraderApi& api, const LoginResponse&) {
    QueryDebtsRequest r{};
    return api.QueryDebts(&r, Id(m, requestId));
  });
}

int QueryEligibleSecurities(Store& store, int requestId) {
  return OnCredit(store, false, [&](Store& m, CreditTraderApi& api, const LoginResponse&) {
    QueryEligibleSecuritiesRequest r{};
    return api.QueryEligibleSecurities(&r, Id(m, requestId));
  });
}

int QueryFinancingPositions(Store& store, int requestId) {
  return OnCredit(store, false, [&](Store& m, CreditTraderApi& api, const LoginResponse&) {
    QueryFinancingPositionsRequest r{};
    return api.QueryFinancingPositions(&r, Id(m, requestId));
  });
}

int QueryLendingPositions(Store& store, int requestId) {
  return OnCredit(store, false, [&](Store& m, CreditTraderApi& api, const LoginResponse&) {
    QueryLendingPositionsRequest r{};
    return api.QueryLendingPositions(&r, Id(m, requestId));
  });
}

}  // namespace twap
