// The FIX wire layer over 127.0.0.1: an acceptor (the broker's side) and an initiator (ours), each
// with its own store and log directory, on a port the acceptor picks free (tests run in parallel).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "fix_wire/fix_endpoint.h"
#include "support/test_certificates.h"
#include "support/test_clock.h"

namespace twap::testing {
namespace {

// Runs real acceptor and initiator endpoints in one process and checks what each side's handler
// was told. SessionPair starts the broker first, because the client can only be configured once
// the broker's port is known. Callbacks land in a RecordingHandler under its mutex, and the test
// thread waits there for a condition for at most this bound. Most tests then send a message
// through Deliver and compare it with what came out the other end. The rest look at refused
// settings and starts, the listening socket, the files left on disk and TLS.
constexpr auto kWaitBound = std::chrono::seconds(10);
const char kAccount[] = "100001";
const char kPassword[] = "s3cret-pw-7781";

// Keeps the fields in their given order, so one string comparison checks type, tags, values and
// order together, and a failure prints both messages whole. Type D with field 11 set to A gives
// "35=D|11=A". The possibleDuplicate flag is not part of the text and needs its own check.
std::string Describe(const FixMessage& m) {
  std::ostringstream out;
  out << "35=" << m.type;
  for (const FixField& f : m.fields) out << "|" << f.tag << "=" << f.value;
  return out.str();
}

// Records what a session tells; the test waits on it with a bound, never sleeps.
class RecordingHandler : public FixSessionHandler {
 public:
  // The count never goes down, while the flag follows the current state. Logons() == 0 therefore
  // proves that no logon ever happened, which the flag alone could not.
  void OnLoggedOn() override { Record([&] { ++m_logons; m_loggedOn = true; }); }
  void OnLoggedOut(const std::string& reason) override {
    // Reason and flag change under one lock, so a waiter never sees one without the other. A
    // refused logon arrives here too, without OnLoggedOn before it.
    Record([&] { m_logoutReasons.push_back(reason); m_loggedOn = false; });
  }
  void OnMessage(const FixMessage& message) override { Record([&] { m_messages.push_back(message); }); }
  void OnSessionEvent(const std::string& text) override { Record([&] { m_events.push_back(text); }); }
  std::vector<FixField> LogonFields() override { return m_logonFields; }
  // An empty result accepts the logon. Any other text refuses it and reaches the client inside its
  // logout reason. A missing account (553) or password (554) counts as wrong, and both are tested
  // for null before they are dereferenced.
  std::string CheckLogon(const FixMessage& logon) override {
    const std::string* user = logon.Find(553);
    const std::string* password = logon.Find(554);
    if (!user || *user != kAccount || !password || *password != kPassword) return "wrong account or password";
    return std::string();
  }

  // Set before the endpoint starts.
  std::vector<FixField> m_logonFields;

  // The condition runs with m_mutex held, so it must read the members directly: calling Logons()
  // or another Read-based getter inside it would lock the same non-recursive mutex twice. It is
  // tested before the first sleep, so a callback that came before the wait is not missed. The
  // result is false only if the condition still fails when the bound runs out.
  bool WaitFor(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, kWaitBound, condition);
  }
  // Looks at the current state: a session that logged on and out again before this call does not
  // satisfy it.
  bool WaitLoggedOn() { return WaitFor([&] { return m_loggedOn; }); }
  // Reasons are never removed, so any logout since the handler was built satisfies this, even if
  // the session is back up.
  bool WaitLoggedOut() { return WaitFor([&] { return !m_logoutReasons.empty(); }); }
  // Counts from the handler's construction, not from this call; a caller that wants a new message
  // adds the number it already has.
  bool WaitMessages(size_t count) { return WaitFor([&] { return m_messages.size() >= count; }); }
  // A session event containing any of `parts`.
  bool WaitEvent(const std::vector<std::string>& parts) {
    return WaitFor([&] {
      for (const std::string& e : m_events) {
        for (const std::string& part : parts) {
          if (e.find(part) != std::string::npos) return true;
        }
      }
      return false;
    });
  }

  // Read after a wait, while the handler is still in use: under the lock.
  template <class T>
  T Read(const std::function<T()>& read) {
    // The value is copied out before the lock is released, so the caller can walk the result while
    // further callbacks append to the original.
    std::lock_guard<std::mutex> lock(m_mutex);
    return read();
  }
  int Logons() { return Read<int>([&] { return m_logons; }); }
  std::vector<std::string> LogoutReasons() { return Read<std::vector<std::string>>([&] { return m_logoutReasons; }); }
  std::vector<FixMessage> Messages() { return Read<std::vector<FixMessage>>([&] { return m_messages; }); }
  std::vector<std::string> Events() { return Read<std::vector<std::string>>([&] { return m_events; }); }

 private:
  void Record(const std::function<void()>& change) {
    {
      // The change must happen under the mutex: otherwise it could fall between a waiter's check
      // of its condition and its going to sleep, and the notification would be lost. The inner
      // scope releases the lock before notifying, so a woken waiter does not run straight into it.
      std::lock_guard<std::mutex> lock(m_mutex);
      change();
    }
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_logons = 0;
  bool m_loggedOn = false;
  std::vector<std::string> m_logoutReasons;
  std::vector<FixMessage> m_messages;
  std::vector<std::string> m_events;
};

// Both sides of one session, each with its own directory; stopped client first, then broker.
class SessionPair {
 public:
  FixSessionSettings BrokerSettings() const {
    FixSessionSettings s;
    s.role = FixRole::kAcceptor;
    // Port 0 asks the system for a free port. The real number is known only after Start, through
    // ListeningPort().
    s.port = 0;
    // The two IDs are the client's swapped round: what one side sends as its own ID, the other
    // expects as its target.
    s.senderCompId = "BROKER";
    s.targetCompId = "TWAPCLIENT";
    s.storeDirectory = m_brokerDir.File("store");
    s.logDirectory = m_brokerDir.File("log");
    s.loopbackOnly = m_loopbackOnly;
    return s;
  }
  FixSessionSettings ClientSettings(int port) const {
    FixSessionSettings s;
    s.role = FixRole::kInitiator;
    s.host = "127.0.0.1";
    s.port = port;
    s.senderCompId = "TWAPCLIENT";
    s.targetCompId = "BROKER";
    // A short retry interval keeps a reconnection well inside kWaitBound.
    s.reconnectSeconds = 1;
    s.storeDirectory = m_clientDir.File("store");
    s.logDirectory = m_clientDir.File("log");
    return s;
  }

  void StartBroker() {
    std::string error;
    m_broker = FixEndpoint::Create(BrokerSettings(), m_brokerSide, &error);
    ASSERT_TRUE(m_broker) << error;
    ASSERT_TRUE(m_broker->Start(&error)) << error;
    ASSERT_GT(m_broker->ListeningPort(), 0);
  }

  void StartBoth(const std::string& password) {
    // A fatal assertion only returns from the function it is in. Without this wrapper a failed
    // StartBroker would be followed by a use of m_broker, which may be null.
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    // LogonFields() returns this vector without taking the lock, so it has to be complete before
    // Start.
    m_clientSide.m_logonFields = {{553, kAccount}, {554, password}};
    std::string error;
    m_client = FixEndpoint::Create(ClientSettings(m_broker->ListeningPort()), m_clientSide, &error);
    ASSERT_TRUE(m_client) << error;
    ASSERT_TRUE(m_client->Start(&error)) << error;
  }

  void LogOn() {
    ASSERT_NO_FATAL_FAILURE(StartBoth(kPassword));
    // Each side learns of the logon through its own callback, so one side's wait says nothing
    // about the other. Tests that send straight after LogOn need both.
    ASSERT_TRUE(m_clientSide.WaitLoggedOn());
    ASSERT_TRUE(m_brokerSide.WaitLoggedOn());
    ASSERT_TRUE(m_client->IsLoggedOn());
    ASSERT_TRUE(m_broker->IsLoggedOn());
  }

  // Sends from one side and returns what the other side received next.
  static FixMessage Deliver(FixEndpoint& from, RecordingHandler& to, const FixMessage& message) {
    // Counted before sending, since the message may arrive before Send even returns. With 2
    // messages already there, the wait is for 3 and the result is got[2]. This holds only if
    // nothing else reaches that side meanwhile. After a timeout an empty message is returned, so
    // the caller's comparison fails instead of an index going out of range.
    const size_t before = to.Messages().size();
    EXPECT_TRUE(from.Send(message)) << Describe(message);
    EXPECT_TRUE(to.WaitMessages(before + 1)) << Describe(message);
    const std::vector<FixMessage> got = to.Messages();
    return got.size() > before ? got[before] : FixMessage();
  }
  FixMessage ToBroker(const FixMessage& message) { return Deliver(*m_client, m_brokerSide, message); }
  FixMessage ToClient(const FixMessage& message) { return Deliver(*m_broker, m_clientSide, message); }

  bool m_loopbackOnly = false;
  // Members are destroyed in reverse order, so the directories and handlers declared here outlive
  // the endpoints below that write to them and call into them.
  TempDir m_brokerDir;
  TempDir m_clientDir;
  RecordingHandler m_brokerSide;
  RecordingHandler m_clientSide;
  std::unique_ptr<FixEndpoint> m_broker;
  std::unique_ptr<FixEndpoint> m_client;
};

TEST(FixSessionTest, RightPasswordLogsOnWrongOneIsRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::string password;
    bool accepted;
  };
  const Case cases[] = {
      {"right password", kPassword, true},
      {"wrong password", "guess", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new pair for each case brings empty stores and fresh handlers, and its destruction ends
    // the session before the next case uses the same IDs.
    SessionPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.StartBoth(c.password));
    if (c.accepted) {
      EXPECT_TRUE(pair.m_clientSide.WaitLoggedOn());
      EXPECT_TRUE(pair.m_brokerSide.WaitLoggedOn());
      continue;
    }
    // Has to be a fatal assertion: front() below is undefined on an empty list.
    ASSERT_TRUE(pair.m_clientSide.WaitLoggedOut());
    const std::string reason = pair.m_clientSide.LogoutReasons().front();
    EXPECT_NE(reason.find("wrong account or password"), std::string::npos) << reason;
    EXPECT_EQ(pair.m_clientSide.Logons(), 0);
    EXPECT_EQ(pair.m_brokerSide.Logons(), 0);
    EXPECT_FALSE(pair.m_client->IsLoggedOn());
  }
}

TEST(FixSessionTest, OrderGoesOverAndItsReportComesBackFieldForField) {
  SessionPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.LogOn());
  // Body fields in tag order, as the receiving side lists them; the party group in its order.
  const FixMessage order{"D",
                         {{1, kAccount},
                          {11, "20261214-0001"},
                          {38, "1200"},
                          {40, "2"},
                          {44, "10.25"},
                          {54, "1"},
                          {55, "600000"},
                          {58, "7"},
                          {59, "0"},
                          {60, "20261214-01:30:00.000"},
                          {207, "XSHG"},
                          {453, "1"},
                          {448, "A123456789"},
                          {447, "D"},
                          {452, "5"}}};
  const FixMessage gotOrder = pair.ToBroker(order);
  EXPECT_EQ(Describe(gotOrder), Describe(order));

  // The figures agree with one another: 1200 ordered (38) less 300 filled (14) leaves 900 (151),
  // and 300 at 10.25 makes 3075 (381).
  const FixMessage report{"8",
                          {{1, kAccount},
                           {6, "10.25"},
                           {11, "20261214-0001"},
                           {14, "300"},
                           {17, "E-42"},
                           {31, "10.25"},
                           {32, "300"},
                           {37, "SH0000042"},
                           {38, "1200"},
                           {39, "1"},
                           {44, "10.25"},
                           {54, "1"},
                           {55, "600000"},
                           {60, "20261214-01:30:01.250"},
                           {150, "F"},
                           {151, "900"},
                           {207, "XSHG"},
                           {381, "3075"}}};
  const FixMessage gotReport = pair.ToClient(report);
  EXPECT_EQ(Describe(gotReport), Describe(report));
  // Checked separately because Describe leaves this flag out.
  EXPECT_FALSE(gotReport.possibleDuplicate);
}

// Messages whose groups must come through entry by entry, in order.
TEST(FixSessionTest, GroupsArriveWithTheirEntriesInOrder) {
  SessionPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.LogOn());
  // The count of 10 in field 268 must match the entries appended below, five bids and five asks,
  // each starting with field 269.
  FixMessage snapshot{"W", {{55, "600000"}, {207, "XSHG"}, {268, "10"}}};
  const char* bids[] = {"10.24", "10.23", "10.22", "10.21", "10.20"};
  const char* asks[] = {"10.25", "10.26", "10.27", "10.28", "10.29"};
  for (int level = 0; level < 5; ++level) {
    const std::string position = std::to_string(level + 1);
    snapshot.fields.push_back({269, "0"});
    snapshot.fields.push_back({270, bids[level]});
    // Bid sizes run from 100 to 500 and ask sizes from 200 to 1000, and no price repeats, so a
    // swapped or merged entry shows up in the comparison.
    snapshot.fields.push_back({271, std::to_string(100 * (level + 1))});
    snapshot.fields.push_back({290, position});
  }
  for (int level = 0; level < 5; ++level) {
    snapshot.fields.push_back({269, "1"});
    snapshot.fields.push_back({270, asks[level]});
    snapshot.fields.push_back({271, std::to_string(200 * (level + 1))});
    snapshot.fields.push_back({290, std::to_string(level + 1)});
  }
  // A user-defined answer: rows, each with a nested group of named values.
  const FixMessage rows{"UR",
                        {{20010, "Q1"},
                         {20011, "PriceTicks"},
                         {20012, "0"},
                         {20013, "2"},
                         {20014, "1"},
                         {20015, "2"},
                         {20016, "kind"},
                         {20017, "stock"},
                         {20016, "tick"},
                         {20017, "0.01"},
                         {20014, "2"},
                         {20015, "1"},
                         {20016, "kind"},
                         {20017, "fund"}}};
  // In the second message 20013 announces two rows, each opened by 20014. Row 1 has two name and
  // value pairs (20015 is 2) and row 2 has one, so the parser must close the inner group at the
  // right place to find the next row.
  for (const FixMessage& message : {snapshot, rows}) {
    SCOPED_TRACE(message.type);
    EXPECT_EQ(Describe(pair.ToClient(message)), Describe(message));
  }
}

TEST(FixSessionTest, MessagesThatDoNotFitTheDictionaryAreNotSent) {
  struct Case {
    const char* name;
    FixMessage message;
  };
  // SOH is the FIX field delimiter, so a value containing it would split into two fields on the
  // wire. The literal is joined from two parts because in "\x01B" the B would be read as another
  // hex digit of the escape.
  const Case cases[] = {
      {"fewer entries than the count", {"W", {{55, "600000"}, {268, "3"}, {269, "0"}, {270, "1"}, {269, "1"}, {270, "2"}}}},
      {"entry not starting with the group's first field", {"W", {{55, "600000"}, {268, "1"}, {270, "1"}, {269, "0"}}}},
      {"count not a number", {"W", {{55, "600000"}, {268, "x"}, {269, "0"}}}},
      {"value with SOH", {"D", {{11, std::string("A\x01") + "B"}}}},
      {"no type", {"", {{11, "A"}}}},
  };
  {
    // The inner scope matters: this broker must be gone before the next pair starts, because both
    // use the same session IDs and a session that already runs in the process is refused.
    SessionPair alone;
    ASSERT_NO_FATAL_FAILURE(alone.StartBroker());
    EXPECT_FALSE(alone.m_broker->Send(FixMessage{"8", {{37, "1"}}})) << "sent while not logged on";
  }
  SessionPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.LogOn());
  for (const Case& c : cases) EXPECT_FALSE(pair.m_broker->Send(c.message)) << c.name;
  // The session itself is fine: a fitting message goes, and is the only one the client got.
  const FixMessage fitting{"W", {{55, "600000"}, {268, "1"}, {269, "0"}, {270, "10.24"}}};
  EXPECT_EQ(Describe(pair.ToClient(fitting)), Describe(fitting));
  // Exactly one message shows that none of the refused ones went out before or along with the
  // fitting one.
  EXPECT_EQ(pair.m_clientSide.Messages().size(), 1u);
}

// A field the dictionary cannot read is refused by QuickFIX: the receiver says so as an event and
// answers with a Reject, which the sender's handler gets; the message itself never arrives.
TEST(FixSessionTest, MalformedFieldIsRejectedAndReportedNotDelivered) {
  SessionPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.LogOn());
  // Field 44 holds "ten", which is no number. The message is otherwise well formed, so Send
  // accepts it and the refusal is left to the receiver.
  const FixMessage report{"8", {{6, "0"}, {14, "0"}, {17, "E-1"}, {37, "X"}, {39, "0"}, {44, "ten"}, {54, "1"},
                                {55, "600000"}, {150, "0"}, {151, "100"}}};
  ASSERT_TRUE(pair.m_broker->Send(report));
  // The wait is on the sender's side, where the Reject arrives. It also orders the checks below:
  // once the Reject is back, the client has dealt with the report, so its empty message list is
  // not just a list read too early.
  ASSERT_TRUE(pair.m_brokerSide.WaitMessages(1));
  const FixMessage reject = pair.m_brokerSide.Messages().front();
  EXPECT_EQ(reject.type, "3") << Describe(reject);
  // Field 371 of a Reject names the tag that caused it.
  ASSERT_TRUE(reject.Find(371)) << Describe(reject);
  EXPECT_EQ(*reject.Find(371), "44");
  EXPECT_TRUE(pair.m_clientSide.Messages().empty());
  bool told = false;
  // Read without a further wait, which relies on the client recording the event before its Reject
  // goes out.
  for (const std::string& event : pair.m_clientSide.Events()) told = told || event.find("Rejected") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST(FixSessionTest, StoppingTheAcceptorLogsTheInitiatorOut) {
  SessionPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.LogOn());
  pair.m_broker->Stop();
  EXPECT_TRUE(pair.m_clientSide.WaitLoggedOut());
  EXPECT_FALSE(pair.m_client->IsLoggedOn());
  // Once logged out, Send reports failure instead of accepting the order for later delivery.
  EXPECT_FALSE(pair.m_client->Send(FixMessage{"D", {{11, "1"}}}));
}

// The interface the socket listening on `port` in this process is tied to ("" for none).
std::string ListenerDevice(int port) {
  // Each entry name in this Linux directory is an open descriptor number of the process, which
  // allows the socket to be found without the endpoint exposing it.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t flagLength = sizeof listening;
    // getsockname fails on descriptors that are not sockets, which skips files and pipes. The port
    // alone is not enough, because the accepted connection has the same local port as its
    // listener; SO_ACCEPTCONN is set only on the listener.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
        ntohs(address.sin_port) != port || ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) != 0 ||
        !listening) {
      continue;
    }
    // Zero-filled, so that a socket tied to no interface, for which nothing is written, reads as
    // an empty string.
    char device[32] = {};
    socklen_t deviceLength = sizeof device;
    if (::getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, &deviceLength) != 0) return "";
    return device;
  }
  // No listener was found. This equals neither value the test expects, so it cannot pass for an
  // unbound socket.
  return "?";
}

TEST(FixSessionTest, ALoopbackOnlyBrokerListensOnTheLoopbackInterfaceAlone) {
  for (const bool loopbackOnly : {false, true}) {
    SCOPED_TRACE(loopbackOnly ? "loopback only" : "every interface");
    SessionPair pair;
    pair.m_loopbackOnly = loopbackOnly;
    ASSERT_NO_FATAL_FAILURE(pair.LogOn());
    EXPECT_EQ(ListenerDevice(pair.m_broker->ListeningPort()), loopbackOnly ? "lo" : "");
  }
}

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  return files;
}

std::string ReadAll(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, including the SOH delimiters.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FixSessionTest, NoFileOfEitherSideHoldsThePassword) {
  SessionPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.LogOn());
  pair.ToBroker(FixMessage{"AF", {{584, "M1"}, {585, "7"}}});
  // Both sides are stopped before any file is read, so the search covers finished files, including
  // whatever is written on logout.
  pair.m_client->Stop();
  pair.m_broker->Stop();

  std::string everything;
  for (const std::string& dir : {pair.m_brokerDir.path(), pair.m_clientDir.path()}) {
    for (const std::string& file : FilesUnder(dir)) {
      const std::string text = ReadAll(file);
      // Searched file by file, so that a failure names the file; the texts are also collected for
      // the two checks after the loop.
      EXPECT_EQ(text.find(kPassword), std::string::npos) << file;
      everything += text;
    }
  }
  // The check saw the Logons: the client's store and both logs hold them, masked.
  EXPECT_NE(everything.find("554=********"), std::string::npos);
  // The account stays readable, which shows that the masking touches the password field and not
  // the whole Logon.
  EXPECT_NE(everything.find(std::string("553=") + kAccount), std::string::npos);
}

TEST(FixSessionTest, StartIsRefusedOnATakenPortOrForASessionAlreadyRunning) {
  SessionPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.StartBroker());
  // Each variant clashes in one way only. This one takes the busy port under another sender ID;
  // sameSession keeps the IDs but asks for port 0, so the port cannot be what refuses it.
  FixSessionSettings samePort = pair.BrokerSettings();
  samePort.port = pair.m_broker->ListeningPort();
  samePort.senderCompId = "OTHERBROKER";
  FixSessionSettings sameSession = pair.BrokerSettings();
  struct Case {
    const char* name;
    FixSessionSettings settings;
    const char* reason;
  };
  const Case cases[] = {
      {"port taken", samePort, "port"},
      {"same session", sameSession, "already runs"},
  };
  for (const Case& c : cases) {
    RecordingHandler handler;
    std::string error;
    auto second = FixEndpoint::Create(c.settings, handler, &error);
    // Create succeeds because the settings are valid by themselves. The clash is with what is
    // already running, and only Start finds it.
    ASSERT_TRUE(second) << c.name << ": " << error;
    EXPECT_FALSE(second->Start(&error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(FixEndpointSettingsTest, BadSettingsAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::function<void(FixSessionSettings&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"no sender", [](FixSessionSettings& s) { s.senderCompId.clear(); }, "SenderCompID"},
      {"target with a blank", [](FixSessionSettings& s) { s.targetCompId = "BRO KER"; }, "TargetCompID"},
      {"heartbeat 0", [](FixSessionSettings& s) { s.heartbeatSeconds = 0; }, "heartbeat"},
      {"no store", [](FixSessionSettings& s) { s.storeDirectory.clear(); }, "store"},
      {"initiator on port 0", [](FixSessionSettings& s) { s.port = 0; }, "port"},
      {"initiator without host", [](FixSessionSettings& s) { s.host.clear(); }, "host"},
      {"acceptor port too high", [](FixSessionSettings& s) { s.role = FixRole::kAcceptor; s.port = 70000; }, "port"},
  };
  RecordingHandler handler;
  for (const Case& c : cases) {
    // Built anew for each case, so one case's damage does not carry over. Whatever is not set here
    // keeps its default, and each case breaks what its name says, so the reason in the error can
    // be tied to it.
    FixSessionSettings s;
    s.port = 9876;
    s.senderCompId = "TWAPCLIENT";
    s.targetCompId = "BROKER";
    s.storeDirectory = "/tmp/unused";
    c.spoil(s);
    std::string error;
    // Refusal here means a null endpoint with the reason in error; nothing has been started.
    EXPECT_FALSE(FixEndpoint::Create(s, handler, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}


// TLS: the client verifies the server's certificate against its CA file; through the broker's
// gate as well (which cannot read the encrypted Logon). A certificate of another CA is refused:
// no Logon is sent, the broker sees none, and it still serves a client with the right CA.
TEST(FixTlsTest, ServerCertificateIsVerifiedAgainstTheClientsCa) {
  TestCertificates certs;
  ASSERT_EQ(certs.Error(), "");
  struct Case {
    const char* name;
    std::string clientCa;
    // Goes into maxConnections: 0 runs the broker without the gate, 4 puts the gate in front of
    // it.
    int gateLimit;
    bool loggedOn;
  };
  const Case cases[] = {
      {"the CA that signed the server", certs.File("ca.pem"), 0, true},
      {"the same through the broker's gate", certs.File("ca.pem"), 4, true},
      {"another CA", certs.File("otherca.pem"), 0, false},
      {"another CA through the gate", certs.File("otherca.pem"), 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionPair pair;
    // Assembled by hand because StartBroker and StartBoth have no way to set the TLS fields.
    FixSessionSettings broker = pair.BrokerSettings();
    broker.tls = true;
    broker.serverCertificateFile = certs.File("server.pem");
    broker.serverCertificateKeyFile = certs.File("server.key");
    broker.maxConnections = c.gateLimit;
    std::string error;
    pair.m_broker = FixEndpoint::Create(broker, pair.m_brokerSide, &error);
    ASSERT_TRUE(pair.m_broker) << error;
    ASSERT_TRUE(pair.m_broker->Start(&error)) << error;
    pair.m_clientSide.m_logonFields = {{553, kAccount}, {554, kPassword}};
    FixSessionSettings client = pair.ClientSettings(pair.m_broker->ListeningPort());
    client.tls = true;
    client.caFile = c.clientCa;
    pair.m_client = FixEndpoint::Create(client, pair.m_clientSide, &error);
    ASSERT_TRUE(pair.m_client) << error;
    ASSERT_TRUE(pair.m_client->Start(&error)) << error;
    if (c.loggedOn) {
      ASSERT_TRUE(pair.m_clientSide.WaitLoggedOn());
      ASSERT_TRUE(pair.m_brokerSide.WaitLoggedOn());
      FixMessage order;
      order.type = "D";
      // The fields are not in tag order (55 comes before 54), while the receiver lists them
      // sorted, so only the type is compared below.
      order.fields = {{11, "ORD-1"}, {21, "1"}, {55, "600000"}, {54, "1"}, {60, FixUtcTimestampNow()},
                      {38, "100"}, {40, "2"}, {44, "10.5"}};
      EXPECT_EQ(pair.ToBroker(order).type, "D");
      continue;
    }
    // The refusal is the client's own, in its session events.
    ASSERT_TRUE(pair.m_clientSide.WaitEvent({"SSL_connect failed"}));
    // Meaningful only after the wait above: by then a handshake has been tried and has failed, so
    // zero is not merely a logon still under way.
    EXPECT_EQ(pair.m_clientSide.Logons(), 0);
    EXPECT_EQ(pair.m_brokerSide.Logons(), 0);
    // The refused handshake leaves the broker serving: a client with the right CA logs on.
    pair.m_client.reset();
    // A fresh handler, so that its logon cannot be confused with anything the refused client
    // recorded. It is declared before the endpoint that calls it and so outlives it.
    RecordingHandler good;
    good.m_logonFields = {{553, kAccount}, {554, kPassword}};
    // Only the CA file changes; IDs, port and store stay the same, so the CA alone explains why
    // this client gets in. Sharing the IDs and store is also why the first client had to be
    // destroyed beforehand.
    client.caFile = certs.File("ca.pem");
    std::unique_ptr<FixEndpoint> second = FixEndpoint::Create(client, good, &error);
    ASSERT_TRUE(second) << error;
    ASSERT_TRUE(second->Start(&error)) << error;
    EXPECT_TRUE(good.WaitLoggedOn());
  }
}

TEST(FixTlsTest, TlsSettingsAreChecked) {
  // Only lends its client settings and a handler; neither of its endpoints is ever started.
  SessionPair pair;
  struct Case {
    const char* name;
    std::function<void(FixSessionSettings&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"an acceptor without its certificate", [](FixSessionSettings& s) { s.role = FixRole::kAcceptor; },
       "certificate and key"},
      {"an unreadable CA file", [](FixSessionSettings& s) { s.caFile = "/nonexistent/ca.pem"; },
       "cannot read the TLS file /nonexistent/ca.pem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The port is never contacted, since Create refuses the settings first. The base is an
    // initiator without a CA file; the first case turns it into an acceptor that has no
    // certificate or key, the second names a file that does not exist.
    FixSessionSettings s = pair.ClientSettings(1234);
    s.tls = true;
    c.change(s);
    std::string error;
    EXPECT_FALSE(FixEndpoint::Create(s, pair.m_clientSide, &error));
    // For the unreadable file the expected text includes the path, so the error must say which
    // file is at fault.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace twap::testing
