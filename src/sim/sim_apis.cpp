#include "sim/sim_apis.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "sim/callback_thread.h"
#include "sim/sim_broker.h"
#include "sim/sim_records.h"

namespace twap::sim {

namespace {

// Chinese for "not logged in"; it goes out together with kErrNotLoggedIn.
constexpr const char* kNotLoggedIn = "未登录";
// Reported as both the local and the public address of a connection, and recorded in the login
// history when the login record leaves its address empty.
constexpr const char* kSimIp = "127.0.0.1";
constexpr const char* kSimMac = "00-16-3E-00-00-01";

// Wipes a text that held a password.
void Wipe(std::string& s) {
  // clear() alone just sets the length to zero and leaves the characters in the buffer, so they
  // are overwritten first.
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

// Strips the H that marks a connect security, so that the code matches SecuritySpec::code:
// "H00700" becomes "00700", while "600000" and a bare "00700" pass unchanged. Orders, queries and
// subscriptions all go through here; skipping it in one place would make the same security look
// unknown there.
std::string CodeOf(std::string_view raw) {
  std::string code(raw);
  if (code.size() == 6 && (code[0] == 'H' || code[0] == 'h')) code = code.substr(1);
  return code;
}

// Shared by the four API objects: the address, the broker, the callback thread and the request
// lock that keeps answers behind their request.
class SimApiCore : public SimEndpoint {
 public:
  explicit SimApiCore(Front front) : m_front(front) {}
  // The final classes have already called Release in their own destructors, so this call normally
  // finds no broker and merely stops the thread again. Release has to stay repeatable for that
  // reason.
  ~SimApiCore() override { Release(); }

  Front EndpointFront() const override { return m_front; }

  // The address is read once, by Start; a change made while a broker is open has no effect until
  // Release and another Start. At most 199 bytes are taken, so a longer or unterminated buffer is
  // not read past that point, and null becomes an empty address.
  void SetAddress(const char* address) {
    std::lock_guard<std::mutex> lock(m_requestMu);
    m_address = address ? std::string(address, strnlen(address, 199)) : "";
  }

  // Returns 0 when the broker is open, also on a second call, and -1 when the address does not
  // resolve or the scenario cannot be opened. The error text is dropped here; CheckSimFrontAddress
  // is the way to obtain it.
  int Start() {
    std::lock_guard<std::mutex> lock(m_requestMu);
    if (m_broker) return 0;
    std::string path, error;
    if (!SimBroker::ResolveAddress(m_address, &path, &error)) return -1;
    m_broker = SimBroker::Open(path, &error);
    if (!m_broker) return -1;
    // The callback thread runs before the object is attached, because from AttachLocked on the
    // broker may deliver events that need it. It is handed the request lock so that a callback
    // cannot overtake the request that caused it.
    m_thread.Start(&m_requestMu);
    m_broker->Locked([&](SimExchange& ex) {
      m_started = true;
      m_broker->AttachLocked(this);
      // When the scenario has this front down at the moment, the object stays attached but
      // unconnected: Start still returns 0, no connected event is posted, and requests return -1.
      if (ex.FrontUp(m_front)) {
        m_connected = true;
        DeliverConnected();
      }
      return 0;
    });
    return 0;
  }

  // Undoes Start in a fixed order: detach, so the engine posts nothing more; stop the callback
  // thread; then let go of the broker. Until that last step m_broker is still set, but a request
  // arriving meanwhile finds m_connected false and returns -1.
  void Release() {
    std::shared_ptr<SimBroker> broker;
    {
      std::lock_guard<std::mutex> lock(m_requestMu);
      // The local copy keeps the broker alive through the detach, even if this object held the
      // last other reference.
      broker = m_broker;
    }
    if (broker) {
      broker->Locked([&](SimExchange&) {
        broker->DetachLocked(this);
        m_started = m_connected = m_loggedIn = false;
        return 0;
      });
    }
    // Called without the request lock on purpose: the thread was given that mutex in Start, so
    // waiting for it to finish while holding the mutex could deadlock.
    m_thread.Stop();
    std::lock_guard<std::mutex> lock(m_requestMu);
    m_broker.reset();
  }

  // Runs a request: under the request lock and the broker lock, while connected.
  template <class F>
  int Serve(F&& fn) {
    std::lock_guard<std::mutex> lock(m_requestMu);
    if (!m_broker) return -1;
    return m_broker->Locked([&](SimExchange& ex) {
      // -1 means the request was not taken and no callback will follow. Once fn has run the result
      // is 0, even if fn refused the request, so refusals have to be told through the callback.
      if (!m_connected) return -1;
      fn(ex);
      return 0;
    });
  }

  // Closures queued here run later on the callback thread, after the request's stack frame may be
  // gone. They must capture records by value, never by reference.
  void Post(std::function<void()> fn) { m_thread.Post(std::move(fn)); }
  // Dereferences without a check, so use it just inside a function passed to Serve, which has
  // already made sure that m_broker is set and holds the lock the *Locked methods need.
  SimBroker& broker() { return *m_broker; }
  std::function<bool(int)> CallbackIdleWaiter() const override { return m_thread.IdleWaiter(); }

 protected:
  Front m_front;
  // Always taken before the broker's lock, never after it. The Deliver* methods run with the
  // broker's lock held, and from Start with this mutex held too, so they must not lock it; they
  // only post.
  std::mutex m_requestMu;
  std::string m_address;
  // Null before Start and after Release; that is how requests on an unstarted object are
  // recognised and turned away with -1.
  std::shared_ptr<SimBroker> m_broker;
  CallbackThread m_thread;
};

// A list answer: one call per row, the last with isLast; an empty list is one call with a null row.
template <class Rec, class Callbacks, class Fn>
void PostList(SimApiCore& core, Callbacks* callbacks, std::vector<Rec> rows, int requestId, Fn member) {
  if (!callbacks) return;
  core.Post([callbacks, rows = std::move(rows), requestId, member] {
    RspInfo ok = MakeRspInfo(0, "");
    if (rows.empty()) {
      (callbacks->*member)(nullptr, &ok, requestId, true);
      return;
    }
    for (size_t i = 0; i < rows.size(); ++i) (callbacks->*member)(&rows[i], &ok, requestId, i + 1 == rows.size());
  });
}

template <class Rec, class Callbacks, class Fn>
void PostError(SimApiCore& core, Callbacks* callbacks, const Rec* rec, int requestId, int code, const std::string& text, Fn member) {
  if (!callbacks) return;
  std::shared_ptr<Rec> copy = rec ? std::make_shared<Rec>(*rec) : nullptr;
  core.Post([callbacks, copy, requestId, code, text, member] {
    RspInfo info = MakeRspInfo(code, text);
    (callbacks->*member)(copy.get(), &info, requestId, true);
  });
}

// A single answer: the record without an error, as the last (and only) row.
template <class Rec, class Callbacks, class Fn>
void PostAnswer(SimApiCore& core, Callbacks* callbacks, const Rec& rec, int requestId, Fn member) {
  if (!callbacks) return;
  core.Post([callbacks, rec, requestId, member] {
    RspInfo ok = MakeRspInfo(0, "");
    (callbacks->*member)(&rec, &ok, requestId, true);
  });
}

// A logout: the session forgets its login and answers with the record it was given.
template <class Callbacks>
int ServeLogout(SimApiCore& core, bool& loggedIn, const std::atomic<Callbacks*>& callbacks, const LogoutRecord* logout,
                int requestId) {
  return core.Serve([&](SimExchange&) {
    loggedIn = false;
    LogoutRecord r{};
    if (logout) r = *logout;
    PostAnswer(core, callbacks.load(), r, requestId, &Callbacks::OnRspUserLogout);
  });
}

// ---------------------------------------------------------------------------------------------
// Trader APIs (stock and credit share everything but their own queries)
// ---------------------------------------------------------------------------------------------

template <class Api, class Callbacks, bool kCredit>
class SimTraderApiBase : public Api, protected SimApiCore {
 public:
  // kCredit picks the front here and later the login check, the kind of order placed and which
  // orders and trades the queries return.
  SimTraderApiBase() : SimApiCore(kCredit ? Front::kCredit : Front::kTrade) {}

  void ReleaseApi() override { SimApiCore::Release(); }
  void RegisterCallbacks(Callbacks* callbacks) override { m_callbacks = callbacks; }
  void RegisterFrontAddress(const char* address) override { SetAddress(address); }
  // Mode 1 (resume): after a broken connection the login again resends the reports missed.
  void SubscribePrivateStream(int mode) override { m_privateMode = mode; }
  void SubscribePublicStream(int) override {}
  int StartApi() override { return Start(); }

  // SimEndpoint
  void DeliverConnected() override {
    if (Callbacks* callbacks = m_callbacks) Post([callbacks] { callbacks->OnFrontConnected(); });
  }
  void DeliverDisconnected(int reason) override {
    if (Callbacks* callbacks = m_callbacks) Post([callbacks, reason] { callbacks->OnFrontDisconnected(reason); });
  }
  void DeliverOrder(const SimOrder& o) override {
    if (Callbacks* callbacks = m_callbacks) Post([callbacks, r = ToOrderRecord(o)] { callbacks->OnOrderReport(&r); });
  }
  void DeliverTrade(const SimTrade& t) override {
    if (Callbacks* callbacks = m_callbacks) Post([callbacks, r = ToTradeRecord(t)] { callbacks->OnTradeReport(&r); });
  }

  int GetConnectionInfo(int requestId) override {
    return Serve([&](SimExchange&) {
      ConnectionInfo ci{};
      SetRaw(ci.m_localIp, kSimIp);
      ci.m_localPort = 50000 + m_sessionId;
      SetRaw(ci.m_publicIp, kSimIp);
      ci.m_publicPort = 50000 + m_sessionId;
      SetRaw(ci.m_mac, kSimMac);
      PostAnswer(*this, m_callbacks.load(), ci, requestId, &Callbacks::OnRspGetConnectionInfo);
    });
  }

  int UserLogin(const LoginRecord* login, int requestId) override {
    if (!login) return -1;
    return Serve([&](SimExchange& ex) {
      std::string account(RawOf(login->m_account));
      std::string password(RawOf(login->m_password));
      Status st = ex.TakeLoginFault();
      if (st.ok()) st = ex.CheckLogin(account, password, kCredit);
      Wipe(password);
      if (!st.ok()) {
        m_loggedIn = false;
        PostError<LoginResponse>(*this, m_callbacks.load(), nullptr, requestId, st.code, st.text, &Callbacks::OnRspUserLogin);
        return;
      }
      const std::string previousAccount = m_account;
      m_loggedIn = true;
      m_account = account;
      m_resumePrivate = m_privateMode.load() == 1;
      m_frontId = kCredit ? 2 : 1;
      m_sessionId = broker().NextSessionIdLocked();
      const int64_t now = NowTicks();
      broker().RecordLoginLocked(account, {FormatLocal(now, "%Y%m%d"), FormatLocal(now, "%H:%M:%S"),
                                           std::string(RawOf(login->m_localIp)).empty() ? kSimIp : std::string(RawOf(login->m_localIp)),
                                           std::string(RawOf(login->m_mac)).empty() ? kSimMac : std::string(RawOf(login->m_mac))});
      LoginResponse r{};
      SetRaw(r.m_account, account);
      r.m_frontId = m_frontId;
      r.m_sessionId = m_sessionId;
      r.m_maxOrderRef = ex.Account(account)->maxOrderRef;
      SetRaw(r.m_tradingDay, ex.TradingDay());
      SetRaw(r.m_investorId, account);
      PostAnswer(*this, m_callbacks.load(), r, requestId, &Callbacks::OnRspUserLogin);
      broker().PrivateStreamLoginLocked(this, previousAccount);
    });
  }

  int UserLogout(const LogoutRecord* logout, int requestId) override {
    return ServeLogout(*this, m_loggedIn, m_callbacks, logout, requestId);
  }

  int InsertOrder(const OrderEntryRecord* entry, int requestId) override {
    if (!entry) return -1;
    return Serve([&](SimExchange& ex) {
      if (!m_loggedIn) {
        PostError(*this, m_callbacks.load(), entry, requestId, kErrNotLoggedIn, kNotLoggedIn, &Callbacks::OnRspInsertOrder);
        return;
      }
      OrderRequest req;
      req.accountId = m_account;
      req.credit = kCredit;
      req.frontId = m_frontId;
      req.sessionId = m_sessionId;
      req.requestId = requestId;
      req.orderRef = entry->m_orderRef;
      req.exchange = entry->m_exchange;
      req.code = CodeOf(RawOf(entry->m_code));
      req.investor = std::string(RawOf(entry->m_investorId));
      req.shareholder = std::string(RawOf(entry->m_shareholderId));
      req.side = entry->m_side;
      req.priceKind = entry->m_priceKind;
      req.timeCond = entry->m_timeCondition;
      req.volCond = entry->m_volumeCondition;
      req.price = entry->m_price;
      req.volume = entry->m_volume;
      req.remark = TextOf(entry->m_remark);
      req.userInt = entry->m_userInt;
      Status st = ex.PlaceOrder(req, NowTicks());
      if (!st.ok()) PostError(*this, m_callbacks.load(), entry, requestId, st.code, st.text, &Callbacks::OnRspInsertOrder);
    });
  }

  int CancelOrder(const CancelRecord* cancel, int requestId) override {
    if (!cancel) return -1;
    return Serve([&](SimExchange& ex) {
      if (!m_loggedIn) {
        PostError(*this, m_callbacks.load(), cancel, requestId, kErrNotLoggedIn, kNotLoggedIn, &Callbacks::OnRspCancelOrder);
        return;
      }
      CancelRequest req{m_account, cancel->m_frontId, cancel->m_sessionId, cancel->m_orderRef,
                        std::string(RawOf(cancel->m_orderSysId))};
      Status st = ex.CancelOrder(req, NowTicks());
      if (!st.ok() && !req.sysId.empty() && st.code == kErrOrderNotFound) {
        // An unknown exchange number: try the order's own key.
        req.sysId.clear();
        st = ex.CancelOrder(req, NowTicks());
      }
      if (!st.ok()) PostError(*this, m_callbacks.load(), cancel, requestId, st.code, st.text, &Callbacks::OnRspCancelOrder);
    });
  }

  int QueryPositions(const QueryPositionsRequest*, int requestId) override {
    return ServeRows("positions", requestId, &Callbacks::OnRspQueryPositions, [&](SimExchange& ex, auto& rows) {
      const SimAccount& acc = *ex.Account(m_account);
      for (const auto& [key, pos] : acc.positions) {
        if (pos.balance == 0 && pos.boughtToday == 0 && pos.soldToday == 0) continue;
        int64_t start = pos.balance - pos.boughtToday + pos.soldToday;
        rows.push_back(ToPositionRecord(pos, start, ex.CurrentBook(key).last));
      }
    });
  }

  int QueryShareholderAccounts(const QueryShareholderAccountsRequest*, int requestId) override {
    return ServeRows("shareholders", requestId, &Callbacks::OnRspQueryShareholderAccounts, [&](SimExchange& ex, auto& rows) {
      for (const auto& [exch, holder] : ex.Account(m_account)->spec.shareholders) {
        ShareholderAccount r{};
        SetRaw(r.m_investorId, m_account);
        r.m_exchange = exch;
        SetRaw(r.m_shareholderId, holder);
        r.m_char28 = '0';
        r.m_char29 = '0';
        rows.push_back(r);
      }
    });
  }

  int QueryCommissionRates(const QueryCommissionRatesRequest*, int requestId) override {
    // One row per exchange and side with the scenario's [fees].
    return ServeRows("commissions", requestId, &Callbacks::OnRspQueryCommissionRates, [&](SimExchange& ex, auto& rows) {
      for (char exch : {'1', '2', '4'}) {
        for (char side : {'0', '1'}) {
          CommissionRate r{};
          SetRaw(r.m_text0, m_account);
          r.m_code14 = exch;
          r.m_code15 = side;
          r.m_code48 = '0';
          r.m_rate = ex.scenario().fees.commission;
          r.m_minimum = ex.scenario().fees.minCommission;
          rows.push_back(r);
        }
      }
    });
  }

  int QueryExchangeFeeRates(const QueryExchangeFeeRatesRequest*, int requestId) override {
    return ServeRows("fees", requestId, &Callbacks::OnRspQueryExchangeFeeRates, [&](SimExchange& ex, auto& rows) {
      for (char exch : {'1', '2', '4'}) {
        ExchangeFeeRate r{};
        r.m_exchange = exch;
        r.m_transferRate = ex.scenario().fees.transferFee;
        r.m_stampTaxRate = ex.scenario().fees.stampTax;
        rows.push_back(r);
      }
    });
  }

  int QueryOrders(const QueryOrdersRequest*, int requestId) override {
    return ServeRows("orders", requestId, &Callbacks::OnRspQueryOrders, [&](SimExchange& ex, auto& rows) {
      for (const SimOrder* o : ex.Orders(m_account)) {
        if (o->credit == kCredit) rows.push_back(ToOrderRecord(*o));
      }
    });
  }

  int QueryTrades(const QueryTradesRequest*, int requestId) override {
    return ServeRows("trades", requestId, &Callbacks::OnRspQueryTrades, [&](SimExchange& ex, auto& rows) {
      for (const SimTrade& t : ex.Trades(m_account)) {
        if (t.credit == kCredit) rows.push_back(ToTradeRecord(t));
      }
    });
  }

  int QuerySecurities(const QuerySecuritiesRequest* req, int requestId) override {
    return ServeRows("securities", requestId, &Callbacks::OnRspQuerySecurities, [&](SimExchange& ex, auto& rows) {
      const char exch = req ? req->m_exchange : 0;
      const std::string code = req ? CodeOf(RawOf(req->m_code)) : "";
      for (const SecuritySpec& s : ex.scenario().securities) {
        if (exch != 0 && (s.exchange != exch || (!code.empty() && s.code != code))) continue;
        SecurityRecord r = ToSecurityRecord(s, kCredit);
        r.m_preClosePrice = s.preclose;
        rows.push_back(r);
      }
    });
  }

  int QueryMaxOrderVolume(const MaxOrderVolumeRecord* req, int requestId) override {
    if (!req) return -1;
    return Serve([&](SimExchange& ex) {
      if (!m_loggedIn) {
        PostError(*this, m_callbacks.load(), req, requestId, kErrNotLoggedIn, kNotLoggedIn, &Callbacks::OnRspQueryMaxOrderVolume);
        return;
      }
      MaxOrderVolumeRecord r = *req;
      r.m_maxVolume = ex.MaxOrderVolume(m_account, req->m_exchange, CodeOf(RawOf(req->m_code)), req->m_side, req->m_price);
      PostAnswer(*this, m_callbacks.load(), r, requestId, &Callbacks::OnRspQueryMaxOrderVolume);
    });
  }

  int InquiryJZFund(const InquiryFundRequest*, int requestId) override {
    return Serve([&](SimExchange& ex) {
      if (!LoggedInOr(requestId, &Callbacks::OnRspInquiryJZFund)) return;
      FastSystemFundRecord r{};
      SetRaw(r.m_text0, m_account);
      SetRaw(r.m_text16, "0");
      SetRaw(r.m_text32, "0001");
      r.m_available = ex.Account(m_account)->fast;
      PostAnswer(*this, m_callbacks.load(), r, requestId, &Callbacks::OnRspInquiryJZFund);
    });
  }

  int InquiryBankAccountFund(const InquiryFundRequest*, int requestId) override {
    return Serve([&](SimExchange& ex) {
      if (!LoggedInOr(requestId, &Callbacks::OnRspInquiryBankAccountFund)) return;
      BankAccountFundRecord r{};
      SetRaw(r.m_reserved0, m_account);
      r.m_bankBalance = ex.Account(m_account)->bank;
      PostAnswer(*this, m_callbacks.load(), r, requestId, &Callbacks::OnRspInquiryBankAccountFund);
    });
  }

  int TransferFund(const InputTransferFundField* req, int requestId) override {
    if (!req) return -1;
    return Serve([&](SimExchange& ex) {
      InputTransferFundField copy = *req;
      // The passwords are not kept beyond the request.
      std::memset(copy.m_fundPassword, 0, sizeof copy.m_fundPassword);
      std::memset(copy.m_bankPassword, 0, sizeof copy.m_bankPassword);
      if (!m_loggedIn) {
        PostError(*this, m_callbacks.load(), &copy, requestId, kErrNotLoggedIn, kNotLoggedIn, &Callbacks::OnRspTransferFund);
        return;
      }
      Status st = ex.Transfer(m_account, req->m_transferKind, req->m_amount);
      Callbacks* callbacks = m_callbacks;
      if (!callbacks) return;
      Post([callbacks, copy, st, requestId] {
        RspInfo info = MakeRspInfo(st.code, st.text);
        callbacks->OnRspTransferFund(&copy, &info, requestId, true);
        if (st.ok()) {
          TransferReport rep{};
          std::memcpy(rep.m_department, copy.m_department, sizeof rep.m_department);
          std::memcpy(rep.m_account, copy.m_account, sizeof rep.m_account);
          rep.m_currency = copy.m_currency;
          rep.m_requestId = copy.m_requestId;
          rep.m_transferKind = copy.m_transferKind;
          rep.m_amount = copy.m_amount;
          rep.m_status = '1';
          SetText(rep.m_statusMsg, "转账成功");
          callbacks->OnTransferReport(&rep);
        }
      });
    });
  }

 protected:
  // Answers a query made before login with an error in its own callback; true when logged in.
  template <class Fn>
  bool LoggedInOr(int requestId, Fn member) {
    if (m_loggedIn) return true;
    if (Callbacks* callbacks = m_callbacks) {
      Post([callbacks, requestId, member] {
        RspInfo info = MakeRspInfo(kErrNotLoggedIn, kNotLoggedIn);
        (callbacks->*member)(nullptr, &info, requestId, true);
      });
    }
    return false;
  }

  // LoggedInOr, then the scenario's fault for the query: an error answer (true is not returned,
  // the error went out) or no answer at all.
  template <class Fn>
  bool Answer(SimExchange& ex, const char* query, int requestId, Fn member) {
    if (!LoggedInOr(requestId, member)) return false;
    std::string text;
    switch (ex.TakeQueryFault(query, &text)) {
      case SimExchange::QueryFault::kNone: return true;
      case SimExchange::QueryFault::kDrop: return false;
      case SimExchange::QueryFault::kError:
        if (Callbacks* callbacks = m_callbacks) {
          Post([callbacks, requestId, member, text] {
            RspInfo info = MakeRspInfo(kErrRefusedByFault, text);
            (callbacks->*member)(nullptr, &info, requestId, true);
          });
        }
        return false;
    }
    return true;
  }

  // A list query: Answer first, then the rows `fill` makes, one callback each.
  template <class Rec, class Fill>
  int ServeRows(const char* query, int requestId, void (Callbacks::*member)(const Rec*, const RspInfo*, int, bool),
                Fill fill) {
    return Serve([&](SimExchange& ex) {
      if (!Answer(ex, query, requestId, member)) return;
      std::vector<Rec> rows;
      fill(ex, rows);
      PostList(*this, m_callbacks.load(), std::move(rows), requestId, member);
    });
  }

  std::atomic<Callbacks*> m_callbacks{nullptr};
  // Only mode 1 asks for missed reports at login; the starting value 2 means that a client which
  // never subscribes gets no resume.
  std::atomic<int> m_privateMode{2};
};

class SimStockTraderApi final
    : public SimTraderApiBase<StockTraderApi, StockTraderEvents, false> {
 public:
  using Callbacks = StockTraderEvents;
  // Leaves the broker before any part of the object is torn down (the engine calls it meanwhile).
  ~SimStockTraderApi() override { SimApiCore::Release(); }

  int QueryFunds(const QueryFundsRequest*, int requestId) override {
    return ServeRows("funds", requestId, &Callbacks::OnRspQueryFunds, [&](SimExchange& ex, auto& rows) {
      rows.push_back(ToFundRecord(*ex.Account(m_account)));
    });
  }

  int QueryPriceTicks(const QueryPriceTicksRequest*, int requestId) override {
    return ServeRows("price_ticks", requestId, &Callbacks::OnRspQueryPriceTicks, [&](SimExchange& ex, auto& rows) {
      for (const PriceStepSpec& p : ex.scenario().priceSteps) {
        PriceTickRow r{};
        SetRaw(r.m_text0, p.kindKey);
        char bounds[64];
        std::snprintf(bounds, sizeof bounds, "%g %g", p.lower, p.upper);
        SetRaw(r.m_text16, bounds);
        r.m_priceTick = p.step;
        rows.push_back(r);
      }
    });
  }

  int QueryRepoInTransit(const QueryRepoInTransitRequest*, int requestId) override {
    return ServeRows("repo", requestId, &Callbacks::OnRspQueryRepoInTransit, [&](SimExchange& ex, auto& rows) {
      for (const RepoSpec& p : ex.scenario().repos) {
        RepoInTransitRow r{};
        SetRaw(r.m_date, p.date);
        r.m_double208 = p.amount;
        r.m_double240 = 0;
        r.m_double248 = p.interest;
        rows.push_back(r);
      }
    });
  }
};

class SimCreditTraderApi final
    : public SimTraderApiBase<CreditTraderApi, CreditTraderEvents, true> {
 public:
  using Callbacks = CreditTraderEvents;
  // Detaches while this class is still whole: once its destructor has finished, the engine could
  // otherwise call a Deliver* method on a partly destroyed object.
  ~SimCreditTraderApi() override { SimApiCore::Release(); }

  int QueryFunds(const QueryFundsRequest*, int requestId) override {
    return ServeRows("funds", requestId, &Callbacks::OnRspQueryFunds, [&](SimExchange& ex, auto& rows) {
      rows.push_back(ToCreditFundRecord(*ex.Account(m_account), ex.MarketValue(m_account)));
    });
  }
  int QueryRealTimeMargin(const QueryRealTimeMarginRequest*, int requestId) override {
    return ServeRows("margin", requestId, &Callbacks::OnRspQueryRealTimeMargin, [](SimExchange&, auto& rows) {
      rows.push_back(RealTimeMarginRecord{});
    });
  }
  int QueryNewShareInfo(const QueryNewShareInfoRequest*, int requestId) override {
    return Empty<NewShareInfoRow>("new_share_info", requestId, &Callbacks::OnRspQueryNewShareInfo);
  }
  int QueryEligibleSecurities(const QueryEligibleSecuritiesRequest*, int requestId) override {
    return ServeRows("eligible", requestId, &Callbacks::OnRspQueryEligibleSecurities, [&](SimExchange& ex, auto& rows) {
      for (const SecuritySpec& s : ex.scenario().securities) {
        EligibleSecurityRow r{};
        r.m_exchange = s.exchange;
        SetRaw(r.m_code, s.code);
        rows.push_back(r);
      }
    });
  }
  int QueryNewShareQuota(const QueryNewShareQuotaRequest*, int requestId) override {
    return Empty<NewShareQuotaRow>("new_share_quota", requestId, &Callbacks::OnRspQueryNewShareQuota);
  }
  int QueryCreditInfo(const QueryCreditInfoRequest*, int requestId) override {
    return ServeRows("credit_info", requestId, &Callbacks::OnRspQueryCreditInfo, [&](SimExchange& ex, auto& rows) {
      rows.push_back(ToCreditInfoRecord(*ex.Account(m_account), ex.MarketValue(m_account)));
    });
  }
  int QueryDebts(const QueryDebtsRequest*, int requestId) override {
    return Empty<DebtRow>("debts", requestId, &Callbacks::OnRspQueryDebts);
  }
  int QueryFinancingPositions(const QueryFinancingPositionsRequest*, int requestId) override {
    return Empty<FinancingPositionRow>("financing", requestId, &Callbacks::OnRspQueryFinancingPositions);
  }
  int QueryLendingPositions(const QueryLendingPositionsRequest*, int requestId) override {
    return Empty<LendingPositionRow>("lending", requestId, &Callbacks::OnRspQueryLendingPositions);
  }

 private:
  template <class Rec, class Fn>
  int Empty(const char* query, int requestId, Fn member) {
    return ServeRows(query, requestId, member, [](SimExchange&, std::vector<Rec>&) {});
  }
};

// ---------------------------------------------------------------------------------------------
// Market data
// ---------------------------------------------------------------------------------------------

class SimMarketDataApi final : public MarketDataApi, protected SimApiCore {
 public:
  using Callbacks = MarketDataEvents;
  SimMarketDataApi() : SimApiCore(Front::kMarketData) {}
  ~SimMarketDataApi() override { SimApiCore::Release(); }

  void ReleaseApi() override { SimApiCore::Release(); }
  void RegisterCallbacks(Callbacks* callbacks) override { m_callbacks = callbacks; }
  void RegisterFrontAddress(const char* address) override { SetAddress(address); }
  int StartApi() override { return Start(); }

  void DeliverConnected() override {
    if (Callbacks* callbacks = m_callbacks) Post([callbacks] { callbacks->OnFrontConnected(); });
  }
  void DeliverDisconnected(int reason) override {
    // The quotation server forgets the subscriptions of a broken connection: the client must
    // subscribe again after it has logged in again.
    m_subscribed.clear();
    if (Callbacks* callbacks = m_callbacks) Post([callbacks, reason] { callbacks->OnFrontDisconnected(reason); });
  }
  void DeliverSnapshot(const SecuritySpec& s, const QuoteSnapshot& q) override {
    if (!m_subscribed.count({s.exchange, s.code})) return;
    if (Callbacks* callbacks = m_callbacks) Post([callbacks, q] { callbacks->OnDepthMarketData(&q); });
  }

  int UserLogin(const LoginRecord*, int requestId) override {
    return Serve([&](SimExchange& ex) {
      m_loggedIn = true;
      LoginResponse r{};
      SetRaw(r.m_tradingDay, ex.TradingDay());
      Callbacks* callbacks = m_callbacks;
      if (!callbacks) return;
      Post([callbacks, r, requestId] {
        // The quotation server answers as a stock quotation server.
        RspInfo ok = MakeRspInfo(0, "VIP:正确");
        callbacks->OnRspUserLogin(&r, &ok, requestId, true);
      });
      // Codes subscribed before the login get their current book right after it.
      for (const auto& [exchange, code] : m_subscribed) {
        const SecuritySpec* s = ex.scenario().FindSecurity(exchange, code);
        if (s && !ex.FeedStale(s->marketKey, NowTicks())) {
          QuoteSnapshot q = ToQuoteSnapshot(*s, ex.CurrentBook(s->marketKey), ex.TradingDay(), NowText("%H:%M:%S"));
          Post([callbacks, q] { callbacks->OnDepthMarketData(&q); });
        }
      }
    });
  }

  int UserLogout(const LogoutRecord* logout, int requestId) override {
    return ServeLogout(*this, m_loggedIn, m_callbacks, logout, requestId);
  }

  int SubscribeMarketData(char* codes[], int count, char exchange) override {
    if (count < 0 || (count > 0 && !codes)) return -1;
    std::lock_guard<std::mutex> lock(m_requestMu);
    if (!m_broker) return -1;
    return m_broker->Locked([&](SimExchange& ex) {
      for (int i = 0; i < count; ++i) {
        if (!codes[i]) continue;
        std::string code = CodeOf(codes[i]);
        m_subscribed.insert({exchange, code});
        // A new subscriber gets the current book at once when logged in.
        const SecuritySpec* s = ex.scenario().FindSecurity(exchange, code);
        if (s && m_loggedIn && !ex.FeedStale(s->marketKey, NowTicks())) {
          QuoteSnapshot q = ToQuoteSnapshot(*s, ex.CurrentBook(s->marketKey), ex.TradingDay(), NowText("%H:%M:%S"));
          if (Callbacks* callbacks = m_callbacks) Post([callbacks, q] { callbacks->OnDepthMarketData(&q); });
        }
      }
      return 0;
    });
  }

  int UnsubscribeMarketData(char* codes[], int count, char exchange) override {
    if (count < 0 || (count > 0 && !codes)) return -1;
    std::lock_guard<std::mutex> lock(m_requestMu);
    if (!m_broker) return -1;
    return m_broker->Locked([&](SimExchange&) {
      for (int i = 0; i < count; ++i) {
        // Removing a code that was never subscribed does nothing. Snapshots already queued for the
        // callback thread are still delivered afterwards.
        if (codes[i]) m_subscribed.erase({exchange, CodeOf(codes[i])});
      }
      return 0;
    });
  }

 private:
  std::atomic<Callbacks*> m_callbacks{nullptr};
  // Pairs of exchange and code as CodeOf returns it, for example '2' and "00700". Emptied by a
  // disconnect, but not by a logout.
  std::set<std::pair<char, std::string>> m_subscribed;  // guarded by the broker's lock
};

// ---------------------------------------------------------------------------------------------
// Value-added information
// ---------------------------------------------------------------------------------------------

class SimValueAddedApi final : public ValueAddedApi, protected SimApiCore {
 public:
  using Callbacks = ValueAddedEvents;
  SimValueAddedApi() : SimApiCore(Front::kValue) {}
  ~SimValueAddedApi() override { SimApiCore::Release(); }

  void ReleaseApi() override { SimApiCore::Release(); }
  void SetServerAddress(const char* address, int) override { SetAddress(address); }
  void RegisterCallbacks(Callbacks* callbacks) override { m_callbacks = callbacks; }
  int StartApi() override { return Start(); }

  void DeliverConnected() override {
    if (Callbacks* callbacks = m_callbacks) Post([callbacks] { callbacks->OnFrontConnected(); });
  }
  void DeliverDisconnected(int reason) override {
    if (Callbacks* callbacks = m_callbacks) Post([callbacks, reason] { callbacks->OnFrontDisconnected(reason); });
  }

  int UserLogin(const VasLoginRecord* login, int requestId) override {
    if (!login) return -1;
    return Serve([&](SimExchange& ex) {
      std::string account(RawOf(login->m_account));
      std::string password(RawOf(login->m_password));
      const AccountSpec* spec = ex.scenario().FindAccount(account);
      Status st = ex.CheckLogin(account, password, spec && spec->credit);
      Wipe(password);
      VasLoginResponse r{};
      SetRaw(r.m_account, account);
      if (st.ok()) {
        m_loggedIn = true;
        m_account = account;
      }
      if (Callbacks* callbacks = m_callbacks) {
        Post([callbacks, r, st, requestId] {
          RspInfo info = MakeRspInfo(st.code, st.text);
          callbacks->OnRspUserLogin(st.ok() ? &r : nullptr, &info, requestId, true);
        });
      }
    });
  }

  int QueryLastLogin(const LastLoginQuery* query, int requestId) override {
    if (!query) return -1;
    return Serve([&](SimExchange&) {
      Callbacks* callbacks = m_callbacks;
      if (!callbacks) return;
      if (!m_loggedIn) {
        Post([callbacks, requestId] {
          RspInfo info = MakeRspInfo(kErrNotLoggedIn, kNotLoggedIn);
          callbacks->OnRspQueryLastLogin(nullptr, &info, requestId, true);
        });
        return;
      }
      std::string account(RawOf(query->m_account));
      std::vector<LastLoginRecord> rows;
      for (const LoginHistoryEntry& e : broker().LoginHistoryLocked(account)) {
        LastLoginRecord r{};
        SetRaw(r.m_account, account);
        SetRaw(r.m_ip, e.ip);
        SetRaw(r.m_mac, e.mac);
        SetRaw(r.m_date, e.date);
        SetRaw(r.m_time, e.time);
        rows.push_back(r);
      }
      PostList(*this, callbacks, std::move(rows), requestId, &Callbacks::OnRspQueryLastLogin);
    });
  }

 private:
  std::atomic<Callbacks*> m_callbacks{nullptr};
};

}  // namespace

// The new object is idle: until StartApi has succeeded, its requests return -1. The other three
// factories behave alike.
std::unique_ptr<StockTraderApi> CreateSimStockTraderApi() {
  return std::make_unique<SimStockTraderApi>();
}
std::unique_ptr<CreditTraderApi> CreateSimCreditTraderApi() {
  return std::make_unique<SimCreditTraderApi>();
}
std::unique_ptr<MarketDataApi> CreateSimMarketDataApi() { return std::make_unique<SimMarketDataApi>(); }
std::unique_ptr<ValueAddedApi> CreateSimValueAddedApi() {
  return std::make_unique<SimValueAddedApi>();
}

// Checks an address without opening a broker or starting a thread: it resolves the address and
// reads the whole scenario into a value that is thrown away. Unlike StartApi, which returns a bare
// -1, it leaves the reason in error.
bool CheckSimFrontAddress(const std::string& address, std::string* error) {
  std::string path;
  if (!SimBroker::ResolveAddress(address, &path, error)) return false;
  Scenario sc;
  return LoadScenario(path, &sc, error);
}

}  // namespace twap::sim
