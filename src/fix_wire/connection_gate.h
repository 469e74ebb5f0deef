// The gate in front of an acceptor: it listens on 127.0.0.1 itself, takes at most a number of
// connections at once, closes a connection that has not sent a FIX Logon in time, and relays the
// bytes of every other one to the acceptor behind it (QuickFIX's, listening on a loopback port of
// its own). It waits on its sockets with poll(), so no number of connections can exhaust it the
// way select() would; a connection beyond the limit, or when the process is out of descriptors,
// is closed at once.
//
// Contract:
// - Start listens on `port` (0: any free port; Port() tells it) and relays to `innerPort`; false
//   with the reason when it cannot listen. Stop closes every connection and joins the thread.
// - Counted() and Refused() tell how many connections were taken and turned away (tests).
// Thread safety: Start and Stop from the owner's thread; the counters from any.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace twap {

class ConnectionGate {
 public:
  // kTls: the connections carry TLS, whose FIX Logon the gate cannot read; a client's first TLS
  // application-data record stands for it (see docs/fix.md).
  enum Traffic { kClearText, kTls };
  ConnectionGate(int maxConnections, int logonTimeoutSeconds, Traffic traffic = kClearText)
      : m_max(maxConnections), m_logonTimeoutMs(1000LL * logonTimeoutSeconds), m_tls(traffic == kTls) {}
  ~ConnectionGate() { Stop(); }
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  bool Start(int port, int innerPort, std::string* error);
  void Stop();
  int Port() const { return m_port; }
  long Accepted() const { return m_accepted.load(); }
  long Refused() const { return m_refused.load(); }
  long TimedOut() const { return m_timedOut.load(); }

 private:
  void Run();

  const int m_max;
  const long long m_logonTimeoutMs;
  const bool m_tls;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  int m_innerPort = 0;
  std::thread m_thread;
  std::atomic<long> m_accepted{0};
  std::atomic<long> m_refused{0};
  std::atomic<long> m_timedOut{0};
};

}  // namespace twap
