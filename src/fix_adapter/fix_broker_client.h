// The broker interfaces over FIX: the client side. A front address "fix://HOST:PORT" reaches a
// broker (or the simulated broker's FIX server, twap-sim) over one FIX 4.4 session.
//
// Contract:
// - One FIX session per process and address (FixBrokerConnection::Open shares it): every API
//   object made for a fix:// address is a channel of that session. Two different fix:// addresses
//   in one process each need their own SenderCompID; the second is refused with a message naming
//   the first (they would otherwise be the same session).
// - The API objects keep the promises of gateway/api: requests return 0 when the message was
//   sent and -1 when not (not started, the session not logged on, the front not connected);
//   callbacks come on the object's own callback thread, one at a time, after the request that
//   caused them returned.
// - A lost FIX session tells every connected channel OnFrontDisconnected(kFixSessionLost); when
//   it is logged on again each channel reopens and, once the broker side says so,
//   OnFrontConnected follows and the program logs in again as after any drop. The session resets
//   its sequence numbers only at the first logon of the process; reports the broker sent while the
//   connection was down come with QuickFIX's resend after the next logon.
// - The settings of the session (config.ini [FIX]) come with the API objects the program makes
//   (CreateFix*Api) and with Open; the one that opens the session gives them.
// - After each Logon the client asks for the broker's clock with a TestRequest (TestReqID
//   TWAPCLOCK<n>); the simulated broker answers it with a Heartbeat carrying its scenario clock
//   (AnnouncedClock gives it). A counterparty whose answer carries none of our extras is a
//   standard FIX 4.4 sell side: the session then speaks the standard dialect
//   (standard_dialect.h) instead of carrying the broker interfaces' calls in our own messages.
//   The session counts as logged on (channels open) once that answer came.
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fix_adapter/broker_call.h"
#include "gateway/api/credit_trader_api.h"
#include "gateway/api/market_data_api.h"
#include "gateway/api/stock_trader_api.h"
#include "gateway/api/value_added_api.h"
#include "platform/secret_memory.h"

namespace twap::fix {

// The reason OnFrontDisconnected gives for a lost FIX session.
inline constexpr int kFixSessionLost = 0x2001;

struct FixClientSettings {
  std::string senderCompId = "TWAPCLIENT";
  std::string targetCompId = "TWAPSIM";
  int heartbeatSeconds = 30;
  // Reset the sequence numbers at the process's first logon (later reconnections never reset).
  bool resetOnLogon = true;
  int reconnectSeconds = 2;
  // Relative paths are taken from the working directory.
  std::string storeDirectory = "fix/store";
  // Empty: no FIX message log.
  std::string logDirectory;
  // A standard sell side's answer to a start-up query that does not come within this many seconds
  // (real time) is taken as an empty answer; below the start-up's own wait for an answer.
  int queryTimeoutSeconds = 10;
  // TLS around the FIX session. The server's certificate is always verified: against caFile
  // (PEM) when given, else against the system's certificates (/etc/ssl/certs). A client
  // certificate (and its key) is sent when the server asks for one.
  bool tls = false;
  std::string caFile;
  std::string clientCertificateFile;
  std::string clientCertificateKeyFile;
  // Without TLS the connection carries no encryption: a password goes to a host outside the
  // loopback range (127.0.0.0/8, ::1, localhost) only when this says so explicitly.
  bool allowClearTextPassword = false;
  // The account and password the program will log in with, when it knows them before its
  // connections start (twap-run): the first FIX Logon already carries them (Username 553,
  // Password 554), and its answer is the login's: accepted, or refused with the Logout's text.
  std::string logonUsername;
  WipedString logonPassword;
};

// True when the address is meant for this adapter ("fix://...").
bool IsFixFront(const std::string& address);
// Checks "fix://HOST:PORT"; false with one clear message otherwise.
bool ParseFixFront(const std::string& address, std::string* host, int* port, std::string* error);

// The clock a simulated broker announced in its answer to the clock request.
struct AnnouncedClock {
  int64_t ticks = 0;    // the broker's local time when it answered
  double speed = 1;     // simulated seconds per real second
};

class ChannelSink;

class FixBrokerConnection {
 public:
  // The process's session for `address`, connecting (in the background) when it is not open.
  // `settings` are the session's when this call opens it. Null with a message for a refused
  // address or settings.
  static std::shared_ptr<FixBrokerConnection> Open(const std::string& address, const FixClientSettings& settings,
                                                   std::string* error);
  virtual ~FixBrokerConnection() = default;

  // Waits (real time, at most realMs) until the session is logged on.
  // Waits (real time, at most realMs) until the session is logged on; false at once when the
  // counterparty refused the Logon that carried the login's credentials.
  virtual bool WaitLoggedOn(int realMs) = 0;
  virtual bool IsLoggedOn() const = 0;
  // The counterparty refused (or ended before answering) the Logon that carried the login's
  // credentials: the channels are told their front is connected, and the login is answered with
  // the refusal, so that the program learns why. Cleared by the next Logon accepted.
  virtual bool LogonRefused() const = 0;
  // The clock announced at the last logon; false when the counterparty announced none.
  virtual bool Announced(AnnouncedClock* clock) const = 0;
  // Waits (real time, at most realMs) until the wire is quiet: every request sent before has been
  // answered as far as the broker side knows (a Fence round trip), the answers have run on the
  // channels' callback threads, and a further round trip brought nothing new. Tests and the
  // stepped clock use it the way they wait for the in-process broker's callbacks.
  virtual bool WaitAnswered(int realMs) = 0;

  // Channels (the API objects).
  virtual int AddChannel(ChannelSink* sink) = 0;
  virtual void RemoveChannel(int channel) = 0;
  virtual bool Send(const BrokerCall& call) = 0;
};

// What the connection tells a channel; called on the FIX network thread.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void OnSessionUp() = 0;
  virtual void OnSessionDown() = 0;
  virtual void OnCall(const BrokerCall& call) = 0;
  // A function that waits (real time, at most the given milliseconds) until no callback of the
  // channel is queued or running; safe to call after the channel has gone.
  virtual std::function<bool(int realMs)> IdleWaiter() = 0;
};

std::unique_ptr<StockTraderApi> CreateFixStockTraderApi(const FixClientSettings& settings);
std::unique_ptr<CreditTraderApi> CreateFixCreditTraderApi(const FixClientSettings& settings);
std::unique_ptr<MarketDataApi> CreateFixMarketDataApi(const FixClientSettings& settings);
std::unique_ptr<ValueAddedApi> CreateFixValueAddedApi(const FixClientSettings& settings);

}  // namespace twap::fix
