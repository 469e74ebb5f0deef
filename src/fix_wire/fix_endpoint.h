// One FIX 4.4 session over TCP, initiator or acceptor, behind plain C++ types.
//
// This library is the only code that includes QuickFIX (whose headers compile only as C++14 with
// g++); this header and the two it includes use the standard library alone, so C++20 code uses it.
//
// Contract:
// - Create checks the settings and loads the built-in FIX 4.4 dictionary; it returns null and an
//   error text on bad settings. Nothing throws out of this library.
// - Start makes the session (its store files appear then) and connects (initiator) or listens
//   (acceptor) on a network thread of its own, and returns; it returns false with an error text
//   when it cannot (port in use, the same session already in this process). Stop logs the
//   session out (waiting up to about ten seconds for the counterparty's answer), closes the
//   connection and joins the network thread; after it returns no handler call runs any more. The
//   destructor stops. Start once per endpoint; Start, Stop and the destructor are called from the owner's
//   thread, never from a handler (Stop joins the thread the handler runs on).
// - Send may be called from any thread, though not once the destructor runs. It returns false,
//   without queueing, when the session is not logged on (unless keepWhileLoggedOut, see the
//   settings) or the message does not fit the
//   dictionary (a group's count that does not match its entries, an entry that does not start
//   with the group's first field, a count that is not a number, a value with SOH).
//   Messages sent while logged on are kept in the store: a counterparty that missed some asks for
//   them again (ResendRequest) within the session, and after a reconnection only when
//   resetOnLogon is off or applies to the first logon only (a reset logon starts both sides at
//   sequence number 1 and forgets them).
// - The handler must outlive the endpoint.
// - One endpoint per session in a process: QuickFIX keeps a process-wide table of sessions, so a
//   second endpoint with the same SenderCompID and TargetCompID fails Start until the first is
//   destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fix_wire/fix_message.h"
#include "fix_wire/fix_session_settings.h"

namespace twap {

// What a session tells its owner. Every call but OnSessionEvent comes on the endpoint's network
// thread, one at a time; OnSessionEvent also comes on the thread calling Create, Start or Stop.
// A handler must not throw and must not call Start or Stop on its endpoint; it may call Send.
class FixSessionHandler {
 public:
  virtual ~FixSessionHandler() = default;
  // Both Logons have crossed: application messages can be sent.
  virtual void OnLoggedOn() {}
  // Initiator only: the counterparty's Logon answer, just before OnLoggedOn (its announcements).
  virtual void OnLogonAnswer(const FixMessage& logon) { (void)logon; }
  // The session ended: a Logout (its Text 58 is `reason`), a lost connection or a refused logon
  // (`reason` empty when the counterparty gave none). An initiator then connects again after
  // reconnectSeconds until it is stopped.
  virtual void OnLoggedOut(const std::string& reason) { (void)reason; }
  // A Heartbeat came from the counterparty (one answering a TestRequest carries its TestReqID 112).
  virtual void OnHeartbeat(const FixMessage& heartbeat) { (void)heartbeat; }
  // Fields added to this side's Heartbeat answering a TestRequest with `testRequestId`.
  virtual std::vector<FixField> HeartbeatFields(const std::string& testRequestId) {
    (void)testRequestId;
    return {};
  }
  // A Logout came from the counterparty (`text` its Text 58, maybe empty), before OnLoggedOut.
  virtual void OnLogoutReceived(const std::string& text) { (void)text; }
  // An application message, or a session-level Reject (35=3) of a message this side sent.
  // Messages the dictionary refuses never come here: QuickFIX answers them with a Reject and says
  // so through OnSessionEvent.
  virtual void OnMessage(const FixMessage& message) { (void)message; }
  // Fields added to this side's Logon (the initiator's request, the acceptor's answer):
  // Username 553 and Password 554, or the acceptor's announcements. Passwords never reach a file.
  virtual std::vector<FixField> LogonFields() { return {}; }
  // Acceptor only: a Logon received. Empty accepts it; any other text refuses the session with a
  // Logout carrying that text.
  virtual std::string CheckLogon(const FixMessage& logon) { (void)logon; return std::string(); }
  // QuickFIX's own account of the session ("Initiated logon request", "Message 3 Rejected:
  // Incorrect data format for value:44", connection failures), passwords masked.
  virtual void OnSessionEvent(const std::string& text) { (void)text; }
};

// The current UTC time as a FIX UTCTimestamp with milliseconds ("YYYYMMDD-HH:MM:SS.sss"): the
// wire's own time, like SendingTime (real time, whatever clock the program runs on).
std::string FixUtcTimestampNow();

class FixEndpoint {
 public:
  static std::unique_ptr<FixEndpoint> Create(const FixSessionSettings& settings, FixSessionHandler& handler,
                                             std::string* error);

  virtual ~FixEndpoint() = default;
  virtual bool Start(std::string* error) = 0;
  virtual void Stop() = 0;
  virtual bool Send(const FixMessage& message) = 0;
  // Send that also tells the MsgSeqNum the message went out with (a counterparty's Reject names
  // the message it refuses by that number); 0 when unknown.
  virtual bool SendNumbered(const FixMessage& message, int* seqNum) {
    if (seqNum) *seqNum = 0;
    return Send(message);
  }
  virtual bool IsLoggedOn() const = 0;
  // Closes the connection without a Logout, as a network failure would; an initiator connects
  // again after reconnectSeconds. Any thread.
  virtual void Disconnect() = 0;
  // Acceptor: the port listened on once Start succeeded; initiator: the port connected to.
  virtual int ListeningPort() const = 0;
};

}  // namespace twap
