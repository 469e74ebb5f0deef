// The simulated broker of one scenario file: the exchange core behind a lock, the engine thread
// that moves the day forward on the installed clock, and the API objects connected to it.
//
// Contract:
// - Open returns the one broker of a scenario file (a registry keyed by the absolute path): every
//   front naming the same file reaches the same broker while any API object or holder keeps it.
//   A scenario that cannot be read gives null and one clear message.
// - The day runs on the installed clock (platform/clock.h): the engine thread waits for the next
//   event (snapshot, fault, delayed report, reconnection) and handles every due event at its own
//   time; every request first brings the day up to the clock, so the same scenario, seed and
//   request times give the same run whatever the threads do.
// - Endpoints (the API objects) are called by the broker under its lock and only post their
//   callbacks; their SimEndpoint fields are guarded by that lock.
// - A scenario whose day is kept in a journal (sim/day_journal.h) is opened with the day the
//   journal holds for today, run again from its requests; Open refuses (null and a message) a
//   journal that is damaged, belongs to another version of the scenario, does not give the day it
//   reported, or is held by another process. Every change of the day is then appended to it.
// - Thread safety: every public function may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/api/broker_records.h"
#include "platform/clock.h"
#include "sim/callback_thread.h"
#include "sim/day_journal.h"
#include "sim/sim_exchange.h"

namespace twap::sim {

// What the broker knows of a connected API object. Guarded by the broker's lock.
class SimEndpoint {
 public:
  virtual ~SimEndpoint() = default;
  virtual Front EndpointFront() const = 0;
  // Posts the callbacks; called under the broker's lock.
  virtual void DeliverOrder(const SimOrder&) {}
  virtual void DeliverTrade(const SimTrade&) {}
  virtual void DeliverSnapshot(const SecuritySpec&, const QuoteSnapshot&) {}
  virtual void DeliverConnected() = 0;
  virtual void DeliverDisconnected(int reason) = 0;
  // Waits (real time) until the object's callback thread has nothing queued or running; empty
  // for objects without one.
  virtual std::function<bool(int realMs)> CallbackIdleWaiter() const { return {}; }

  bool m_started = false;
  bool m_connected = false;
  bool m_loggedIn = false;
  std::string m_account;
  int m_frontId = 0;
  int m_sessionId = 0;
  // The private stream (order and trade reports): how far this object has been given it, and
  // whether a login again resends what it missed (SubscribePrivateStream(1), resume).
  size_t m_flowNext = 0;
  bool m_flowStarted = false;
  bool m_resumePrivate = false;
};

struct LoginHistoryEntry {
  std::string date;  // YYYYMMDD
  std::string time;  // HH:MM:SS
  std::string ip;
  std::string mac;
};

class SimBroker : public ExchangeSink {
 public:
  // "sim://FILE" -> the absolute scenario path; false with a message for any other address.
  static bool ResolveAddress(const std::string& address, std::string* scenarioPath, std::string* error);
  // `journal`: the command line's choices on the day's journal, for a scenario not open yet (the
  // program opens its days with them at start-up; an API object then finds its day open).
  static std::shared_ptr<SimBroker> Open(const std::string& scenarioPath, const DayJournalOptions& journal,
                                         std::string* error);
  static std::shared_ptr<SimBroker> Open(const std::string& scenarioPath, std::string* error) {
    return Open(scenarioPath, DayJournalOptions{}, error);
  }

  explicit SimBroker(Scenario scenario);
  ~SimBroker() override;
  SimBroker(const SimBroker&) = delete;
  SimBroker& operator=(const SimBroker&) = delete;

  const Scenario& scenario() const { return m_scenario; }

  // Runs `fn(exchange)` under the lock after bringing the day up to the clock; wakes the engine
  // afterwards (the call may have scheduled something). Not while the virtual clock's driver steps
  // the day (sim::CallbacksRunOnWaiters): it brings the day up to the clock itself at every step, and
  // waking the engine for each call cost a thread switch per request.
  template <class F>
  auto Locked(F&& fn) -> decltype(fn(std::declval<SimExchange&>())) {
    struct WakeOnExit {
      SimBroker* b;
      ~WakeOnExit() {
        if (!CallbacksRunOnWaiters()) b->m_wake.Set();
      }
    } wake{this};
    std::lock_guard<std::mutex> lock(m_mu);
    RunUntilLocked(NowTicks());
    return fn(*m_exchange);
  }
  // Brings the day up to the clock now (tests call it instead of waiting for the engine).
  void Sync();

  // Endpoints attach when they start and detach when released (under the lock, from Locked).
  void AttachLocked(SimEndpoint* endpoint);
  void DetachLocked(SimEndpoint* endpoint);
  int NextSessionIdLocked() { return ++m_sessions; }
  void RecordLoginLocked(const std::string& account, const LoginHistoryEntry& entry);
  std::vector<LoginHistoryEntry> LoginHistoryLocked(const std::string& account) const;
  // A trader object logged in: one that had logged in before to the same account and resumes its
  // private stream gets every report of that account it missed while logged out (a broken
  // connection), in order, after its login answer; then it follows the stream from here on.
  void PrivateStreamLoginLocked(SimEndpoint* endpoint, const std::string& previousAccount);
  // Waits (real time, at most `realMs` in all) until no API object's callback thread has anything
  // queued or running. Tests call it after moving the clock so that every answer has arrived.
  bool WaitForCallbacks(int realMs);

  // ExchangeSink (called under the lock).
  void OnOrderReport(const SimOrder& order) override;
  void OnTradeReport(const SimTrade& trade) override;
  void OnSnapshot(const SecuritySpec& security, const Book& book, int64_t ticks) override;
  void OnFrontDown(Front front, int reason) override;
  void OnFrontUp(Front front) override;
  void OnOrderRequest(const OrderRequest& request, int64_t ranUntil, int64_t now) override;
  void OnCancelRequest(const CancelRequest& request, int64_t ranUntil, int64_t now) override;
  void OnTransferRequest(const std::string& accountId, char kind, double amount, int64_t ranUntil,
                         int64_t now) override;

 private:
  // A broker whose day was opened at `openTicks`; the engine starts with StartEngine.
  SimBroker(Scenario scenario, int64_t openTicks, bool startEngine);
  // Opens a scenario whose day is kept in a journal: continues today's day or begins a new one.
  static std::shared_ptr<SimBroker> OpenKeptDay(Scenario scenario, std::string* error);
  // Runs the journal's requests again; false when the reports come out other than it says.
  // `keptReports`: how many reports the journal holds.
  bool ReplayJournal(const DayJournal& journal, size_t* keptReports, std::string* error);
  void StartEngine();
  void RunUntilLocked(int64_t ticks);
  void JournalLocked(const JournalRecord& record);
  void Thread_Engine();

  Scenario m_scenario;
  std::mutex m_mu;
  std::unique_ptr<SimExchange> m_exchange;
  std::vector<SimEndpoint*> m_endpoints;
  std::vector<std::pair<std::string, LoginHistoryEntry>> m_logins;
  int m_sessions = 0;
  // The day's order and trade reports in the order they were given out, from number m_flowBase on:
  // once the day runs (the engine started), the reports every attached API object has been given
  // or has gone past are let go, since only an object's own resume reads the stream again. The
  // endpoints' m_flowNext count from the day's first report.
  struct FlowItem {
    bool isTrade = false;
    SimOrder order;
    SimTrade trade;
  };
  std::deque<FlowItem> m_flow;
  size_t m_flowBase = 0;
  bool m_letFlowGo = false;
  size_t FlowEnd() const { return m_flowBase + m_flow.size(); }
  // A report was given out: the logged-in objects have gone past it; the stream no object can
  // resume from any more goes.
  void FlowGivenLocked();
  void JournalReportLocked(const FlowItem& item);
  static JournalRecord FlowRecord(const FlowItem& item);
  // The day's journal (null when the day is not kept); written under m_mu.
  std::unique_ptr<DayJournalFile> m_journal;
  // Wakes the engine early (a request may have scheduled something sooner).
  struct Wake {
    std::mutex mu;
    std::condition_variable cv;
    bool set = false;
    void Set() {
      std::lock_guard<std::mutex> lock(mu);
      set = true;
      cv.notify_all();
    }
  } m_wake;
  std::atomic<bool> m_stop{false};
  std::thread m_engine;
};

}  // namespace twap::sim
