// The four broker API classes implemented by the simulated broker.
//
// Contract (in addition to the API headers of gateway/api):
// - RegisterFrontAddress names the broker: "sim://FILE" (FILE relative to the working directory).
//   StartApi opens the scenario's broker and connects (OnFrontConnected follows on the callback
//   thread); it returns -1 for any other address or an unreadable scenario, and LastError() then
//   holds one clear message.
// - Requests return 0 when sent and -1 when not (not started, front disconnected). A request made
//   before login is answered with an error record ("未登录") in its response callback.
// - Each object delivers its callbacks on one thread of its own, after the request returned.
//   ReleaseApi stops and joins that thread (safe from the thread itself and safe to call twice).
// - Any thread may call any operation at any time (requests are serialised per object).
#pragma once

#include <memory>
#include <string>

#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/api/value_added_api.h"

namespace twap::sim {

std::unique_ptr<StockTraderApi> CreateSimStockTraderApi();
std::unique_ptr<CreditTraderApi> CreateSimCreditTraderApi();
std::unique_ptr<MarketDataApi> CreateSimMarketDataApi();
std::unique_ptr<ValueAddedApi> CreateSimValueAddedApi();

// Checks a front address the way StartApi will: "sim://FILE" with a readable scenario. False with
// one clear message otherwise (the start-up reports it before connecting).
bool CheckSimFrontAddress(const std::string& address, std::string* error);

}  // namespace twap::sim
