#include "fix_adapter/fix_broker_client.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "fix_adapter/broker_call_codec.h"
#include "fix_adapter/standard_dialect.h"
#include "fix_wire/fix_endpoint.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "sim/callback_thread.h"

namespace twap::fix {

namespace {

constexpr char kScheme[] = "fix://";
constexpr int kSimTradingDay = 20001, kSimClockTime = 20002, kSimClockSpeed = 20003;
constexpr int kUsernameTag = 553, kPasswordTag = 554, kTestReqIdTag = 112;
// The TestReqID of the request for our own broker side's clock, and how long (real time) its
// answer may take before it is asked for again.
constexpr char kClockRequestPrefix[] = "TWAPCLOCK";
constexpr int64_t kClockAskAgainMs = 1000;

// "HH:MM:SS.sss" of the day "YYYYMMDD" as ticks; false when either is malformed.
bool AnnouncedTicks(const std::string& day, const std::string& time, int64_t* ticks) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  // Reads a fixed-width field and insists that every character is used: "1x" in a two-character
  // field fails instead of being read as 1.
  auto number = [](const std::string& text, size_t at, size_t length, int* out) {
    if (at + length > text.size()) return false;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + length, *out);
    return ec == std::errc() && end == text.data() + at + length;
  };
  if (day.size() != 8 || !number(day, 0, 4, &y) || !number(day, 4, 2, &mo) || !number(day, 6, 2, &d)) return false;
  if (time.size() < 8 || time[2] != ':' || time[5] != ':' || !number(time, 0, 2, &h) || !number(time, 3, 2, &mi) ||
      !number(time, 6, 2, &s)) {
    return false;
  }
  // The fraction is optional and has one to three characters. "09:30:00.250" is 12 long, so three
  // characters are read and ms becomes 250; a bare trailing dot fails because from_chars finds no
  // digit.
  if (time.size() > 8 && (time[8] != '.' || !number(time, 9, time.size() - 9, &ms) || time.size() - 9 > 3)) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return false;
  *ticks = FromLocal(y, mo, d, h, mi, s, ms);
  return true;
}

// The error number of a login refused because its password would travel in clear text.
constexpr int kClearTextRefused = 0x3002;

// 127.0.0.0/8, ::1 and localhost: a connection that never leaves this machine.
bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// An account and its password: what a Logon carries, or a login asks for.
struct Credentials {
  std::string user;
  WipedString password;
  bool Empty() const { return user.empty(); }
  bool Same(const Credentials& other) const {
    return user == other.user && static_cast<const std::string&>(password) == other.password;
  }
  void Clear() {
    user.clear();
    password.Wipe();
  }
};

// The credentials of a login record (empty for a login that names no account: market data).
Credentials CredentialsOf(const BrokerCall& login) {
  Credentials c;
  if (login.record.size() != sizeof(LoginRecord)) return c;
  const LoginRecord* record = reinterpret_cast<const LoginRecord*>(login.record.data());
  c.user = std::string(RawOf(record->m_account));
  c.password = WipedString(RawOf(record->m_password).data(), RawOf(record->m_password).size());
  return c;
}

// Passwords in a message of ours are wiped once it has been sent.
void WipeFixSecrets(FixMessage& message) {
  for (FixField& field : message.fields) {
    if (field.tag == 554 || field.tag == 925 || field.tag == 20170) WipeBytes(field.value.data(), field.value.size());
  }
}

class Connection final : public FixBrokerConnection, public FixSessionHandler {
 public:
  Connection(std::string address, const FixClientSettings& settings)
      : m_address(std::move(address)), m_settings(settings),
        m_dialect(1000LL * std::max(1, settings.queryTimeoutSeconds)) {}
  ~Connection() override {
    m_closing = true;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_stopSupervisor = true;
    }
    m_changed.notify_all();
    if (m_supervisor.joinable()) m_supervisor.join();
    if (m_expirer.joinable()) m_expirer.join();
    if (auto endpoint = Endpoint()) endpoint->Stop();
  }

  bool Begin(const std::string& host, int port, std::string* error) {
    const FixClientSettings& s = m_settings;
    m_sessionSettings.role = FixRole::kInitiator;
    m_sessionSettings.host = host;
    m_sessionSettings.port = port;
    m_sessionSettings.senderCompId = s.senderCompId;
    m_sessionSettings.targetCompId = s.targetCompId;
    m_sessionSettings.heartbeatSeconds = s.heartbeatSeconds;
    m_sessionSettings.resetOnLogon = s.resetOnLogon;
    m_sessionSettings.resetOnFirstLogonOnly = true;
    m_sessionSettings.reconnectSeconds = s.reconnectSeconds;
    m_sessionSettings.storeDirectory = s.storeDirectory;
    m_sessionSettings.logDirectory = s.logDirectory;
    m_sessionSettings.tls = s.tls;
    m_sessionSettings.caFile = s.caFile;
    m_sessionSettings.clientCertificateFile = s.clientCertificateFile;
    m_sessionSettings.clientCertificateKeyFile = s.clientCertificateKeyFile;
    m_passwordMayTravel = s.tls || s.allowClearTextPassword || IsLoopbackHost(host);
    if (!s.logonUsername.empty() && m_passwordMayTravel) {
      // The first Logon carries the login's credentials (a password that may not travel stays
      // here: the login is then refused with the reason).
      std::lock_guard<std::mutex> lock(m_credentialsMu);
      m_next.user = s.logonUsername;
      m_next.password = s.logonPassword;
    }
    // The endpoint is in place before it starts: the clock request goes out from its logon.
    std::shared_ptr<FixEndpoint> endpoint = FixEndpoint::Create(m_sessionSettings, *this, error);
    if (!endpoint) return false;
    {
      std::lock_guard<std::mutex> lock(m_endpointMu);
      m_endpoint = endpoint;
    }
    if (!endpoint->Start(error)) {
      std::lock_guard<std::mutex> lock(m_endpointMu);
      m_endpoint.reset();
      return false;
    }
    m_supervisor = std::thread([this] { Supervise(); });
    m_expirer = std::thread([this] { ExpireQueries(); });
    return true;
  }

  bool WaitLoggedOn(int realMs) override {
    std::unique_lock<std::mutex> lock(m_mu);
    m_changed.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return m_loggedOn || m_logonRefused; });
    return m_loggedOn;
  }
  bool IsLoggedOn() const override {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_loggedOn;
  }
  bool LogonRefused() const override {
    std::lock_guard<std::mutex> lock(m_mu);
    return !m_loggedOn && m_logonRefused;
  }
  bool Announced(AnnouncedClock* clock) const override {
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_hasClock) return false;
    *clock = m_clock;
    return true;
  }

  bool WaitAnswered(int realMs) override {
    const int64_t deadline = RealElapsedMs() + realMs;
    auto left = [&] { return static_cast<int>(std::max<int64_t>(0, deadline - RealElapsedMs())); };
    for (;;) {
      int fence = 0;
      uint64_t deliveredBefore = 0;
      {
        std::lock_guard<std::mutex> lock(m_mu);
        fence = ++m_lastFence;
        deliveredBefore = m_delivered;
      }
      BrokerCall call;
      call.method = BrokerMethod::kFence;
      call.requestId = fence;
      if (!Send(call)) return false;
      {
        std::unique_lock<std::mutex> lock(m_mu);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(left()), [&] { return m_answeredFence >= fence; })) {
          return false;
        }
      }
      std::vector<std::function<bool(int)>> waiters;
      {
        // After the delivery under way, if any.
        std::unique_lock<std::mutex> lock(m_mu);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(left()), [&] { return m_deliveries.empty(); })) {
          return false;
        }
        for (auto& [id, sink] : m_channels) waiters.push_back(sink->IdleWaiter());
      }
      for (auto& waiter : waiters) {
        if (waiter && !waiter(left())) return false;
      }
      // Nothing arrived for a channel since the fence left: the answers are all in, and the
      // callbacks that ran sent nothing the broker side has not answered.
      std::lock_guard<std::mutex> lock(m_mu);
      if (m_delivered == deliveredBefore) return true;
    }
  }

  int AddChannel(ChannelSink* sink) override {
    std::lock_guard<std::mutex> lock(m_mu);
    const int channel = ++m_lastChannel;
    m_channels[channel] = sink;
    return channel;
  }
  void RemoveChannel(int channel) override {
    // No delivery that starts from now on finds the channel; one already under way (it may hold
    // the channel's sink) is waited for.
    std::unique_lock<std::mutex> lock(m_mu);
    m_channels.erase(channel);
    const uint64_t before = m_lastDelivery;
    m_changed.wait(lock, [&] { return m_deliveries.empty() || *m_deliveries.begin() > before; });
  }
  bool Send(const BrokerCall& call) override {
    if (call.method == BrokerMethod::kOpenChannel && LogonRefused()) {
      // The sell side is there, and refused the login's Logon: the login will be told why.
      BrokerCall connected;
      connected.api = call.api;
      connected.channel = call.channel;
      connected.method = BrokerMethod::kOnFrontConnected;
      Route(connected);
      return true;
    }
    if (call.method == BrokerMethod::kUserLogin && !CredentialsOf(call).Empty()) {
      if (!m_passwordMayTravel) {
        // The login record, or the Logon carrying it, would bring the password in clear text over
        // the network.
        RefuseClearTextLogin(call);
        return true;
      }
      if (LoginAnsweredByLogon(call)) return true;
    }
    std::shared_ptr<FixEndpoint> endpoint = Endpoint();
    if (!m_standard.load()) {
      FixMessage message = EncodeBrokerCall(call);
      const bool sent = endpoint && endpoint->Send(message);
      WipeFixSecrets(message);
      return sent;
    }
    StandardOutcome outcome;
    m_dialect.Request(call, RealElapsedMs(), &outcome);
    bool sent = true;
    for (StandardOutgoing& out : outcome.send) {
      int seqNum = 0;
      if (sent && endpoint && endpoint->SendNumbered(out.message, &seqNum)) {
        m_dialect.Sent(out.pending, seqNum);
      } else {
        m_dialect.Unsent(out.pending);
        sent = false;
      }
    }
    if (sent) Apply(outcome);
    return sent;
  }

  // FixSessionHandler (network thread).
  // Once the program logged in, every later FIX Logon (a reconnection) carries the account's
  // credentials: the broker side hands the state it kept only to them.
  std::vector<FixField> LogonFields() override {
    std::lock_guard<std::mutex> lock(m_credentialsMu);
    m_sent = m_next;
    m_logoutReceived = false;
    if (m_next.Empty()) return {};
    return {{kUsernameTag, m_next.user}, {kPasswordTag, m_next.password}};
  }
  // The Logon was accepted. Our own broker side tells its clock, and that it is ours, only in
  // the Heartbeat answering our clock TestRequest (a standard sell side answers it with a plain
  // Heartbeat): the channels open once that answer says which dialect the session speaks.
  void OnLoggedOn() override {
    {
      std::lock_guard<std::mutex> lock(m_credentialsMu);
      m_session = m_sent;
      // A Logon with credentials accepted ends the refusal of earlier ones.
      if (!m_session.Empty()) {
        m_refused.Clear();
        m_refusal.clear();
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_sessionUp = true;
      m_lost = false;
    }
    if (!AskForClock()) {
      LogLine(",FIX " + m_address + ": cannot ask for the broker's clock: taken as a standard FIX 4.4 sell side");
      SessionReady(nullptr);
    }
  }
  void OnHeartbeat(const FixMessage& heartbeat) override {
    const std::string* id = heartbeat.Find(kTestReqIdTag);
    if (!id || id->rfind(kClockRequestPrefix, 0) != 0) return;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (!m_sessionUp || m_loggedOn) return;
    }
    SessionReady(&heartbeat);
  }
  void OnLoggedOut(const std::string& reason) override {
    bool was = false;
    bool accepted = false;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      was = m_loggedOn;
      accepted = m_sessionUp;
      m_loggedOn = false;
      m_sessionUp = false;
    }
    // The program's own end of the session is no news.
    if (m_closing) return;
    if (!was) {
      if (!accepted && RefusedLogonWithCredentials(reason)) return;
      if (!reason.empty()) LogLine(",FIX " + m_address + ": " + reason);
      return;
    }
    LogLine(",FIX " + m_address + ": session lost" + (reason.empty() ? std::string() : ": " + reason));
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_lostAtMs = RealElapsedMs();
      m_lost = true;
    }
    m_changed.notify_all();
    ForEachChannel([](ChannelSink* sink) { sink->OnSessionDown(); });
  }
  void OnLogoutReceived(const std::string&) override {
    std::lock_guard<std::mutex> lock(m_credentialsMu);
    m_logoutReceived = true;
  }
  void OnMessage(const FixMessage& message) override {
    if (m_standard.load() || message.type == "3" || message.type == "j") {
      // A standard sell side's message, or a refusal of any kind (logged with its reason).
      StandardOutcome outcome;
      m_dialect.Incoming(message, &outcome);
      Apply(outcome);
      return;
    }
    BrokerCall call;
    std::string error;
    if (!DecodeBrokerCall(message, &call, &error)) {
      LogLine(",FIX " + m_address + ": message refused: " + error);
      return;
    }
    Route(call);
  }

 private:
  // A callback for its channel (OnFence for the connection itself).
  void Route(const BrokerCall& call) {
    if (call.method == BrokerMethod::kOnFence) {
      {
        std::lock_guard<std::mutex> lock(m_mu);
        if (call.requestId > m_answeredFence) m_answeredFence = call.requestId;
      }
      m_changed.notify_all();
      return;
    }
    if (IsRequest(call.method)) {
      LogLine(std::string(",FIX ") + m_address + ": message refused: a request (" + NameOf(call.method) + ") from the broker");
      return;
    }
    ChannelSink* sink = nullptr;
    uint64_t delivery = 0;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      auto it = m_channels.find(call.channel);
      if (it == m_channels.end()) return;  // a closed channel's late answers have nobody to go to
      sink = it->second;
      delivery = BeginDeliveryLocked();
    }
    sink->OnCall(call);
    EndDelivery(delivery, true);
  }

  void Apply(StandardOutcome& outcome) {
    // The dialect's lines start with "FIX: ".
    for (const std::string& line : outcome.logLines) LogLine(",FIX " + m_address + ": " + line.substr(line.rfind("FIX: ", 0) == 0 ? 5 : 0));
    for (const BrokerCall& call : outcome.answers) Route(call);
  }

  void RefuseClearTextLogin(const BrokerCall& call) {
    const std::string why = "the password would travel in clear text to " + m_sessionSettings.host +
                            ", outside this machine: refused (config.ini [FIX] TLS=Y encrypts the connection; "
                            "AllowClearTextPassword=Y allows it in clear text)";
    LogLine(",FIX " + m_address + ": " + why);
    AnswerLoginRefused(call, kClearTextRefused, why);
  }

  // Sends the request for the broker's clock (again: a TestRequest sent while the counterparty
  // fills a gap of sequence numbers may be dropped by it); false when it could not be sent.
  bool AskForClock() {
    FixMessage ask;
    ask.type = "1";
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_clockAskedAtMs = RealElapsedMs();
      ask.fields = {{kTestReqIdTag, std::string(kClockRequestPrefix) + std::to_string(++m_clockRequests)}};
    }
    std::shared_ptr<FixEndpoint> endpoint = Endpoint();
    return endpoint && endpoint->Send(ask);
  }

  // The answer to the clock request came (null: it could not be asked): the dialect and the
  // clock are known, the channels open, and the logins that waited for the Logon go on.
  void SessionReady(const FixMessage* clockAnswer) {
    const std::string* day = clockAnswer ? clockAnswer->Find(kSimTradingDay) : nullptr;
    const std::string* time = clockAnswer ? clockAnswer->Find(kSimClockTime) : nullptr;
    const std::string* speed = clockAnswer ? clockAnswer->Find(kSimClockSpeed) : nullptr;
    AnnouncedClock clock;
    bool valid = day && time && speed && AnnouncedTicks(*day, *time, &clock.ticks);
    if (valid) {
      auto [end, ec] = std::from_chars(speed->data(), speed->data() + speed->size(), clock.speed);
      valid = ec == std::errc() && end == speed->data() + speed->size() && clock.speed > 0 && clock.speed <= 1e6;
    }
    // Our own broker side tells its clock; a counterparty that tells nothing of ours speaks
    // standard FIX 4.4 only.
    const bool standard = !day;
    if (standard != m_standard.load()) {
      m_standard = standard;
      LogLine(",FIX " + m_address + (standard ? ": a standard FIX 4.4 sell side" : ": the simulated broker's FIX server"));
    }
    std::vector<BrokerCall> logins;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_hasClock = valid;
      if (valid) m_clock = clock;
      m_loggedOn = true;
      m_logonRefused = false;
      logins.swap(m_pendingLogins);
    }
    m_changed.notify_all();
    ForEachChannel([](ChannelSink* sink) { sink->OnSessionUp(); });
    // Logins that waited for this Logon: answered now that it is known how it went.
    for (const BrokerCall& login : logins) Send(login);
  }

  // A login the Logon answers (true): one whose credentials a refused Logon carried (refused with
  // the Logout's text), or one that comes while the session is down after such a refusal (its
  // credentials go with the next Logon, whose fate answers it). Otherwise the credentials are
  // kept for later Logons and the login goes on (false).
  bool LoginAnsweredByLogon(const BrokerCall& call) {
    Credentials login = CredentialsOf(call);
    std::string refusal;
    {
      std::lock_guard<std::mutex> lock(m_credentialsMu);
      if (!m_refused.Empty() && m_refused.Same(login)) refusal = m_refusal;
    }
    if (!refusal.empty()) {
      AnswerLoginRefused(call, kStandardRefusal, refusal);
      return true;
    }
    {
      std::lock_guard<std::mutex> lock(m_credentialsMu);
      m_next = login;
    }
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (m_loggedOn) return false;
      m_pendingLogins.push_back(call);
      // QuickFIX's own next attempt after a refused Logon may be far off: the supervisor makes
      // the session again at once.
      m_lost = true;
      m_lostAtMs = RealElapsedMs() - 1000LL * m_sessionSettings.reconnectSeconds;
    }
    m_changed.notify_all();
    return true;
  }

  // A Logon that carried the login's credentials was answered with a Logout (true): the
  // counterparty refused it. The logins waiting for it are refused with the Logout's reason,
  // later Logons go without the credentials (a wrong password is not tried again and again), and
  // the channels are told their front is there, so that the program's login learns the reason.
  // A connection that ends without an answer refuses nothing: the next Logon carries them again.
  bool RefusedLogonWithCredentials(const std::string& reason) {
    std::string why;
    {
      std::lock_guard<std::mutex> lock(m_credentialsMu);
      if (m_sent.Empty() || !m_logoutReceived) return false;
      why = "the broker refused the FIX Logon of account " + m_sent.user + ": " +
            (reason.empty() ? std::string("no reason given") : reason);
      m_refused = m_sent;
      m_refusal = why;
      if (m_next.Same(m_sent)) m_next.Clear();
      m_sent.Clear();
    }
    LogLine(",FIX " + m_address + ": " + why);
    std::vector<BrokerCall> logins;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_logonRefused = true;
      logins.swap(m_pendingLogins);
    }
    m_changed.notify_all();
    for (const BrokerCall& login : logins) AnswerLoginRefused(login, kStandardRefusal, why);
    ForEachChannel([](ChannelSink* sink) { sink->OnSessionUp(); });
    return true;
  }

  void AnswerLoginRefused(const BrokerCall& call, int errorId, const std::string& why) {
    BrokerCall answer;
    answer.api = call.api;
    answer.channel = call.channel;
    answer.method = BrokerMethod::kOnRspUserLogin;
    answer.requestId = call.requestId;
    answer.isLast = true;
    answer.hasInfo = true;
    answer.info.m_errorId = errorId;
    const size_t n = std::min(why.size(), sizeof answer.info.m_errorMsg - 1);
    std::memcpy(answer.info.m_errorMsg, why.data(), n);
    Route(answer);
  }

  // Gives an empty answer to a standard sell side's query that stays unanswered, and asks for the
  // clock again while its answer has not come for a second.
  void ExpireQueries() {
    std::unique_lock<std::mutex> lock(m_mu);
    while (!m_stopSupervisor) {
      const int64_t next = m_dialect.NextDeadline();
      const int64_t waitMs = next == INT64_MAX ? 1000 : std::clamp<int64_t>(next - RealElapsedMs(), 1, 1000);
      m_changed.wait_for(lock, std::chrono::milliseconds(waitMs));
      if (m_stopSupervisor) return;
      const bool askAgain = m_sessionUp && !m_loggedOn && RealElapsedMs() - m_clockAskedAtMs >= kClockAskAgainMs;
      lock.unlock();
      if (askAgain) AskForClock();
      StandardOutcome outcome;
      m_dialect.Expire(RealElapsedMs(), &outcome);
      Apply(outcome);
      lock.lock();
    }
  }

  std::shared_ptr<FixEndpoint> Endpoint() {
    std::lock_guard<std::mutex> lock(m_endpointMu);
    return m_endpoint;
  }

  // QuickFIX's initiator connects again by itself after a Logout, but not always after the
  // connection was dropped without one (seen with 1.15.1: no further attempt at all). When a lost
  // session is not back after the reconnect interval, the endpoint is made again on the same
  // store, without a reset: the sequence numbers go on, so the broker side keeps the channels and
  // resends what was missed.
  void Supervise() {
    const int64_t patienceMs = 1000LL * m_sessionSettings.reconnectSeconds;
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
      m_changed.wait(lock, [&] { return m_stopSupervisor || m_lost; });
      if (m_stopSupervisor) return;
      const int64_t waitMs = std::max<int64_t>(0, m_lostAtMs + patienceMs - RealElapsedMs());
      if (m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_stopSupervisor || !m_lost; })) continue;
      lock.unlock();
      FixSessionSettings again = m_sessionSettings;
      again.resetOnLogon = false;
      std::shared_ptr<FixEndpoint> old;
      {
        std::lock_guard<std::mutex> endpointLock(m_endpointMu);
        old.swap(m_endpoint);
      }
      if (old) old->Stop();
      old.reset();
      std::string error;
      std::shared_ptr<FixEndpoint> endpoint = FixEndpoint::Create(again, *this, &error);
      if (endpoint) {
        std::lock_guard<std::mutex> endpointLock(m_endpointMu);
        m_endpoint = endpoint;
      }
      if (!endpoint || !endpoint->Start(&error)) {
        LogLine(",FIX " + m_address + ": cannot connect again: " + error);
      }
      lock.lock();
      m_lostAtMs = RealElapsedMs();
    }
  }

  // The program's log line of a FIX event (no password ever reaches it: the wire masks them).
  static void LogLine(const std::string& text) { LogStamped(text); }

  template <class Fn>
  void ForEachChannel(Fn fn) {
    std::vector<ChannelSink*> sinks;
    uint64_t delivery = 0;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      for (auto& [id, sink] : m_channels) sinks.push_back(sink);
      delivery = BeginDeliveryLocked();
    }
    for (ChannelSink* sink : sinks) fn(sink);
    EndDelivery(delivery, false);
  }

  // A delivery to channels starts (the caller holds m_mu) and ends: RemoveChannel waits for the
  // ones under way. A mark rather than a lock held over the calls: the calls send on the session,
  // and QuickFIX holds the session's lock while it tells of a logout, so a lock held over them
  // would be taken in both orders (ThreadSanitizer found it: a possible deadlock between a send
  // of a session coming up and a session going down on another thread).
  uint64_t BeginDeliveryLocked() {
    const uint64_t delivery = ++m_lastDelivery;
    m_deliveries.insert(delivery);
    return delivery;
  }
  void EndDelivery(uint64_t delivery, bool message) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_deliveries.erase(delivery);
      if (message) ++m_delivered;
    }
    m_changed.notify_all();
  }

  const std::string m_address;
  const FixClientSettings m_settings;
  std::atomic<bool> m_closing{false};
  FixSessionSettings m_sessionSettings;
  std::mutex m_endpointMu;
  std::shared_ptr<FixEndpoint> m_endpoint;
  // The session was lost and is not back yet (since m_lostAtMs); the supervisor makes it again.
  bool m_lost = false;
  int64_t m_lostAtMs = 0;
  bool m_stopSupervisor = false;
  std::thread m_supervisor;
  std::thread m_expirer;
  // The counterparty speaks standard FIX 4.4 only (set at each logon from its answer).
  std::atomic<bool> m_standard{false};
  // The host is on this machine, or the settings allow a password in clear text to it.
  bool m_passwordMayTravel = false;
  std::mutex m_credentialsMu;
  // What the next Logon carries (empty: none), what the latest one sent carried, what the session
  // up logged on with, and the last refused Logon's credentials with the refusal's text.
  Credentials m_next;
  Credentials m_sent;
  Credentials m_session;
  Credentials m_refused;
  std::string m_refusal;
  // A Logout came since the latest Logon was sent.
  bool m_logoutReceived = false;
  StandardDialect m_dialect;
  mutable std::mutex m_mu;
  std::condition_variable m_changed;
  // The Logon was accepted (m_sessionUp); the session is ready for the channels (m_loggedOn) once
  // the answer to the clock request m_clockRequest came.
  bool m_sessionUp = false;
  bool m_loggedOn = false;
  int m_clockRequests = 0;
  int64_t m_clockAskedAtMs = 0;
  // The Logon with the login's credentials was refused, and no Logon was accepted since.
  bool m_logonRefused = false;
  // Logins that wait for the next Logon's answer.
  std::vector<BrokerCall> m_pendingLogins;
  bool m_hasClock = false;
  AnnouncedClock m_clock;
  int m_lastFence = 0;
  int m_answeredFence = 0;
  // Messages handed to channels so far.
  uint64_t m_delivered = 0;
  int m_lastChannel = 0;
  std::map<int, ChannelSink*> m_channels;
  // Deliveries to channels under way (BeginDeliveryLocked), so that a channel removed is never
  // called after RemoveChannel returned; numbered in the order they began.
  std::set<uint64_t> m_deliveries;
  uint64_t m_lastDelivery = 0;
};

// Guards the registry. Its weak pointers do not keep a session alive: the connection ends when the
// last holder lets go.
std::mutex g_connectionsLock;
std::map<std::string, std::weak_ptr<Connection>>& Connections() {
  static std::map<std::string, std::weak_ptr<Connection>> connections;
  return connections;
}

}  // namespace

// Searching backwards from position 0 can match only at the start, so this is a prefix test; it is
// case-sensitive.
bool IsFixFront(const std::string& address) { return address.rfind(kScheme, 0) == 0; }

// Splits the address at its last colon. For "host:9876" after the scheme, the colon is at 4, the
// host is the first four characters and the port is 9876. On failure *host and *port are left as
// they were, and error may be null.
bool ParseFixFront(const std::string& address, std::string* host, int* port, std::string* error) {
  // An address without the scheme gives an empty rest, which has no colon and so takes the common
  // error path.
  const std::string rest = IsFixFront(address) ? address.substr(sizeof kScheme - 1) : std::string();
  const size_t colon = rest.rfind(':');
  int value = 0;
  bool ok = colon != std::string::npos && colon > 0 && colon + 1 < rest.size();
  if (ok) {
    // The port must fill the rest of the text: "98x" stops early, 70000 is out of range, and a
    // number too large for int sets ec.
    auto [end, ec] = std::from_chars(rest.data() + colon + 1, rest.data() + rest.size(), value);
    ok = ec == std::errc() && end == rest.data() + rest.size() && value >= 1 && value <= 65535;
  }
  // An earlier colon is not an allowed host character, so a host that itself contains colons is
  // refused.
  for (size_t i = 0; ok && i < colon; ++i) {
    const char c = rest[i];
    ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  }
  if (!ok) {
    if (error) *error = "the FIX front address must be fix://HOST:PORT (a port of 1 to 65535), not '" + address + "'";
    return false;
  }
  *host = rest.substr(0, colon);
  *port = value;
  return true;
}

std::shared_ptr<FixBrokerConnection> FixBrokerConnection::Open(const std::string& address,
                                                               const FixClientSettings& settings, std::string* error) {
  std::string host;
  int port = 0;
  if (!ParseFixFront(address, &host, &port, error)) return nullptr;
  std::lock_guard<std::mutex> lock(g_connectionsLock);
  auto& connections = Connections();
  if (auto existing = connections[address].lock()) return existing;
  for (auto& [other, weak] : connections) {
    if (other != address && !weak.expired()) {
      if (error) *error = "one FIX session per program: " + address + " would be a second session beside " + other;
      return nullptr;
    }
  }
  auto connection = std::make_shared<Connection>(address, settings);
  if (!connection->Begin(host, port, error)) return nullptr;
  connections[address] = connection;
  return connection;
}

// ---------------------------------------------------------------------------------------------
// The API objects
// ---------------------------------------------------------------------------------------------

namespace {

// What every API object over FIX shares: the channel, the callback thread and the request path.
class FixChannelCore : public ChannelSink {
 public:
  FixChannelCore(BrokerApiKind kind, const FixClientSettings& settings) : m_kind(kind), m_settings(settings) {}
  ~FixChannelCore() override { Release(); }

  // A null address is stored as an empty one, which Open refuses when Start is called.
  void SetAddress(const char* address) {
    std::lock_guard<std::mutex> lock(m_requestMu);
    m_address = address ? address : "";
  }

  int Start() {
    std::string error;
    std::shared_ptr<FixBrokerConnection> connection;
    {
      std::lock_guard<std::mutex> lock(m_requestMu);
      if (m_connection) return -1;
      connection = FixBrokerConnection::Open(m_address, m_settings, &error);
      if (!connection) {
        LogStamped(",FIX: " + error);
        return -1;
      }
      m_connection = connection;
      m_thread.Start(&m_requestMu);
      m_channel = connection->AddChannel(this);
    }
    if (connection->IsLoggedOn() || connection->LogonRefused()) OnSessionUp();
    return 0;
  }

  // May be called repeatedly: the swap leaves m_connection empty, so a second call sends no second
  // close, and a Request from then on returns -1.
  void Release() {
    std::shared_ptr<FixBrokerConnection> connection;
    int channel = 0;
    {
      std::lock_guard<std::mutex> lock(m_requestMu);
      connection.swap(m_connection);
      channel = m_channel;
    }
    if (connection) {
      // Done without m_requestMu: the network thread holds m_deliveryMu when OnSessionUp asks for
      // m_requestMu, and the opposite order here could deadlock. Removing first also means nothing
      // more is posted by the network thread when the callback thread stops.
      connection->RemoveChannel(channel);
      BrokerCall close;
      close.api = m_kind;
      close.channel = channel;
      close.method = BrokerMethod::kCloseChannel;
      connection->Send(close);
    }
    m_thread.Stop();
  }

  // The mode is sent with the channel opening, so a change made afterwards waits for the next
  // opening.
  void SetPrivateMode(int mode) { m_privateMode = mode; }

  std::function<bool(int)> IdleWaiter() override { return m_thread.IdleWaiter(); }

  // ChannelSink (network thread).
  void OnSessionUp() override {
    std::shared_ptr<FixBrokerConnection> connection;
    BrokerCall open;
    {
      std::lock_guard<std::mutex> lock(m_requestMu);
      connection = m_connection;
      open.api = m_kind;
      open.channel = m_channel;
    }
    open.method = BrokerMethod::kOpenChannel;
    open.reason = m_privateMode.load();
    if (!connection) return;
    // Requests may follow at once: the broker side serves them after the opening, in order. The
    // answer may come before Send returns (a standard sell side's front is the session itself).
    FrontState down = kFrontDown;
    const bool wasDown = m_front.compare_exchange_strong(down, kFrontOpening);
    if (!connection->Send(open) && wasDown) {
      FrontState opening = kFrontOpening;
      m_front.compare_exchange_strong(opening, kFrontDown);
    }
  }
  void OnSessionDown() override {
    if (m_front.exchange(kFrontDown) == kFrontUp) Deliver([this] { Disconnected(kFixSessionLost); });
  }
  void OnCall(const BrokerCall& call) override {
    if (call.method == BrokerMethod::kOnFrontConnected) {
      // Told twice after a reconnection (the resend and the reopening): once is news.
      if (m_front.exchange(kFrontUp) == kFrontUp) return;
    } else if (call.method == BrokerMethod::kOnFrontDisconnected) {
      // Told in every state but down: a front that drops while the channel is reopening is news
      // as much as one that drops while up.
      if (m_front.exchange(kFrontDown) == kFrontDown) return;
    }
    Deliver([this, call] { Dispatch(call); });
  }

 protected:
  // Sends one request; 0 when it left, -1 when it could not.
  int Request(BrokerMethod method, const void* record, size_t size, int requestId) {
    return SendOnChannel(method, [&](BrokerCall& call) {
      call.requestId = requestId;
      if (record && size == RecordSizeOf(method)) call.record.assign(static_cast<const char*>(record), size);
    });
  }
  int Subscription(BrokerMethod method, char* codes[], int count, char exchange) {
    return SendOnChannel(method, [&](BrokerCall& call) {
      call.exchange = exchange;
      for (int i = 0; codes && i < count; ++i) {
        if (codes[i]) call.codes.emplace_back(codes[i]);
      }
    });
  }

  // Runs on the callback thread.
  virtual void Dispatch(const BrokerCall& call) = 0;
  virtual void Disconnected(int reason) = 0;

 private:
  // The call of `method` on this channel, completed by `fill` and sent while the front is up.
  template <class Fill>
  int SendOnChannel(BrokerMethod method, Fill fill) {
    std::lock_guard<std::mutex> lock(m_requestMu);
    if (!m_connection || m_front.load() == kFrontDown) return -1;
    BrokerCall call;
    call.api = m_kind;
    call.channel = m_channel;
    call.method = method;
    fill(call);
    return m_connection->Send(call) ? 0 : -1;
  }

  // The point where work leaves the network thread, so a slow user callback does not hold
  // m_deliveryMu.
  template <class Fn>
  void Deliver(Fn fn) {
    m_thread.Post(std::move(fn));
  }

  const BrokerApiKind m_kind;
  const FixClientSettings m_settings;  // for the session, when this object is the first to open it
  // Guards the address, the connection pointer and the channel number.
  std::mutex m_requestMu;
  std::string m_address;
  std::shared_ptr<FixBrokerConnection> m_connection;
  int m_channel = 0;
  // Down until the channel is opened on a logged-on session; opening until the broker side says
  // whether its front is connected.
  enum FrontState { kFrontDown, kFrontOpening, kFrontUp };
  // Atomic because the network thread changes it without m_requestMu. It changes before the
  // matching callback runs, so a request can already fail while OnFrontDisconnected is still
  // waiting its turn.
  std::atomic<FrontState> m_front{kFrontDown};
  std::atomic<int> m_privateMode{2};
  sim::CallbackThread m_thread;
};

template <class Record>
struct RecordArg {
  explicit RecordArg(const BrokerCall& call) : present(call.record.size() == sizeof(Record)) {
    if (present) record = RecordOf<Record>(call);
  }
  const Record* get() const { return present ? &record : nullptr; }
  bool present;
  Record record{};
};

// The callbacks of the API lists (gateway/api/broker_methods.h) as cases of a switch over a
// received call's method; each case calls the callback and returns true.
#define TWAP_RESPONSE(Name, WireName, Record)                                                     \
  case BrokerMethod::k##WireName: {                                                               \
    RecordArg<Record> arg(call);                                                                  \
    callbacks->Name(arg.get(), call.hasInfo ? &call.info : nullptr, call.requestId, call.isLast); \
    return true;                                                                                  \
  }
#define TWAP_REPORT(Name, WireName, Record) \
  case BrokerMethod::k##WireName: {         \
    RecordArg<Record> arg(call);            \
    callbacks->Name(arg.get());             \
    return true;                            \
  }
#define TWAP_ERROR_REPORT(Name, WireName, Record)                            \
  case BrokerMethod::k##WireName: {                                          \
    RecordArg<Record> arg(call);                                             \
    callbacks->Name(arg.get(), call.hasInfo ? &call.info : nullptr);         \
    return true;                                                             \
  }
#define TWAP_CALLBACK_CASES(LIST) LIST(TWAP_NO_METHOD, TWAP_RESPONSE, TWAP_REPORT, TWAP_ERROR_REPORT)
#define TWAP_CONNECTION_CASES()                                                             \
  case BrokerMethod::kOnFrontConnected: callbacks->OnFrontConnected(); return true;        \
  case BrokerMethod::kOnFrontDisconnected: callbacks->OnFrontDisconnected(call.reason); return true;
#define TWAP_ERROR_CASE()                                                                                    \
  case BrokerMethod::kOnRspError:                                                                           \
    callbacks->OnRspError(call.hasInfo ? &call.info : nullptr, call.requestId, call.isLast);                \
    return true;

// Hands a received call to the callbacks of the API it belongs to; false for a method the API
// does not have.
template <class Callbacks>
bool DispatchToTrader(Callbacks* callbacks, const BrokerCall& call) {
  switch (call.method) {
    TWAP_CONNECTION_CASES()
    TWAP_ERROR_CASE()
    TWAP_CALLBACK_CASES(TWAP_SESSION_METHODS)
    TWAP_CALLBACK_CASES(TWAP_TRADER_METHODS)
    default: return false;
  }
}
bool DispatchTo(StockTraderEvents* callbacks, const BrokerCall& call) {
  if (DispatchToTrader(callbacks, call)) return true;
  switch (call.method) {
    TWAP_CALLBACK_CASES(TWAP_STOCK_TRADER_METHODS)
    default: return false;
  }
}
bool DispatchTo(CreditTraderEvents* callbacks, const BrokerCall& call) {
  if (DispatchToTrader(callbacks, call)) return true;
  switch (call.method) {
    TWAP_CALLBACK_CASES(TWAP_CREDIT_TRADER_METHODS)
    default: return false;
  }
}
bool DispatchTo(MarketDataEvents* callbacks, const BrokerCall& call) {
  switch (call.method) {
    TWAP_CONNECTION_CASES()
    TWAP_ERROR_CASE()
    TWAP_CALLBACK_CASES(TWAP_SESSION_METHODS)
    TWAP_CALLBACK_CASES(TWAP_MARKET_DATA_METHODS)
    default: return false;
  }
}
bool DispatchTo(ValueAddedEvents* callbacks, const BrokerCall& call) {
  switch (call.method) {
    TWAP_CONNECTION_CASES()
    TWAP_CALLBACK_CASES(TWAP_VALUE_ADDED_METHODS)
    default: return false;
  }
}

#undef TWAP_ERROR_CASE
#undef TWAP_CONNECTION_CASES
#undef TWAP_CALLBACK_CASES
#undef TWAP_ERROR_REPORT
#undef TWAP_REPORT
#undef TWAP_RESPONSE

// The requests of the API lists, each sent as its call.
#define TWAP_REQUEST(Name, WireName, Record)                                   \
  int Name(const Record* request, int requestId) override {                    \
    return Request(BrokerMethod::k##WireName, request, sizeof(Record), requestId); \
  }
#define TWAP_REQUESTS(LIST) LIST(TWAP_REQUEST, TWAP_NO_METHOD, TWAP_NO_METHOD, TWAP_NO_METHOD)

// A channel of one API: its life cycle, its requests sent, its callbacks dispatched.
template <class Api, class Callbacks>
class FixApiChannel : public Api, protected FixChannelCore {
 public:
  FixApiChannel(BrokerApiKind kind, const FixClientSettings& settings) : FixChannelCore(kind, settings) {}
  ~FixApiChannel() override { FixChannelCore::Release(); }
  void ReleaseApi() override { FixChannelCore::Release(); }
  void RegisterCallbacks(Callbacks* callbacks) override { m_callbacks = callbacks; }
  int StartApi() override { return Start(); }

 private:
  void Disconnected(int reason) override {
    if (Callbacks* callbacks = m_callbacks) callbacks->OnFrontDisconnected(reason);
  }
  void Dispatch(const BrokerCall& call) override {
    if (Callbacks* callbacks = m_callbacks) DispatchTo(callbacks, call);
  }
  std::atomic<Callbacks*> m_callbacks{nullptr};
};

// The two trader APIs: the same life cycle and common requests, and each its own.
template <class Api, class Callbacks>
class FixTraderChannel : public FixApiChannel<Api, Callbacks> {
 public:
  FixTraderChannel(BrokerApiKind kind, const FixClientSettings& settings)
      : FixApiChannel<Api, Callbacks>(kind, settings) {}
  void RegisterFrontAddress(const char* address) override { this->SetAddress(address); }
  void SubscribePrivateStream(int mode) override { this->SetPrivateMode(mode); }
  void SubscribePublicStream(int) override {}
  int GetConnectionInfo(int requestId) override {
    return this->Request(BrokerMethod::kGetConnectionInfo, nullptr, 0, requestId);
  }
  using FixChannelCore::Request;
  TWAP_REQUESTS(TWAP_SESSION_METHODS)
  TWAP_REQUESTS(TWAP_TRADER_METHODS)
};

class FixStockTraderApi final : public FixTraderChannel<StockTraderApi, StockTraderEvents> {
 public:
  explicit FixStockTraderApi(const FixClientSettings& settings)
      : FixTraderChannel(BrokerApiKind::kStockTrader, settings) {}
  TWAP_REQUESTS(TWAP_STOCK_TRADER_METHODS)
};

class FixCreditTraderApi final : public FixTraderChannel<CreditTraderApi, CreditTraderEvents> {
 public:
  explicit FixCreditTraderApi(const FixClientSettings& settings)
      : FixTraderChannel(BrokerApiKind::kCreditTrader, settings) {}
  TWAP_REQUESTS(TWAP_CREDIT_TRADER_METHODS)
};

class FixMarketDataApi final : public FixApiChannel<MarketDataApi, MarketDataEvents> {
 public:
  explicit FixMarketDataApi(const FixClientSettings& settings) : FixApiChannel(BrokerApiKind::kMarketData, settings) {}
  void RegisterFrontAddress(const char* address) override { SetAddress(address); }
  TWAP_REQUESTS(TWAP_SESSION_METHODS)
  int SubscribeMarketData(char* codes[], int count, char exchange) override {
    return Subscription(BrokerMethod::kSubscribeMarketData, codes, count, exchange);
  }
  int UnsubscribeMarketData(char* codes[], int count, char exchange) override {
    return Subscription(BrokerMethod::kUnsubscribeMarketData, codes, count, exchange);
  }
};

class FixValueAddedApi final : public FixApiChannel<ValueAddedApi, ValueAddedEvents> {
 public:
  explicit FixValueAddedApi(const FixClientSettings& settings) : FixApiChannel(BrokerApiKind::kValueAdded, settings) {}
  void SetServerAddress(const char* address, int) override { SetAddress(address); }
  TWAP_REQUESTS(TWAP_VALUE_ADDED_METHODS)
};

#undef TWAP_REQUESTS
#undef TWAP_REQUEST

}  // namespace

std::unique_ptr<StockTraderApi> CreateFixStockTraderApi(const FixClientSettings& settings) { return std::make_unique<FixStockTraderApi>(settings); }
std::unique_ptr<CreditTraderApi> CreateFixCreditTraderApi(const FixClientSettings& settings) { return std::make_unique<FixCreditTraderApi>(settings); }
std::unique_ptr<MarketDataApi> CreateFixMarketDataApi(const FixClientSettings& settings) { return std::make_unique<FixMarketDataApi>(settings); }
std::unique_ptr<ValueAddedApi> CreateFixValueAddedApi(const FixClientSettings& settings) { return std::make_unique<FixValueAddedApi>(settings); }

}  // namespace twap::fix
