// The settings of one FIX 4.4 session, as the wire layer takes them (plain values, C++14).
//
// An endpoint serves exactly one session: an initiator connects to host:port, an acceptor listens
// on port for the one counterparty named by targetCompId. Every field is checked when the endpoint
// is created (FixEndpoint::Create says what is wrong).
#pragma once

#include <string>

namespace twap {

enum class FixRole { kInitiator, kAcceptor };

struct FixSessionSettings {
  FixRole role = FixRole::kInitiator;
  // Initiator: the address connected to (a numeric address or a host name). Acceptor: not used;
  // QuickFIX 1.15 listens on every interface of the machine (see docs/fix.md).
  std::string host = "127.0.0.1";
  // Initiator: the port connected to (1..65535). Acceptor: the port listened on; 0 picks a free
  // one at Start (FixEndpoint::ListeningPort tells which).
  int port = 0;
  std::string senderCompId;
  std::string targetCompId;
  int heartbeatSeconds = 30;
  // Both sides start again at sequence number 1 on every logon (ResetSeqNumFlag 141=Y). Messages
  // the counterparty missed while disconnected are then not sent again.
  bool resetOnLogon = true;
  // With resetOnLogon: reset only at the first logon of this endpoint; reconnections afterwards
  // keep the sequence numbers, so messages lost with a connection are sent again (ResendRequest).
  bool resetOnFirstLogonOnly = false;
  // Send also while not logged on: the message is numbered and kept in the store, and goes out
  // with the resend the counterparty asks for after it logs on again without a reset (the
  // broker side's reports). Off: Send refuses while not logged on (the client's orders).
  bool keepWhileLoggedOut = false;
  // Acceptor: take connections only from this machine. QuickFIX 1.15 listens on every interface;
  // the listening socket is then tied to the loopback interface (SO_BINDTODEVICE "lo") right
  // after it is made, so a connection from another machine is refused.
  bool loopbackOnly = false;
  // Acceptor: at most this many connections at once (0: no limit); a connection that has not sent
  // a Logon within logonTimeoutSeconds is closed. With a limit, connections come through a gate
  // of our own in front of QuickFIX's acceptor (QuickFIX 1.15 waits on its sockets with select(),
  // which cannot take descriptors past 1023, and keeps a connection that never logs on for ever);
  // the gate listens on 127.0.0.1 only.
  int maxConnections = 0;
  int logonTimeoutSeconds = 10;
  // Initiator: seconds between connection attempts after a failed or lost connection.
  int reconnectSeconds = 5;
  // TLS around the FIX bytes (QuickFIX's SSL initiator and acceptor). Initiator: the server's
  // certificate is always verified, against caFile (PEM; empty: the system's certificate
  // directory, /etc/ssl/certs); clientCertificateFile/-KeyFile are sent when the server asks for a
  // client certificate. Acceptor: serverCertificateFile and serverCertificateKeyFile are required;
  // with caFile, a client certificate signed by it is required too. The host name in the server's
  // certificate is not compared with `host` (QuickFIX 1.15 does not): the CA is the trust anchor.
  bool tls = false;
  std::string caFile;
  std::string serverCertificateFile;
  std::string serverCertificateKeyFile;
  std::string clientCertificateFile;
  std::string clientCertificateKeyFile;
  // The protocols offered, in QuickFIX's SSLProtocol syntax ("all -SSLv2 -SSLv3 -TLSv1 -TLSv1_1").
  std::string tlsProtocols = "all -SSLv2 -SSLv3 -TLSv1 -TLSv1_1";
  // Directory of the file message store (sequence numbers and the sent messages that a resend
  // request replays); created when missing. Required.
  std::string storeDirectory;
  // Directory of QuickFIX's session logs (messages and events); empty: no log files. Passwords
  // are masked in every log line and in the store.
  std::string logDirectory;
};

}  // namespace twap
