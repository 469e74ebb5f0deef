// CreditTradeCallbacks: the callback object of the credit (margin) trader API. It follows the stock
// session rule for rule on the credit containers and the credit login response, with its own texts
// (the shared callbacks, TradeCallbacksOn) and the credit-only answers below.
#pragma once

#include "gateway/api/credit_trader_api.h"
#include "gateway/trade_callbacks_on.h"

namespace twap {

// Adapts the credit API's answers to the shared implementation in m_impl. Each override first
// passes the error info to QueryError and then calls the handler for the answer, whether or not an
// error came with it, so the handler still gets the request id and the last-row flag of a failed
// query.
class CreditTradeCallbacks final : public TradeCallbacksOn<CreditTraderEvents> {
 public:
  // The account kind is fixed here, so this class cannot be built for the stock session.
  explicit CreditTradeCallbacks(Store& store) : TradeCallbacksOn(AccountKind::kCredit, store) {}

  // The record pointer goes on to m_impl exactly as it came, so the handler there must cope with
  // whatever the API delivers together with an error.
  void OnRspQueryFunds(const CreditFundRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryCreditFunds(rec, requestId, isLast);
  }
  void OnRspQueryRealTimeMargin(const RealTimeMarginRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRealTimeMargin(rec, requestId, isLast);
  }
  void OnRspQueryCreditInfo(const CreditInfoRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryCreditInfo(rec, requestId, isLast);
  }
  // The row itself is left unnamed because its contents are not used. Only the request id and the
  // last-row flag go on, which is how this answer and the five below it share one handler.
  void OnRspQueryNewShareInfo(const NewShareInfoRow*, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRowsOnly(requestId, isLast);
  }
  void OnRspQueryEligibleSecurities(const EligibleSecurityRow*, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRowsOnly(requestId, isLast);
  }
  void OnRspQueryNewShareQuota(const NewShareQuotaRow*, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRowsOnly(requestId, isLast);
  }
  void OnRspQueryDebts(const DebtRow*, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRowsOnly(requestId, isLast);
  }
  void OnRspQueryFinancingPositions(const FinancingPositionRow*, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRowsOnly(requestId, isLast);
  }
  void OnRspQueryLendingPositions(const LendingPositionRow*, const RspInfo* info, int requestId, bool isLast) override {
    m_impl.QueryError(info, requestId);
    m_impl.OnRspQueryRowsOnly(requestId, isLast);
  }

};

}  // namespace twap
