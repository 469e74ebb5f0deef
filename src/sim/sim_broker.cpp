#include "sim/sim_broker.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/atomic_file.h"
#include "platform/event_log.h"
#include "sim/sim_records.h"

namespace twap::sim {

namespace {
std::mutex g_registryMu;
// Weak pointers, so the registry never keeps a broker alive. The map is never deleted, so it stays
// usable while other static objects are destroyed.
std::map<std::string, std::weak_ptr<SimBroker>>& Registry() {
  static auto* r = new std::map<std::string, std::weak_ptr<SimBroker>>();
  return *r;
}
}  // namespace

bool SimBroker::ResolveAddress(const std::string& address, std::string* scenarioPath, std::string* error) {
  std::string scheme = address.substr(0, std::min<size_t>(address.size(), 6));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "sim://" || address.size() <= 6) {
    *error = "front address \"" + address +
             "\" is not supported: only sim://FILE (the simulated broker with scenario FILE) is available";
    return false;
  }
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(address.substr(6), ec);
  *scenarioPath = ec ? address.substr(6) : p.lexically_normal().string();
  return true;
}

std::shared_ptr<SimBroker> SimBroker::Open(const std::string& scenarioPath, const DayJournalOptions& journal,
                                           std::string* error) {
  std::error_code ec;
  std::string key = std::filesystem::absolute(scenarioPath, ec).lexically_normal().string();
  if (ec) key = scenarioPath;
  std::lock_guard<std::mutex> lock(g_registryMu);
  auto& reg = Registry();
  if (auto it = reg.find(key); it != reg.end()) {
    if (auto b = it->second.lock()) return b;
  }
  Scenario sc;
  if (!LoadScenario(key, &sc, error)) return nullptr;
  sc.clock.journal = EffectiveJournalMode(sc, journal);
  std::shared_ptr<SimBroker> broker = sc.clock.journal == JournalMode::kOff
                                          ? std::make_shared<SimBroker>(std::move(sc))
                                          : OpenKeptDay(std::move(sc), error);
  if (!broker) return nullptr;
  reg[key] = broker;
  return broker;
}

SimBroker::SimBroker(Scenario scenario) : SimBroker(std::move(scenario), NowTicks(), true) {}

// The exchange is built from m_scenario because the parameter has already been moved from. The
// engine starts last, since its thread uses m_exchange at once.
SimBroker::SimBroker(Scenario scenario, int64_t openTicks, bool startEngine) : m_scenario(std::move(scenario)) {
  m_exchange = std::make_unique<SimExchange>(m_scenario, SameDayAt(openTicks, 0, 0, 0), openTicks, this);
  if (startEngine) StartEngine();
}

void SimBroker::StartEngine() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_letFlowGo = true;
  }
  m_engine = std::thread([this] { Thread_Engine(); });
}

// The flag is set before the wake, so a waiting engine sees it. The join must finish before the
// members the thread uses are destroyed.
SimBroker::~SimBroker() {
  m_stop = true;
  m_wake.Set();
  if (m_engine.joinable()) m_engine.join();
}

void SimBroker::Thread_Engine() {
  while (!m_stop) {
    int64_t next;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      const int64_t now = NowTicks();
      RunUntilLocked(now);
      next = m_exchange->NextEventTicks();
      // The journal's time marks go on when nothing happens (the noon break), so a restart goes
      // on from close to where the day was.
      if (m_journal) next = std::min(next, now + DayJournalFile::kReachedEvery);
    }
    // Wait until the clock reaches the next event, or until woken. The deadline is absolute and
    // the clock is read again after every real wait, so a clock that jumps ahead (a manual clock
    // advanced by a test) is noticed at once.
    std::unique_lock<std::mutex> lock(m_wake.mu);
    while (!m_stop && !m_wake.set) {
      const int64_t left = next == INT64_MAX ? 60 * kTicksPerSecond : next - NowTicks();
      if (left <= 0) break;
      auto real = std::min<std::chrono::nanoseconds>(GetClock().RealWaitFor(left), std::chrono::seconds(1));
      m_wake.cv.wait_for(lock, real);
    }
    m_wake.set = false;
  }
}

void SimBroker::Sync() {
  Locked([](SimExchange&) { return 0; });
}

void SimBroker::AttachLocked(SimEndpoint* e) {
  // Attaching twice has no effect; a second entry would deliver every report twice.
  if (std::find(m_endpoints.begin(), m_endpoints.end(), e) == m_endpoints.end()) m_endpoints.push_back(e);
}

void SimBroker::DetachLocked(SimEndpoint* e) {
  // The list holds plain pointers it does not own, so an endpoint must be detached before it is
  // destroyed.
  m_endpoints.erase(std::remove(m_endpoints.begin(), m_endpoints.end(), e), m_endpoints.end());
}

void SimBroker::RecordLoginLocked(const std::string& account, const LoginHistoryEntry& entry) {
  m_logins.emplace_back(account, entry);
  if (!m_journal) return;
  // The login took the latest session number: a day continued after a restart hands out higher
  // ones, so the order keys of the two processes never meet.
  JournalRecord r;
  r.kind = JournalRecord::Kind::kLogin;
  r.at = std::max(NowTicks(), m_exchange->RanUntil());
  // Replay keeps the highest number found: after logins with sessions 3 and 5, the next one handed
  // out is 6.
  r.session = m_sessions;
  r.account = account;
  r.date = entry.date, r.time = entry.time, r.ip = entry.ip, r.mac = entry.mac;
  JournalLocked(r);
}

std::vector<LoginHistoryEntry> SimBroker::LoginHistoryLocked(const std::string& account) const {
  // Newest first: this process's logins, then the scenario's earlier ones.
  std::vector<LoginHistoryEntry> out;
  // In a continued day m_logins begins with the logins replayed from the journal, so these are
  // listed too.
  for (auto it = m_logins.rbegin(); it != m_logins.rend(); ++it) {
    if (it->first == account) out.push_back(it->second);
  }
  if (const AccountSpec* a = m_scenario.FindAccount(account)) {
    for (auto it = a->lastLogins.rbegin(); it != a->lastLogins.rend(); ++it) {
      out.push_back({it->date, it->time, it->ip, it->mac});
    }
  }
  return out;
}

void SimBroker::OnOrderReport(const SimOrder& order) {
  FlowItem item;
  item.order = order;
  m_flow.push_back(std::move(item));
  JournalReportLocked(m_flow.back());
  for (SimEndpoint* e : m_endpoints) {
    Front want = order.credit ? Front::kCredit : Front::kTrade;
    if (e->EndpointFront() == want && e->m_loggedIn && e->m_account == order.accountId) e->DeliverOrder(order);
  }
  FlowGivenLocked();
}

void SimBroker::OnTradeReport(const SimTrade& trade) {
  FlowItem item;
  item.isTrade = true;
  item.trade = trade;
  m_flow.push_back(std::move(item));
  JournalReportLocked(m_flow.back());
  for (SimEndpoint* e : m_endpoints) {
    Front want = trade.credit ? Front::kCredit : Front::kTrade;
    if (e->EndpointFront() == want && e->m_loggedIn && e->m_account == trade.accountId) e->DeliverTrade(trade);
  }
  FlowGivenLocked();
}

void SimBroker::FlowGivenLocked() {
  // A logged-in object was given the report if it was its own; a resume would skip it otherwise
  // (it resends only the object's own front and account, and only to the account it had).
  for (SimEndpoint* e : m_endpoints) {
    if (e->m_loggedIn) e->m_flowNext = FlowEnd();
  }
  if (!m_letFlowGo) return;
  size_t keepFrom = FlowEnd();
  for (const SimEndpoint* e : m_endpoints) {
    if (e->m_flowStarted) keepFrom = std::min(keepFrom, e->m_flowNext);
  }
  while (m_flowBase < keepFrom && !m_flow.empty()) {
    m_flow.pop_front();
    ++m_flowBase;
  }
}

void SimBroker::PrivateStreamLoginLocked(SimEndpoint* e, const std::string& previousAccount) {
  if (e->m_flowStarted && e->m_resumePrivate && previousAccount == e->m_account) {
    const bool credit = e->EndpointFront() == Front::kCredit;
    for (size_t i = std::max(e->m_flowNext, m_flowBase); i < FlowEnd(); ++i) {
      const FlowItem& f = m_flow[i - m_flowBase];
      if (f.isTrade && f.trade.credit == credit && f.trade.accountId == e->m_account) e->DeliverTrade(f.trade);
      if (!f.isTrade && f.order.credit == credit && f.order.accountId == e->m_account) e->DeliverOrder(f.order);
    }
  }
  e->m_flowStarted = true;
  e->m_flowNext = FlowEnd();
}

bool SimBroker::WaitForCallbacks(int realMs) {
  std::vector<std::function<bool(int)>> waiters;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    waiters.reserve(m_endpoints.size());
    for (SimEndpoint* e : m_endpoints) {
      if (auto w = e->CallbackIdleWaiter()) waiters.push_back(std::move(w));
    }
  }
  bool idle = true;
  for (auto& w : waiters) idle = w(realMs) && idle;
  return idle;
}

void SimBroker::OnSnapshot(const SecuritySpec& security, const Book& book, int64_t ticks) {
  QuoteSnapshot q = ToQuoteSnapshot(security, book, m_exchange->TradingDay(), FormatLocal(ticks, "%H:%M:%S"));
  for (SimEndpoint* e : m_endpoints) {
    if (e->EndpointFront() == Front::kMarketData && e->m_loggedIn) e->DeliverSnapshot(security, q);
  }
}

// m_account and m_flowNext are left alone, so a later login can resume the private stream where it
// broke off.
void SimBroker::OnFrontDown(Front front, int reason) {
  for (SimEndpoint* e : m_endpoints) {
    if (e->EndpointFront() != front || !e->m_connected) continue;
    e->m_connected = false;
    e->m_loggedIn = false;
    e->DeliverDisconnected(reason);
  }
}

// Only the connection comes back; m_loggedIn stays false, so reports are held back until the
// object logs in again.
void SimBroker::OnFrontUp(Front front) {
  for (SimEndpoint* e : m_endpoints) {
    if (e->EndpointFront() != front || !e->m_started || e->m_connected) continue;
    e->m_connected = true;
    e->DeliverConnected();
  }
}

// ---- The day's journal -------------------------------------------------------------------------

std::shared_ptr<SimBroker> SimBroker::OpenKeptDay(Scenario sc, std::string* error) {
  const std::string path = DayJournalPath(sc.path);
  const bool fresh = TakeFreshStart(sc.path, sc.clock.journal);
  std::string bytes, scenarioBytes;
  std::unique_ptr<DayJournalFile> file = DayJournalFile::Open(path, &bytes, error);
  if (!file) return nullptr;
  ReadWholeFile(sc.path, &scenarioBytes);
  const int64_t now = NowTicks();
  DayJournalPlan plan;
  if (!PlanDay(path, bytes, scenarioBytes, FormatLocal(now, "%Y%m%d"), fresh, &plan, error)) return nullptr;
  std::shared_ptr<SimBroker> broker;
  bool written;
  if (plan.continueDay) {
    broker.reset(new SimBroker(std::move(sc), plan.journal.openTicks, false));
    size_t kept = 0;
    if (!broker->ReplayJournal(plan.journal, &kept, error)) {
      *error = "journal " + path + ": " + *error + FreshDayHint();
      return nullptr;
    }
    // A line torn by a kill is cut off, so the next line starts on a line of its own. Reports the
    // kill kept from the journal (the day made them, the file had not got them yet) go in now.
    written = plan.journal.readableBytes == bytes.size() || file->Truncate(plan.journal.readableBytes);
    for (size_t i = kept; written && i < broker->m_flow.size(); ++i) {
      written = file->AppendRecord(FlowRecord(broker->m_flow[i]));
    }
  } else {
    broker.reset(new SimBroker(std::move(sc), now, false));
    DayJournal header;
    header.day = broker->m_exchange->TradingDay();
    header.openTicks = now;
    header.scenarioHash = ScenarioHash(scenarioBytes);
    written = file->Truncate(0) && file->Append(EncodeJournalHeader(header));
  }
  if (!written) {
    *error = "journal " + path + " cannot be written: " + file->Error();
    return nullptr;
  }
  broker->m_journal = std::move(file);
  broker->StartEngine();
  return broker;
}

bool SimBroker::ReplayJournal(const DayJournal& journal, size_t* keptReports, std::string* error) {
  using Kind = JournalRecord::Kind;
  std::vector<const JournalRecord*> reports;
  for (const JournalRecord& r : journal.records) {
    // Brings the exchange to where it stood when the request came, so events and requests
    // interleave as before.
    if (r.ranUntil != kNotRunYet) m_exchange->RunUntil(r.ranUntil);
    switch (r.kind) {
      case Kind::kOrder: m_exchange->PlaceOrder(r.order, r.at); break;
      case Kind::kCancel: m_exchange->CancelOrder(r.cancel, r.at); break;
      case Kind::kTransfer: m_exchange->Transfer(r.account, r.transferKind, r.amount); break;
      case Kind::kLogin:
        m_sessions = std::max(m_sessions, r.session);
        m_logins.emplace_back(r.account, LoginHistoryEntry{r.date, r.time, r.ip, r.mac});
        break;
      // Covers time that passed without a request, so events due in it happen again.
      case Kind::kReached: m_exchange->RunUntil(r.at); break;
      case Kind::kOrderReport:
      case Kind::kTradeReport: reports.push_back(&r); break;
    }
  }
  // The day run again must give every report the journal says was given out, in the same order.
  *keptReports = reports.size();
  // Extra reports in m_flow are accepted, but missing or different ones are not: with 5 kept and 4
  // produced, index 4 fails and the message names report 5.
  for (size_t i = 0; i < reports.size(); ++i) {
    const std::string kept = EncodeJournalRecord(*reports[i]);
    if (i >= m_flow.size() || EncodeJournalRecord(FlowRecord(m_flow[i])) != kept) {
      *error = "report " + std::to_string(i + 1) + " of the journal does not come out of the day again";
      return false;
    }
  }
  return true;
}

// Writing and replay checking both use this conversion, so equal reports encode alike. Both parts
// are copied; the kind tells which one counts.
JournalRecord SimBroker::FlowRecord(const FlowItem& item) {
  JournalRecord r;
  r.kind = item.isTrade ? JournalRecord::Kind::kTradeReport : JournalRecord::Kind::kOrderReport;
  r.report = item.order;
  r.trade = item.trade;
  return r;
}

void SimBroker::RunUntilLocked(int64_t ticks) {
  m_exchange->RunUntil(ticks);
  // Tested after the run, because a report made during it may fail to be written and drop the
  // journal.
  if (m_journal) m_journal->MarkReached(m_exchange->RanUntil());
}

void SimBroker::JournalReportLocked(const FlowItem& item) {
  if (!m_journal) return;
  // A report the day gave out by itself (a fill that a quotation drove) comes again only when the
  // journal runs the day as far as it had run then.
  m_journal->MarkRanTo(m_exchange->RanUntil());
  JournalLocked(FlowRecord(item));
}

void SimBroker::JournalLocked(const JournalRecord& record) {
  if (!m_journal || m_journal->AppendRecord(record)) return;
  // The day goes on, but it can no longer be continued after a restart: say so once.
  const std::string line = "simulated broker: journal " + m_journal->Path() + " cannot be written (" +
                           m_journal->Error() + "); this day will not survive a restart";
  std::fprintf(stderr, "%s\n", line.c_str());
  AppendLogLine(LogStamp() + "," + line + " \r\n");
  // Comes last because the message needs the path and error. Later changes find a null pointer and
  // skip journaling.
  m_journal.reset();
}

// Keeps both times: with ranUntil 900 and now 1000, replay runs the exchange to 900 and then
// places the order at 1000.
void SimBroker::OnOrderRequest(const OrderRequest& request, int64_t ranUntil, int64_t now) {
  if (!m_journal) return;
  JournalRecord r;
  r.kind = JournalRecord::Kind::kOrder;
  r.ranUntil = ranUntil;
  r.at = now;
  r.order = request;
  JournalLocked(r);
}

void SimBroker::OnCancelRequest(const CancelRequest& request, int64_t ranUntil, int64_t now) {
  if (!m_journal) return;
  JournalRecord r;
  r.kind = JournalRecord::Kind::kCancel;
  r.ranUntil = ranUntil;
  r.at = now;
  r.cancel = request;
  JournalLocked(r);
}

// Replay passes no time to Transfer, so ranUntil alone fixes the transfer's place among the day's
// events.
void SimBroker::OnTransferRequest(const std::string& accountId, char kind, double amount, int64_t ranUntil,
                                  int64_t now) {
  if (!m_journal) return;
  JournalRecord r;
  r.kind = JournalRecord::Kind::kTransfer;
  r.ranUntil = ranUntil;
  r.at = now;
  r.account = accountId;
  r.transferKind = kind;
  r.amount = amount;
  JournalLocked(r);
}

}  // namespace twap::sim
