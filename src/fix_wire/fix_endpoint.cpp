#include "fix_wire/fix_endpoint.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include <quickfix/Application.h>
#include <quickfix/FieldConvertors.h>
#include <quickfix/FixFields.h>
#include <quickfix/Session.h>
#include <quickfix/SessionSettings.h>
#include <quickfix/SocketAcceptor.h>
#include <quickfix/SocketInitiator.h>
// Debian's QuickFIX is built with OpenSSL; its SSL headers compile only with HAVE_SSL set.
#ifndef HAVE_SSL
#define HAVE_SSL 1
#endif
#include <quickfix/ThreadedSSLSocketAcceptor.h>
#include <quickfix/SSLSocketInitiator.h>

#include "fix_wire/connection_gate.h"
#include "fix_wire/quickfix_dictionary.h"
#include "fix_wire/quickfix_message_convert.h"
#include "fix_wire/quickfix_session_files.h"

namespace twap {
namespace {

const char kBeginString[] = "FIX.4.4";
// A free port for an acceptor asked for port 0 can be taken by another process between our probe
// and QuickFIX's bind; a few tries settle it.
const int kFreePortTries = 20;

// Binds `port` (0: any free port) on every interface as QuickFIX's acceptor does, with the same
// address reuse, then releases it: the port a listener can take now, or 0 when it is taken.
// Checked before QuickFIX binds, because its acceptor leaks its socket server when the bind fails.
int ProbeListeningPort(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  int free = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    free = ntohs(address.sin_port);
  }
  ::close(fd);
  return free;
}

// Ties this process's listening TCP socket on `port` to the loopback interface: connections that
// do not arrive through it (from another machine) are refused. False when no such socket exists or
// the system refuses.
bool TieListenerToLoopback(int port) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool tied = false;
  while (dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t flagLength = sizeof listening;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET || ntohs(address.sin_port) != port ||
        ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) != 0 || !listening) {
      continue;
    }
    static const char kLoopback[] = "lo";
    tied = ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_BINDTODEVICE, kLoopback, sizeof kLoopback) == 0;
    break;
  }
  ::closedir(fds);
  return tied;
}

// mkdir -p; false when a part cannot be made.
bool MakeDirectories(const std::string& path) {
  if (path.empty()) return true;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool ValidCompId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    if (c <= ' ' || c == '\x7f') return false;
  }
  return true;
}

std::string CheckSettings(const FixSessionSettings& s) {
  if (!ValidCompId(s.senderCompId)) return "SenderCompID must be 1 to 64 visible characters";
  if (!ValidCompId(s.targetCompId)) return "TargetCompID must be 1 to 64 visible characters";
  if (s.heartbeatSeconds < 1 || s.heartbeatSeconds > 3600) return "heartbeat must be 1 to 3600 seconds";
  if (s.storeDirectory.empty()) return "the message store directory is missing";
  if (s.maxConnections < 0 || s.maxConnections > 100000) return "the connection limit must be 0 (none) to 100000";
  if (s.logonTimeoutSeconds < 1 || s.logonTimeoutSeconds > 3600) return "the logon timeout must be 1 to 3600 seconds";
  if (s.role == FixRole::kInitiator) {
    if (s.host.empty()) return "the host to connect to is missing";
    if (s.port < 1 || s.port > 65535) return "port must be 1 to 65535";
    if (s.reconnectSeconds < 1 || s.reconnectSeconds > 3600) return "reconnect interval must be 1 to 3600 seconds";
  } else if (s.port < 0 || s.port > 65535) {
    return "port must be 0 (any free port) to 65535";
  }
  if (s.tls) {
    if (s.role == FixRole::kAcceptor && (s.serverCertificateFile.empty() || s.serverCertificateKeyFile.empty())) {
      return "TLS needs the server's certificate and key files";
    }
    for (const std::string* file : {&s.caFile, &s.serverCertificateFile, &s.serverCertificateKeyFile,
                                    &s.clientCertificateFile, &s.clientCertificateKeyFile}) {
      if (!file->empty() && ::access(file->c_str(), R_OK) != 0) return "cannot read the TLS file " + *file;
    }
    if (!s.clientCertificateKeyFile.empty() && s.clientCertificateFile.empty()) {
      return "a client key needs its client certificate";
    }
  }
  return std::string();
}

FIX::SessionID SessionIdOf(const FixSessionSettings& s) {
  return FIX::SessionID(kBeginString, s.senderCompId, s.targetCompId);
}

FIX::SessionSettings QuickFixSettings(const FixSessionSettings& s, int port) {
  FIX::Dictionary session;
  const bool initiator = s.role == FixRole::kInitiator;
  session.setString(FIX::CONNECTION_TYPE, initiator ? "initiator" : "acceptor");
  session.setInt(FIX::HEARTBTINT, s.heartbeatSeconds);
  // Open all day: when to trade is the program's business. QuickFIX still begins a new session
  // period (a logout and a sequence reset) at 00:00 UTC, before the market opens in China.
  session.setString(FIX::START_TIME, "00:00:00");
  session.setString(FIX::END_TIME, "00:00:00");
  session.setBool(FIX::RESET_ON_LOGON, s.resetOnLogon);
  // The dictionary is ours, compiled in, and handed to the session after it is made.
  session.setBool(FIX::USE_DATA_DICTIONARY, false);
  session.setBool(FIX::SOCKET_REUSE_ADDRESS, true);
  session.setBool(FIX::SOCKET_NODELAY, true);
  if (initiator) {
    session.setString(FIX::SOCKET_CONNECT_HOST, s.host);
    session.setInt(FIX::SOCKET_CONNECT_PORT, port);
    session.setInt(FIX::RECONNECT_INTERVAL, s.reconnectSeconds);
  } else {
    session.setInt(FIX::SOCKET_ACCEPT_PORT, port);
  }
  FIX::SessionSettings settings;
  if (s.tls) {
    // QuickFIX's SSL initiator and acceptor read these from the default section only.
    FIX::Dictionary defaults;
    defaults.setString(FIX::SSL_PROTOCOL, s.tlsProtocols);
    if (initiator) {
      // Verification is on whenever a CA file or directory is set; without a file of our own,
      // the system's directory.
      if (!s.caFile.empty()) {
        defaults.setString(FIX::CERT_AUTH_FILE, s.caFile);
      } else {
        defaults.setString(FIX::CERT_AUTH_DIR, "/etc/ssl/certs");
      }
      if (!s.clientCertificateFile.empty()) {
        defaults.setString(FIX::CLIENT_CERT_FILE, s.clientCertificateFile);
        defaults.setString(FIX::CLIENT_CERT_KEY_FILE,
                           s.clientCertificateKeyFile.empty() ? s.clientCertificateFile : s.clientCertificateKeyFile);
      }
    } else {
      defaults.setString(FIX::SERVER_CERT_FILE, s.serverCertificateFile);
      defaults.setString(FIX::SERVER_CERT_KEY_FILE, s.serverCertificateKeyFile);
      if (!s.caFile.empty()) {
        defaults.setString(FIX::CERT_AUTH_FILE, s.caFile);
        defaults.setInt(FIX::VERIFY_LEVEL, FIX::SSL_CLIENT_VERIFY_REQUIRE);
      }
    }
    settings.set(defaults);
  }
  settings.set(SessionIdOf(s), session);
  return settings;
}

// QuickFIX's view of the handler; runs on QuickFIX's network thread (toApp also on a sender's).
class SessionBridge : public FIX::Application {
 public:
  SessionBridge(const FixSessionSettings& settings, FixSessionHandler& handler)
      : m_acceptor(settings.role == FixRole::kAcceptor),
        m_resetOnFirstLogonOnly(settings.resetOnLogon && settings.resetOnFirstLogonOnly),
        m_handler(handler) {}

  bool LoggedOn() const { return m_loggedOn.load(); }

  void onCreate(const FIX::SessionID&) override {}
  void onLogon(const FIX::SessionID& id) override {
    if (m_resetOnFirstLogonOnly) {
      if (FIX::Session* session = FIX::Session::lookupSession(id)) session->setResetOnLogon(false);
    }
    m_loggedOn = true;
    m_logoutReason.clear();
    m_handler.OnLoggedOn();
  }
  void onLogout(const FIX::SessionID&) override {
    m_loggedOn = false;
    std::string reason;
    reason.swap(m_logoutReason);
    m_handler.OnLoggedOut(reason);
  }
  void toAdmin(FIX::Message& message, const FIX::SessionID&) override {
    const std::string type = TypeOf(message);
    if (type == FIX::MsgType_Heartbeat) {
      FIX::FieldBase id(FIX::FIELD::TestReqID, "");
      if (!message.getFieldIfSet(id)) return;
      for (const FixField& field : m_handler.HeartbeatFields(id.getString())) {
        message.setField(FIX::FieldBase(field.tag, field.value));
      }
      return;
    }
    if (type != FIX::MsgType_Logon) return;
    for (const FixField& field : m_handler.LogonFields()) message.setField(FIX::FieldBase(field.tag, field.value));
  }
  void toApp(FIX::Message&, const FIX::SessionID&) throw(FIX::DoNotSend) override {}
  void fromAdmin(const FIX::Message& message, const FIX::SessionID&)
      throw(FIX::FieldNotFound, FIX::IncorrectDataFormat, FIX::IncorrectTagValue, FIX::RejectLogon) override {
    const std::string type = TypeOf(message);
    if (type == FIX::MsgType_Logout) {
      FIX::FieldBase text(FIX::FIELD::Text, "");
      if (message.getFieldIfSet(text)) m_logoutReason = text.getString();
      m_handler.OnLogoutReceived(m_logoutReason);
    } else if (type == FIX::MsgType_Logon && m_acceptor) {
      const std::string refusal = m_handler.CheckLogon(ToFixMessage(message));
      if (!refusal.empty()) throw FIX::RejectLogon(refusal);
    } else if (type == FIX::MsgType_Logon) {
      m_handler.OnLogonAnswer(ToFixMessage(message));
    } else if (type == FIX::MsgType_Reject) {
      m_handler.OnMessage(ToFixMessage(message));
    } else if (type == FIX::MsgType_Heartbeat) {
      m_handler.OnHeartbeat(ToFixMessage(message));
    }
  }
  void fromApp(const FIX::Message& message, const FIX::SessionID&)
      throw(FIX::FieldNotFound, FIX::IncorrectDataFormat, FIX::IncorrectTagValue, FIX::UnsupportedMessageType) override {
    m_handler.OnMessage(ToFixMessage(message));
  }

 private:
  static std::string TypeOf(const FIX::Message& message) {
    FIX::FieldBase type(FIX::FIELD::MsgType, "");
    message.getHeader().getFieldIfSet(type);
    return type.getString();
  }

  const bool m_acceptor;
  const bool m_resetOnFirstLogonOnly;
  FixSessionHandler& m_handler;
  std::atomic<bool> m_loggedOn{false};
  // The Text of the last Logout received, handed to OnLoggedOut. Network thread only.
  std::string m_logoutReason;
};

class SocketEndpoint : public FixEndpoint {
 public:
  SocketEndpoint(const FixSessionSettings& settings, FixSessionHandler& handler,
                 std::shared_ptr<FIX::DataDictionary> dictionary)
      : m_settings(settings),
        m_sessionId(SessionIdOf(settings)),
        m_dictionary(std::move(dictionary)),
        m_bridge(settings, handler),
        m_storeFactory(settings.storeDirectory),
        m_logFactory(settings.logDirectory, handler) {
    m_dictionaryProvider.addTransportDataDictionary(FIX::BeginString(kBeginString), m_dictionary);
  }

  ~SocketEndpoint() override { Stop(); }

  bool Start(std::string* error) override {
    if (m_initiator || m_acceptor) return Fail(error, "the FIX session was already started");
    if (!MakeDirectories(m_settings.storeDirectory) || !MakeDirectories(m_settings.logDirectory)) {
      return Fail(error, "cannot make the FIX store or log directory");
    }
    if (m_settings.role == FixRole::kInitiator) {
      if (!StartOn(m_settings.port, error)) return false;
      m_port = m_settings.port;
      return true;
    }
    // With a connection limit, QuickFIX listens on a free loopback port behind our gate, and the
    // gate on the port asked for.
    const bool gated = m_settings.maxConnections > 0;
    const int requested = gated ? 0 : m_settings.port;
    std::string lastError = "port " + std::to_string(requested) + " is in use";
    for (int attempt = 0; attempt < (requested == 0 ? kFreePortTries : 1); ++attempt) {
      const int port = ProbeListeningPort(requested);
      if (port == 0) continue;
      if (StartOn(port, &lastError)) {
        if ((m_settings.loopbackOnly || gated) && !TieListenerToLoopback(port)) {
          StopAcceptor();
          return Fail(error, "cannot limit port " + std::to_string(port) + " to connections from this machine");
        }
        m_port = port;
        if (gated) {
          m_gate.reset(new ConnectionGate(m_settings.maxConnections, m_settings.logonTimeoutSeconds,
                                          m_settings.tls ? ConnectionGate::kTls : ConnectionGate::kClearText));
          std::string gateError;
          if (!m_gate->Start(m_settings.port, port, &gateError)) {
            m_gate.reset();
            StopAcceptor();
            return Fail(error, gateError);
          }
          m_port = m_gate->Port();
        }
        return true;
      }
    }
    return Fail(error, requested == 0 ? "no free port to listen on: " + lastError : lastError);
  }

  void Stop() override {
    if (m_initiator) m_initiator->stop();
    // The Logout to the client goes through the gate: the gate closes after the acceptor.
    if (m_acceptor) m_acceptor->stop();
    if (m_gate) m_gate->Stop();
  }

  bool Send(const FixMessage& message) override { return SendNumbered(message, nullptr); }
  bool SendNumbered(const FixMessage& message, int* seqNum) override {
    if (seqNum) *seqNum = 0;
    // Logged on implies Start made the session; it lives until the destructor.
    if (!m_session || (!m_bridge.LoggedOn() && !m_settings.keepWhileLoggedOut)) return false;
    FIX::Message out;
    std::string error;
    if (!BuildQuickFixMessage(message, *m_dictionary, out, &error)) return false;
    try {
      if (!m_session->send(out)) return false;
      FIX::FieldBase number(FIX::FIELD::MsgSeqNum, "");
      if (seqNum && out.getHeader().getFieldIfSet(number)) *seqNum = std::atoi(number.getString().c_str());
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  bool IsLoggedOn() const override { return m_bridge.LoggedOn(); }
  void Disconnect() override {
    if (!m_session) return;
    try {
      m_session->disconnect();
    } catch (const std::exception&) {
    }
  }
  int ListeningPort() const override { return m_port; }

 private:
  // Makes the QuickFIX initiator or acceptor on `port` and starts its thread; leaves nothing
  // behind on failure.
  bool StartOn(int port, std::string* error) {
    // QuickFIX would make a second session of the same name and route sends by name to either.
    if (FIX::Session::doesSessionExist(m_sessionId)) {
      *error = "the FIX session " + m_sessionId.toString() + " already runs in this process";
      return false;
    }
    try {
      const FIX::SessionSettings settings = QuickFixSettings(m_settings, port);
      if (m_settings.role == FixRole::kInitiator && m_settings.tls) {
        m_initiator.reset(new FIX::SSLSocketInitiator(m_bridge, m_storeFactory, settings, m_logFactory));
        UseOurDictionary(m_initiator->getSession(m_sessionId));
        m_initiator->start();
      } else if (m_settings.role == FixRole::kAcceptor && m_settings.tls) {
        m_acceptor.reset(new FIX::ThreadedSSLSocketAcceptor(m_bridge, m_storeFactory, settings, m_logFactory));
        UseOurDictionary(m_acceptor->getSession(m_sessionId));
        m_acceptor->start();
      } else if (m_settings.role == FixRole::kInitiator) {
        m_initiator.reset(new FIX::SocketInitiator(m_bridge, m_storeFactory, settings, m_logFactory));
        UseOurDictionary(m_initiator->getSession(m_sessionId));
        m_initiator->start();
      } else {
        m_acceptor.reset(new FIX::SocketAcceptor(m_bridge, m_storeFactory, settings, m_logFactory));
        UseOurDictionary(m_acceptor->getSession(m_sessionId));
        m_acceptor->start();
      }
      return true;
    } catch (const std::exception& e) {
      *error = e.what();
      m_session = nullptr;
      m_initiator.reset();
      m_acceptor.reset();
      return false;
    }
  }

  void StopAcceptor() {
    m_acceptor->stop();
    m_acceptor.reset();
    m_session = nullptr;
  }

  // Before the network thread starts: the session validates and builds groups with our dictionary.
  void UseOurDictionary(FIX::Session* session) {
    if (!session) throw FIX::ConfigError("QuickFIX made no session " + m_sessionId.toString());
    session->setDataDictionaryProvider(m_dictionaryProvider);
    m_session = session;
  }

  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }

  const FixSessionSettings m_settings;
  const FIX::SessionID m_sessionId;
  std::shared_ptr<FIX::DataDictionary> m_dictionary;
  FIX::DataDictionaryProvider m_dictionaryProvider;
  SessionBridge m_bridge;
  MaskingFileStoreFactory m_storeFactory;
  MaskingLogFactory m_logFactory;
  int m_port = 0;
  // Owned by the initiator or acceptor; set before its thread starts, so Send reads it unlocked.
  FIX::Session* m_session = nullptr;
  // Declared last: destroyed first, while the bridge and the factories they use still exist.
  std::unique_ptr<FIX::Initiator> m_initiator;
  std::unique_ptr<FIX::Acceptor> m_acceptor;
  std::unique_ptr<ConnectionGate> m_gate;
};

}  // namespace

std::string FixUtcTimestampNow() {
  return FIX::UtcTimeStampConvertor::convert(FIX::UtcTimeStamp(), 3);
}

std::unique_ptr<FixEndpoint> FixEndpoint::Create(const FixSessionSettings& settings, FixSessionHandler& handler,
                                                 std::string* error) {
  const std::string problem = CheckSettings(settings);
  if (!problem.empty()) {
    if (error) *error = "FIX session settings: " + problem;
    return nullptr;
  }
  std::shared_ptr<FIX::DataDictionary> dictionary = LoadFixDictionary(error);
  if (!dictionary) return nullptr;
  return std::unique_ptr<FixEndpoint>(new SocketEndpoint(settings, handler, std::move(dictionary)));
}

}  // namespace twap
