// Store: the process-wide state of a session with the broker, made of four parts by role:
//   AccountBook      what the broker told us about the account and the market (account_book.h),
//   SessionState     today's connection and login flags, counters and start-up state (session_state.h),
//   TradingSettings  the settings read at start-up (trading_settings.h),
//   BrokerApis       the broker API objects and their callback objects (broker_apis.h).
// A function or constructor that needs only one part takes that part; the Store itself goes only to
// those that combine them (the sessions and queries, the callbacks, the order entries).
//
// Contract:
// - One instance, owned by the application (created before the login dialog, deleted at exit) and
//   handed by reference to every object and function that uses it; nothing looks it up. Tests make
//   a fresh one per test on the stack.
// - Destruction (at exit): the re-login retry stops, then the API objects are released (joining
//   their callback threads), then the parts go; no other thread may use the store then.
#pragma once

#include <memory>
#include <string_view>

#include "gateway/account_book.h"
#include "gateway/broker_apis.h"
#include "gateway/session_state.h"
#include "gateway/trading_settings.h"

namespace twap {

class Store : public AccountBook, public SessionState, public TradingSettings, public BrokerApis {
 public:
  Store() = default;
  virtual ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Chooses the account kind (the login's mode): sets the credit flag and takes the trading
  // connected flag from that kind's front.
  void UseCreditMode(bool credit);
  // The login response of the account in use (credit when the credit flag is set).
  LoginResponse CurrentLoginResponse() const;

  // Order entries. Null when the account has no shareholder account for the exchange. The order
  // reference is taken from the order-reference counter; codes '2', '3', '1'; '0' at 132.
  // Stock: a code beginning with 'H' keeps its last 5 characters; '1' at 100.
  std::unique_ptr<OrderEntryRecord> MakeOrderEntry(char exchange, std::string_view code, char side, double price,
                                                   int volume);
  std::unique_ptr<OrderEntryRecord> MakeCreditOrderEntry(char exchange, std::string_view code, char side,
                                                         double price, int volume);

  // Sends an order entry or a cancel through the credit (`credit`) or the stock trading API under
  // request number `requestId`: the API's result, or `noApi` when that API does not exist. Every
  // request the API took (result 0 or more) is noted for the account's request count.
  int SendOrderEntry(bool credit, OrderEntryRecord& entry, int requestId, int noApi = -1);
  int SendCancelRequest(bool credit, CancelRecord& cancel, int requestId, int noApi = -1);

 private:
  std::unique_ptr<OrderEntryRecord> MakeEntry(const ShareholderList& accounts, bool stock, char exchange,
                                              std::string_view code, char side, double price, int volume);
};

}  // namespace twap
