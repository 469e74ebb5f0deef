// The session operations behind the desk's connection duties, as a test double: the login states
// and the total assets are what the test sets, and every call is recorded in order.
//
// Thread safety: the desk calls it on the desk thread, which is the test thread in the engine tests.
#pragma once

#include <string>
#include <vector>

#include "engine/desk.h"

namespace twap::testing {

class RecordingSessions final : public DeskSessions {
 public:
  bool tradingIn = true;
  bool mdIn = true;
  double total = 0;
  std::vector<std::string> calls;

  bool TradingLoggedIn() override { return tradingIn; }
  bool MarketDataLoggedIn() override { return mdIn; }
  void SendTradingLogin() override { calls.push_back("trade login"); }
  void SendMarketDataLogin() override { calls.push_back("md login"); }
  void ResubscribeAll() override { calls.push_back("resubscribe"); }
  void QueryFunds() override { calls.push_back("funds"); }
  void QueryPositions() override { calls.push_back("positions"); }
  void QueryPriceTicks() override { calls.push_back("price ticks"); }
  void QueryRealTimeMargin() override { calls.push_back("margin"); }
  void QueryRepoInTransit() override { calls.push_back("repo"); }
  double ComputeTotalAssets() override {
    calls.push_back("total");
    return total;
  }
  void Beep() override { calls.push_back("beep"); }
};

}  // namespace twap::testing
