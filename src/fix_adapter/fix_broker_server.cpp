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
#include "fix_wire/fix_endpoint.h"
#include "platform/clock.h"
#include "sim/sim_apis.h"
#include "sim/sim_broker.h"

namespace twap::fix {

namespace {

constexpr int kSimTradingDay = 20001, kSimClockTime = 20002, kSimClockSpeed = 20003;
constexpr int kResetSeqNumFlag = 141, kUsername = 553, kPassword = 554;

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
  Forwarder(Server& server, BrokerApiKind kind, int channel) : m_server(server), m_kind(kind), m_channel(channel) {}

  // Whether the broker object's front is connected (a reopened channel is told so at once).
  bool FrontUp() const { return m_frontUp.load(); }
  // The channel is closed or belongs to a client process that is gone: nothing more is sent for it
  // (its number may already stand for a channel of the next process).
  void Detach() { m_detached = true; }

  void OnFrontConnected() override {
    m_frontUp = true;
    Send(Call(BrokerMethod::kOnFrontConnected));
  }
  void OnFrontDisconnected(int reason) override {
    m_frontUp = false;
    BrokerCall c = Call(BrokerMethod::kOnFrontDisconnected);
    c.reason = reason;
    Send(c);
    FrontDropped();
  }
  void OnRspError(const RspInfo* info, int requestId, bool isLast) override {
    Send(Response<ConnectionInfo>(BrokerMethod::kOnRspError, nullptr, info, requestId, isLast));
  }
#define TWAP_FORWARD(Callback, Method, Record)                                                 \
  void Callback(const Record* rec, const RspInfo* info, int requestId, bool isLast) override { \
    Send(Response(BrokerMethod::k##Method, rec, info, requestId, isLast));                     \
  }
  TWAP_FORWARD(OnRspGetConnectionInfo, OnRspGetConnectionInfo, ConnectionInfo)
  void OnRspUserLogin(const LoginResponse* rec, const RspInfo* info, int requestId, bool isLast) override {
    if (rec && (!info || info->m_errorId == 0)) LoggedIn(std::string(RawOf(rec->m_account)));
    Send(Response(BrokerMethod::kOnRspUserLogin, rec, info, requestId, isLast));
  }
  TWAP_FORWARD(OnRspUserLogout, OnRspUserLogout, LogoutRecord)
  TWAP_FORWARD(OnRspInsertOrder, OnRspInsertOrder, OrderEntryRecord)
  TWAP_FORWARD(OnRspCancelOrder, OnRspCancelOrder, CancelRecord)
  TWAP_FORWARD(OnRspTransferFund, OnRspTransferFund, InputTransferFundField)
  TWAP_FORWARD(OnRspInquiryJZFund, OnRspInquiryJZFund, FastSystemFundRecord)
  TWAP_FORWARD(OnRspInquiryBankAccountFund, OnRspInquiryBankAccountFund, BankAccountFundRecord)
  TWAP_FORWARD(OnRspQueryMaxOrderVolume, OnRspQueryMaxOrderVolume, MaxOrderVolumeRecord)
  TWAP_FORWARD(OnRspQueryPositions, OnRspQueryPositions, PositionRecord)
  TWAP_FORWARD(OnRspQueryShareholderAccounts, OnRspQueryShareholderAccounts, ShareholderAccount)
  TWAP_FORWARD(OnRspQueryCommissionRates, OnRspQueryCommissionRates, CommissionRate)
  TWAP_FORWARD(OnRspQueryExchangeFeeRates, OnRspQueryExchangeFeeRates, ExchangeFeeRate)
  TWAP_FORWARD(OnRspQueryOrders, OnRspQueryOrders, OrderRecord)
  TWAP_FORWARD(OnRspQueryTrades, OnRspQueryTrades, TradeRecord)
  TWAP_FORWARD(OnRspQuerySecurities, OnRspQuerySecurities, SecurityRecord)
  TWAP_FORWARD(OnRspQueryFunds, OnRspQueryFunds, FundRecord)
  TWAP_FORWARD(OnRspQueryFunds, OnRspQueryCreditFunds, CreditFundRecord)
  TWAP_FORWARD(OnRspQueryPriceTicks, OnRspQueryPriceTicks, PriceTickRow)
  TWAP_FORWARD(OnRspQueryRepoInTransit, OnRspQueryRepoInTransit, RepoInTransitRow)
  TWAP_FORWARD(OnRspQueryRealTimeMargin, OnRspQueryRealTimeMargin, RealTimeMarginRecord)
  TWAP_FORWARD(OnRspQueryNewShareInfo, OnRspQueryNewShareInfo, NewShareInfoRow)
  TWAP_FORWARD(OnRspQueryEligibleSecurities, OnRspQueryEligibleSecurities, EligibleSecurityRow)
  TWAP_FORWARD(OnRspQueryNewShareQuota, OnRspQueryNewShareQuota, NewShareQuotaRow)
  TWAP_FORWARD(OnRspQueryCreditInfo, OnRspQueryCreditInfo, CreditInfoRecord)
  TWAP_FORWARD(OnRspQueryDebts, OnRspQueryDebts, DebtRow)
  TWAP_FORWARD(OnRspQueryFinancingPositions, OnRspQueryFinancingPositions, FinancingPositionRow)
  TWAP_FORWARD(OnRspQueryLendingPositions, OnRspQueryLendingPositions, LendingPositionRow)
  TWAP_FORWARD(OnRspUserLogin, OnRspVasUserLogin, VasLoginResponse)
  TWAP_FORWARD(OnRspUserLogout, OnRspVasUserLogout, VasLogoutRecord)
  TWAP_FORWARD(OnRspQueryLastLogin, OnRspQueryLastLogin, LastLoginRecord)
#undef TWAP_FORWARD
  void OnOrderReport(const OrderRecord* rec) override { Send(Report(BrokerMethod::kOnOrderReport, rec)); }
  void OnTradeReport(const TradeRecord* rec) override { Send(Report(BrokerMethod::kOnTradeReport, rec)); }
  void OnTransferReport(const TransferReport* rec) override { Send(Report(BrokerMethod::kOnTransferReport, rec)); }
  void OnDepthMarketData(const QuoteSnapshot* rec) override { Send(Report(BrokerMethod::kOnDepthMarketData, rec)); }
  void OnOrderErrorReport(const OrderEntryRecord* rec, const RspInfo* info) override {
    BrokerCall c = Report(BrokerMethod::kOnOrderErrorReport, rec);
    if (info) {
      c.hasInfo = true;
      c.info = *info;
    }
    Send(c);
  }

 private:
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
  std::atomic<bool> m_frontUp{false};
  std::atomic<bool> m_detached{false};
  const BrokerApiKind m_kind;
  const int m_channel;
};

// One channel: the broker object and its forwarder.
struct Channel {
  BrokerApiKind kind = BrokerApiKind::kStockTrader;
  // The account the broker object logged in to (empty until it did): the channel's orders and
  // queries name it or no account.
  std::string account;
  std::unique_ptr<Forwarder> forwarder;
  std::unique_ptr<StockTraderApi> stock;
  std::unique_ptr<CreditTraderApi> credit;
  std::unique_ptr<MarketDataApi> marketData;
  std::unique_ptr<ValueAddedApi> valueAdded;

  void Release() {
    if (stock) stock->ReleaseApi();
    if (credit) credit->ReleaseApi();
    if (marketData) marketData->ReleaseApi();
    if (valueAdded) valueAdded->ReleaseApi();
  }
};

class Server final : public FixBrokerServer, public FixSessionHandler {
 public:
  explicit Server(FixBrokerServerSettings settings) : m_settings(std::move(settings)) {}
  ~Server() override { Stop(); }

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
    fs.storeDirectory = m_settings.storeDirectory;
    fs.logDirectory = m_settings.logDirectory;
    m_worker = std::thread([this] { WorkerLoop(); });
    m_endpoint = FixEndpoint::Create(fs, *this, error);
    return m_endpoint && m_endpoint->Start(error);
  }

  int Port() const override { return m_endpoint ? m_endpoint->ListeningPort() : 0; }

  void Stop() override {
    if (m_endpoint) m_endpoint->Stop();
    std::map<int, Channel> channels;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      channels.swap(m_channels);
      m_stopping = true;
    }
    m_workReady.notify_all();
    if (m_worker.joinable()) m_worker.join();
    for (auto& [id, channel] : channels) channel.Release();
  }

  void DropConnection() override {
    if (m_endpoint) m_endpoint->Disconnect();
  }

  bool WaitIdle(int realMs) override { return !m_broker || m_broker->WaitForCallbacks(realMs); }

  void FrontDropped() {
    if (m_settings.dropConnectionOnFrontDrop) {
      Report("a front dropped by the scenario: the connection is dropped too");
      DropConnection();
    }
  }

  void SendCall(const BrokerCall& call) {
    if (m_endpoint) m_endpoint->Send(EncodeBrokerCall(call));
  }

  // FixSessionHandler (network thread).
  std::vector<FixField> LogonFields() override {
    const int64_t now = NowTicks();
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.6g", m_settings.clockSpeed);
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

  std::string CheckLogon(const FixMessage& logon) override {
    const std::string* reset = logon.Find(kResetSeqNumFlag);
    const std::string* username = logon.Find(kUsername);
    const std::string* password = logon.Find(kPassword);
    // Credentials, when given, must be an account's of the scenario.
    if ((username || password) && !(username && password && ValidCredentials(*username, *password))) {
      Report("logon refused: wrong account or password");
      return "wrong account or password";
    }
    const std::string account = username ? *username : std::string();
    if (!(reset && *reset == "Y")) {
      // The state kept for the client before (its channels, the messages stored for it, the
      // resend) goes only to a logon with the credentials of an account it logged in to.
      std::lock_guard<std::mutex> lock(m_mu);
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
        old.swap(m_channels);
        m_sessionAccounts.clear();
        if (!account.empty()) m_sessionAccounts.insert(account);
      }
      for (auto& [id, channel] : old) channel.forwarder->Detach();
      if (!old.empty()) {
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
    BrokerCall call;
    std::string error;
    if (!DecodeBrokerCall(message, &call, &error)) {
      Report("message refused: " + error);
      return;
    }
    if (!IsRequest(call.method)) {
      Report(std::string("message refused: a callback (") + NameOf(call.method) + ") from the client");
      return;
    }
    Serve(call);
  }

 private:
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

  void Report(const std::string& line) {
    if (m_settings.report) m_settings.report(line);
  }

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
      if (m_work.empty()) return;
      auto work = std::move(m_work.front());
      m_work.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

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
    channel->forwarder->Detach();
    Post([channel] { channel->Release(); });
  }

  void Serve(const BrokerCall& call) {
    switch (call.method) {
      case BrokerMethod::kOpenChannel: Open(call); return;
      case BrokerMethod::kCloseChannel: Close(call.channel); return;
      case BrokerMethod::kFence: {
        const int fence = call.requestId;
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
    std::lock_guard<std::mutex> lock(m_mu);
    auto it = m_channels.find(call.channel);
    if (it == m_channels.end() || it->second.kind != call.api) {
      Report(std::string("a request (") + NameOf(call.method) + ") on channel " + std::to_string(call.channel) +
             ", which is not open");
      return;
    }
    const std::string named = NamedAccount(call);
    if (!named.empty() && named != it->second.account) {
      // An order or query of another account than the one the channel logged in to.
      Report(std::string("a request (") + NameOf(call.method) + ") on channel " + std::to_string(call.channel) +
             " names account " + named + ", not the channel's own: refused");
      BrokerCall refusal;
      refusal.api = call.api;
      refusal.channel = call.channel;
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
#define TWAP_ON(Api, Method, Record)                                 \
  case BrokerMethod::k##Method: {                                     \
    const Record r = RecordOf<Record>(call);                          \
    return ch.Api->Method(call.record.empty() ? nullptr : &r, call.requestId); \
  }
#define TWAP_TRADER(Method, Record)                                                   \
  case BrokerMethod::k##Method: {                                                     \
    const Record r = RecordOf<Record>(call);                                          \
    const Record* p = call.record.empty() ? nullptr : &r;                             \
    return ch.stock ? ch.stock->Method(p, call.requestId)                             \
                    : ch.credit ? ch.credit->Method(p, call.requestId) : -1;          \
  }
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
      TWAP_TRADER(InsertOrder, OrderEntryRecord)
      TWAP_TRADER(CancelOrder, CancelRecord)
      TWAP_TRADER(QueryFunds, QueryFundsRequest)
      TWAP_TRADER(QueryPositions, QueryPositionsRequest)
      TWAP_TRADER(QueryShareholderAccounts, QueryShareholderAccountsRequest)
      TWAP_TRADER(QueryCommissionRates, QueryCommissionRatesRequest)
      TWAP_TRADER(QueryExchangeFeeRates, QueryExchangeFeeRatesRequest)
      TWAP_TRADER(QueryOrders, QueryOrdersRequest)
      TWAP_TRADER(QueryTrades, QueryTradesRequest)
      TWAP_TRADER(QuerySecurities, QuerySecuritiesRequest)
      TWAP_TRADER(QueryMaxOrderVolume, MaxOrderVolumeRecord)
      TWAP_TRADER(InquiryJZFund, InquiryFundRequest)
      TWAP_TRADER(InquiryBankAccountFund, InquiryFundRequest)
      TWAP_TRADER(TransferFund, InputTransferFundField)
      default: break;
    }
    if (ch.stock) {
      switch (call.method) {
        TWAP_ON(stock, QueryPriceTicks, QueryPriceTicksRequest)
        TWAP_ON(stock, QueryRepoInTransit, QueryRepoInTransitRequest)
        default: return -1;
      }
    }
    if (ch.credit) {
      switch (call.method) {
        TWAP_ON(credit, QueryRealTimeMargin, QueryRealTimeMarginRequest)
        TWAP_ON(credit, QueryNewShareInfo, QueryNewShareInfoRequest)
        TWAP_ON(credit, QueryEligibleSecurities, QueryEligibleSecuritiesRequest)
        TWAP_ON(credit, QueryNewShareQuota, QueryNewShareQuotaRequest)
        TWAP_ON(credit, QueryCreditInfo, QueryCreditInfoRequest)
        TWAP_ON(credit, QueryDebts, QueryDebtsRequest)
        TWAP_ON(credit, QueryFinancingPositions, QueryFinancingPositionsRequest)
        TWAP_ON(credit, QueryLendingPositions, QueryLendingPositionsRequest)
        default: return -1;
      }
    }
    if (ch.marketData) {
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
        case BrokerMethod::kVasUserLogin: {
          const VasLoginRecord r = RecordOf<VasLoginRecord>(call);
          return ch.valueAdded->UserLogin(call.record.empty() ? nullptr : &r, call.requestId);
        }
        TWAP_ON(valueAdded, QueryLastLogin, LastLoginQuery)
        default: return -1;
      }
    }
    return -1;
#undef TWAP_ON
#undef TWAP_TRADER
  }

  const FixBrokerServerSettings m_settings;
  std::shared_ptr<sim::SimBroker> m_broker;
  std::unique_ptr<FixEndpoint> m_endpoint;
  std::mutex m_mu;
  std::map<int, Channel> m_channels;
  // The accounts the session's client logged in to (its FIX Logon's or its channels' logins), for
  // whom the kept state of a lost connection is kept.
  std::set<std::string> m_sessionAccounts;
  std::deque<std::function<void()>> m_work;
  std::condition_variable m_workReady;
  bool m_stopping = false;
  std::thread m_worker;
};

void Forwarder::Send(const BrokerCall& call) {
  if (!m_detached) m_server.SendCall(call);
}
void Forwarder::FrontDropped() {
  if (!m_detached) m_server.FrontDropped();
}
void Forwarder::LoggedIn(const std::string& account) {
  if (!m_detached) m_server.LoggedIn(m_channel, account);
}

}  // namespace

std::unique_ptr<FixBrokerServer> FixBrokerServer::Start(const FixBrokerServerSettings& settings, std::string* error) {
  auto server = std::make_unique<Server>(settings);
  if (!server->Begin(error)) return nullptr;
  return server;
}

}  // namespace twap::fix
