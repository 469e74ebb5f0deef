// CreditTradeCallbacks: the callback object of the credit (margin) trader API. It follows the stock
// session rule for rule on the credit containers and the credit login response, with its own texts
// (the shared callbacks, TradeCallbacksOn) and the credit-only answers below.
#pragma once

#include "gateway/api/credit_trader_api.h"
#include "gateway/trade_callbacks_on.h"

namespace twap {

class CreditTradeCallbacks final : public TradeCallbacksOn<CreditTraderEvents> {
 public:
  // The account kind is fixed here, so this class cannot be built for the stock session.
  explicit CreditTradeCallbacks(Store& store) : TradeCallbacksOn(AccountKind::kCredit, store) {}

  TWAP_ROWS_ANSWER(OnRspQueryFunds, CreditFundRecord, OnRspQueryCreditFunds)
  TWAP_ROWS_ANSWER(OnRspQueryRealTimeMargin, RealTimeMarginRecord, OnRspQueryRealTimeMargin)
  TWAP_ROWS_ANSWER(OnRspQueryCreditInfo, CreditInfoRecord, OnRspQueryCreditInfo)
  TWAP_ROWS_ONLY_ANSWER(OnRspQueryNewShareInfo, NewShareInfoRow)
  TWAP_ROWS_ONLY_ANSWER(OnRspQueryEligibleSecurities, EligibleSecurityRow)
  TWAP_ROWS_ONLY_ANSWER(OnRspQueryNewShareQuota, NewShareQuotaRow)
  TWAP_ROWS_ONLY_ANSWER(OnRspQueryDebts, DebtRow)
  TWAP_ROWS_ONLY_ANSWER(OnRspQueryFinancingPositions, FinancingPositionRow)
  TWAP_ROWS_ONLY_ANSWER(OnRspQueryLendingPositions, LendingPositionRow)
};

}  // namespace twap
