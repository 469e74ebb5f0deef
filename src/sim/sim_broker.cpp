#include "sim/sim_broker.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <map>

#include "sim/sim_records.h"

namespace twap::sim {

namespace {
std::mutex g_registryMu;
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

std::shared_ptr<SimBroker> SimBroker::Open(const std::string& scenarioPath, std::string* error) {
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
  auto broker = std::make_shared<SimBroker>(std::move(sc));
  reg[key] = broker;
  return broker;
}

SimBroker::SimBroker(Scenario scenario) : scenario_(std::move(scenario)) {
  const int64_t now = NowTicks();
  m_exchange = std::make_unique<SimExchange>(scenario_, SameDayAt(now, 0, 0, 0), now, this);
  m_engine = std::thread([this] { Thread_Engine(); });
}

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
      m_exchange->RunUntil(NowTicks());
      next = m_exchange->NextEventTicks();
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
  if (std::find(m_endpoints.begin(), m_endpoints.end(), e) == m_endpoints.end()) m_endpoints.push_back(e);
}

void SimBroker::DetachLocked(SimEndpoint* e) {
  m_endpoints.erase(std::remove(m_endpoints.begin(), m_endpoints.end(), e), m_endpoints.end());
}

void SimBroker::RecordLoginLocked(const std::string& account, const LoginHistoryEntry& entry) {
  m_logins.emplace_back(account, entry);
}

std::vector<LoginHistoryEntry> SimBroker::LoginHistoryLocked(const std::string& account) const {
  // Newest first: this process's logins, then the scenario's earlier ones.
  std::vector<LoginHistoryEntry> out;
  for (auto it = m_logins.rbegin(); it != m_logins.rend(); ++it) {
    if (it->first == account) out.push_back(it->second);
  }
  if (const AccountSpec* a = scenario_.FindAccount(account)) {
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
  for (SimEndpoint* e : m_endpoints) {
    Front want = order.credit ? Front::kCredit : Front::kTrade;
    if (e->EndpointFront() == want && e->m_loggedIn && e->m_account == order.accountId) {
      e->DeliverOrder(order);
      e->m_flowNext = m_flow.size();
    }
  }
}

void SimBroker::OnTradeReport(const SimTrade& trade) {
  FlowItem item;
  item.isTrade = true;
  item.trade = trade;
  m_flow.push_back(std::move(item));
  for (SimEndpoint* e : m_endpoints) {
    Front want = trade.credit ? Front::kCredit : Front::kTrade;
    if (e->EndpointFront() == want && e->m_loggedIn && e->m_account == trade.accountId) {
      e->DeliverTrade(trade);
      e->m_flowNext = m_flow.size();
    }
  }
}

void SimBroker::PrivateStreamLoginLocked(SimEndpoint* e, const std::string& previousAccount) {
  if (e->m_flowStarted && e->m_resumePrivate && previousAccount == e->m_account) {
    const bool credit = e->EndpointFront() == Front::kCredit;
    for (size_t i = e->m_flowNext; i < m_flow.size(); ++i) {
      const FlowItem& f = m_flow[i];
      if (f.isTrade && f.trade.credit == credit && f.trade.accountId == e->m_account) e->DeliverTrade(f.trade);
      if (!f.isTrade && f.order.credit == credit && f.order.accountId == e->m_account) e->DeliverOrder(f.order);
    }
  }
  e->m_flowStarted = true;
  e->m_flowNext = m_flow.size();
}

bool SimBroker::WaitForCallbacks(int realMs) {
  std::vector<std::function<bool(int)>> waiters;
  {
    std::lock_guard<std::mutex> lock(m_mu);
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
    if (e->EndpointFront() == Front::kMd && e->m_loggedIn) e->DeliverSnapshot(security, q);
  }
}

void SimBroker::OnFrontDown(Front front, int reason) {
  for (SimEndpoint* e : m_endpoints) {
    if (e->EndpointFront() != front || !e->m_connected) continue;
    e->m_connected = false;
    e->m_loggedIn = false;
    e->DeliverDisconnected(reason);
  }
}

void SimBroker::OnFrontUp(Front front) {
  for (SimEndpoint* e : m_endpoints) {
    if (e->EndpointFront() != front || !e->m_started || e->m_connected) continue;
    e->m_connected = true;
    e->DeliverConnected();
  }
}

}  // namespace twap::sim
