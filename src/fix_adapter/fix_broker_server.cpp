/*
 * Serves a simulated broker to one FIX client. The network thread hands each message to
 * Server::OnMessage, which tells our own client's encoded broker calls from a standard client's
 * FIX messages by one tag. Both end as calls on broker objects kept in numbered channels, and each
 * object's Forwarder carries its callbacks back, either encoded as calls or turned into
 * ExecutionReports and rejects. One mutex guards the channels, the standard session and the work
 * queue, and a worker thread does whatever has to wait for callback threads. Channels outlive a
 * lost connection, and a logon that resets the sequence numbers discards them.
 */
#include "fix_adapter/fix_broker_server.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "fix_adapter/broker_call_codec.h"
#include "fix_adapter/broker_call_codec_fields.h"
#include "fix_wire/fix_endpoint.h"
#include "platform/clock.h"
#include "platform/secret_memory.h"
#include "sim/sim_apis.h"
#include "sim/sim_broker.h"

namespace twap::fix {

namespace {

// Tags of our own for the clock answer. They are outside standard FIX 4.4, so HeartbeatFields adds
// them for a clock request and leaves other Heartbeats as they are.
constexpr int kSimTradingDay = 20001, kSimClockTime = 20002, kSimClockSpeed = 20003;
// The TestReqID of our client's request for the clock.
constexpr char kClockRequestPrefix[] = "TWAPCLOCK";
// The first three are standard Logon fields. The last is ours: OnMessage takes its presence as the
// mark of an encoded broker call, and its absence as a standard client's message.
constexpr int kResetSeqNumFlag = 141, kUsername = 553, kPassword = 554, kBrokerApiKindTag = 20030;
// The channel number of a standard client's broker object (our client numbers its own from 1).
constexpr int kStandardChannel = -1;

// Declared ahead because the two classes need each other: a Forwarder holds a reference to the
// Server, and the Server's channels own Forwarders. The Forwarder methods that call into the
// Server are therefore defined below both classes.
class Server;

// The error number of a request naming another account than its channel's.
constexpr int kErrAccountNotOwn = 0x3101;

// Every callback of a broker object of one channel, sent back to the client. One class serves the
// four kinds: callbacks of the same signature in several interfaces are one function here.
class Forwarder final : public StockTraderEvents,
                        public CreditTraderEvents,
                        public MarketDataEvents,
                        public ValueAddedEvents {
 public:
  // The Server must outlive the Forwarder, which keeps a plain reference to it. A `standard`
  // Forwarder feeds Server::StandardCallback; the others send their callbacks encoded.
  Forwarder(Server& server, BrokerApiKind kind, int channel, bool standard = false)
      : m_server(server), m_kind(kind), m_channel(channel), m_standard(standard) {}

  // Whether the broker object's front is connected (a reopened channel is told so at once).
  bool FrontUp() const { return m_frontUp.load(); }
  // The channel is closed or belongs to a client process that is gone: nothing more is sent for it
  // (its number may already stand for a channel of the next process).
  void Detach() { m_detached = true; }

  // The flag is set before the message goes out, so that an Open for this channel running on the
  // network thread meanwhile already reads the front as up.
  void OnFrontConnected() override {
    m_frontUp = true;
    Send(Call(BrokerMethod::kOnFrontConnected));
  }
  // The callback is handed to the endpoint before FrontDropped runs, because FrontDropped may drop
  // the whole connection. The other order would cut the connection before the reason had been
  // given to it.
  void OnFrontDisconnected(int reason) override {
    m_frontUp = false;
    BrokerCall c = Call(BrokerMethod::kOnFrontDisconnected);
    c.reason = reason;
    Send(c);
    FrontDropped();
  }
  // The record is a null pointer, from which the template cannot deduce its type. ConnectionInfo
  // is named just to make the call compile; Response writes no record for this method.
  void OnRspError(const RspInfo* info, int requestId, bool isLast) override {
    Send(Response<ConnectionInfo>(BrokerMethod::kOnRspError, nullptr, info, requestId, isLast));
  }
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override {
    // The account is noted before the answer is sent. A client may query as soon as it reads the
    // answer, and Serve refuses a request naming an account the channel does not yet have. A
    // missing info counts as success, as does error number 0.
    if (rec && (!info || info->m_errorId == 0)) LoggedIn(std::string(RawOf(rec->m_account)));
    Send(Response(BrokerMethod::kOnRspUserLogin, rec, info, requestId, isLast));
  }
  void OnRspUserLogout(const LogoutRecord* rec, const RspInfo* info, int requestId, bool isLast) override {
    Send(Response(BrokerMethod::kOnRspUserLogout, rec, info, requestId, isLast));
  }
  // The callbacks of the API lists, each sent back as its call.
#define TWAP_FORWARD_RESPONSE(Name, WireName, Record)                                        \
  void Name(const Record* rec, const RspInfo* info, int requestId, bool isLast) override { \
    Send(Response(BrokerMethod::k##WireName, rec, info, requestId, isLast));               \
  }
// Reports answer no request, so unlike the response macro this one sets no request number, last
// flag or error info.
#define TWAP_FORWARD_REPORT(Name, WireName, Record) \
  void Name(const Record* rec) override { Send(Report(BrokerMethod::k##WireName, rec)); }
// An error report carries a record and possibly an error. hasInfo stays false for a null info, so
// the other end can tell "no info given" from an info with error number 0.
#define TWAP_FORWARD_ERROR_REPORT(Name, WireName, Record)      \
  void Name(const Record* rec, const RspInfo* info) override { \
    BrokerCall c = Report(BrokerMethod::k##WireName, rec);     \
    if (info) {                                                \
      c.hasInfo = true;                                        \
      c.info = *info;                                          \
    }                                                          \
    Send(c);                                                   \
  }
// The method lists take four macros: for requests, responses, reports and error reports. Requests
// are dropped here with TWAP_NO_METHOD. Apply expands the same lists the other way round, keeping
// the requests and dropping the callbacks, so a method added to a list is picked up by both.
#define TWAP_FORWARD_CALLBACKS(LIST) \
  LIST(TWAP_NO_METHOD, TWAP_FORWARD_RESPONSE, TWAP_FORWARD_REPORT, TWAP_FORWARD_ERROR_REPORT)
  TWAP_FORWARD_CALLBACKS(TWAP_TRADER_METHODS)
  TWAP_FORWARD_CALLBACKS(TWAP_STOCK_TRADER_METHODS)
  TWAP_FORWARD_CALLBACKS(TWAP_CREDIT_TRADER_METHODS)
  TWAP_FORWARD_CALLBACKS(TWAP_MARKET_DATA_METHODS)
  TWAP_FORWARD_CALLBACKS(TWAP_VALUE_ADDED_METHODS)
#undef TWAP_FORWARD_CALLBACKS
#undef TWAP_FORWARD_ERROR_REPORT
#undef TWAP_FORWARD_REPORT
#undef TWAP_FORWARD_RESPONSE

 private:
  // The channel number and kind are stamped on every outgoing call here, since they are how the
  // client finds the API object the callback belongs to.
  BrokerCall Call(BrokerMethod method) const {
    BrokerCall c;
    c.api = m_kind;
    c.channel = m_channel;
    c.method = method;
    return c;
  }
  template <class Record>
  BrokerCall Response(BrokerMethod method, const Record* rec, const RspInfo* info, int requestId, bool isLast) const {
    BrokerCall c = Call(method);
    // OnRspError has no record of its own, so none is written. For the other methods SetRecord
    // receives the pointer as the broker gave it, null included.
    if (method != BrokerMethod::kOnRspError) SetRecord(c, rec);
    if (info) {
      c.hasInfo = true;
      c.info = *info;
    }
    c.requestId = requestId;
    c.isLast = isLast;
    return c;
  }
  template <class Record>
  BrokerCall Report(BrokerMethod method, const Record* rec) const {
    BrokerCall c = Call(method);
    SetRecord(c, rec);
    return c;
  }
  void Send(const BrokerCall& call);
  void FrontDropped();
  void LoggedIn(const std::string& account);

  Server& m_server;
  // Atomic because the broker object's callback thread writes it while Open reads it on the
  // network thread, without a common lock.
  std::atomic<bool> m_frontUp{false};
  // Set from the network thread or the worker's callers while callbacks may be running, hence
  // atomic. It never goes back to false: a reopened number gets a new Forwarder.
  std::atomic<bool> m_detached{false};
  const BrokerApiKind m_kind;
  const int m_channel;
  // The broker object of a standard FIX client: its callbacks become standard messages.
  const bool m_standard;
};

// One channel: the broker object and its forwarder.
struct Channel {
  BrokerApiKind kind = BrokerApiKind::kStockTrader;
  // The account the broker object logged in to (empty until it did): the channel's orders and
  // queries name it or no account.
  std::string account;
  // Declared before the broker objects, so it is destroyed after them: they hold a raw pointer to
  // it as their callback target.
  std::unique_ptr<Forwarder> forwarder;
  // Of the four objects the one matching `kind` is set and the others stay null. Apply picks its
  // target by testing which one is there.
  std::unique_ptr<StockTraderApi> stock;
  std::unique_ptr<CreditTraderApi> credit;
  std::unique_ptr<MarketDataApi> marketData;
  std::unique_ptr<ValueAddedApi> valueAdded;

  // Must be called without m_mu held. A release waits for the object's callback thread, and that
  // thread may itself be waiting for m_mu in LoggedIn or StandardCallback.
  void Release() {
    if (stock) stock->ReleaseApi();
    if (credit) credit->ReleaseApi();
    if (marketData) marketData->ReleaseApi();
    if (valueAdded) valueAdded->ReleaseApi();
  }
};

// Owns the broker, the FIX endpoint, the channels and the worker thread. Methods whose names end
// in Locked expect the caller to hold m_mu, which is not recursive, so they must not call Post or
// another function that locks it.
class Server final : public FixBrokerServer, public FixSessionHandler {
  // Lets a standard client's Forwarder reach the private StandardCallback.
  friend class Forwarder;

 public:
  explicit Server(FixBrokerServerSettings settings) : m_settings(std::move(settings)) {}
  ~Server() override { Stop(); }

  // Resolves and opens the broker first, then starts the worker, then the endpoint. On failure it
  // returns false with whatever was already started still running, and the destructor's Stop ends
  // it.
  bool Begin(std::string* error) {
    std::string path;
    if (!sim::SimBroker::ResolveAddress(m_settings.brokerAddress, &path, error)) return false;
    m_broker = sim::SimBroker::Open(path, error);
    if (!m_broker) return false;
    FixSessionSettings fs;
    fs.role = FixRole::kAcceptor;
    fs.port = m_settings.port;
    fs.senderCompId = m_settings.serverCompId;
    fs.targetCompId = m_settings.clientCompId;
    fs.heartbeatSeconds = m_settings.heartbeatSeconds;
    // The client decides when the sequence numbers start again (its first logon).
    fs.resetOnLogon = false;
    fs.keepWhileLoggedOut = true;
    fs.loopbackOnly = true;
    fs.maxConnections = m_settings.maxConnections;
    fs.logonTimeoutSeconds = m_settings.logonTimeoutSeconds;
    // Either file turns TLS on. Giving one without the other is thus not quietly taken as a wish
    // for a plain connection; both values go to the endpoint as they are.
    fs.tls = !m_settings.certificateFile.empty() || !m_settings.keyFile.empty();
    fs.serverCertificateFile = m_settings.certificateFile;
    fs.serverCertificateKeyFile = m_settings.keyFile;
    fs.caFile = m_settings.clientCaFile;
    fs.storeDirectory = m_settings.storeDirectory;
    fs.logDirectory = m_settings.logDirectory;
    // Started before the endpoint because the first logon or message may already post work, which
    // needs a thread to run it.
    m_worker = std::thread([this] { WorkerLoop(); });
    m_endpoint = FixEndpoint::Create(fs, *this, error);
    return m_endpoint && m_endpoint->Start(error);
  }

  // Gives 0 until Begin has created the endpoint. The endpoint is asked rather than the settings,
  // as it knows the port it listens on.
  int Port() const override { return m_endpoint ? m_endpoint->ListeningPort() : 0; }

  // The order matters. The endpoint stops first, so that no new requests arrive; the channels are
  // taken out under the lock; the worker then finishes its queue and is joined; the remaining
  // channels are released last, with no lock held. A second call, such as the destructor's after
  // an explicit Stop, finds no channels and no thread to join.
  void Stop() override {
    if (m_endpoint) m_endpoint->Stop();
    std::map<int, Channel> channels;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      channels.swap(m_channels);
      // Changed under the mutex the worker waits with. Otherwise the worker could test it, miss
      // the notification that follows and sleep for good, leaving join to hang.
      m_stopping = true;
    }
    m_workReady.notify_all();
    if (m_worker.joinable()) m_worker.join();
    for (auto& [id, channel] : channels) channel.Release();
  }

  void DropConnection() override {
    if (m_endpoint) m_endpoint->Disconnect();
  }

  // Without a broker there is nothing to wait for, so the answer is true.
  bool WaitIdle(int realMs) override { return !m_broker || m_broker->WaitForCallbacks(realMs); }

  // Reached from a front's disconnect callback. It acts only with dropConnectionOnFrontDrop set;
  // otherwise the client just receives OnFrontDisconnected and the FIX session stays up.
  void FrontDropped() {
    if (m_settings.dropConnectionOnFrontDrop) {
      Report("a front dropped by the scenario: the connection is dropped too");
      DropConnection();
    }
  }

  // Takes no lock, so it can be called with m_mu held, as Serve and Open do, or without it, as the
  // callback threads and the worker do.
  void SendCall(const BrokerCall& call) {
    if (m_endpoint) m_endpoint->Send(EncodeBrokerCall(call));
  }

  // FixSessionHandler (network thread).
  // The clock goes only to our own client, in the Heartbeat answering its clock TestRequest: a
  // standard counterparty never asks for it, and nothing in its Logon answer is unknown to it.
  std::vector<FixField> HeartbeatFields(const std::string& testRequestId) override {
    // rfind with position 0 tests for a prefix: "TWAPCLOCK3" matches, "XTWAPCLOCK3" does not. An
    // empty list leaves the Heartbeat without extras, so the ordinary keep-alive exchange stays
    // standard.
    if (testRequestId.rfind(kClockRequestPrefix, 0) != 0) return {};
    const int64_t now = NowTicks();
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.6g", m_settings.clockSpeed);
    // One reading of the clock serves both the day and the time, so they cannot fall on different
    // sides of midnight. The milliseconds are padded: 7 ms past 09:30:00 gives "09:30:00.007".
    return {{kSimTradingDay, FormatLocal(now, "%Y%m%d")},
            {kSimClockTime, FormatLocal(now, "%H:%M:%S") + "." + ThreeDigits(ToLocal(now).millisecond)},
            {kSimClockSpeed, speed}};
  }
  // A channel's broker object logged in (its callback thread): the session belongs to the account.
  void LoggedIn(int channel, const std::string& account) {
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_channels.find(channel);
    if (it != m_channels.end()) it->second.account = account;
    m_sessionAccounts.insert(account);
  }

  // Returns an empty string to accept the Logon or the reason to refuse it. With ResetSeqNumFlag=Y
  // the client starts afresh and the state kept before is thrown away; without it the client
  // resumes that state and must show it belongs there.
  std::string CheckLogon(const FixMessage& logon) override {
    const std::string* reset = logon.Find(kResetSeqNumFlag);
    const std::string* username = logon.Find(kUsername);
    // Both or neither: a username without a password, or the reverse, is refused like a wrong
    // pair. A Logon with neither passes this check with an empty account.
    const std::string* password = logon.Find(kPassword);
    // Credentials, when given, must be an account's of the scenario.
    if ((username || password) && !(username && password && ValidCredentials(*username, *password))) {
      Report("logon refused: wrong account or password");
      return "wrong account or password";
    }
    const std::string account = username ? *username : std::string();
    {
      // A standard client trades as the account of its Logon.
      std::lock_guard<std::mutex> lock(m_mu);
      m_standard.account = account;
      m_standard.password = password ? WipedString(*password) : WipedString();
    }
    if (!(reset && *reset == "Y")) {
      // The state kept for the client before (its channels, the messages stored for it, the
      // resend) goes only to a logon with the credentials of an account it logged in to.
      std::lock_guard<std::mutex> lock(m_mu);
      // With account A in the set, a resuming Logon for B is refused, and so is one without a
      // username, because the empty account is never in the set. An empty set means that nobody
      // has logged in yet, so there is nothing to protect and the Logon goes on.
      if (!m_sessionAccounts.empty() && !m_sessionAccounts.count(account)) {
        Report("logon refused: the session of account " + *m_sessionAccounts.begin() +
               " is taken over only with its credentials");
        return "this session belongs to another account: log on with its credentials, or with ResetSeqNumFlag=Y for a "
               "new session";
      }
      if (!account.empty()) m_sessionAccounts.insert(account);
      return std::string();
    }
    {
      // A new client process: the channels of the one before have nobody to talk to.
      std::map<int, Channel> old;
      {
        std::lock_guard<std::mutex> lock(m_mu);
        // The swap empties the map under the lock, while the detaching and releasing of the old
        // channels follow outside it. From here on a new channel may take any old number.
        old.swap(m_channels);
        m_sessionAccounts.clear();
        m_standard.Forget();
        if (!account.empty()) m_sessionAccounts.insert(account);
      }
      // Detached at once, ahead of the queued release: until the worker gets to it the old objects
      // still produce callbacks, which would reach the new client under channel numbers it may be
      // using itself.
      for (auto& [id, channel] : old) channel.forwarder->Detach();
      if (!old.empty()) {
        // Held by a shared_ptr because std::function needs a copyable callable, and a map of
        // channels with unique_ptr members cannot be copied.
        auto shared = std::make_shared<std::map<int, Channel>>(std::move(old));
        Post([shared] {
          for (auto& [id, channel] : *shared) channel.Release();
        });
      }
    }
    return std::string();
  }
  void OnLoggedOn() override { Report("client logged on"); }
  void OnLoggedOut(const std::string& reason) override {
    Report("client logged out" + (reason.empty() ? std::string() : ": " + reason));
  }
  void OnMessage(const FixMessage& message) override {
    if (!message.Find(kBrokerApiKindTag)) {
      // A standard FIX 4.4 client's message: no routing of ours.
      ServeStandard(message);
      return;
    }
    BrokerCall call;
    std::string error;
    if (!DecodeBrokerCall(message, &call, &error)) {
      Report("message refused: " + error);
      return;
    }
    // Callbacks travel in the same encoding but in the other direction. One arriving from the
    // client has no object to run on, so it is reported and dropped.
    if (!IsRequest(call.method)) {
      Report(std::string("message refused: a callback (") + NameOf(call.method) + ") from the client");
      return;
    }
    Serve(call);
  }

 private:
  // ---- A standard FIX 4.4 client ------------------------------------------------------------
  // Its orders and cancels go to a stock trader object of its own, logged in with the account and
  // password of its FIX Logon; the object's callbacks come back as ExecutionReports and
  // OrderCancelRejects. A request it cannot take is an ExecutionReport with ExecType 8 or a
  // BusinessMessageReject, never silence.
  struct StandardOrder {
    std::string clOrdId;
    OrderEntryRecord entry{};
    std::string orderId;
    // Sums of the fills so far: the quantity, and price times quantity. SendExecutionLocked
    // divides them for the average price.
    int64_t cumQty = 0;
    double amount = 0;
    // Set once the "new" report has gone out. The order report and the first trade can arrive in
    // either order, and this flag makes whichever comes first send that report, just once and
    // ahead of any fill.
    bool acknowledged = false;
    // The order has reached its end: refused, cancelled or fully filled. Later order reports and
    // refusals are then dropped instead of ending it a second time.
    bool final = false;
    // The ClOrdID of the latest cancel request. The cancel's ExecutionReport or OrderCancelReject
    // is sent under this number, with the order's own as OrigClOrdID.
    std::string cancelClOrdId;
  };
  // The state of the standard client, guarded by m_mu. An order is known to the client by ClOrdID
  // and to the broker by order reference; `refs` leads from the first to the second and `orders`
  // from there to the state.
  struct StandardSession {
    std::string account;
    WipedString password;
    bool started = false;
    bool loggedIn = false;
    int frontId = 0;
    int sessionId = 0;
    int nextRef = 0;
    int execIds = 0;
    std::vector<FixMessage> waiting;  // what came before the login was through
    std::map<int, StandardOrder> orders;  // by order reference
    std::map<std::string, int> refs;      // ClOrdID -> order reference
    // Drops the orders and the login but keeps nextRef and execIds, so order references and
    // ExecIDs go on rising in the next session instead of starting over.
    void Forget() {
      started = loggedIn = false;
      waiting.clear();
      orders.clear();
      refs.clear();
    }
  };

  static std::string FieldOf(const FixMessage& m, int tagNumber) {
    const std::string* v = m.Find(tagNumber);
    return v ? *v : std::string();
  }

  // Used where no ExecutionReport fits. It names the refused message's type and, when there is
  // one, its ClOrdID, so that the client can match the refusal to what it sent. It takes no lock
  // and is called with m_mu held.
  void SendBusinessReject(const FixMessage& m, int reason, const std::string& text) {
    FixMessage reject;
    reject.type = "j";
    reject.fields = {{372, m.type}, {380, std::to_string(reason)}, {58, text}};
    const std::string id = FieldOf(m, 11);
    if (!id.empty()) reject.fields.push_back({379, id});
    if (m_endpoint) m_endpoint->Send(reject);
    Report("standard client: " + m.type + " refused: " + text);
  }

  // An ExecutionReport of a standard client's order (the caller holds m_mu).
  void SendExecutionLocked(StandardOrder& o, const char* execType, const char* ordStatus, const std::string& text,
                           int64_t lastQty = 0, double lastPx = 0) {
    const OrderEntryRecord& e = o.entry;
    FixMessage er;
    er.type = "8";
    auto add = [&](int t, std::string v) { er.fields.push_back(FixField{t, std::move(v)}); };
    add(37, o.orderId.empty() ? "NONE" : o.orderId);
    // A cancel that the client asked for is reported under the cancel's ClOrdID with the order's
    // in tag 41. When the broker cancels without such a request, cancelClOrdId is empty and the
    // order's own ClOrdID is used alone.
    add(11, std::string(execType) == "4" && !o.cancelClOrdId.empty() ? o.cancelClOrdId : o.clOrdId);
    if (std::string(execType) == "4" && !o.cancelClOrdId.empty()) add(41, o.clOrdId);
    // Counts up over all orders of the server's life, so each report has an ExecID of its own: E1,
    // E2 and so on.
    add(17, "E" + std::to_string(++m_standard.execIds));
    add(150, execType);
    add(39, ordStatus);
    add(1, m_standard.account);
    add(55, std::string(RawOf(e.m_code)));
    add(207, e.m_exchange == kExchangeShanghai ? "XSHG" : e.m_exchange == kExchangeShenzhen ? "XSHE" : "BJSE");
    add(54, e.m_side == kSideBuy ? "1" : "2");
    add(38, std::to_string(e.m_volume));
    add(40, "2");
    add(44, codec::FormatDouble(e.m_price));
    if (lastQty > 0) {
      add(32, std::to_string(lastQty));
      add(31, codec::FormatDouble(lastPx));
    }
    // A finished order has nothing left to trade, whatever was filled. Of 1000 with 300 filled,
    // LeavesQty is 700 while the order is open and 0 once the rest is cancelled, with CumQty 300
    // in both cases.
    const bool done = o.final || o.cumQty >= e.m_volume;
    add(151, std::to_string(done ? 0 : std::max<int64_t>(0, e.m_volume - o.cumQty)));
    add(14, std::to_string(o.cumQty));
    // Average price, with 0 before the first fill to avoid dividing by zero. Fills of 300 at 10.00
    // and 200 at 10.10 give an amount of 5020 over 500, hence 10.04.
    add(6, codec::FormatDouble(o.cumQty > 0 ? o.amount / static_cast<double>(o.cumQty) : 0.0));
    if (!text.empty()) add(58, text);
    if (m_endpoint) m_endpoint->Send(er);
  }

  // The standard client's broker object and its login (the caller holds m_mu).
  bool StartStandardLocked(const FixMessage& m) {
    if (m_standard.account.empty()) {
      SendBusinessReject(m, 6, "log on with Username (553) and Password (554) of an account to trade");
      return false;
    }
    if (m_standard.started) return true;
    Channel channel;
    channel.kind = BrokerApiKind::kStockTrader;
    channel.account = m_standard.account;
    channel.forwarder = std::make_unique<Forwarder>(*this, BrokerApiKind::kStockTrader, kStandardChannel, true);
    channel.stock = sim::CreateSimStockTraderApi();
    channel.stock->RegisterCallbacks(channel.forwarder.get());
    channel.stock->RegisterFrontAddress(m_settings.brokerAddress.c_str());
    channel.stock->SubscribePrivateStream(2);
    // Swapping leaves the entry's former content in `channel`. A newly made entry has no
    // forwarder, so in the usual case nothing is left to release.
    std::swap(m_channels[kStandardChannel], channel);
    if (channel.forwarder) {
      channel.forwarder->Detach();
      auto shared = std::make_shared<Channel>(std::move(channel));
      // Queued directly rather than through Post, which would lock the m_mu already held here.
      m_work.push_back([shared] { shared->Release(); });
      m_workReady.notify_all();
    }
    m_standard.started = true;
    if (m_channels[kStandardChannel].stock->StartApi() != 0) {
      SendBusinessReject(m, 4, "the broker is not available");
      return false;
    }
    return true;
  }

  void ServeStandard(const FixMessage& m) {
    std::lock_guard<std::mutex> lock(m_mu);
    ServeStandardLocked(m);
  }

  // Also called by StandardCallback to replay the messages that waited for the login, so it relies
  // on the lock its caller holds.
  void ServeStandardLocked(const FixMessage& m) {
    if (m.type != "D" && m.type != "F") {
      SendBusinessReject(m, 3, "not served to a standard FIX client: NewOrderSingle and OrderCancelRequest are");
      return;
    }
    if (!StartStandardLocked(m)) return;
    if (!m_standard.loggedIn) {
      // The object logs in asynchronously. Messages are kept in the order they came until the
      // login's answer serves them or rejects them all.
      m_standard.waiting.push_back(m);
      return;
    }
    auto it = m_channels.find(kStandardChannel);
    if (it == m_channels.end() || !it->second.stock) return;
    StockTraderApi& api = *it->second.stock;
    const std::string clOrdId = FieldOf(m, 11);
    if (m.type == "D") {
      StandardOrder o;
      o.clOrdId = clOrdId;
      OrderEntryRecord& e = o.entry;
      const std::string symbol = FieldOf(m, 55);
      const std::string mic = FieldOf(m, 207);
      // A known market code in SecurityExchange (207) decides. Otherwise the first digit of the
      // symbol does: without tag 207, "600000" goes to Shanghai, "830001" to Beijing and "000001"
      // to Shenzhen, which also takes the rest.
      e.m_exchange = mic == "XSHE" ? kExchangeShenzhen
                     : mic == "BJSE" ? kExchangeBeijing
                     : mic == "XSHG" ? kExchangeShanghai
                     : !symbol.empty() && symbol[0] == '6' ? kExchangeShanghai
                     : !symbol.empty() && (symbol[0] == '4' || symbol[0] == '8') ? kExchangeBeijing
                                                                                  : kExchangeShenzhen;
      SetRaw(e.m_investorId, m_standard.account);
      SetRaw(e.m_code, symbol);
      e.m_side = FieldOf(m, 54) == "2" ? kSideSell : kSideBuy;
      double price = 0;
      codec::ParseDouble(FieldOf(m, 44), &price);
      double qty = 0;
      codec::ParseDouble(FieldOf(m, 38), &qty);
      e.m_price = price;
      // The bound keeps the conversion within int32_t, as converting a double out of range is
      // undefined. Zero stands for an unusable quantity: 0.5, -100 and 3e9 all become 0 and are
      // refused below.
      e.m_volume = qty > 0 && qty < 2e9 ? static_cast<int32_t>(qty) : 0;
      e.m_priceKind = '2';
      e.m_timeCondition = '3';
      e.m_volumeCondition = '1';
      e.m_flag100 = '1';
      e.m_flag132 = '0';
      // The reference identifies the order in every later callback. Orders and cancels draw from
      // one counter, which the login raises to the highest reference the broker reports.
      e.m_orderRef = ++m_standard.nextRef;
      const std::string shareholder = ShareholderOf(m_standard.account, e.m_exchange);
      SetRaw(e.m_shareholderId, shareholder);
      std::string refusal;
      const std::string account = FieldOf(m, 1);
      if (clOrdId.empty()) refusal = "ClOrdID (11) missing";
      else if (m_standard.refs.count(clOrdId)) refusal = "ClOrdID " + clOrdId + " was used before";
      else if (!account.empty() && account != m_standard.account) refusal = "account " + account + " is not this session's";
      else if (FieldOf(m, 40) != "2") refusal = "only limit orders (OrdType 2) are taken";
      else if (e.m_volume <= 0) refusal = "OrderQty (38) missing or not above zero";
      const int ref = e.m_orderRef;
      // The order is stored even when refused, since the report is built from the stored copy. `o`
      // is moved from here, and `e` refers into it, so neither may be read afterwards; that is why
      // `ref` and the refusal are worked out first.
      StandardOrder& stored = m_standard.orders[ref] = std::move(o);
      if (!refusal.empty()) {
        stored.final = true;
        SendExecutionLocked(stored, "8", "8", refusal);
        Report("standard client: order " + clOrdId + " refused: " + refusal);
        return;
      }
      // Entered after the refusal check, so a duplicate ClOrdID keeps pointing to the order that
      // used it first. It stays entered if InsertOrder fails, so that number counts as used.
      m_standard.refs[clOrdId] = ref;
      if (api.InsertOrder(&stored.entry, ref) != 0) {
        stored.final = true;
        SendExecutionLocked(stored, "8", "8", "the broker did not take the order");
      }
      return;
    }
    // OrderCancelRequest.
    const std::string orig = FieldOf(m, 41);
    // An unknown original gets an OrderCancelReject at once, without troubling the broker object.
    auto ref = m_standard.refs.find(orig);
    if (ref == m_standard.refs.end() || !m_standard.orders.count(ref->second)) {
      FixMessage reject;
      reject.type = "9";
      reject.fields = {{37, "NONE"}, {11, clOrdId}, {41, orig}, {39, "8"}, {1, m_standard.account}, {434, "1"}, {102, "1"},
                       {58, "unknown order"}};
      if (m_endpoint) m_endpoint->Send(reject);
      return;
    }
    StandardOrder& o = m_standard.orders[ref->second];
    o.cancelClOrdId = clOrdId;
    CancelRecord c{};
    c.m_exchange = o.entry.m_exchange;
    c.m_frontId = m_standard.frontId;
    c.m_sessionId = m_standard.sessionId;
    c.m_orderRef = o.entry.m_orderRef;
    SetRaw(c.m_orderSysId, o.orderId);
    c.m_actionFlag = '0';
    c.m_cancelRef = ++m_standard.nextRef;
    // The cancel's ClOrdID leads to the same order, so a later cancel may name either number as
    // its original, and a new order cannot reuse it.
    m_standard.refs[clOrdId] = ref->second;
    // The order's reference serves as the request number, which is how the kOnRspCancelOrder case
    // finds the order when the cancel is refused.
    api.CancelOrder(&c, ref->second);
  }

  // Finds the account's shareholder number for the exchange, or gives an empty string when the
  // account or a matching entry is missing. It is called with m_mu held and takes the broker's
  // lock inside, so code run within Locked must not lock m_mu.
  std::string ShareholderOf(const std::string& account, char exchange) {
    if (!m_broker) return std::string();
    return m_broker->Locked([&](sim::SimExchange& ex) {
      const sim::SimAccount* a = ex.Account(account);
      if (!a) return std::string();
      for (const auto& [ex2, holder] : a->spec.shareholders) {
        if (ex2 == exchange) return holder;
      }
      return std::string();
    });
  }

  // A callback of the standard client's broker object (its callback thread).
  void StandardCallback(const BrokerCall& call) {
    // Blocks while ServeStandardLocked is still placing an order. The callback of a fast broker
    // therefore finds the order already stored instead of dropping it as unknown.
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_channels.find(kStandardChannel);
    if (it == m_channels.end() || !it->second.stock) return;
    switch (call.method) {
      case BrokerMethod::kOnFrontConnected: {
        if (m_standard.loggedIn) return;
        LoginRecord login{};
        SetRaw(login.m_account, m_standard.account);
        SetRaw(login.m_password, std::string_view(m_standard.password));
        login.m_accountKind = '0';
        it->second.stock->UserLogin(&login, 0);
        // The record holds a plain copy of the password, which is wiped as soon as the request has
        // been made.
        WipeBytes(&login, sizeof login);
        return;
      }
      case BrokerMethod::kOnRspUserLogin: {
        if (call.hasInfo && call.info.m_errorId != 0) {
          Report("standard client: the login of account " + m_standard.account + " was refused");
          for (const FixMessage& m : m_standard.waiting) SendBusinessReject(m, 4, "the account's login was refused");
          m_standard.waiting.clear();
          return;
        }
        const LoginResponse r = RecordOf<LoginResponse>(call);
        m_standard.loggedIn = true;
        m_standard.frontId = r.m_frontId;
        m_standard.sessionId = r.m_sessionId;
        // Without this the new references could collide with ones the account has used. When the
        // broker reports 40 and nothing was numbered yet, the next order gets 41.
        m_standard.nextRef = std::max(m_standard.nextRef, r.m_maxOrderRef);
        std::vector<FixMessage> waiting;
        // The list is taken out before the replay, and loggedIn is already true, so the replayed
        // messages go to the broker instead of joining the queue again.
        waiting.swap(m_standard.waiting);
        for (const FixMessage& m : waiting) ServeStandardLocked(m);
        return;
      }
      case BrokerMethod::kOnRspInsertOrder:
      // A refusal may come by either callback. The first one ends the order and sends the reject,
      // and a second finds it final and is dropped.
      case BrokerMethod::kOnOrderErrorReport: {
        const OrderEntryRecord e = RecordOf<OrderEntryRecord>(call);
        auto o = m_standard.orders.find(e.m_orderRef);
        if (o == m_standard.orders.end() || o->second.final) return;
        o->second.final = true;
        SendExecutionLocked(o->second, "8", "8", std::string(RawOf(call.info.m_errorMsg)));
        return;
      }
      case BrokerMethod::kOnRspCancelOrder: {
        // An accepted cancel request is not yet a cancelled order. The client hears of the success
        // when the order report shows the cancelled status.
        if (!call.hasInfo || call.info.m_errorId == 0) return;
        const CancelRecord c = RecordOf<CancelRecord>(call);
        auto o = m_standard.orders.find(call.requestId);
        if (o == m_standard.orders.end()) o = m_standard.orders.find(c.m_orderRef);
        if (o == m_standard.orders.end()) return;
        FixMessage reject;
        reject.type = "9";
        reject.fields = {{37, o->second.orderId.empty() ? "NONE" : o->second.orderId}, {11, o->second.cancelClOrdId},
                         {41, o->second.clOrdId}, {39, o->second.final ? "4" : "0"}, {1, m_standard.account}, {434, "1"},
                         {102, "0"}, {58, std::string(RawOf(call.info.m_errorMsg))}};
        if (m_endpoint) m_endpoint->Send(reject);
        return;
      }
      case BrokerMethod::kOnOrderReport: {
        const OrderRecord r = RecordOf<OrderRecord>(call);
        auto o = m_standard.orders.find(r.m_orderRef);
        // Order references are unique only within a broker session, so reports of the account's
        // other sessions are told apart by the session number.
        if (o == m_standard.orders.end() || r.m_sessionId != m_standard.sessionId) return;
        StandardOrder& order = o->second;
        if (RawOf(r.m_orderSysId).size()) order.orderId = std::string(RawOf(r.m_orderSysId));
        const char status = r.m_orderStatus;
        if (status == kStatusAccepted && !order.acknowledged) {
          order.acknowledged = true;
          SendExecutionLocked(order, "0", "0", std::string());
        } else if ((status == kStatusPartTradeCanceled || status == kStatusAllCanceled) && !order.final) {
          order.final = true;
          SendExecutionLocked(order, "4", "4", std::string());
        } else if (status == kStatusRejected && !order.final) {
          order.final = true;
          SendExecutionLocked(order, "8", "8", std::string(RawOf(r.m_statusMsg)));
        } else if (!order.acknowledged && (status == kStatusPartTraded || status == kStatusAllTraded)) {
          order.acknowledged = true;
          SendExecutionLocked(order, "0", "0", std::string());
        }
        return;
      }
      case BrokerMethod::kOnTradeReport: {
        const TradeRecord t = RecordOf<TradeRecord>(call);
        auto o = m_standard.orders.find(t.m_orderRef);
        if (o == m_standard.orders.end()) return;
        StandardOrder& order = o->second;
        // Another session of the account may use the same order reference: the exchange's order
        // number tells.
        if (!order.orderId.empty() && order.orderId != RawOf(t.m_orderSysId)) return;
        if (!order.acknowledged) {
          order.acknowledged = true;
          SendExecutionLocked(order, "0", "0", std::string());
        }
        order.cumQty += t.m_volume;
        order.amount += t.m_price * static_cast<double>(t.m_volume);
        // For an order of 500, a fill of 300 leaves it open and is reported with status "1"; a
        // further 200 reaches 500, ends the order and is reported with "2".
        if (order.cumQty >= order.entry.m_volume) order.final = true;
        SendExecutionLocked(order, "F", order.cumQty >= order.entry.m_volume ? "2" : "1", std::string(), t.m_volume,
                            t.m_price);
        return;
      }
      default:
        return;
    }
  }

  bool ValidCredentials(const std::string& account, const std::string& password) {
    if (!m_broker) return false;
    return m_broker->Locked([&](sim::SimExchange& ex) {
      // A right password of an account of the other kind is still the account's.
      const sim::Status st = ex.CheckLogin(account, password, false);
      return st.ok() || ex.CheckLogin(account, password, true).ok();
    });
  }

  // The account a request names, for the requests that name one (empty: none named).
  static std::string NamedAccount(const BrokerCall& call) {
    switch (call.method) {
      case BrokerMethod::kInsertOrder: return std::string(RawOf(RecordOf<OrderEntryRecord>(call).m_investorId));
      case BrokerMethod::kQueryFunds: return std::string(RawOf(RecordOf<QueryFundsRequest>(call).m_account));
      case BrokerMethod::kQueryPositions: return std::string(RawOf(RecordOf<QueryPositionsRequest>(call).m_investorId));
      case BrokerMethod::kQueryOrders: return std::string(RawOf(RecordOf<QueryOrdersRequest>(call).m_investorId));
      case BrokerMethod::kQueryShareholderAccounts:
        return std::string(RawOf(RecordOf<QueryShareholderAccountsRequest>(call).m_investorId));
      case BrokerMethod::kQueryCommissionRates:
        return std::string(RawOf(RecordOf<QueryCommissionRatesRequest>(call).m_investorId));
      case BrokerMethod::kQueryRepoInTransit: return std::string(RawOf(RecordOf<QueryRepoInTransitRequest>(call).m_investorId));
      case BrokerMethod::kQueryRealTimeMargin:
        return std::string(RawOf(RecordOf<QueryRealTimeMarginRequest>(call).m_investorId));
      default: return std::string();
    }
  }

  static std::string ThreeDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
  }

  // Several callers hold m_mu while reporting, so the settings' report function must not call
  // Stop, which takes the same lock.
  void Report(const std::string& line) {
    if (m_settings.report) m_settings.report(line);
  }

  // Queues work for the worker thread. The caller must not hold m_mu; code that does pushes to
  // m_work directly.
  void Post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      m_work.push_back(std::move(work));
    }
    m_workReady.notify_all();
  }
  // Releases and fence answers: they wait for broker objects' callback threads, which send on the
  // session, so they never run on the network thread.
  void WorkerLoop() {
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
      m_workReady.wait(lock, [&] { return m_stopping || !m_work.empty(); });
      // Reached with an empty queue only when stopping. Work still queued at Stop is thus carried
      // out before the thread ends, so no detached channel goes unreleased.
      if (m_work.empty()) return;
      auto work = std::move(m_work.front());
      m_work.pop_front();
      // The work runs unlocked because it waits for callback threads that may need m_mu, and
      // because it may post more work.
      lock.unlock();
      work();
      lock.lock();
    }
  }

  // Answers a known channel with the present state of its front, or else creates and starts a
  // broker object. The object is started without m_mu, so its first callback may come before the
  // channel is in the map. That does no harm, as a front callback is sent without a lookup, and
  // the channel's requests are served on this same network thread afterwards.
  void Open(const BrokerCall& call) {
    {
      std::lock_guard<std::mutex> lock(m_mu);
      auto it = m_channels.find(call.channel);
      if (it != m_channels.end()) {
        // The same client after a lost connection: its broker object kept going. Its front, when
        // down, says so itself once it is back.
        if (it->second.kind == call.api) {
          BrokerCall state;
          state.api = call.api;
          state.channel = call.channel;
          // Down: the channel refuses requests until the front says it is back.
          state.method = it->second.forwarder->FrontUp() ? BrokerMethod::kOnFrontConnected : BrokerMethod::kOnFrontDisconnected;
          SendCall(state);
          return;
        }
      }
    }
    Channel channel;
    channel.kind = call.api;
    channel.forwarder = std::make_unique<Forwarder>(*this, call.api, call.channel);
    const std::string& address = m_settings.brokerAddress;
    int started = -1;
    switch (call.api) {
      case BrokerApiKind::kStockTrader:
        channel.stock = sim::CreateSimStockTraderApi();
        channel.stock->RegisterCallbacks(channel.forwarder.get());
        channel.stock->RegisterFrontAddress(address.c_str());
        // An open request has no disconnect reason, so its `reason` field carries the private
        // stream's start mode instead.
        channel.stock->SubscribePrivateStream(call.reason);
        started = channel.stock->StartApi();
        break;
      case BrokerApiKind::kCreditTrader:
        channel.credit = sim::CreateSimCreditTraderApi();
        channel.credit->RegisterCallbacks(channel.forwarder.get());
        channel.credit->RegisterFrontAddress(address.c_str());
        channel.credit->SubscribePrivateStream(call.reason);
        started = channel.credit->StartApi();
        break;
      case BrokerApiKind::kMarketData:
        channel.marketData = sim::CreateSimMarketDataApi();
        channel.marketData->RegisterCallbacks(channel.forwarder.get());
        channel.marketData->RegisterFrontAddress(address.c_str());
        started = channel.marketData->StartApi();
        break;
      case BrokerApiKind::kValueAdded:
        channel.valueAdded = sim::CreateSimValueAddedApi();
        channel.valueAdded->RegisterCallbacks(channel.forwarder.get());
        channel.valueAdded->SetServerAddress(address.c_str(), 0);
        started = channel.valueAdded->StartApi();
        break;
    }
    if (started != 0) Report("channel " + std::to_string(call.channel) + ": the broker object did not start");
    std::lock_guard<std::mutex> lock(m_mu);
    // As in StartStandardLocked, the swap leaves the former content in `channel`, and it has no
    // forwarder when the number was unused.
    std::swap(m_channels[call.channel], channel);
    // A channel it replaced (another kind under the same number) goes.
    if (channel.forwarder) {
      channel.forwarder->Detach();
      auto shared = std::make_shared<Channel>(std::move(channel));
      m_work.push_back([shared] { shared->Release(); });
      m_workReady.notify_all();
    }
  }

  void Close(int id) {
    std::shared_ptr<Channel> channel;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      auto it = m_channels.find(id);
      if (it == m_channels.end()) return;
      channel = std::make_shared<Channel>(std::move(it->second));
      m_channels.erase(it);
    }
    // Detached before the release is queued, because the client may open the same number again at
    // once and must not receive the old object's callbacks under it.
    channel->forwarder->Detach();
    Post([channel] { channel->Release(); });
  }

  void Serve(const BrokerCall& call) {
    switch (call.method) {
      case BrokerMethod::kOpenChannel: Open(call); return;
      case BrokerMethod::kCloseChannel: Close(call.channel); return;
      case BrokerMethod::kFence: {
        const int fence = call.requestId;
        // Goes through the queue the releases use, so the answer follows the releases queued
        // before it. It is sent after at most 10 seconds even if callbacks are still pending, so
        // the client is not left waiting for it. It belongs to the session, hence no channel is
        // set.
        Post([this, fence] {
          m_broker->WaitForCallbacks(10'000);
          BrokerCall answer;
          answer.method = BrokerMethod::kOnFence;
          answer.requestId = fence;
          SendCall(answer);
        });
        return;
      }
      default: break;
    }
    // Held while the request runs. This relies on the broker objects giving callbacks on their own
    // threads: one called from within the request would lock m_mu a second time and hang.
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_channels.find(call.channel);
    if (it == m_channels.end() || it->second.kind != call.api) {
      Report(std::string("a request (") + NameOf(call.method) + ") on channel " + std::to_string(call.channel) +
             ", which is not open");
      return;
    }
    const std::string named = NamedAccount(call);
    // The channel's account is empty until its login succeeds, so a request naming an account is
    // refused before that too. One that names none is passed on to the broker object.
    if (!named.empty() && named != it->second.account) {
      // An order or query of another account than the one the channel logged in to.
      Report(std::string("a request (") + NameOf(call.method) + ") on channel " + std::to_string(call.channel) +
             " names account " + named + ", not the channel's own: refused");
      BrokerCall refusal;
      refusal.api = call.api;
      refusal.channel = call.channel;
      // A refused order is answered as the broker would answer it, with the order's record so that
      // the client can tell which one it was. Queries get the general error with their request
      // number.
      refusal.method = call.method == BrokerMethod::kInsertOrder ? BrokerMethod::kOnRspInsertOrder : BrokerMethod::kOnRspError;
      if (call.method == BrokerMethod::kInsertOrder) refusal.record = call.record;
      refusal.requestId = call.requestId;
      refusal.hasInfo = true;
      refusal.info.m_errorId = kErrAccountNotOwn;
      SetText(refusal.info.m_errorMsg, "委托或查询的账户不是本连接登录的账户");
      SendCall(refusal);
      return;
    }
    const int returned = Apply(it->second, call);
    // The client's call returned when its message was sent, so a failure here can no longer be its
    // return value. It is sent as OnRspError with the code as the error number.
    if (returned != 0) {
      BrokerCall error;
      error.api = call.api;
      error.channel = call.channel;
      error.method = BrokerMethod::kOnRspError;
      error.requestId = call.requestId;
      error.hasInfo = true;
      error.info.m_errorId = returned;
      SetText(error.info.m_errorMsg, std::string("请求未发送(") + NameOf(call.method) + ")");
      SendCall(error);
    }
  }

  // Runs the request on the channel's broker object; its return code.
  static int Apply(Channel& ch, const BrokerCall& call) {
// Makes one switch case per request. An empty record becomes a null pointer, so the object sees a
// null argument where the client passed one, not a record of zeros.
#define TWAP_ON(Api, Name, WireName, Record)                                     \
  case BrokerMethod::k##WireName: {                                              \
    const Record r = RecordOf<Record>(call);                                     \
    return ch.Api->Name(call.record.empty() ? nullptr : &r, call.requestId);     \
  }
// The same for requests both trader interfaces have. The stock object is used when set, else the
// credit one; on a channel with neither the result is -1.
#define TWAP_TRADER(Name, WireName, Record)                                      \
  case BrokerMethod::k##WireName: {                                              \
    const Record r = RecordOf<Record>(call);                                     \
    const Record* p = call.record.empty() ? nullptr : &r;                        \
    return ch.stock ? ch.stock->Name(p, call.requestId)                          \
                    : ch.credit ? ch.credit->Name(p, call.requestId) : -1;       \
  }
#define TWAP_ON_STOCK(Name, WireName, Record) TWAP_ON(stock, Name, WireName, Record)
#define TWAP_ON_CREDIT(Name, WireName, Record) TWAP_ON(credit, Name, WireName, Record)
#define TWAP_ON_VALUE_ADDED(Name, WireName, Record) TWAP_ON(valueAdded, Name, WireName, Record)
    switch (call.method) {
      case BrokerMethod::kGetConnectionInfo:
        return ch.stock ? ch.stock->GetConnectionInfo(call.requestId)
                        : ch.credit ? ch.credit->GetConnectionInfo(call.requestId) : -1;
      case BrokerMethod::kUserLogin: {
        const LoginRecord r = RecordOf<LoginRecord>(call);
        const LoginRecord* p = call.record.empty() ? nullptr : &r;
        if (ch.marketData) return ch.marketData->UserLogin(p, call.requestId);
        return ch.stock ? ch.stock->UserLogin(p, call.requestId) : ch.credit ? ch.credit->UserLogin(p, call.requestId) : -1;
      }
      case BrokerMethod::kUserLogout: {
        const LogoutRecord r = RecordOf<LogoutRecord>(call);
        const LogoutRecord* p = call.record.empty() ? nullptr : &r;
        if (ch.marketData) return ch.marketData->UserLogout(p, call.requestId);
        return ch.stock ? ch.stock->UserLogout(p, call.requestId) : ch.credit ? ch.credit->UserLogout(p, call.requestId) : -1;
      }
      TWAP_TRADER_METHODS(TWAP_TRADER, TWAP_NO_METHOD, TWAP_NO_METHOD, TWAP_NO_METHOD)
      default: break;
    }
    if (ch.stock) {
      switch (call.method) {
        TWAP_STOCK_TRADER_METHODS(TWAP_ON_STOCK, TWAP_NO_METHOD, TWAP_NO_METHOD, TWAP_NO_METHOD)
        default: return -1;
      }
    }
    if (ch.credit) {
      switch (call.method) {
        TWAP_CREDIT_TRADER_METHODS(TWAP_ON_CREDIT, TWAP_NO_METHOD, TWAP_NO_METHOD, TWAP_NO_METHOD)
        default: return -1;
      }
    }
    if (ch.marketData) {
      // The API wants writable char pointers, so the codes are copied. The pointers lead into
      // `codes`, which must not change or go before the call returns.
      std::vector<std::string> codes = call.codes;
      std::vector<char*> pointers;
      for (auto& c : codes) pointers.push_back(c.data());
      if (call.method == BrokerMethod::kSubscribeMarketData) {
        return ch.marketData->SubscribeMarketData(pointers.data(), static_cast<int>(pointers.size()), call.exchange);
      }
      if (call.method == BrokerMethod::kUnsubscribeMarketData) {
        return ch.marketData->UnsubscribeMarketData(pointers.data(), static_cast<int>(pointers.size()), call.exchange);
      }
      return -1;
    }
    if (ch.valueAdded) {
      switch (call.method) {
        TWAP_VALUE_ADDED_METHODS(TWAP_ON_VALUE_ADDED, TWAP_NO_METHOD, TWAP_NO_METHOD, TWAP_NO_METHOD)
        default: return -1;
      }
    }
    return -1;
#undef TWAP_ON_VALUE_ADDED
#undef TWAP_ON_CREDIT
#undef TWAP_ON_STOCK
#undef TWAP_ON
#undef TWAP_TRADER
  }

  const FixBrokerServerSettings m_settings;
  std::shared_ptr<sim::SimBroker> m_broker;
  std::unique_ptr<FixEndpoint> m_endpoint;
  // Guards m_channels, m_sessionAccounts, m_standard, m_work and m_stopping. The broker and the
  // endpoint are set in Begin and are used without it.
  std::mutex m_mu;
  std::map<int, Channel> m_channels;
  // The accounts the session's client logged in to (its FIX Logon's or its channels' logins), for
  // whom the kept state of a lost connection is kept.
  std::set<std::string> m_sessionAccounts;
  StandardSession m_standard;
  std::deque<std::function<void()>> m_work;
  std::condition_variable m_workReady;
  bool m_stopping = false;
  std::thread m_worker;
};

// Callbacks of a standard client need translation and its order state, hence the detour through
// the Server, which locks m_mu. The others are encoded and sent without that lock.
void Forwarder::Send(const BrokerCall& call) {
  if (m_detached) return;
  if (m_standard) {
    m_server.StandardCallback(call);
  } else {
    m_server.SendCall(call);
  }
}
void Forwarder::FrontDropped() {
  if (!m_detached) m_server.FrontDropped();
}
void Forwarder::LoggedIn(const std::string& account) {
  // A standard client's account is left out because CheckLogon has already entered it from the
  // Logon.
  if (!m_detached && !m_standard) m_server.LoggedIn(m_channel, account);
}

}  // namespace

std::unique_ptr<FixBrokerServer> FixBrokerServer::Start(const FixBrokerServerSettings& settings, std::string* error) {
  auto server = std::make_unique<Server>(settings);
  // On failure the half-started server is destroyed on return, which runs Stop and joins the
  // worker. The message is already in `error`.
  if (!server->Begin(error)) return nullptr;
  return server;
}

}  // namespace twap::fix
