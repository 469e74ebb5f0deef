// ValueAddedCallbacks: the callback object of the value-added information service. After the trading
// login it asks where and when the account logged in before and reports that in the log and the
// tips (the first answer is the current login and is skipped).
//
// Lifetime: owned by the store's value-added session; its API's callback thread is the only
// caller. It never posts to a window (tips go to the TipFeed directly).
#pragma once

#include <atomic>

#include "gateway/api/value_added_api.h"
#include "platform/messages.h"

namespace twap {

class Store;

class ValueAddedCallbacks final : public ValueAddedEvents {
 public:
  explicit ValueAddedCallbacks(Store& store) : m_store(store) {}

  PostTarget m_window;                  // never attached
  std::atomic<bool> m_bLoggedIn{false};
  std::atomic<bool> m_bConnected{false};

  void OnFrontConnected() override;
  void OnFrontDisconnected(int reason) override;
  void OnRspUserLogin(const VasLoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspUserLogout(const VasLogoutRecord* rec, const RspInfo* info, int requestId, bool isLast) override;
  void OnRspQueryLastLogin(const LastLoginRecord* rec, const RspInfo* info, int requestId, bool isLast) override;

  // Sends QueryLastLogin for the store's account (kind '2' credit, '1' stock) when the trading
  // session is logged in. Returns the API's result, -1 when not logged in.
  int QueryLastLogin();

  // Answers to last-login queries counted since the last query was sent.
  std::atomic<int> m_lastLoginAnswers{0};

 private:
  Store& m_store;
};

}  // namespace twap
