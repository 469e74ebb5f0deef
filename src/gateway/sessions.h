// Opening the broker sessions and the requests the desk, the login dialog and the start-up send on
// them: creating the API objects, the logins (trading, market data, value-added), the logouts and
// the market data subscriptions.
//
// Every function reports through its return value: 0 when the request was sent (or the session
// started), -1 when the session is not ready, -3 without an API object, or
// the API's own negative result. Nothing throws.
//
// Thread safety: any thread; the API objects accept calls from several threads. The Start...
// functions are for start-up and the login dialog's address change (one thread).
#pragma once

#include <cstdint>
#include <string>

#include "gateway/account_containers.h"

namespace twap {

class BrokerApis;
class Store;

// ---- Opening (the callback objects must be installed in the store first: InstallSessionCallbacks) --

// Installs StockTradeCallbacks, CreditTradeCallbacks and MarketDataCallbacks in the store (once, before any API object exists).
void InstallSessionCallbacks(Store& store);

// Creates the stock trader API (flow directory "./jy/"), registers StockTradeCallbacks and the front, subscribes
// both streams, starts it and asks for the connection information. Releases a previous object
// first. Returns 0, or -3 when the API object could not be made.
int StartStockTradeSession(Store& store, const std::string& front);
// The same for the credit trader API (flow directory "./jy1/", CreditTradeCallbacks).
int StartCreditTradeSession(Store& store, const std::string& front);
// Creates the market data API ('0', '0'), registers MarketDataCallbacks and the front and starts it.
int StartMarketDataSession(BrokerApis& store, const std::string& front);
// Starts the value-added service once (address, port 25556) with a ValueAddedCallbacks. An empty
// address starts nothing and returns -1 (no last-login report).
int StartValueAddSession(Store& store, const std::string& address);
inline constexpr int kValueAddPort = 25556;

// ---- Logins ------------------------------------------------------------------------------------

// The trading login of the account in use (credit API when the store's credit flag is set) with
// the terminal information. The record holding the password is wiped after sending.
int TradeUserLogin(Store& store, const std::string& account, const std::string& password);
// The same with the account and password kept in the store (re-login after a reconnection).
// While it is refused or unanswered it is sent again every kTradeLoginRetryMs of clock time as
// long as the trading front stays connected (the store's LoginRetry).
int TradeUserLoginAgain(Store& store);
inline constexpr int64_t kTradeLoginRetryMs = 3000;
// The market data login (all-zero record).
int MarketDataLogin(Store& store);
// The value-added login (-1 when the service was not started).
int ValueAddUserLogin(Store& store, const std::string& account, const std::string& password);
// Logouts with the store's account (trading: the account in use).
int TradeUserLogout(Store& store);
int MarketDataLogout(Store& store);

// ---- Market data subscriptions -------------------------------------------------------------------

// Subscribes one code for `user` (a leading 'H' is removed before the call). The user's hold on
// the code's MarketKey is kept whatever the answer, so that the resubscription after a
// reconnection covers every code in use; a failure writes the log line
// CODE订阅行情失败，返回码：N. Returns the API's result.
int SubscribeCode(Store& store, const std::string& code, char exchange, QuoteUser user = QuoteUser::kOther);
// Drops `user`'s hold on the code; the code is unsubscribed only when that was the last hold.
// Returns the API's result, or 0 when other users still hold it.
int UnsubscribeCode(Store& store, const std::string& code, char exchange, QuoteUser user);
// Subscribes every code of the subscribed set again, one call per exchange (Shanghai, Shenzhen,
// Beijing, also when empty). Returns the first non-zero result, else 0.
int ResubscribeAll(Store& store);

// Stops what the sessions run besides the API objects (the market data login retry). Part of the
// exit procedure, before the APIs are released.
void ShutdownSessions(Store& store);

}  // namespace twap
