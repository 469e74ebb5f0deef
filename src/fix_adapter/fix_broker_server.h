// The simulated broker as a FIX server: one FIX 4.4 acceptor session whose client opens channels
// (one per API object of the client) that the server serves with in-process simulated broker
// objects of the scenario named by `brokerAddress` ("sim://FILE").
//
// Contract:
// - Start listens on `port` (0: a free port, Port() tells it) for connections from this machine
//   only, and returns; null with a message when the scenario or the port is refused. The acceptor
//   serves the one client named by clientCompId.
// - Each OpenChannel makes and starts a broker object of the channel's kind; its callbacks go
//   back to the client as they come. CloseChannel releases it. A logon that resets the sequence
//   numbers is a new client process: the channels of the one before are released. A lost
//   connection keeps the channels: what they send meanwhile is numbered and kept, and the client
//   gets it with its resend request after it logs on again. A reopened channel hears
//   OnFrontConnected at once when its broker object's front is up, else when the front comes back.
// - The server's clock (trading day, local time, speed) goes to our client in the Heartbeat
//   answering its clock TestRequest (TestReqID TWAPCLOCK...), never in the Logon answer, in the user
//   fields 20001-20003.
// - Stop (also the destructor) logs the client out and releases every channel.
// Thread safety: Start, Stop and Port from the owner's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace twap::fix {

struct FixBrokerServerSettings {
  std::string brokerAddress;  // "sim://FILE"
  int port = 0;
  std::string serverCompId = "TWAPSIM";
  std::string clientCompId = "TWAPCLIENT";
  int heartbeatSeconds = 30;
  std::string storeDirectory;
  std::string logDirectory;
  // Simulated seconds per real second of the installed clock, announced at logon.
  double clockSpeed = 1;
  // A front the scenario drops (its `disconnect` fault) also drops the client's TCP connection, as
  // a network failure would (twap-sim). Off: only that channel hears of it (tests on a stepped
  // clock, which cannot wait for a reconnection in real time).
  bool dropConnectionOnFrontDrop = false;
  // At most this many connections at once (0: no limit); one that sends no Logon within
  // logonTimeoutSeconds is closed.
  int maxConnections = 16;
  int logonTimeoutSeconds = 10;
  // TLS: the server's certificate and key (PEM; both or neither); with clientCaFile, clients
  // must show a certificate signed by it.
  std::string certificateFile;
  std::string keyFile;
  std::string clientCaFile;
  // Called with one line for each event worth telling (client logged on or out, a message refused).
  std::function<void(const std::string&)> report;
};

class FixBrokerServer {
 public:
  static std::unique_ptr<FixBrokerServer> Start(const FixBrokerServerSettings& settings, std::string* error);
  virtual ~FixBrokerServer() = default;
  virtual int Port() const = 0;
  virtual void Stop() = 0;
  // Drops the client's connection without a Logout, as a network failure would (tests).
  virtual void DropConnection() = 0;
  // Waits (real time) until no channel's broker object has a callback queued or running.
  virtual bool WaitIdle(int realMs) = 0;
};

}  // namespace twap::fix
