// The part of a trading day both programs share once the login succeeded: what the main window
// does when it opens, and the exit that ends the day. The window program (`twap`) and the headless
// runner (`twap-run run`) each own one ProgramSession; they keep only what differs between them
// (a window that shows versus a loop that prints).
//
// Open, in this order: the start line, the desk on the caller's dispatcher, the caller's window
// (OpenHooks::makeWindow, whose handle becomes the sessions' main window), the strategy file, the
// caller's wiring that needs the loaded list (OpenHooks::strategiesLoaded), the log writer, then,
// when the strategy file could be used, the request counter and the start-up queries. A missing
// strategy file is an empty list; a file that exists but cannot be read leaves the day without
// its counter and queries (it is never overwritten in that run) and the log and the tips say so.
//
// Exit (once; later calls do nothing), in this order:
//   1. the desk ends the position monitors and stops its engine's sequence with the dispatch and
//      the strategy runs (nothing is sent after the logout), then the start-up queries stop;
//   2. the trading session logs out (at most 5 s), the callback objects are detached and the
//      connections released (their callback threads joined);
//   3. the strategy file and req.dat are saved;
//   4. the log writer stops, having written every queued line (everything that may log has
//      stopped by now), and the two closing lines are written directly, last.
// Between the steps the caller's pump (Hooks::pump) delivers what its own loop holds. The desk is
// freed with the session, the store afterwards by the caller (AppStartup::DestroyStore).
//
// One thread only (the GUI thread or the runner's main thread). The start-up object must outlive
// the session; the working directory is the process's current directory.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/app_desk_sessions.h"
#include "engine/store_services.h"
#include "gateway/startup_query_sequence.h"
#include "platform/event_log.h"
#include "platform/messages.h"
#include "strategy/strategy_file.h"

namespace twap {

// "策略文件%s无法读取，本次运行不会改写它" (tip when the strategy file exists but cannot be read)
inline constexpr int kStrategyFileUnreadableText = 9712;

class AppStartup;
class Desk;
class Store;

class ProgramSession {
 public:
  struct Options {
    bool credit = false;
    // The loop the desk and the session callbacks run on.
    Dispatcher* dispatcher = nullptr;
    // Rung on a lost connection (the window beeps, the runner rings the terminal's bell).
    std::function<void()> beep;
    // The window takes the start-of-day total when the start-up queries are done; the runner takes
    // it itself after its own funds and positions refresh.
    bool initialTotalWhenQueriesDone = true;
    // Who runs the engine's sequence: its own thread, or the caller's clock driver (the virtual
    // clock of the headless runner).
    EngineDrive engineDrive = EngineDrive::kOwnThread;
  };
  struct Hooks {
    // Builds the caller's window around the new desk; returns the handle the sessions post to.
    std::function<WindowHandle(Desk&)> makeWindow;
    // Runs once the strategy file was read (or found missing, or unreadable), before the log
    // writer starts.
    std::function<void()> strategiesLoaded;
    // Delivers what the caller's loop holds; runs between the exit steps.
    std::function<void()> pump;
    // Runs once the connections are released, before anything is saved.
    std::function<void()> connectionsReleased;
  };

  // `startup` and `store` must outlive the session.
  ProgramSession(AppStartup& startup, Store& store, Options options);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  void Open(Hooks hooks);
  void Exit();

  Desk& DeskRef() { return *m_desk; }
  AppDeskSessions& Sessions() { return m_sessions; }
  StartupQuerySequence& Queries() { return m_queries; }
  StrategyFileState& FileState() { return m_fileState; }
  const std::string& StrategyFile() const { return m_strategyFile; }
  bool StrategyFileLoaded() const { return m_loaded; }
  // The strategy file was read or there was none yet: the day works (counter, queries, saving).
  bool Working() const { return m_working; }
  bool Exited() const { return m_exited; }
  // The start-up queries were started (a working day with the trading session logged in).
  bool QueriesStarted() const { return m_queriesStarted; }

 private:
  void WriteStartLine();
  void LoadStrategies();
  void StartQueries();
  void SaveFiles();
  void WriteClosingLines();
  void Pump();

  AppStartup& m_startup;
  Store& m_store;
  const Options m_options;
  Hooks m_hooks;
  std::string m_strategyFile;
  std::unique_ptr<EventLog> m_log;
  StoreEngineServices m_services;
  AppDeskSessions m_sessions;
  std::unique_ptr<Desk> m_desk;
  StartupQuerySequence m_queries;
  StrategyFileState m_fileState;
  bool m_loaded = false;
  bool m_working = false;
  bool m_exited = false;
  bool m_queriesStarted = false;
};

}  // namespace twap
