// What the windowed program runs after a successful login: the main window with its desk, the
// log writer and the start-up queries, and the exit steps when the window ends.
//
// Open does what the main window does when it opens: the start line, the desk and the window, the
// session callbacks attached to the desk, the strategy file, the log writer, the request counter,
// timer 2 and the start-up queries. A missing strategy file is an empty list; a file that exists
// but cannot be read leaves the window without its timers, counter and queries (it is never
// overwritten in that run) and says so in the log and the tips.
// ExitSteps (run by the window's exit command after its checks, or by the destructor) follows the
// exit order: the start-up queries stop, the trading session logs out (at most 5 s), the callback
// objects are detached and the connections released (their threads joined, position monitors
// included), the desk joins its dispatch and strategy threads, the log writer ends, the strategy
// file and req.dat are saved, and the two closing lines are written last. The manager itself is
// freed by the caller afterwards (AppStartup::DestroyManager).
//
// GUI thread only. The start-up object must outlive the session; the working directory is the
// process's current directory (AppStartup changes into it).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/store_services.h"
#include "gateway/startup_query_sequence.h"
#include "platform/event_log.h"
#include "strategy/strategy_file.h"
#include "app/app_desk_sessions.h"

namespace twap {

// "策略文件%s无法读取，本次运行不会改写它" (tip when the strategy file exists but cannot be read)
inline constexpr int kStrategyFileUnreadableText = 9712;

class AppStartup;
class Store;
class Desk;
class MainWindow;

class MainSession {
 public:
  // `startup` and `store` must outlive the session.
  MainSession(AppStartup& startup, Store& store, bool credit);
  ~MainSession();
  MainSession(const MainSession&) = delete;
  MainSession& operator=(const MainSession&) = delete;

  void Open();
  void ExitSteps();

  MainWindow& Window() { return *m_window; }
  Desk& DeskRef() { return *m_desk; }
  // Beeps of the desk so far (a lost connection).
  int Beeps() const { return m_beeps.load(); }
  StartupQuerySequence& Queries() { return m_queries; }
  bool StrategyFileLoaded() const { return m_loaded; }
  // The window works (timers, queries): the strategy file was read or there was none yet.
  bool Working() const { return m_working; }
  bool Exited() const { return m_exited; }

 private:
  AppStartup& m_startup;
  Store& m_store;
  const bool m_credit;
  std::string m_strategyFile;
  std::unique_ptr<EventLog> m_log;
  StoreEngineServices m_services;
  AppDeskSessions m_sessions;
  std::atomic<int> m_beeps{0};
  std::unique_ptr<Desk> m_desk;
  std::unique_ptr<MainWindow> m_window;
  StartupQuerySequence m_queries;
  StrategyFileState m_fileState;
  bool m_loaded = false;
  bool m_working = false;
  bool m_exited = false;
};

}  // namespace twap
