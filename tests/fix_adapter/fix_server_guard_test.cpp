// The simulated broker's FIX server against hostile local clients: logons with wrong credentials,
// a logon that tries to take over the session a client left behind, an order of another account,
// connections that never log on and more connections than the server takes. A plain FIX
// initiator of the wire layer plays the stranger.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "fix_adapter/fix_broker_client.h"
#include "fix_adapter/fix_broker_server.h"
#include "fix_wire/fix_endpoint.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "support/sim_fixture.h"
#include "support/test_certificates.h"
#include "support/waits.h"

namespace twap {
namespace {

using testing::SimFixture;
using testing::StockCallbackRecorder;

constexpr auto kBound = std::chrono::seconds(30);

// A FIX initiator that logs on with the given fields and records how the session went.
class Stranger : public FixSessionHandler {
 public:
  explicit Stranger(std::vector<FixField> logon) : m_logon(std::move(logon)) {}
  std::vector<FixField> LogonFields() override { return m_logon; }
  void OnLoggedOn() override { Change([&] { m_loggedOn = true; }); }
  void OnLoggedOut(const std::string& reason) override { Change([&] { m_reasons.push_back(reason); }); }
  void OnMessage(const FixMessage& message) override { Change([&] { m_messages.push_back(message); }); }
  // Heartbeats are kept with the messages; the Logon answer on its own.
  void OnHeartbeat(const FixMessage& message) override { Change([&] { m_messages.push_back(message); }); }
  void OnLogonAnswer(const FixMessage& logon) override { Change([&] { m_logonAnswer = logon; }); }
  FixMessage LogonAnswer() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_logonAnswer;
  }
  void OnSessionEvent(const std::string& text) override { Change([&] { m_events.push_back(text); }); }
  // Whether a session event containing `part` came within the bound.
  bool WaitEvent(const std::string& part) {
    std::unique_lock<std::mutex> lock(m_mu);
    return m_changed.wait_for(lock, kBound, [&] {
      return std::any_of(m_events.begin(), m_events.end(),
                         [&](const std::string& e) { return e.find(part) != std::string::npos; });
    });
  }

  // The first message received that has every (tag, value) of `want`, waiting with the bound
  // while `drive` (called between waits) moves the day on; an empty message when none came.
  FixMessage WaitMessage(const std::string& type, const std::vector<FixField>& want,
                         const std::function<void()>& drive = nullptr) {
    auto match = [&](const FixMessage& m) {
      if (m.type != type) return false;
      for (const FixField& f : want) {
        const std::string* v = m.Find(f.tag);
        if (!v || *v != f.value) return false;
      }
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    std::unique_lock<std::mutex> lock(m_mu);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const FixMessage& m : m_messages) {
        if (match(m)) return m;
      }
      if (drive) {
        lock.unlock();
        drive();
        lock.lock();
      }
      m_changed.wait_for(lock, std::chrono::milliseconds(drive ? 100 : 1000));
    }
    return FixMessage{};
  }

  bool WaitLoggedOn() {
    std::unique_lock<std::mutex> lock(m_mu);
    return m_changed.wait_for(lock, kBound, [&] { return m_loggedOn; });
  }
  // The first refusal's reason, empty when none came within the bound.
  std::string WaitRefusal() {
    std::unique_lock<std::mutex> lock(m_mu);
    m_changed.wait_for(lock, kBound, [&] { return m_loggedOn || !m_reasons.empty(); });
    return m_reasons.empty() ? std::string() : m_reasons.front();
  }
  bool LoggedOn() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_loggedOn;
  }
  // What came, for a failure's message.
  std::string Dump() {
    std::lock_guard<std::mutex> lock(m_mu);
    std::string text;
    for (const FixMessage& m : m_messages) {
      text += "\n35=" + m.type;
      for (const FixField& f : m.fields) text += "|" + std::to_string(f.tag) + "=" + f.value;
    }
    return text;
  }

 private:
  template <class Fn>
  void Change(Fn fn) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      fn();
    }
    m_changed.notify_all();
  }
  std::vector<FixField> m_logon;
  std::mutex m_mu;
  std::condition_variable m_changed;
  bool m_loggedOn = false;
  std::vector<std::string> m_reasons;
  std::vector<FixMessage> m_messages;
  std::vector<std::string> m_events;
  FixMessage m_logonAnswer;
};

class FixServerGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fix::FixBrokerServerSettings server;
    server.brokerAddress = "sim://" + m_sim.ScenarioPath();
    server.storeDirectory = m_sim.Folder() + "/fix-server";
    server.maxConnections = 8;
    server.logonTimeoutSeconds = 1;
    std::string error;
    m_server = fix::FixBrokerServer::Start(server, &error);
    ASSERT_TRUE(m_server) << error;
    m_client.storeDirectory = m_sim.Folder() + "/fix-client";
    m_client.reconnectSeconds = 1;
    m_front = "fix://127.0.0.1:" + std::to_string(m_server->Port());
  }

  // A stranger's session as TWAPCLIENT: `store` empty starts afresh with a reset logon; a store
  // directory goes on from its sequence numbers without one.
  std::unique_ptr<FixEndpoint> Connect(Stranger& stranger, const std::string& store = std::string(), int port = 0) {
    FixSessionSettings s;
    s.role = FixRole::kInitiator;
    s.port = port ? port : m_server->Port();
    s.senderCompId = "TWAPCLIENT";
    s.targetCompId = "TWAPSIM";
    s.resetOnLogon = store.empty();
    s.reconnectSeconds = 1;
    s.storeDirectory = store.empty() ? m_sim.Folder() + "/stranger-" + std::to_string(++m_strangers) : store;
    s.tls = !m_tlsCa.empty();
    s.caFile = m_tlsCa;
    std::string error;
    std::unique_ptr<FixEndpoint> endpoint = FixEndpoint::Create(s, stranger, &error);
    EXPECT_TRUE(endpoint) << error;
    if (endpoint) {
      EXPECT_TRUE(endpoint->Start(&error)) << error;
    }
    return endpoint;
  }

  std::unique_ptr<StockTraderApi> LoggedIn(StockCallbackRecorder& recorder) {
    auto api = fix::CreateFixStockTraderApi(m_client);
    EXPECT_TRUE(testing::StartAndLogIn(*api, recorder, m_front, ++m_request));
    return api;
  }

  // twap-sim serving the fixture's scenario with at most 8 connections and a logon timeout of 1 s;
  // its port (0 when it did not start).
  int StartTwapSim(const std::vector<std::string>& more = {}) {
    const std::string out = m_sim.Folder() + "/twap-sim.out";
    m_twapSim = ::fork();
    if (m_twapSim == 0) {
      if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(119);
      std::vector<std::string> args = {"twap-sim", "--scenario", m_sim.ScenarioPath(), "--fix-port", "0", "--store",
                                       m_sim.Folder() + "/twap-sim", "--max-connections", "8", "--logon-timeout", "1"};
      args.insert(args.end(), more.begin(), more.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(TWAP_BINARY_DIR "/src/sim_server/twap-sim", argv.data());
      ::_exit(121);
    }
    return testing::TwapSimPort(out);
  }
  void TearDownTwapSim() {
    if (m_twapSim <= 0) return;
    ::kill(m_twapSim, SIGTERM);
    int status = 0;
    ::waitpid(m_twapSim, &status, 0);
    m_twapSim = 0;
  }
  // Whether twap-sim is still running.
  bool TwapSimAlive() {
    int status = 0;
    return m_twapSim > 0 && ::waitpid(m_twapSim, &status, WNOHANG) == 0;
  }

  // A TCP connection to `port` that sends nothing; -1 when refused.
  int RawConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    return fd;
  }
  // Whether the server closes the connection within the bound.
  static bool ClosedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30'000) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) <= 0;
  }

  SimFixture m_sim;
  std::unique_ptr<fix::FixBrokerServer> m_server;
  std::string m_front;
  fix::FixClientSettings m_client;
  int m_request = 0;
  int m_strangers = 0;
  pid_t m_twapSim = 0;
  // Connect's sessions run over TLS, verifying the server against this CA file, when set.
  std::string m_tlsCa;
};

TEST_F(FixServerGuardTest, LogonsWithWrongOrPartCredentialsAreRefused) {
  struct Case {
    const char* what;
    std::vector<FixField> logon;
  };
  const Case cases[] = {
      {"a wrong password", {{553, "100001"}, {554, "000000"}}},
      {"an unknown account", {{553, "999999"}, {554, "123456"}}},
      {"an account without its password", {{553, "100001"}}},
      {"a password without an account", {{554, "123456"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stranger stranger(c.logon);
    auto endpoint = Connect(stranger);
    const std::string reason = stranger.WaitRefusal();
    EXPECT_NE(reason.find("wrong account or password"), std::string::npos) << reason;
    EXPECT_FALSE(stranger.LoggedOn());
    endpoint->Stop();
  }
  Stranger good({{553, "100001"}, {554, "123456"}});
  auto endpoint = Connect(good);
  EXPECT_TRUE(good.WaitLoggedOn());
  endpoint->Stop();
}

// A standard client sees nothing of ours at logon: the clock comes only in the Heartbeat answering
// our client's clock TestRequest; any other TestRequest gets a plain Heartbeat.
TEST_F(FixServerGuardTest, TheClockGoesOnlyToTheClientThatAsksForIt) {
  Stranger client({{553, "100001"}, {554, "123456"}});
  auto endpoint = Connect(client);
  ASSERT_TRUE(client.WaitLoggedOn());
  for (const FixField& f : client.LogonAnswer().fields) {
    EXPECT_LT(f.tag, 5000) << "a user-defined field in the Logon answer: " << f.tag << "=" << f.value;
  }
  struct Case {
    const char* id;
    bool clock;
  };
  for (const Case& c : {Case{"PLAIN1", false}, Case{"TWAPCLOCK7", true}}) {
    SCOPED_TRACE(c.id);
    FixMessage ask;
    ask.type = "1";
    ask.fields = {{112, c.id}};
    ASSERT_TRUE(endpoint->Send(ask));
    const FixMessage answer = client.WaitMessage("0", {{112, c.id}});
    ASSERT_EQ(answer.type, "0") << client.Dump();
    EXPECT_EQ(answer.Find(20001) != nullptr, c.clock);
    EXPECT_EQ(answer.Find(20003) != nullptr, c.clock);
  }
  endpoint->Stop();
}

TEST_F(FixServerGuardTest, TheSessionALoggedInClientLeftIsTakenOverOnlyWithItsCredentials) {
  {
    StockCallbackRecorder recorder;
    auto api = LoggedIn(recorder);
    api->ReleaseApi();
  }
  // The client went away; another process goes on from its store (the next sequence numbers)
  // without a reset, as a reconnection of that client would.
  const std::string store = m_sim.Folder() + "/fix-client";
  {
    Stranger stranger({});
    auto endpoint = Connect(stranger, store);
    EXPECT_NE(stranger.WaitRefusal().find("belongs to another account"), std::string::npos);
    endpoint->Stop();
  }
  {
    Stranger other({{553, "200001"}, {554, "654321"}});
    auto endpoint = Connect(other, store);
    EXPECT_NE(other.WaitRefusal().find("belongs to another account"), std::string::npos);
    endpoint->Stop();
  }
  Stranger owner({{553, "100001"}, {554, "123456"}});
  auto endpoint = Connect(owner, store);
  EXPECT_TRUE(owner.WaitLoggedOn());
  endpoint->Stop();
}

TEST_F(FixServerGuardTest, AnOrderOfAnotherAccountIsRefused) {
  StockCallbackRecorder recorder;
  auto api = LoggedIn(recorder);
  OrderEntryRecord e = testing::LimitOrderEntry("200001", "600000", '0', 10, 100, 1);
  ASSERT_EQ(api->InsertOrder(&e, ++m_request), 0);
  EXPECT_TRUE(recorder.WaitFor("insert_error:" + std::to_string(0x3101)));
  EXPECT_EQ(recorder.Count("order:"), 0);
  api->ReleaseApi();
}

TEST_F(FixServerGuardTest, IdleAndSurplusConnectionsAreClosedAndAGoodLogonStillGetsIn) {
  // A process of its own: this test process holds thousands of descriptors, which its own
  // QuickFIX sessions (select() takes none past 1023) must never meet.
  const int port = StartTwapSim();
  ASSERT_GT(port, 0);
  const int idle = RawConnection(port);
  ASSERT_GE(idle, 0);
  EXPECT_TRUE(ClosedByServer(idle)) << "a connection that never logs on is closed";
  ::close(idle);

  // As many connections as this process may open (2,000 when it can): twap-sim takes its limit
  // and closes the rest at once; it stays up.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const rlimit before = files;
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 2100);
  ::setrlimit(RLIMIT_NOFILE, &files);
  const int wanted = static_cast<int>(std::min<rlim_t>(2000, files.rlim_cur - 64));
  std::vector<int> connections;
  for (int i = 0; i < wanted; ++i) {
    const int fd = RawConnection(port);
    if (fd >= 0) connections.push_back(fd);
  }
  EXPECT_GE(connections.size(), static_cast<size_t>(wanted) * 9 / 10) << "the listener kept accepting";
  int closed = 0;
  for (int fd : connections) closed += ClosedByServer(fd) ? 1 : 0;
  for (int fd : connections) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_EQ(closed, static_cast<int>(connections.size())) << "surplus closed at once, the rest at the logon timeout";
  EXPECT_TRUE(TwapSimAlive());

  Stranger good({{553, "100001"}, {554, "123456"}});
  auto endpoint = Connect(good, std::string(), port);
  EXPECT_TRUE(good.WaitLoggedOn());
  endpoint->Stop();
  EXPECT_TRUE(TwapSimAlive());
  TearDownTwapSim();
}


// A standard FIX 4.4 initiator (only FIX 4.4's own messages and fields) trades with the simulated
// broker: it logs on with an account's password, its orders and cancels get standard
// ExecutionReports, and what the broker side cannot take is refused in a message, never silence.
FixMessage StandardOrder(const std::string& clOrdId, const std::string& side, const std::string& qty,
                         const std::string& ordType, const std::string& price, const std::string& account = "100001") {
  FixMessage d;
  d.type = "D";
  d.fields = {{11, clOrdId}, {1, account}, {21, "1"}, {55, "600000"}, {207, "XSHG"}, {54, side},
              {60, FixUtcTimestampNow()}, {38, qty}, {40, ordType}};
  if (!price.empty()) d.fields.push_back({44, price});
  d.fields.push_back({59, "0"});
  return d;
}

TEST_F(FixServerGuardTest, AStandardClientTradesWithOrdersAndCancels) {
  Stranger client({{553, "100001"}, {554, "123456"}});
  auto endpoint = Connect(client);
  ASSERT_TRUE(client.WaitLoggedOn());
  auto drive = [&] { m_sim.Clock().AdvanceMs(500); };

  // A bid below the market rests; its cancel takes it off.
  ASSERT_TRUE(endpoint->Send(StandardOrder("A1", "1", "100", "2", "9.50")));
  const FixMessage fresh = client.WaitMessage("8", {{11, "A1"}, {150, "0"}, {39, "0"}}, drive);
  ASSERT_EQ(fresh.type, "8") << "a new order is acknowledged";
  EXPECT_EQ(*fresh.Find(1), "100001");
  EXPECT_EQ(*fresh.Find(151), "100");
  FixMessage cancel;
  cancel.type = "F";
  cancel.fields = {{41, "A1"}, {11, "A2"}, {1, "100001"}, {55, "600000"}, {54, "1"}, {60, FixUtcTimestampNow()}, {38, "100"}};
  ASSERT_TRUE(endpoint->Send(cancel));
  const FixMessage canceled = client.WaitMessage("8", {{11, "A2"}, {41, "A1"}, {150, "4"}, {39, "4"}}, drive);
  EXPECT_EQ(canceled.type, "8") << "the cancel is reported";

  // A bid above the offer (within the price cage) fills.
  ASSERT_TRUE(endpoint->Send(StandardOrder("B1", "1", "100", "2", "10.10")));
  const FixMessage fill = client.WaitMessage("8", {{11, "B1"}, {150, "F"}, {39, "2"}}, drive);
  ASSERT_EQ(fill.type, "8") << "the order fills" << client.Dump();
  EXPECT_EQ(*fill.Find(32), "100");
  EXPECT_EQ(*fill.Find(14), "100");
  EXPECT_EQ(*fill.Find(151), "0");

  // Refusals: another account, a market order, a cancel of an unknown order, a message type it
  // does not serve.
  ASSERT_TRUE(endpoint->Send(StandardOrder("C1", "1", "100", "2", "9.50", "200001")));
  const FixMessage foreign = client.WaitMessage("8", {{11, "C1"}, {150, "8"}}, drive);
  ASSERT_EQ(foreign.type, "8");
  EXPECT_EQ(*foreign.Find(1), "100001") << "reports carry the session's own account";
  EXPECT_NE(foreign.Find(58)->find("not this session's"), std::string::npos);
  ASSERT_TRUE(endpoint->Send(StandardOrder("C2", "1", "100", "1", "")));
  EXPECT_EQ(client.WaitMessage("8", {{11, "C2"}, {150, "8"}, {39, "8"}}, drive).type, "8");
  cancel.fields = {{41, "NOSUCH"}, {11, "C3"}, {55, "600000"}, {54, "1"}, {60, FixUtcTimestampNow()}, {38, "100"}};
  ASSERT_TRUE(endpoint->Send(cancel));
  EXPECT_EQ(client.WaitMessage("9", {{11, "C3"}, {41, "NOSUCH"}, {434, "1"}}, drive).type, "9");
  FixMessage status;
  status.type = "AF";
  status.fields = {{584, "Q1"}, {585, "7"}};
  ASSERT_TRUE(endpoint->Send(status));
  EXPECT_EQ(client.WaitMessage("j", {{372, "AF"}}, drive).type, "j");
  endpoint.reset();

  // Without credentials in its Logon a standard client cannot trade: refused in a message.
  Stranger anonymous({});
  auto second = Connect(anonymous);
  ASSERT_TRUE(anonymous.WaitLoggedOn());
  ASSERT_TRUE(second->Send(StandardOrder("D1", "1", "100", "2", "9.50")));
  const FixMessage refused = anonymous.WaitMessage("j", {{372, "D"}}, drive);
  ASSERT_EQ(refused.type, "j");
  EXPECT_NE(refused.Find(58)->find("Username"), std::string::npos);
  second->Stop();
}

// A broker side that announces our extras (the login would carry the password) on an address of
// this machine outside the loopback range: the client refuses to send the password and says why.
class ExtendedBrokerStub : public FixSessionHandler {
 public:
  std::vector<FixField> HeartbeatFields(const std::string& testRequestId) override {
    if (testRequestId.rfind("TWAPCLOCK", 0) != 0) return {};
    return {{20001, "20260302"}, {20002, "10:00:00.000"}, {20003, "1"}};
  }
  void OnMessage(const FixMessage& message) override {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      if (message.Find(554)) m_sawPassword = true;
    }
    // A channel opened: its front is up.
    const std::string* channel = message.Find(20031);
    if (message.type == "UC" && channel && endpoint) {
      FixMessage connected;
      connected.type = "UE";
      connected.fields = {{20038, "C"}, {20030, "S"}, {20031, *channel}};
      endpoint->Send(connected);
    }
  }
  FixEndpoint* endpoint = nullptr;
  bool SawPassword() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_sawPassword;
  }

 private:
  std::mutex m_mu;
  bool m_sawPassword = false;
};

// An IPv4 address of this machine outside 127.0.0.0/8; empty when it has none.
std::string NonLoopbackAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::string();
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text).rfind("127.", 0) != 0) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

TEST_F(FixServerGuardTest, NoPasswordInClearTextToAHostOutsideThisMachine) {
  const std::string address = NonLoopbackAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no address outside the loopback range";
  ExtendedBrokerStub stub;
  FixSessionSettings s;
  s.role = FixRole::kAcceptor;
  s.port = 0;
  s.senderCompId = "STUBBROKER";
  s.targetCompId = "TWAPCLIENT";
  s.storeDirectory = m_sim.Folder() + "/stub";
  fix::FixClientSettings client = m_client;
  client.targetCompId = "STUBBROKER";
  client.storeDirectory = m_sim.Folder() + "/stub-client";
  std::string error;
  std::unique_ptr<FixEndpoint> broker = FixEndpoint::Create(s, stub, &error);
  ASSERT_TRUE(broker) << error;
  stub.endpoint = broker.get();
  ASSERT_TRUE(broker->Start(&error)) << error;
  const std::string front = "fix://" + address + ":" + std::to_string(broker->ListeningPort());

  StockCallbackRecorder recorder;
  auto api = fix::CreateFixStockTraderApi(client);
  api->RegisterCallbacks(&recorder);
  api->RegisterFrontAddress(front.c_str());
  ASSERT_EQ(api->StartApi(), 0);
  ASSERT_TRUE(recorder.WaitFor("connected"));
  LoginRecord login = testing::MakeLogin("100001", "123456");
  ASSERT_EQ(api->UserLogin(&login, ++m_request), 0);
  EXPECT_TRUE(recorder.WaitFor("login:" + std::to_string(0x3002)));
  EXPECT_FALSE(stub.SawPassword());
  api->ReleaseApi();
  broker->Stop();
}

// twap-sim over TLS: a client with the CA that signed twap-sim's certificate logs on and trades,
// and its session outlasts the gate's logon timeout (the gate cannot read the encrypted Logon);
// one with another CA is refused in the handshake; a connection that sends nothing is still closed.
TEST_F(FixServerGuardTest, TwapSimOverTlsServesAClientWithTheRightCaOnly) {
  testing::TestCertificates certs;
  ASSERT_EQ(certs.Error(), "");
  const int port = StartTwapSim({"--tls-cert", certs.File("server.pem"), "--tls-key", certs.File("server.key")});
  ASSERT_GT(port, 0);

  m_tlsCa = certs.File("otherca.pem");
  Stranger refused({{553, "100001"}, {554, "123456"}});
  auto refusedEndpoint = Connect(refused, std::string(), port);
  EXPECT_TRUE(refused.WaitEvent("SSL_connect failed"));
  EXPECT_FALSE(refused.LoggedOn());
  refusedEndpoint->Stop();
  refusedEndpoint.reset();

  m_tlsCa = certs.File("ca.pem");
  Stranger client({{553, "100001"}, {554, "123456"}});
  auto endpoint = Connect(client, std::string(), port);
  ASSERT_TRUE(client.WaitLoggedOn());
  const int idle = RawConnection(port);
  ASSERT_GE(idle, 0);
  EXPECT_TRUE(ClosedByServer(idle)) << "a connection that never logs on is closed";
  ::close(idle);
  // The idle connection's timeout has passed: the TLS session is still up and trades.
  EXPECT_TRUE(client.LoggedOn());
  ASSERT_TRUE(endpoint->Send(StandardOrder("TLS-1", "1", "100", "2", "10.00")));
  EXPECT_EQ(client.WaitMessage("8", {{11, "TLS-1"}}).type, "8") << client.Dump();

  endpoint->Stop();
  EXPECT_TRUE(TwapSimAlive());
  TearDownTwapSim();
}

// A standard sell side that checks the FIX Logon's credentials and refuses a Logon without them.
class StrictLogonStub : public FixSessionHandler {
 public:
  std::string CheckLogon(const FixMessage& logon) override {
    const std::string* user = logon.Find(553);
    const std::string* password = logon.Find(554);
    std::lock_guard<std::mutex> lock(m_mu);
    m_logons.push_back(user ? *user + "/" + (password ? *password : std::string()) : std::string("-"));
    if (!user) return "a Logon needs Username and Password";
    return *user == "100001" && password && *password == "123456" ? std::string() : "wrong password for " + *user;
  }
  std::vector<std::string> Logons() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_logons;
  }

 private:
  std::mutex m_mu;
  std::vector<std::string> m_logons;
};

// The program knows its login before the connection starts (twap-run): the first Logon carries
// it, and the Logon's answer is the login's, against a strict standard sell side and against
// our own server alike. A refused password is not tried again; a login with other credentials
// after the refusal goes with the next Logon.
TEST_F(FixServerGuardTest, TheLoginIsTheFirstFixLogon) {
  struct Case {
    bool standard;                // a strict standard sell side, else our own server
    const char* presetPassword;   // what the first Logon carries
    const char* loginPassword;    // the program's login
    int error;                    // of the login's answer
    const char* reason;           // in the refused login's text
    const char* retryPassword;    // a second login after the refusal; empty: none
  };
  const Case cases[] = {
      {true, "123456", "123456", 0, "", ""},
      {true, "654321", "654321", 0x3001, "wrong password for 100001", "123456"},
      {false, "123456", "123456", 0, "", ""},
      {false, "654321", "654321", 0x3001, "wrong account or password", ""},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.standard ? "standard " : "ours ") + c.presetPassword);
    ++round;
    StrictLogonStub stub;
    std::unique_ptr<FixEndpoint> broker;
    fix::FixClientSettings client = m_client;
    client.storeDirectory = m_sim.Folder() + "/first-logon-client-" + std::to_string(round);
    client.logonUsername = "100001";
    client.logonPassword = c.presetPassword;
    client.targetCompId = "TWAPSIM";
    std::string front = m_front;
    if (c.standard) {
      FixSessionSettings s;
      s.role = FixRole::kAcceptor;
      s.port = 0;
      s.senderCompId = "STDBROKER";
      s.targetCompId = "TWAPCLIENT";
      s.resetOnLogon = false;
      s.storeDirectory = m_sim.Folder() + "/first-logon-std-" + std::to_string(round);
      std::string error;
      broker = FixEndpoint::Create(s, stub, &error);
      ASSERT_TRUE(broker) << error;
      ASSERT_TRUE(broker->Start(&error)) << error;
      client.targetCompId = "STDBROKER";
      front = "fix://127.0.0.1:" + std::to_string(broker->ListeningPort());
    }
    StockCallbackRecorder recorder;
    auto api = fix::CreateFixStockTraderApi(client);
    api->RegisterCallbacks(&recorder);
    api->RegisterFrontAddress(front.c_str());
    ASSERT_EQ(api->StartApi(), 0);
    ASSERT_TRUE(recorder.WaitFor("connected", 1, 30'000)) << ::testing::PrintToString(stub.Logons());
    LoginRecord login = testing::MakeLogin("100001", c.loginPassword);
    ASSERT_EQ(api->UserLogin(&login, ++m_request), 0);
    ASSERT_TRUE(recorder.WaitFor("login:" + std::to_string(c.error), 1, 30'000))
        << ::testing::PrintToString(recorder.Events()) << ::testing::PrintToString(recorder.errorTexts);
    if (c.standard) {
      const std::vector<std::string> logons = stub.Logons();
      ASSERT_FALSE(logons.empty());
      EXPECT_EQ(logons.front(), std::string("100001/") + c.presetPassword) << "the first Logon carried the login";
      EXPECT_EQ(std::count(logons.begin(), logons.end(), std::string("100001/") + c.presetPassword), 1)
          << "a Logon is not repeated with the same credentials: " << ::testing::PrintToString(logons);
    }
    if (c.error != 0) {
      ASSERT_FALSE(recorder.errorTexts.empty());
      EXPECT_NE(recorder.errorTexts.back().find(c.reason), std::string::npos) << recorder.errorTexts.back();
    }
    if (*c.retryPassword) {
      LoginRecord retry = testing::MakeLogin("100001", c.retryPassword);
      ASSERT_EQ(api->UserLogin(&retry, ++m_request), 0);
      ASSERT_TRUE(recorder.WaitFor("login:0", 1, 30'000))
          << ::testing::PrintToString(recorder.Events()) << ::testing::PrintToString(recorder.errorTexts)
          << ::testing::PrintToString(stub.Logons());
      EXPECT_EQ(stub.Logons().back(), std::string("100001/") + c.retryPassword);
    }
    EXPECT_EQ(recorder.Count("connected"), 1) << "the program saw its front up once";
    api->ReleaseApi();
    if (broker) broker->Stop();
  }
}

}  // namespace
}  // namespace twap
