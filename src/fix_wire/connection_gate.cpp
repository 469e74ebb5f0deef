#include "fix_wire/connection_gate.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/real_time.h"

namespace twap {
namespace {

// A peer that does not read what it is sent gets at most this much kept for it.
const size_t kMaxBuffered = 4 * 1024 * 1024;
const char kLogonMark[] = "\x01" "35=A\x01";

long long NowMs() { return static_cast<long long>(RealElapsedMs()); }

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

struct Pair {
  int client = -1;
  int inner = -1;
  std::string toInner;
  std::string toClient;
  long long acceptedMs = 0;
  bool sawLogon = false;
  std::string tail;  // the client's last bytes, for a Logon mark cut between two reads
  // TLS: the Logon is encrypted. The record headers are not: the client's first application-data
  // record (type 23) counts as its Logon (TLS 1.2: the Logon itself; TLS 1.3: the end of its
  // handshake, which the Logon follows at once).
  bool tls = false;
  std::string recordHeader;  // the header bytes of the client's current record read so far
  size_t recordLeft = 0;     // payload bytes of the current record still to come
  bool closed = false;
};

void ClosePair(Pair& p) {
  if (p.client >= 0) ::close(p.client);
  if (p.inner >= 0) ::close(p.inner);
  p.client = p.inner = -1;
  p.closed = true;
}

// Writes what it can of `buffer` to `fd`; false when the connection is gone.
bool Flush(int fd, std::string& buffer) {
  while (!buffer.empty()) {
    const ssize_t n = ::send(fd, buffer.data(), buffer.size(), MSG_NOSIGNAL);
    if (n > 0) {
      buffer.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

// Follows the record framing of the client's TLS bytes; sets sawLogon at its first
// application-data record.
void WatchTlsRecords(Pair& p, const char* data, size_t size) {
  const size_t kHeader = 5;
  const unsigned char kApplicationData = 23;
  for (size_t at = 0; at < size && !p.sawLogon;) {
    if (p.recordLeft > 0) {
      const size_t skip = std::min(p.recordLeft, size - at);
      p.recordLeft -= skip;
      at += skip;
      continue;
    }
    p.recordHeader.push_back(data[at++]);
    if (p.recordHeader.size() < kHeader) continue;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(p.recordHeader[i]); };
    if (byte(0) == kApplicationData) p.sawLogon = true;
    p.recordLeft = (static_cast<size_t>(byte(3)) << 8) | byte(4);
    p.recordHeader.clear();
  }
}

// Reads what is there from `from` into `to`; false when the connection is gone or too much waits.
bool Pull(int from, std::string& to, Pair* logonWatch) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n > 0) {
      if (logonWatch && !logonWatch->sawLogon && logonWatch->tls) {
        WatchTlsRecords(*logonWatch, buffer, static_cast<size_t>(n));
      } else if (logonWatch && !logonWatch->sawLogon) {
        std::string seen = logonWatch->tail + std::string(buffer, static_cast<size_t>(n));
        if (seen.find(kLogonMark) != std::string::npos) logonWatch->sawLogon = true;
        logonWatch->tail = seen.substr(seen.size() > 8 ? seen.size() - 8 : 0);
      }
      to.append(buffer, static_cast<size_t>(n));
      if (to.size() > kMaxBuffered) return false;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;  // closed or failed
  }
}

int ConnectInner(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  SetNonBlocking(fd);
  return fd;
}

}  // namespace

bool ConnectionGate::Start(int port, int innerPort, std::string* error) {
  m_innerPort = innerPort;
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) {
    if (error) *error = std::string("cannot make the listening socket: ") + std::strerror(errno);
    return false;
  }
  const int reuse = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 128) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
    if (error) *error = "port " + std::to_string(port) + ": " + std::strerror(errno);
    ::close(m_listener);
    m_listener = -1;
    return false;
  }
  SetNonBlocking(m_listener);
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Run(); });
  return true;
}

void ConnectionGate::Stop() {
  if (m_thread.joinable()) {
    const char stop = 's';
    (void)!::write(m_wake[1], &stop, 1);
    m_thread.join();
  }
  for (int* fd : {&m_listener, &m_wake[0], &m_wake[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void ConnectionGate::Run() {
  std::vector<Pair> pairs;
  // A descriptor kept free: when the process runs out, it is given up for a moment to take the
  // waiting connection off the queue and close it (otherwise the listener stays readable for ever).
  int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  std::vector<pollfd> fds;
  for (;;) {
    const long long now = NowMs();
    long long waitMs = 1000;
    for (const Pair& p : pairs) {
      if (!p.sawLogon) waitMs = std::min(waitMs, std::max(0LL, p.acceptedMs + m_logonTimeoutMs - now));
    }
    fds.clear();
    fds.push_back(pollfd{m_wake[0], POLLIN, 0});
    fds.push_back(pollfd{m_listener, POLLIN, 0});
    for (const Pair& p : pairs) {
      fds.push_back(pollfd{p.client, static_cast<short>(POLLIN | (p.toClient.empty() ? 0 : POLLOUT)), 0});
      fds.push_back(pollfd{p.inner, static_cast<short>(POLLIN | (p.toInner.empty() ? 0 : POLLOUT)), 0});
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(waitMs)) < 0 && errno != EINTR) break;
    if (fds[0].revents) break;
    for (size_t i = 0; i < pairs.size(); ++i) {
      Pair& p = pairs[i];
      const short clientEvents = fds[2 + 2 * i].revents;
      const short innerEvents = fds[3 + 2 * i].revents;
      bool alive = true;
      // What one side said before it closed still goes to the other (a refused logon's Logout).
      if (clientEvents & (POLLIN | POLLHUP | POLLERR)) alive = Pull(p.client, p.toInner, &p);
      if (innerEvents & (POLLIN | POLLHUP | POLLERR)) alive = Pull(p.inner, p.toClient, nullptr) && alive;
      const bool flushed = Flush(p.inner, p.toInner) && Flush(p.client, p.toClient);
      alive = alive && flushed;
      if (alive && !p.sawLogon && NowMs() - p.acceptedMs >= m_logonTimeoutMs) {
        m_timedOut.fetch_add(1);
        alive = false;
      }
      if (!alive) ClosePair(p);
    }
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.closed; }), pairs.end());
    if (fds[1].revents & POLLIN) {
      for (;;) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
          if ((errno == EMFILE || errno == ENFILE) && spare >= 0) {
            ::close(spare);
            const int waiting = ::accept(m_listener, nullptr, nullptr);
            if (waiting >= 0) ::close(waiting);
            m_refused.fetch_add(1);
            spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            continue;
          }
          break;
        }
        if (static_cast<int>(pairs.size()) >= m_max) {
          ::close(client);
          m_refused.fetch_add(1);
          continue;
        }
        Pair p;
        p.client = client;
        p.inner = ConnectInner(m_innerPort);
        if (p.inner < 0) {
          ::close(client);
          m_refused.fetch_add(1);
          continue;
        }
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        p.acceptedMs = NowMs();
        p.tls = m_tls;
        m_accepted.fetch_add(1);
        pairs.push_back(std::move(p));
      }
    }
  }
  for (Pair& p : pairs) ClosePair(p);
  if (spare >= 0) ::close(spare);
}

}  // namespace twap
